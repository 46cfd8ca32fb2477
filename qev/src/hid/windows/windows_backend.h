// SPDX-License-Identifier: LGPL-2.1-or-later
// hid::Backend over Windows' SetupAPI and HID class driver (Hid.dll), called through a
// SystemApi table (system_api.h).
//
// - Interfaces are the present device interfaces of the HID class, in SetupAPI's order; the
//   path is the interface path. The identity hashes the path with the device node's last
//   arrival time: the path names the device instance, which a replugged thermometer gets
//   again, while the arrival time is new on every plug. An opened node finds its identity
//   from its path anew, so a connection that went and came back is noticed.
// - Access::QueryOnly opens the path with no access (attributes, strings and report lengths
//   only): a device that another program holds, or that this user may not use, still answers
//   those, and nothing is taken from anyone.
// - Access::ReadWrite checks that this user may read and write the device (an open that is
//   let go at once); the device is taken only by tryLock(): an overlapped read/write handle
//   with no sharing, the Windows convention for exclusive use, so that a second program's
//   open fails with a sharing violation (busy) while this one holds it. lockHolder() tells
//   whether one does, never who (Windows does not say which process holds a handle): 0.
// - Reads and writes are overlapped with a time-out: a read that runs out is cancelled and
//   waited for (a report that completes meanwhile is kept), a write that the device does not
//   take within 5 s is cancelled. Reports carry their report id in byte 0, as the library
//   counts them; report lengths come from HidP_GetCaps.
// - gone(): a read or write failed as on a removed device (ERROR_DEVICE_NOT_CONNECTED and its
//   like), or a query on the node fails and its interface is no longer active.
// - The monitor is a message-only window on a thread of its own, registered for HID interface
//   arrivals and removals; wakeMonitor() posts to it. Changes that come while onChange runs
//   are merged into one more call. stopMonitor() must not be called from onChange.
#pragma once

#include <memory>

#include "hid/backend.h"

namespace hid {

namespace windows {
struct SystemApi;
}

// The backend over the system's DLLs. Throws hid::BackendError when one cannot be loaded.
std::unique_ptr<Backend> makeWindowsBackend();
// The backend over the given table (a test's fake).
std::unique_ptr<Backend> makeWindowsBackend(std::shared_ptr<const windows::SystemApi> api);

}  // namespace hid
