// Writing files without losing or exposing data.
//
// Replacing: the new content goes to a temporary file beside the target, is flushed to disk
// and only then renamed over the target. A crash, a full disk or any write error leaves the
// previous file as it was, and the temporary file is removed.
//
// Names: a name the user picked in a file dialog may be a symbolic link; the file it points
// to is replaced. A name the program makes up itself (qev.ini, autosave files, the debug
// trace) lives in a folder others may share: it is never followed through a symbolic link and
// never replaces a file this run did not write (qev.ini, the program's own settings file,
// excepted). Either way a file the user may not write is never replaced.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Which file a name stands for, as this run last wrote it: device and inode (which a file made
// after a deletion may get again), size and time of the last change.
struct File_identity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    bool operator==(const File_identity&) const = default;
};

// Who chose the name an Atomic_file writes.
enum class Name_origin {
    user,     // a file dialog: a symbolic link is followed
    program,  // made up by the program: only a regular file is replaced, never a link
};

// The names of new files: the name for attempt n = 1, 2, ... (a file name within the folder).
using Name_candidates = std::function<std::string(int attempt)>;

class Atomic_file
{
public:
    // Prepares replacing `target` (or, with commit_new, a new file in its folder). Refused,
    // with ok() false, when the target exists and is a folder or a file the user may not
    // write (no write permission, or no write bit at all: a write-protected file stays
    // protected even for root); for a program's name also when it is a symbolic link or
    // anything but a regular file, or, given `owned`, no longer the file this run wrote there.
    explicit Atomic_file(const std::filesystem::path& target,
                         Name_origin origin = Name_origin::user,
                         std::optional<File_identity> owned = std::nullopt);
    // Prepares a new file in `folder`, to be named by commit_new().
    struct New_file
    {
        std::filesystem::path folder;
    };
    explicit Atomic_file(const New_file& new_file);
    // Removes the temporary file unless a commit succeeded.
    ~Atomic_file();
    Atomic_file(const Atomic_file&) = delete;
    Atomic_file& operator=(const Atomic_file&) = delete;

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
    std::optional<std::filesystem::path> commit_new(const Name_candidates& candidates);

    // The written file, once committed.
    const File_identity& identity() const { return identity_; }

private:
    void create_temporary();
    bool check_target();
    bool finish_writing();
    bool seal();
    void sync_folder() const;
    void fail(const std::string& what, int error_number);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    Name_origin origin_;
    std::optional<File_identity> owned_;
    bool new_file_ = false;
    int fd_ = -1;
    bool committed_ = false;
    bool target_exists_ = false;
    std::vector<char> buffer_;
    std::string error_;
    File_identity identity_;
};

// Replaces `target` with `content` through an Atomic_file. Returns true on success, else
// false with the reason in `error` (when given).
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                         std::string* error = nullptr, Name_origin origin = Name_origin::user);

// Creates a new, empty file for writing in `folder`: the first of candidates(1),
// candidates(2), ... that does not exist (O_CREAT | O_EXCL | O_NOFOLLOW: never a file or a
// link that is already there). Returns the open descriptor and sets `created`; -1 with the
// reason in `error` (when given) on failure.
int CreateNewFile(const std::filesystem::path& folder, const Name_candidates& candidates,
                  std::filesystem::path& created, std::string* error = nullptr);

// The user may not write the existing file `path` (see Atomic_file). A missing file is
// writable.
bool IsWriteProtected(const std::filesystem::path& path);

}  // namespace core
