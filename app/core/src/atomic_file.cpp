#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace core {

namespace {

constexpr std::size_t buffer_limit = 1 << 20;

std::atomic<unsigned> temporary_counter{0};

}  // namespace

Atomic_file::Atomic_file(const std::filesystem::path& target) : target_(target)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(target_, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    const auto directory =
        target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + target_.filename().string() + "." +
                                 std::to_string(getpid()) + "-" + std::to_string(stamp % 1000000) +
                                 "-" + std::to_string(temporary_counter++) + ".tmp";
        temporary_ = directory / name;
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (::stat(target_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            fail("Cannot write " + target_.string(), EISDIR);
            return;
        }
        (void)::fchmod(fd_, existing.st_mode & 07777);
    }
    buffer_.reserve(buffer_limit);
}

Atomic_file::~Atomic_file()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void Atomic_file::fail(const std::string& what, int error_number)
{
    if (error_.empty()) error_ = what + ": " + std::strerror(error_number);
}

bool Atomic_file::flush_buffer()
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

bool Atomic_file::write(std::string_view bytes)
{
    if (!ok() || committed_) return false;
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), buffer_limit - buffer_.size());
        buffer_.insert(buffer_.end(), bytes.data(), bytes.data() + n);
        bytes.remove_prefix(n);
        if (buffer_.size() == buffer_limit && !flush_buffer()) return false;
    }
    return true;
}

bool Atomic_file::commit()
{
    if (!ok() || committed_) return ok() && committed_;
    if (!flush_buffer()) return false;
    if (::fsync(fd_) != 0) {
        fail("Cannot write " + target_.string(), errno);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("Cannot write " + target_.string(), errno);
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail("Cannot replace " + target_.string(), errno);
        return false;
    }
    committed_ = true;
    // Make the rename itself durable; a failure here loses nothing already written.
    const auto directory =
        target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                         std::string* error)
{
    Atomic_file file(target);
    file.write(content);
    const bool done = file.commit();
    if (!done && error) *error = file.error();
    return done;
}

}  // namespace core
