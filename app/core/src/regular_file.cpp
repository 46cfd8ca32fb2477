#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace core {

namespace {

bool refused(const struct stat& info, const std::filesystem::path& path, std::uint64_t maxBytes,
             FileError& error)
{
    if (S_ISDIR(info.st_mode)) {
        error = {EISDIR, "Cannot open " + path.string()};
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        error = {EINVAL, "Cannot open " + path.string() + " (not a regular file)"};
        return true;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        error = {EFBIG, "Cannot open " + path.string() + " (larger than " +
                            std::to_string(maxBytes) + " bytes)"};
        return true;
    }
    return false;
}

}  // namespace

std::string FileError::message() const
{
    return what + ": " + std::strerror(errorNumber);
}

int openRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::uint64_t& size,
                    FileError& error)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0 && refused(info, path, maxBytes, error)) return -1;
    // Without blocking: the name may have become a FIFO since it was looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = {errno, "Cannot open " + path.string()};
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        error = {errno, "Cannot open " + path.string()};
        ::close(fd);
        return -1;
    }
    if (refused(info, path, maxBytes, error)) {
        ::close(fd);
        return -1;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                           std::uint64_t maxBytes, FileError& error)
{
    error = {};
    std::uint64_t size = 0;
    const int fd = openRegularFile(path, maxBytes, size, error);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    try {
        bytes.reserve(static_cast<std::size_t>(size));
        // One byte more than allowed tells a file that grew (or a file of the kernel's that
        // reports no size) apart from one that ends at the limit.
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = {errno, "Cannot read " + path.string()};
                break;
            }
            if (n == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (bytes.size() > maxBytes) {
                error = {EFBIG, "Cannot read " + path.string() + " (larger than " +
                                    std::to_string(maxBytes) + " bytes)"};
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        error = {ENOMEM, "Cannot read " + path.string()};
    } catch (const std::length_error&) {
        error = {ENOMEM, "Cannot read " + path.string()};
    }
    ::close(fd);
    if (error.errorNumber != 0) return std::nullopt;
    return bytes;
}

}  // namespace core
