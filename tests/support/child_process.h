// SPDX-License-Identifier: GPL-3.0-or-later
// A program run by a test as a process of its own: its arguments and environment, its standard
// streams from and to files, asked to stop (Ctrl+C) or killed, and its exit code. POSIX:
// posix_spawn and signals; Windows: CreateProcessW in a process group of its own, stopped with
// a console Ctrl+Break, killed with TerminateProcess.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

struct ChildLaunch
{
    std::vector<std::string> arguments;    // the program first
    std::vector<std::string> environment;  // NAME=value, the whole environment
    std::filesystem::path input, output, errors;
    bool closedOutput = false;  // started with its standard output closed
};

class ChildProcess
{
public:
    ChildProcess() = default;
    explicit ChildProcess(const ChildLaunch& launch) { start(launch); }
#ifndef _WIN32
    // A process the test started itself (a fork).
    static ChildProcess adopt(pid_t pid)
    {
        ChildProcess child;
        child.pid_ = pid;
        return child;
    }
#endif
    ChildProcess(ChildProcess&& other) noexcept
    {
        *this = std::move(other);
    }
    ChildProcess& operator=(ChildProcess&& other) noexcept
    {
        std::swap(pid_, other.pid_);
#ifdef _WIN32
        std::swap(process_, other.process_);
#endif
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess()
    {
        if (started()) {
            kill();
            wait();
        }
    }

    bool started() const
    {
        return pid_ > 0;
    }
    int id() const
    {
        return static_cast<int>(pid_);
    }

#ifdef _WIN32
    // Ctrl+Break to the child's process group, which the program takes as Ctrl+C.
    void interrupt()
    {
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_));
    }
    void kill()
    {
        ::TerminateProcess(process_, 137);
    }
    // The exit code; -1 when it cannot be had.
    int wait()
    {
        if (!process_) return -1;
        ::WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        const bool known = ::GetExitCodeProcess(process_, &code);
        ::CloseHandle(process_);
        process_ = nullptr;
        pid_ = 0;
        return known ? static_cast<int>(code) : -1;
    }
#else
    void interrupt()
    {
        ::kill(pid_, SIGINT);
    }
    void kill()
    {
        ::kill(pid_, SIGKILL);
    }
    // The exit code; -1 when it ended by a signal.
    int wait()
    {
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = 0;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
#endif

private:
#ifdef _WIN32
    static std::wstring wide(const std::string& text)
    {
        const int size = static_cast<int>(text.size());
        std::wstring out(static_cast<std::size_t>(
                             ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
                         L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(),
                              static_cast<int>(out.size()));
        return out;
    }

    // One argument as the C runtime's command-line parser takes it back.
    static void appendQuoted(std::wstring& line, const std::wstring& argument)
    {
        line += L'"';
        std::size_t backslashes = 0;
        for (const wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }

    static HANDLE openStream(const std::filesystem::path& path, bool writing)
    {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return ::CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                             writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    }

    void start(const ChildLaunch& launch)
    {
        std::wstring line;
        for (const auto& argument : launch.arguments) {
            if (!line.empty()) line += L' ';
            appendQuoted(line, wide(argument));
        }
        std::wstring environment;
        for (const auto& entry : launch.environment) {
            environment += wide(entry);
            environment += L'\0';
        }
        environment += L'\0';
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = openStream(launch.input, false);
        startup.hStdOutput =
            launch.closedOutput ? INVALID_HANDLE_VALUE : openStream(launch.output, true);
        startup.hStdError = openStream(launch.errors, true);
        PROCESS_INFORMATION process{};
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
                             environment.data(), nullptr, &startup, &process)) {
            ::CloseHandle(process.hThread);
            process_ = process.hProcess;
            pid_ = static_cast<long>(process.dwProcessId);
        }
        for (const HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
            if (stream != INVALID_HANDLE_VALUE) ::CloseHandle(stream);
    }

    long pid_ = 0;
    HANDLE process_ = nullptr;
#else
    void start(const ChildLaunch& launch)
    {
        std::vector<std::string> arguments = launch.arguments;
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = launch.environment;
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, launch.input.c_str(), O_RDONLY, 0);
        if (launch.closedOutput) {
            ::unlink(launch.output.c_str());
            posix_spawn_file_actions_addclose(&actions, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, launch.output.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, 2, launch.errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
            pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t pid_ = 0;
#endif
};
