// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's calls that core makes, one small function per job, so that the POSIX
// and the Windows code sit side by side (platform_posix.cpp, platform_windows.cpp) and the
// rest of core is the same on both. Internal to core.
//
// Files are CRT descriptors (ints) on both systems: POSIX file descriptors, or on Windows the
// C runtime's descriptors over handles opened with CreateFileW. Failures return -1 (or false)
// with errno set, Windows' errors mapped to the nearest errno value, so that every message
// reads the same.
//
// A folder is an open descriptor too: names in the *At functions are relative to it, or paths
// when the folder is core::currentFolder. On Windows a folder descriptor holds the folder open (it
// cannot be renamed or removed meanwhile) and names are joined to its path.
//
// Windows specifics, chosen so that the program's guarantees hold there as on POSIX: files are
// opened sharing read, write and delete (a file may be renamed or deleted while open, as the
// journal and the temporary files are); a lock is a LockFileEx lock on one byte far past the
// data (a byte-range lock keeps others from reading what it covers); a replace is ReplaceFileW
// (which keeps the replaced file's attributes and security) or, with no file to replace,
// MoveFileExW; a file's "write bits" are its read-only attribute.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/atomic_file.h"

namespace core::platform {

enum OpenFlags : unsigned {
    ReadOnly = 0,
    WriteOnly = 1,
    ReadWrite = 2,
    CreateNew = 4,  // a new file only: fails with EEXIST when the name is taken (a link too)
    NoFollow = 8,   // never through a symbolic link (ELOOP)
    NonBlock = 16,  // a FIFO at the name is not waited for
    Append = 32,    // every write at the file's end (with WriteOnly)
};

// Opens `name` in `folder`. mode: the permissions of a file made new (before the umask).
int openAt(int folder, const std::filesystem::path& name, unsigned flags, unsigned mode = 0666);
// Opens a folder for the *At functions; with noFollow never through a symbolic link.
int openFolder(int folder, const std::filesystem::path& name, bool noFollow = false);
int makeFolderAt(int folder, const std::filesystem::path& name, unsigned mode);
int close(int fd);
int duplicate(int fd);
// Writes up to size bytes at the file's position; the count written, -1 on failure.
long long write(int fd, const void* data, std::size_t size);
// Reads up to size bytes at the file's position / at offset without using it.
long long read(int fd, void* data, std::size_t size);
long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset);
int seek(int fd, std::uint64_t offset);
int truncate(int fd, std::uint64_t size);
// Flushes the file's data (and metadata) to the disk.
int syncFile(int fd);
// Makes renames and creations in the folder durable (POSIX: fsync of the folder; nothing to do
// on Windows, whose file systems journal them).
void syncFolder(int folder);
void syncFolder(const std::filesystem::path& folder);
// Clears the file's O_NONBLOCK once it is known to be a regular file.
void clearNonBlock(int fd);
// Gives the open file the permission bits of another (the replaced file's, before a replace).
void copyMode(int fd, unsigned mode);

struct FileStatus
{
    enum class Kind { Regular, Directory, Link, Other } kind = Kind::Other;
    unsigned mode = 0;  // the permission bits (Windows: 0444 when read-only, else 0666)
    FileIdentity identity;
    std::int64_t modifiedSeconds = 0;  // since 1970, and the nanoseconds within that second
    std::int64_t modifiedNanoseconds = 0;
    bool isRegular() const { return kind == Kind::Regular; }
    bool isDirectory() const { return kind == Kind::Directory; }
};
// The file a name stands for (with follow false, a link itself).
std::optional<FileStatus> statusAt(int folder, const std::filesystem::path& name, bool follow);
std::optional<FileStatus> statusOf(int fd);
// Whether two identities name the same file (its device and inode; on Windows the volume and
// the file's index).
bool sameFile(const FileIdentity& a, const FileIdentity& b);
// Whether this user may open the existing file for writing (permissions, ACLs, a read-only
// file system), as the system would decide for this process now.
bool mayWrite(const std::filesystem::path& path);
// Whether the system refuses this user to read and write the file (a missing file is not
// refused).
bool deniesReadWrite(const std::filesystem::path& path);

int removeAt(int folder, const std::filesystem::path& name);
// Renames within the folder, replacing a file at `to`.
int renameAt(int folder, const std::filesystem::path& from, const std::filesystem::path& to);
// Renames within the folder unless `to` exists (as anything, a dangling link included):
// EEXIST then.
int renameWithoutReplacingAt(int folder, const std::filesystem::path& from,
                             const std::filesystem::path& to);
// Replaces `target` by `from` (paths); the replaced file's own attributes stay on Windows.
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& target);

// The names in the folder (not "." and ".."); nullopt when it cannot be read.
std::optional<std::vector<std::string>> listFolder(int folder);

// Takes the open file's exclusive lock without waiting: -1 with EWOULDBLOCK while another
// open file holds it. Held until the file is closed.
int tryLockExclusive(int fd);

int processId();
// Whether a process of that id runs (maybe another user's).
bool processRuns(int pid);

// Local calendar time of a moment; false when the system cannot tell.
bool localTime(std::time_t seconds, std::tm& local);
// A number read as strtod reads it in the "C" locale, whatever the process's locale.
double parseCNumber(const std::string& text);

// The user's home folder; empty when unknown.
std::filesystem::path homeFolder();

}  // namespace core::platform
