// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/file_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace hid {

namespace {

std::string_view nextField(std::string_view& rest)
{
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

template <typename Number>
bool parse(std::string_view text, Number& value, int base = 10)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool tryLockExclusive(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10954226 0 EOF", the device's
// major and minor number in hexadecimal, the inode in decimal. A lock that waits for another
// is listed as "1: -> FLOCK ..." and is not held.
std::optional<LockState> flockState(dev_t device, ino_t inode)
{
    std::ifstream locks("/proc/locks");
    if (!locks) return std::nullopt;
    std::string line;
    while (std::getline(locks, line)) {
        std::string_view rest = line;
        nextField(rest);                           // the lock's number
        if (nextField(rest) != "FLOCK") continue;  // another kind, or a waiter ("->")
        nextField(rest);                           // ADVISORY
        nextField(rest);                           // READ or WRITE
        const std::string_view pidText = nextField(rest);
        const std::string_view file = nextField(rest);
        const auto firstColon = file.find(':');
        const auto secondColon = file.find(':', firstColon + 1);
        if (secondColon == std::string_view::npos) continue;
        unsigned major = 0, minor = 0;
        unsigned long long node = 0;
        pid_t pid = 0;
        if (!parse(file.substr(0, firstColon), major, 16) ||
            !parse(file.substr(firstColon + 1, secondColon - firstColon - 1), minor, 16) ||
            !parse(file.substr(secondColon + 1), node) || !parse(pidText, pid))
            continue;
        if (makedev(major, minor) == device && node == inode)
            return LockState{true, pid < 0 ? 0 : pid};
    }
    if (locks.bad()) return std::nullopt;
    return LockState{};
}

std::optional<LockState> flockState(int fd)
{
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0) return std::nullopt;
    return flockState(status.st_dev, status.st_ino);
}

std::optional<int> fileLockHolder(const std::string& path)
{
    struct stat status
    {
    };
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
    const auto state = flockState(status.st_dev, status.st_ino);
    if (!state || !state->held) return std::nullopt;
    return state->holder;
}

}  // namespace hid
