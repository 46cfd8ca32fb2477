// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: no alarm hook (record refuses --hook there, before it starts).
#include "hook.h"

namespace cli {

bool hookAvailable()
{
    return false;
}

bool startHook(const std::string& program, const HookEnvironment&, std::string& error)
{
    error = "cannot start the hook " + program + ": there is no hook on Windows";
    return false;
}

std::vector<std::string> reapHooks()
{
    return {};
}

std::vector<std::string> waitForHooks(double)
{
    return {};
}

}  // namespace cli
