// SPDX-License-Identifier: LGPL-2.1-or-later
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "flash_file.h"

namespace sim::flash {

// The file stays open while a host holds the thermometer: its descriptor must not be one of the
// standard streams, or a program started with standard output closed would write its output
// into the flash.
File open(const std::string& path, bool writable)
{
    const int flags = writable ? O_RDWR | O_CREAT : O_RDONLY;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

void close(File file)
{
    if (file >= 0) ::close(static_cast<int>(file));
}

std::optional<std::string> readWhole(File file)
{
    std::string text;
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(static_cast<int>(file), chunk, sizeof chunk, at);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

bool writeWhole(File file, std::string_view text)
{
    const int fd = static_cast<int>(file);
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::pwrite(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
        if (n > 0)
            at += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

bool tryLock(File file, Lock kind)
{
    const int operation = (kind == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (;;) {
        if (::flock(static_cast<int>(file), operation) == 0) return true;
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
}

}  // namespace sim::flash
