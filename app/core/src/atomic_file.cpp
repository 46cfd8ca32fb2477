#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace core {

namespace {

constexpr std::size_t bufferLimit = 1 << 20;
constexpr int mostCandidates = 1000;

std::atomic<unsigned> temporaryCounter{0};

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string describe(const std::string& what, int errorNumber)
{
    return what + ": " + std::strerror(errorNumber);
}

FileIdentity identityOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool writeProtected(const struct stat& info, const std::filesystem::path& path)
{
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

constexpr std::string_view temporarySuffix = ".tmp";

// A decimal number of `text` from `position` up to `end` (exclusive), all digits.
bool readNumber(std::string_view text, std::size_t position, std::size_t end, long long& value)
{
    if (position >= end || end > text.size()) return false;
    const char* first = text.data() + position;
    const char* last = text.data() + end;
    const auto [stop, error] = std::from_chars(first, last, value);
    return error == std::errc() && stop == last && *first != '-' && *first != '+';
}

// The PID of a temporary file's name (temporaryName's form), or 0 when it is not one.
pid_t temporaryOwner(std::string_view name)
{
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(temporarySuffix)) return 0;
    const std::string_view core = name.substr(0, name.size() - temporarySuffix.size());
    const std::size_t dot = core.rfind('.');
    if (dot == std::string_view::npos || dot < 2) return 0;  // ".NAME." with NAME not empty
    const std::size_t first = core.find('-', dot + 1);
    const std::size_t second = first == std::string_view::npos ? first : core.find('-', first + 1);
    long long pid = 0;
    long long stamp = 0;
    long long count = 0;
    if (second == std::string_view::npos || !readNumber(core, dot + 1, first, pid) ||
        !readNumber(core, first + 1, second, stamp) ||
        !readNumber(core, second + 1, core.size(), count) || pid <= 0 ||
        pid > std::numeric_limits<pid_t>::max())
        return 0;
    return static_cast<pid_t>(pid);
}

// A process of that PID runs (maybe another user's: EPERM).
bool processRuns(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes `name` in `folder` when it is a regular file nobody holds locked, still the file
// checked when it goes.
bool removeUnlockedFile(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat mine
    {
    };
    struct stat there
    {
    };
    bool removed = false;
    if (::fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == mine.st_dev &&
        there.st_ino == mine.st_ino)
        removed = ::unlinkat(folder, name, 0) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

std::string temporaryName(std::string_view name)
{
    static const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
    std::string temporary = ".";
    temporary += name;
    temporary += "." + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
                 std::to_string(temporaryCounter++);
    temporary += temporarySuffix;
    return temporary;
}

std::size_t removeStaleTemporaries(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = temporaryOwner(entry->d_name);
        if (owner != 0 && owner != ::getpid() && !processRuns(owner))
            stale.emplace_back(entry->d_name);
    }
    std::size_t removed = 0;
    for (const auto& name : stale)
        if (removeUnlockedFile(::dirfd(dir), name.c_str())) ++removed;
    ::closedir(dir);
    return removed;
}

std::size_t removeStaleTemporaries(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::size_t removed = removeStaleTemporaries(fd);
    ::close(fd);
    return removed;
}

int renameWithoutReplacing(int folder, const std::filesystem::path& from,
                           const std::filesystem::path& to)
{
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without RENAME_NOREPLACE: a hard link never replaces either.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

int renameToNewName(int folder, const std::filesystem::path& from, const NameCandidates& candidates,
                    int attempts, std::filesystem::path& given)
{
    int error = EEXIST;
    for (int attempt = 1; attempt <= attempts && error == EEXIST; ++attempt) {
        given = candidates(attempt);
        error = renameWithoutReplacing(folder, from, given);
    }
    return error;
}

int openNewFile(int folder, const NameCandidates& candidates, int attempts, unsigned mode,
                std::filesystem::path& created)
{
    errno = EEXIST;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        created = candidates(attempt);
        const int fd = ::openat(folder, created.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool isWriteProtected(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && writeProtected(info, path);
}

AtomicFile::AtomicFile(const std::filesystem::path& target, NameOrigin origin,
                       std::optional<FileIdentity> owned)
    : target_(target), origin_(origin), owned_(owned)
{
    std::error_code ec;
    if (origin_ == NameOrigin::User && std::filesystem::is_symlink(target_, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    if (checkTarget()) createTemporary();
}

AtomicFile::AtomicFile(const NewFile& newFile)
    : target_(newFile.folder / "new"), origin_(NameOrigin::Program), newFile_(true)
{
    createTemporary();
}

void AtomicFile::createTemporary()
{
    const auto directory = folderOf(target_);
    // Writing this folder: what killed processes left here goes first.
    removeStaleTemporaries(directory);
    const std::string name = target_.filename().string();
    fd_ = openNewFile(
        AT_FDCWD, [&](int) { return (directory / temporaryName(name)).string(); }, 100, 0666,
        temporary_);
    if (fd_ < 0) {
        fail("Cannot create a file in " + directory.string(), errno);
        temporary_.clear();
        return;
    }
    // Held until the file is closed: nobody takes it for a killed process's file meanwhile.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    struct stat existing
    {
    };
    if (!newFile_ && ::stat(target_.c_str(), &existing) == 0)
        (void)::fchmod(fd_, existing.st_mode & 07777);
    buffer_.reserve(bufferLimit);
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFile::fail(const std::string& what, int errorNumber)
{
    if (error_.empty()) error_ = describe(what, errorNumber);
}

// What may be replaced at the target's name (see the constructor).
bool AtomicFile::checkTarget()
{
    struct stat info
    {
    };
    const bool follow = origin_ == NameOrigin::User;
    targetExists_ = false;
    if ((follow ? ::stat(target_.c_str(), &info) : ::lstat(target_.c_str(), &info)) != 0) {
        if (errno == ENOENT) return true;
        fail("Cannot write " + target_.string(), errno);
        return false;
    }
    targetExists_ = true;
    if (S_ISDIR(info.st_mode)) {
        fail("Cannot write " + target_.string(), EISDIR);
        return false;
    }
    if (!follow && S_ISLNK(info.st_mode)) {
        fail("Cannot write " + target_.string() + " (a symbolic link)", ELOOP);
        return false;
    }
    // A device node, a FIFO or a socket is never replaced by a renamed file: /dev/null would
    // become a regular file for every program.
    if (!S_ISREG(info.st_mode)) {
        fail("Cannot write " + target_.string() + " (not a regular file)", EEXIST);
        return false;
    }
    if (!follow && owned_ && !(*owned_ == identityOf(info))) {
        fail("Cannot write " + target_.string() + " (another file took its place)", EEXIST);
        return false;
    }
    if (writeProtected(info, target_)) {
        fail("Cannot write " + target_.string(), EACCES);
        return false;
    }
    return true;
}

bool AtomicFile::write(std::string_view bytes)
{
    if (!ok() || committed_) return false;
    while (!bytes.empty()) {
        const std::size_t room = bufferLimit - buffer_.size();
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        buffer_.insert(buffer_.end(), bytes.data(), bytes.data() + n);
        bytes.remove_prefix(n);
        if (buffer_.size() == bufferLimit && !finishWriting()) return false;
    }
    return true;
}

// Writes the buffer to the temporary file. Returns ok().
bool AtomicFile::finishWriting()
{
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && ok()) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write " + target_.string(), errno);
        } else if (n == 0) {
            fail("Cannot write " + target_.string(), EIO);
        } else {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    buffer_.clear();
    return ok();
}

// Writes out the buffer, flushes the file to disk and closes it. Returns ok().
bool AtomicFile::seal()
{
    if (!finishWriting()) return false;
    struct stat written
    {
    };
    if (::fsync(fd_) != 0 || ::fstat(fd_, &written) != 0) {
        fail("Cannot write " + target_.string(), errno);
        return false;
    }
    identity_ = identityOf(written);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot write " + target_.string(), errno);
    return ok();
}

bool AtomicFile::commit()
{
    if (newFile_) fail("Cannot write " + folderOf(target_).string() + " (no name)", EINVAL);
    if (!ok() || committed_) return ok() && committed_;
    if (!seal() || !checkTarget()) return false;
    // A program's name that is free now is taken without replacing: another process may
    // create it meanwhile.
    if (!targetExists_ && origin_ == NameOrigin::Program) {
        if (const int error = renameWithoutReplacing(AT_FDCWD, temporary_, target_)) {
            fail("Cannot create " + target_.string(), error);
            return false;
        }
    } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail("Cannot replace " + target_.string(), errno);
        return false;
    }
    committed_ = true;
    syncFolder();
    return true;
}

std::optional<std::filesystem::path> AtomicFile::commitNew(const NameCandidates& candidates)
{
    if (!ok() || committed_ || !seal()) return std::nullopt;
    const auto directory = folderOf(target_);
    std::filesystem::path name;
    const int error = renameToNewName(
        AT_FDCWD, temporary_,
        [&](int attempt) { return (directory / candidates(attempt)).string(); }, mostCandidates,
        name);
    if (error != 0) {
        fail(error == EEXIST ? "Cannot create a new file in " + directory.string()
                             : "Cannot create " + name.string(),
             error);
        return std::nullopt;
    }
    committed_ = true;
    target_ = name;
    syncFolder();
    return name;
}

// Makes the rename itself durable; a failure here loses nothing already written.
void AtomicFile::syncFolder() const
{
    const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         std::string* error, NameOrigin origin)
{
    AtomicFile file(target, origin);
    file.write(content);
    const bool done = file.commit();
    if (!done && error) *error = file.error();
    return done;
}

int createNewFile(const std::filesystem::path& folder, const NameCandidates& candidates,
                  std::filesystem::path& created, std::string* error)
{
    const int fd = openNewFile(
        AT_FDCWD, [&](int attempt) { return (folder / candidates(attempt)).string(); },
        mostCandidates, 0666, created);
    if (fd < 0 && error)
        *error = errno == EEXIST
                     ? describe("Cannot create a new file in " + folder.string(), EEXIST)
                     : describe("Cannot create " + created.string(), errno);
    return fd;
}

}  // namespace core
