// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/regular_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "core/base/file_names.h"

namespace core {

namespace {

bool refused(const platform::FileStatus& info, const std::filesystem::path& path,
             std::uint64_t maxBytes, FileError& error)
{
    if (info.isDirectory()) {
        error = {EISDIR, "Cannot open " + pathText(path)};
        return true;
    }
    if (!info.isRegular()) {
        error = {EINVAL, "Cannot open " + pathText(path) + " (not a regular file)"};
        return true;
    }
    if (static_cast<std::uint64_t>(info.identity.size) > maxBytes) {
        error = {EFBIG, "Cannot open " + pathText(path) + " (larger than " +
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
    if (const auto info = platform::statusAt(currentFolder, path, true);
        info && refused(*info, path, maxBytes, error))
        return -1;
    // Without blocking: the name may have become a FIFO since it was looked at.
    const int fd = platform::openAt(currentFolder, path, platform::ReadOnly | platform::NonBlock);
    if (fd < 0) {
        error = {errno, "Cannot open " + pathText(path)};
        return -1;
    }
    const auto info = platform::statusOf(fd);
    if (!info) {
        error = {errno, "Cannot open " + pathText(path)};
        platform::close(fd);
        return -1;
    }
    if (refused(*info, path, maxBytes, error)) {
        platform::close(fd);
        return -1;
    }
    platform::clearNonBlock(fd);
    size = static_cast<std::uint64_t>(info->identity.size);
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
            const long long n = platform::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                error = {errno, "Cannot read " + pathText(path)};
                break;
            }
            if (n == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (bytes.size() > maxBytes) {
                error = {EFBIG, "Cannot read " + pathText(path) + " (larger than " +
                                    std::to_string(maxBytes) + " bytes)"};
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        error = {ENOMEM, "Cannot read " + pathText(path)};
    } catch (const std::length_error&) {
        error = {ENOMEM, "Cannot read " + pathText(path)};
    }
    platform::close(fd);
    if (error.errorNumber != 0) return std::nullopt;
    return bytes;
}

}  // namespace core
