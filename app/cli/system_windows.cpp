// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/base/file_names.h"
#include "system.h"

namespace cli::system {

namespace {

void (*stopHandler)() = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (stopHandler) stopHandler();
            // A closing console ends the process when this returns: the main thread gets a
            // moment to finish the line it writes.
            if (event >= CTRL_CLOSE_EVENT) ::Sleep(2000);
            return TRUE;
        default:
            return FALSE;
    }
}

std::string utf8(const wchar_t* text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();
    return out;
}

}  // namespace

void prepareStandardStreams()
{
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::vector<std::string> arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(utf8(wide[i]));
    ::LocalFree(wide);
    return out;
}

void handleStopRequests(void (*onStop)())
{
    stopHandler = onStop;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void ignoreFileSizeLimit() {}

void setEnvironment(const char* name, const std::string& value)
{
    ::_putenv_s(name, value.c_str());
}

std::tm localTime(std::time_t seconds, long& offsetMinutes)
{
    std::tm local{};
    ::localtime_s(&local, &seconds);
    // The offset is the local calendar time read as if it were UTC, less the moment itself.
    std::tm asUtc = local;
    asUtc.tm_isdst = 0;
    offsetMinutes = static_cast<long>((::_mkgmtime(&asUtc) - seconds) / 60);
    return local;
}

int outputNodeKind(const std::string& name, NodeKind& kind)
{
    const auto path = core::pathFromUtf8(name);
    const HANDLE file =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    }
    // A console, a pipe or a device such as NUL is written in place.
    kind = ::GetFileType(file) == FILE_TYPE_DISK ? NodeKind::File : NodeKind::InPlace;
    ::CloseHandle(file);
    return 0;
}

int openInPlace(const std::string& name)
{
    const auto path = core::pathFromUtf8(name);
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) ::CloseHandle(file);
    return fd;
}

int standardOutput()
{
    return ::_fileno(stdout);
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const unsigned part = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 30));
        const int n = ::_write(fd, bytes.data(), part);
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
    return ::_close(fd);
}

std::filesystem::path programFolder()
{
    std::wstring name(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) return {};
    name.resize(length);
    return std::filesystem::path(name).parent_path();
}

bool standardErrorIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr))), &mode);
}

bool goesToJournal(std::FILE*)
{
    return false;
}

}  // namespace cli::system
