// SPDX-License-Identifier: GPL-3.0-or-later
// The hook of `record --hook PROGRAM`: a program the user chose, started for every alarm with
// the event in its environment. It is started directly (posix_spawnp: a name without "/" is
// looked for in $PATH; no shell), so nothing the
// thermometer sends can become a command: the device's texts (its serial number) reach the
// program only as values of environment variables. Its standard input is /dev/null and its
// standard output goes to qevctl's standard error (the recording may be on standard output).
// The recording never waits for it: a finished hook is reaped at the next call. Linux only: a
// port without posix_spawn puts its own in place of hook.cpp (hook_windows.cpp has none).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli {

using HookEnvironment = std::vector<std::pair<std::string, std::string>>;

// Whether this system runs hooks at all (record refuses --hook before it starts where not).
bool hookAvailable();

// Starts `program` with the process's environment (without the service manager's
// NOTIFY_SOCKET, WATCHDOG_USEC and WATCHDOG_PID) plus `variables` (which replace variables of
// the same name). False, with the reason in `error`, when it could not be started.
bool startHook(const std::string& program, const HookEnvironment& variables, std::string& error);

// Reaps the hooks that have ended; their exit status is returned as text for each one that
// failed ("PROGRAM exited with status 3", "... was killed by signal 9").
std::vector<std::string> reapHooks();

// Waits for the hooks still running (at most `seconds`), for the end of a command whose last
// alarm's hook should still see the recording's files as they are, and reaps them as
// reapHooks does. Those still running then are left to themselves.
std::vector<std::string> waitForHooks(double seconds);

}  // namespace cli
