// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "system.h"

namespace cli::system {

namespace {

void (*stopHandler)() = nullptr;

extern "C" void onSignal(int)
{
    if (stopHandler) stopHandler();
}

}  // namespace

void prepareStandardStreams() {}

std::vector<std::string> arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void handleStopRequests(void (*onStop)())
{
    stopHandler = onStop;
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void ignoreFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

void setEnvironment(const char* name, const std::string& value)
{
    ::setenv(name, value.c_str(), 1);
}

std::tm localTime(std::time_t seconds, long& offsetMinutes)
{
    std::tm local{};
    localtime_r(&seconds, &local);
    offsetMinutes = local.tm_gmtoff / 60;
    return local;
}

int outputNodeKind(const std::string& name, NodeKind& kind)
{
    struct stat info
    {
    };
    if (::stat(name.c_str(), &info) != 0) return errno;
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))
        kind = NodeKind::InPlace;
    else if (S_ISBLK(info.st_mode))
        kind = NodeKind::BlockDevice;
    else if (S_ISSOCK(info.st_mode))
        kind = NodeKind::Socket;
    else
        kind = NodeKind::File;
    return 0;
}

int openInPlace(const std::string& name)
{
    // No O_CREAT: the name stays what it is. A FIFO waits here for its reader, as a shell's
    // redirection does; a signal ends the wait (the handlers do not restart calls).
    return ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

int standardOutput()
{
    return STDOUT_FILENO;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int closeFile(int fd)
{
    return ::close(fd);
}

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool goesToJournal(std::FILE* stream)
{
    const char* named = std::getenv("JOURNAL_STREAM");
    if (!named) return false;
    struct stat info
    {
    };
    if (::fstat(::fileno(stream), &info) != 0) return false;
    return std::string(named) == std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::filesystem::path programFolder()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace cli::system
