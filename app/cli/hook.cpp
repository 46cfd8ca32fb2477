// SPDX-License-Identifier: GPL-3.0-or-later
#include "hook.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace cli {

namespace {

struct Running
{
    pid_t pid;
    std::string program;
};

std::vector<Running> running;

std::string endedText(const Running& hook, int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0
                   ? std::string()
                   : hook.program + " exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return hook.program + " was killed by signal " + std::to_string(WTERMSIG(status));
    return {};
}

}  // namespace

bool hookAvailable()
{
    return true;
}

bool startHook(const std::string& program, const HookEnvironment& variables, std::string& error)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        // The service manager's messages are qevctl's own: a hook that speaks sd_notify must
        // not report for it, nor ping its watchdog.
        if (name == "NOTIFY_SOCKET" || name == "WATCHDOG_USEC" || name == "WATCHDOG_PID") continue;
        bool replaced = false;
        for (const auto& [key, value] : variables) replaced = replaced || key == name;
        if (!replaced) entries.emplace_back(text);
    }
    for (const auto& [key, value] : variables) {
        // A NUL would end the value early: the variable then holds what comes before it.
        entries.push_back(key + "=" + value.substr(0, value.find('\0')));
    }
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string argument0 = program;
    char* argv[] = {argument0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The hook gets the default signal handling and an empty signal mask, not qevctl's.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int result =
        ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = "cannot start the hook " + program + ": " + std::strerror(result);
        return false;
    }
    running.push_back({pid, program});
    return true;
}

std::vector<std::string> reapHooks()
{
    std::vector<std::string> failures;
    for (auto hook = running.begin(); hook != running.end();) {
        int status = 0;
        const pid_t ended = ::waitpid(hook->pid, &status, WNOHANG);
        if (ended == 0) {
            ++hook;
            continue;
        }
        if (ended == hook->pid) {
            if (std::string text = endedText(*hook, status); !text.empty())
                failures.push_back(std::move(text));
        }
        hook = running.erase(hook);
    }
    return failures;
}

std::vector<std::string> waitForHooks(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::string> failures = reapHooks();
    while (!running.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (auto& failure : reapHooks()) failures.push_back(std::move(failure));
    }
    return failures;
}

}  // namespace cli
