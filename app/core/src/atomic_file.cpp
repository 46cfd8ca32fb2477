#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace core {

namespace {

constexpr std::size_t buffer_limit = 1 << 20;
constexpr int most_candidates = 1000;

std::atomic<unsigned> temporary_counter{0};

std::filesystem::path folder_of(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string describe(const std::string& what, int error_number)
{
    return what + ": " + std::strerror(error_number);
}

File_identity identity_of(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool write_protected(const struct stat& info, const std::filesystem::path& path)
{
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Gives `from` the name `to` unless `to` exists (as anything, a dangling link included).
// Returns 0 or an errno value.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without RENAME_NOREPLACE: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

bool IsWriteProtected(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           write_protected(info, path);
}

Atomic_file::Atomic_file(const std::filesystem::path& target, Name_origin origin,
                         std::optional<File_identity> owned)
    : target_(target), origin_(origin), owned_(owned)
{
    std::error_code ec;
    if (origin_ == Name_origin::user && std::filesystem::is_symlink(target_, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    if (check_target()) create_temporary();
}

Atomic_file::Atomic_file(const New_file& new_file)
    : target_(new_file.folder / "new"), origin_(Name_origin::program), new_file_(true)
{
    create_temporary();
}

void Atomic_file::create_temporary()
{
    const auto directory = folder_of(target_);
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + target_.filename().string() + "." +
                                 std::to_string(getpid()) + "-" + std::to_string(stamp % 1000000) +
                                 "-" + std::to_string(temporary_counter++) + ".tmp";
        temporary_ = directory / name;
        fd_ =
            ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        fail("Cannot create a file in " + directory.string(), errno);
        temporary_.clear();
        return;
    }
    struct stat existing
    {
    };
    if (!new_file_ && ::stat(target_.c_str(), &existing) == 0)
        (void)::fchmod(fd_, existing.st_mode & 07777);
    buffer_.reserve(buffer_limit);
}

Atomic_file::~Atomic_file()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void Atomic_file::fail(const std::string& what, int error_number)
{
    if (error_.empty()) error_ = describe(what, error_number);
}

// What may be replaced at the target's name (see the constructor).
bool Atomic_file::check_target()
{
    struct stat info
    {
    };
    const bool follow = origin_ == Name_origin::user;
    target_exists_ = false;
    if ((follow ? ::stat(target_.c_str(), &info) : ::lstat(target_.c_str(), &info)) != 0) {
        if (errno == ENOENT) return true;
        fail("Cannot write " + target_.string(), errno);
        return false;
    }
    target_exists_ = true;
    if (S_ISDIR(info.st_mode)) {
        fail("Cannot write " + target_.string(), EISDIR);
        return false;
    }
    if (!follow) {
        if (S_ISLNK(info.st_mode)) {
            fail("Cannot write " + target_.string() + " (a symbolic link)", ELOOP);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            fail("Cannot write " + target_.string() + " (not a regular file)", EEXIST);
            return false;
        }
        if (owned_ && !(*owned_ == identity_of(info))) {
            fail("Cannot write " + target_.string() + " (another file took its place)", EEXIST);
            return false;
        }
    }
    if (write_protected(info, target_)) {
        fail("Cannot write " + target_.string(), EACCES);
        return false;
    }
    return true;
}

bool Atomic_file::write(std::string_view bytes)
{
    if (!ok() || committed_) return false;
    while (!bytes.empty()) {
        const std::size_t room = buffer_limit - buffer_.size();
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        buffer_.insert(buffer_.end(), bytes.data(), bytes.data() + n);
        bytes.remove_prefix(n);
        if (buffer_.size() == buffer_limit && !finish_writing()) return false;
    }
    return true;
}

// Writes the buffer to the temporary file. Returns ok().
bool Atomic_file::finish_writing()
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
bool Atomic_file::seal()
{
    if (!finish_writing()) return false;
    struct stat written
    {
    };
    if (::fsync(fd_) != 0 || ::fstat(fd_, &written) != 0) {
        fail("Cannot write " + target_.string(), errno);
        return false;
    }
    identity_ = identity_of(written);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot write " + target_.string(), errno);
    return ok();
}

bool Atomic_file::commit()
{
    if (new_file_) fail("Cannot write " + folder_of(target_).string() + " (no name)", EINVAL);
    if (!ok() || committed_) return ok() && committed_;
    if (!seal() || !check_target()) return false;
    // A program's name that is free now is taken without replacing: another process may
    // create it meanwhile.
    if (!target_exists_ && origin_ == Name_origin::program) {
        if (const int error = rename_without_replacing(temporary_, target_)) {
            fail("Cannot create " + target_.string(), error);
            return false;
        }
    } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail("Cannot replace " + target_.string(), errno);
        return false;
    }
    committed_ = true;
    sync_folder();
    return true;
}

std::optional<std::filesystem::path> Atomic_file::commit_new(const Name_candidates& candidates)
{
    if (!ok() || committed_ || !seal()) return std::nullopt;
    const auto directory = folder_of(target_);
    for (int attempt = 1; attempt <= most_candidates; ++attempt) {
        const auto name = directory / candidates(attempt);
        const int error = rename_without_replacing(temporary_, name);
        if (error == EEXIST) continue;
        if (error != 0) {
            fail("Cannot create " + name.string(), error);
            return std::nullopt;
        }
        committed_ = true;
        target_ = name;
        sync_folder();
        return name;
    }
    fail("Cannot create a new file in " + directory.string(), EEXIST);
    return std::nullopt;
}

// Makes the rename itself durable; a failure here loses nothing already written.
void Atomic_file::sync_folder() const
{
    const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                         std::string* error, Name_origin origin)
{
    Atomic_file file(target, origin);
    file.write(content);
    const bool done = file.commit();
    if (!done && error) *error = file.error();
    return done;
}

int CreateNewFile(const std::filesystem::path& folder, const Name_candidates& candidates,
                  std::filesystem::path& created, std::string* error)
{
    for (int attempt = 1; attempt <= most_candidates; ++attempt) {
        const auto name = folder / candidates(attempt);
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = name;
            return fd;
        }
        if (errno != EEXIST) {
            if (error) *error = describe("Cannot create " + name.string(), errno);
            return -1;
        }
    }
    if (error) *error = describe("Cannot create a new file in " + folder.string(), EEXIST);
    return -1;
}

}  // namespace core
