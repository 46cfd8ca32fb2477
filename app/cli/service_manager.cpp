// SPDX-License-Identifier: GPL-3.0-or-later
#include "service_manager.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex mutex;
std::optional<Clock::time_point> lastPing;  // under `mutex`

// How often the watchdog asked of this process wants a ping: half its period, if any
// (WATCHDOG_PID, when set, must be ours: a child that inherited the environment is not
// watched).
std::optional<Clock::duration> pingPeriod()
{
    const char* usec = std::getenv("WATCHDOG_USEC");
    if (!usec) return std::nullopt;
    if (const char* pid = std::getenv("WATCHDOG_PID");
        pid && std::strtoll(pid, nullptr, 10) != ::getpid())
        return std::nullopt;
    const long long value = std::strtoll(usec, nullptr, 10);
    if (value <= 0) return std::nullopt;
    return std::chrono::microseconds(value / 2);
}

// One datagram to $NOTIFY_SOCKET; failures are ignored (a service manager that went away
// must not end the recording).
void send(const std::string& message)
{
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (!name || (name[0] != '/' && name[0] != '@')) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(name);
    if (length >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, name, length);
    if (name[0] == '@') address.sun_path[0] = '\0';  // an abstract socket
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    (void)::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&address), size);
    ::close(fd);
}

// A status line holds no line break (each line of a message is one assignment).
std::string statusLine(const std::string& status)
{
    std::string line = "STATUS=" + status;
    for (std::size_t i = 7; i < line.size(); ++i)
        if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    return line;
}

}  // namespace

void serviceReady(const std::string& status)
{
    const std::lock_guard lock(mutex);
    send("READY=1\n" + statusLine(status));
    lastPing = Clock::now();
}

void serviceStatus(const std::string& status)
{
    send(statusLine(status));
}

void serviceKeepAlive()
{
    const auto period = pingPeriod();
    if (!period) return;
    const std::lock_guard lock(mutex);
    const auto now = Clock::now();
    if (lastPing && now - *lastPing < *period) return;
    lastPing = now;
    send("WATCHDOG=1");
}

void serviceStopping(const std::string& status)
{
    send("STOPPING=1\n" + statusLine(status));
}

}  // namespace cli
