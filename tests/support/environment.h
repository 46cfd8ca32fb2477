// SPDX-License-Identifier: GPL-3.0-or-later
// Setting and removing environment variables in a test, on POSIX and Windows alike (the
// library, the simulator and the test share the C runtime's environment).
#pragma once

#include <cstdlib>
#include <string>

inline void setEnvironment(const char* name, const std::string& value)
{
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnvironment(const char* name)
{
#ifdef _WIN32
    ::_putenv_s(name, "");  // an empty value removes the variable
#else
    ::unsetenv(name);
#endif
}

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

// This process's id, as the program writes it into names.
inline int thisProcessId()
{
#ifdef _WIN32
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

#include <vector>
#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
extern char** environ;
#endif

// The whole environment, NAME=value entries (UTF-8).
inline std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> entries;
#ifdef _WIN32
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += ::wcslen(entry) + 1) {
        const int length =
            ::WideCharToMultiByte(CP_UTF8, 0, entry, -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, entry, -1, text.data(), length, nullptr, nullptr);
        text.pop_back();
        // "=C:=C:\..." entries are the shell's, not variables.
        if (!text.empty() && text.front() != '=') entries.push_back(std::move(text));
    }
    if (block) ::FreeEnvironmentStringsW(block);
#else
    for (char** e = environ; *e; ++e) entries.emplace_back(*e);
#endif
    return entries;
}

#ifdef _WIN32
// The folder of the running test program.
inline std::filesystem::path programFolder()
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path();
}
#endif

#ifdef _WIN32
#include <tlhelp32.h>
#endif

// The id of a process other than this one that runs now (init on POSIX).
inline int otherRunningProcessId()
{
#ifdef _WIN32
    int found = 0;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = ::Process32FirstW(snapshot, &entry); more && found == 0;
         more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != 0 && entry.th32ProcessID != ::GetCurrentProcessId())
            found = static_cast<int>(entry.th32ProcessID);
    ::CloseHandle(snapshot);
    return found;
#else
    return 1;
#endif
}
