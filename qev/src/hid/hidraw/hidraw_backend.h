// SPDX-License-Identifier: LGPL-2.1-or-later
// hid::Backend over libudev and /dev/hidraw*.
//
// - Interfaces are the hidraw class devices, ordered by hidraw number; the path is the device
//   node. The identity hashes the node's sysfs path (which names the hid device with a
//   sequence number the kernel never reuses during a boot) with the USB bus and device numbers
//   of its usbDevice (new on every enumeration): a replug, a USB reset or a driver rebind all
//   give a new identity, while one connection keeps its identity on every rescan. An opened
//   node tells the identity of the device its file reaches (found through the file's device
//   number), so that a node name taken over by another device is noticed.
// - Strings come from the parent usbDevice's sysfs attributes (manufacturer, product,
//   serial), which the kernel caches in UTF-8; a device without a USB parent has none. sysfs
//   has no indexed strings, so indexedString() always fails: a serial number is then never
//   taken for the language list.
// - Access::QueryOnly opens no file: Linux has no open without access for a character
//   device. A query-only node exists while its device node and its sysfs entry do; it answers
//   attributes, strings and report lengths from sysfs and fails every read, write and flush.
//   So a device that is never announced (not a thermometer) is never opened at all.
// - gone(): the open file polls with a hang-up once its device has vanished (the file stays
//   bound to the device it was opened on), or the hidraw class device has left sysfs (its path
//   names the hid device by a sequence number never reused during a boot). A write through an
//   old file is not safe without that check: hidraw writes to whichever device holds the
//   node's minor number now.
// - tryLock() and lockHolder(): flock(2) on the open file (hid/file_lock.h); the holder comes
//   from /proc/locks (without it, from a lock taken and let go at once).
// - Report lengths come from the report descriptor (ioctl on an open node, the hid device's
//   sysfs reportDescriptor otherwise). Reports of a device without report ids are read
//   without an id byte; readReport() puts a 0 in front so that byte 0 is always the report
//   id. On writes hidraw takes byte 0 as the report id and drops a 0, which is exactly the
//   library's layout.
// - The monitor listens to udev's netlink events for the hidraw subsystem on its own thread,
//   and to wakeMonitor(). If the udev socket cannot be set up (no netlink in a sandbox), the
//   thread runs for wakeMonitor() alone: the devices present are still listed, and an unplug
//   is noticed from the node (a system without udevd sends no events either).
//   stopMonitor() must not be called from onChange, nor while holding a lock that onChange
//   takes.
#pragma once

#include <memory>

#include "hid/backend.h"

namespace hid {

// Throws hid::BackendError when libudev cannot be used.
std::unique_ptr<Backend> makeHidrawBackend();

}  // namespace hid
