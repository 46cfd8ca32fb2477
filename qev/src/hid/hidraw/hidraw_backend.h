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
// - Report lengths come from the report descriptor (ioctl on an open node, the hid device's
//   sysfs reportDescriptor otherwise). Reports of a device without report ids are read
//   without an id byte; readReport() puts a 0 in front so that byte 0 is always the report
//   id. On writes hidraw takes byte 0 as the report id and drops a 0, which is exactly the
//   library's layout.
// - The monitor listens to udev's netlink events for the hidraw subsystem on its own thread.
//   If the monitor cannot be set up (no netlink in a sandbox), no thread runs and nothing is
//   reported: the devices present are still listed, only hot-plug goes unnoticed.
//   stopMonitor() must not be called from onChange, nor while holding a lock that onChange
//   takes.
#pragma once

#include <memory>

#include "hid/backend.h"

namespace hid {

// Throws hid::BackendError when libudev cannot be used.
std::unique_ptr<Backend> makeHidrawBackend();

}  // namespace hid
