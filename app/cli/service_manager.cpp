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

struct Watchdog
{
    std::optional<Clock::duration> period;  // half of WATCHDOG_USEC
    std::optional<Clock::time_point> last;
};

std::mutex mutex;

// The watchdog asked of this process, if any (WATCHDOG_PID, when set, must be ours: a child
// that inherited the environment is not watched).
Watchdog& watchdog()
{
    static Watchdog state = [] {
        Watchdog w;
        const char* usec = std::getenv("WATCHDOG_USEC");
        if (!usec) return w;
        if (const char* pid = std::getenv("WATCHDOG_PID");
            pid && std::strtoll(pid, nullptr, 10) != ::getpid())
            return w;
        const long long value = std::strtoll(usec, nullptr, 10);
        if (value > 0) w.period = std::chrono::microseconds(value / 2);
        return w;
    }();
    return state;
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
    watchdog().last = Clock::now();
}

void serviceStatus(const std::string& status)
{
    send(statusLine(status));
}

void serviceKeepAlive()
{
    const std::lock_guard lock(mutex);
    Watchdog& w = watchdog();
    if (!w.period) return;
    const auto now = Clock::now();
    if (w.last && now - *w.last < *w.period) return;
    w.last = now;
    send("WATCHDOG=1");
}

void serviceStopping(const std::string& status)
{
    send("STOPPING=1\n" + statusLine(status));
}

}  // namespace cli
