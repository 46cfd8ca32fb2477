// SPDX-License-Identifier: GPL-3.0-or-later
// Writing files without losing or exposing data.
//
// Replacing: the new content goes to a temporary file beside the target, is flushed to disk
// and only then renamed over the target. A crash, a full disk or any write error leaves the
// previous file as it was, and the temporary file is removed. A temporary file that a killed
// process left behind (".NAME.PID-STAMP-N.tmp", see temporaryName) is removed by the next
// write into its folder (removeStaleTemporaries), and by the program when it starts.
//
// Names: a name the user picked in a file dialog may be a symbolic link; the file it points
// to is replaced. Only a regular file is ever replaced: a device node, a FIFO or a socket at
// the name (or at the end of its link) is refused, never turned into a regular file. A name the
// program makes up itself (qev.ini, autosave files, the debug trace) lives in a folder others may
// share: it is never followed through a symbolic link and never replaces a file this run did not
// write (qev.ini, the program's own settings file, excepted). Either way a file the user may not
// write is never replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Which file a name stands for, as this run last wrote it: device and inode (which a file made
// after a deletion may get again; on Windows the volume's serial number and the file's index),
// size and time of the last change.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Who chose the name an AtomicFile writes.
enum class NameOrigin {
    User,     // a file dialog: a symbolic link is followed
    Program,  // made up by the program: only a regular file is replaced, never a link
};

// The names of new files: the name for attempt n = 1, 2, ... (a file name within the folder,
// UTF-8).
using NameCandidates = std::function<std::string(int attempt)>;

class AtomicFile
{
public:
    // Prepares replacing `target` (or, with commitNew, a new file in its folder). Refused,
    // with ok() false, when the target exists and is anything but a regular file (a folder,
    // a device node, a FIFO) or a file the user may not write (no write permission, or no
    // write bit at all: a write-protected file stays protected even for root); for a
    // program's name also when it is a symbolic link, or, given `owned`, no longer the file
    // this run wrote there.
    explicit AtomicFile(const std::filesystem::path& target, NameOrigin origin = NameOrigin::User,
                        std::optional<FileIdentity> owned = std::nullopt);
    // Prepares a new file in `folder`, to be named by commitNew().
    struct NewFile
    {
        std::filesystem::path folder;
    };
    explicit AtomicFile(const NewFile& newFile);
    // Removes the temporary file unless a commit succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False once anything failed; error() then says what.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Appends bytes (buffered). Returns ok().
    bool write(std::string_view bytes);

    // Writes what is buffered, flushes it to disk and renames the temporary file over the
    // target (keeping an existing target's permissions), checking the target again first.
    // Returns ok(); on failure the target is unchanged.
    bool commit();

    // As commit(), but the file gets a name that nothing has yet: the first of candidates(1),
    // candidates(2), ... in the folder that is free (a dangling symbolic link counts as
    // taken). Nothing is replaced. Returns the name given, or nothing on failure.
    std::optional<std::filesystem::path> commitNew(const NameCandidates& candidates);

    // The written file, once committed.
    const FileIdentity& identity() const { return identity_; }

private:
    void createTemporary();
    bool checkTarget();
    bool finishWriting();
    bool seal();
    void syncFolder() const;
    void fail(const std::string& what, int errorNumber);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    NameOrigin origin_;
    std::optional<FileIdentity> owned_;
    bool newFile_ = false;
    int fd_ = -1;
    bool committed_ = false;
    bool targetExists_ = false;
    std::vector<char> buffer_;
    std::string error_;
    FileIdentity identity_;
};

// Replaces `target` with `content` through an AtomicFile. Returns true on success, else
// false with the reason in `error` (when given).
bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         std::string* error = nullptr, NameOrigin origin = NameOrigin::User);

// Creates a new, empty file for writing in `folder`: the first of candidates(1),
// candidates(2), ... that does not exist (never a file or a link that is already there). Returns
// the open descriptor and sets `created`; -1 with the reason in `error` (when given) on failure.
int createNewFile(const std::filesystem::path& folder, const NameCandidates& candidates,
                  std::filesystem::path& created, std::string* error = nullptr);

// The primitives of files that never replace another, for AtomicFile and the journal. Names are
// relative to the folder open as `folder`, or paths when it is currentFolder.
//
// Gives `from` the name `to` unless `to` exists (as anything, a dangling link included).
// Returns 0 or an errno value.
int renameWithoutReplacing(int folder, const std::filesystem::path& from,
                           const std::filesystem::path& to);
// Gives `from` the first of candidates(1), ..., candidates(attempts) not taken. Returns 0, or
// an errno value (EEXIST: every candidate was taken); `given` is the last name tried.
int renameToNewName(int folder, const std::filesystem::path& from, const NameCandidates& candidates,
                    int attempts, std::filesystem::path& given);
// Opens a new, empty file for writing with `mode`: the first of candidates(1), ...,
// candidates(attempts) that does not exist (never a file or a link that is already there). Returns
// the descriptor, or -1 with errno set (EEXIST: every candidate was taken); `created` is the last
// name tried.
int openNewFile(int folder, const NameCandidates& candidates, int attempts, unsigned mode,
                std::filesystem::path& created);

// The user may not write the existing file `path` (see AtomicFile). A missing file is
// writable.
bool isWriteProtected(const std::filesystem::path& path);

// The name of a new temporary file for the file `name` (a name within its folder), made by
// this process: "." + name + "." + PID + "-" + STAMP + "-" + N + ".tmp", N counting the names
// this process made. Whoever writes such a file holds it locked (flock; LockFileEx on Windows)
// while it is open.
std::string temporaryName(std::string_view name);

// Removes from the folder the temporary files (temporaryName's form) that processes which no
// longer run left behind: a file is removed only when no running process has its PID and no
// process holds it locked (a process of another PID namespace or machine sharing the folder
// keeps its own), and only when it is a regular file (never a link or a folder). Other names
// are left alone. `folder` is an open folder (or currentFolder with a relative path's meaning);
// returns the number of files removed (0 when the folder cannot be read).
std::size_t removeStaleTemporaries(int folder);
std::size_t removeStaleTemporaries(const std::filesystem::path& folder);

// For `folder` above: names are paths, relative ones in the current folder (POSIX's AT_FDCWD).
inline constexpr int currentFolder = -100;

}  // namespace core
