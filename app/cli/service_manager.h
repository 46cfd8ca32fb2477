// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl under a service manager (systemd, Type=notify): the readiness, status and watchdog
// messages of the sd_notify protocol, sent as datagrams to the socket $NOTIFY_SOCKET names
// (a path, or an abstract name after "@"). Without $NOTIFY_SOCKET every call does nothing, so
// the commands call them unconditionally. Linux only: a port without a service manager puts a
// file of these functions doing nothing in place of service_manager.cpp (Windows:
// service_manager_windows.cpp).
#pragma once

#include <string>

namespace cli {

// READY=1 with a STATUS line: the recording has started (its files are open).
void serviceReady(const std::string& status);
// STATUS=...: what `systemctl status` shows beside the unit.
void serviceStatus(const std::string& status);
// WATCHDOG=1 when half of the watchdog's period ($WATCHDOG_USEC, for this process when
// $WATCHDOG_PID says so) has passed since the last one. Called from the recording's loop and
// its waits, so that a loop stuck anywhere else stops the pings and the service manager
// restarts the service.
void serviceKeepAlive();
// STOPPING=1 with a STATUS line.
void serviceStopping(const std::string& status);

}  // namespace cli
