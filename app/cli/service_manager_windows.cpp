// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no service manager that speaks the sd_notify protocol: qevctl's readiness,
// status and watchdog messages go nowhere there.
#include "service_manager.h"

namespace cli {

void serviceReady(const std::string&) {}
void serviceStatus(const std::string&) {}
void serviceKeepAlive() {}
void serviceStopping(const std::string&) {}

}  // namespace cli
