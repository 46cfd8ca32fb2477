// SPDX-License-Identifier: GPL-3.0-or-later
// core's system calls on Linux (platform.h).
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <limits>

#include "base/platform.h"

namespace core::platform {

static_assert(currentFolder == AT_FDCWD);

namespace {

FileStatus statusFrom(const struct stat& info)
{
    FileStatus status;
    if (S_ISREG(info.st_mode))
        status.kind = FileStatus::Kind::Regular;
    else if (S_ISDIR(info.st_mode))
        status.kind = FileStatus::Kind::Directory;
    else if (S_ISLNK(info.st_mode))
        status.kind = FileStatus::Kind::Link;
    status.mode = info.st_mode & 07777;
    status.modifiedSeconds = info.st_mtim.tv_sec;
    status.modifiedNanoseconds = info.st_mtim.tv_nsec;
    status.identity = {
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
    return status;
}

}  // namespace

int openAt(int folder, const std::filesystem::path& name, unsigned flags, unsigned mode)
{
    int posix = O_CLOEXEC;
    switch (flags & 3) {
        case WriteOnly:
            posix |= O_WRONLY;
            break;
        case ReadWrite:
            posix |= O_RDWR;
            break;
        default:
            posix |= O_RDONLY;
            break;
    }
    if ((flags & CreateNew) != 0) posix |= O_CREAT | O_EXCL;
    if ((flags & NoFollow) != 0) posix |= O_NOFOLLOW;
    if ((flags & NonBlock) != 0) posix |= O_NONBLOCK | O_NOCTTY;
    if ((flags & Append) != 0) posix |= O_APPEND;
    return ::openat(folder, name.c_str(), posix, static_cast<mode_t>(mode));
}

int openFolder(int folder, const std::filesystem::path& name, bool noFollow)
{
    return ::openat(folder, name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
}

int makeFolderAt(int folder, const std::filesystem::path& name, unsigned mode)
{
    return ::mkdirat(folder, name.c_str(), static_cast<mode_t>(mode));
}

int close(int fd)
{
    return ::close(fd);
}

int duplicate(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

long long write(int fd, const void* data, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::write(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

long long read(int fd, void* data, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

int seek(int fd, std::uint64_t offset)
{
    const auto at = static_cast<off_t>(offset);
    return ::lseek(fd, at, SEEK_SET) == at ? 0 : -1;
}

int truncate(int fd, std::uint64_t size)
{
    return ::ftruncate(fd, static_cast<off_t>(size));
}

int syncFile(int fd)
{
    return ::fdatasync(fd);
}

void syncFolder(int folder)
{
    (void)::fsync(folder);
}

void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

void clearNonBlock(int fd)
{
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

void copyMode(int fd, unsigned mode)
{
    (void)::fchmod(fd, static_cast<mode_t>(mode & 07777));
}

std::optional<FileStatus> statusAt(int folder, const std::filesystem::path& name, bool follow)
{
    struct stat info
    {
    };
    if (::fstatat(folder, name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return statusFrom(info);
}

std::optional<FileStatus> statusOf(int fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return statusFrom(info);
}

bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode;
}

bool mayWrite(const std::filesystem::path& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

bool deniesReadWrite(const std::filesystem::path& path)
{
    return ::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

int removeAt(int folder, const std::filesystem::path& name)
{
    return ::unlinkat(folder, name.c_str(), 0);
}

int renameAt(int folder, const std::filesystem::path& from, const std::filesystem::path& to)
{
    return ::renameat(folder, from.c_str(), folder, to.c_str());
}

int renameWithoutReplacingAt(int folder, const std::filesystem::path& from,
                             const std::filesystem::path& to)
{
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // A file system without RENAME_NOREPLACE: a hard link never replaces either.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return -1;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& target)
{
    return ::rename(from.c_str(), target.c_str());
}

std::optional<std::vector<std::string>> listFolder(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

int tryLockExclusive(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

int processId()
{
    return static_cast<int>(::getpid());
}

bool processRuns(int pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool localTime(std::time_t seconds, std::tm& local)
{
    return ::localtime_r(&seconds, &local) != nullptr;
}

double parseCNumber(const std::string& text)
{
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (cLocale == locale_t{}) return std::numeric_limits<double>::quiet_NaN();
    return ::strtod_l(text.c_str(), nullptr, cLocale);
}

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace core::platform
