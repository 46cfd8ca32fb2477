// SPDX-License-Identifier: GPL-3.0-or-later
// Thermometers on the hidraw backend that this user cannot open: their hidraw node exists
// but is not readable and writable, which leaves the device list silently empty unless the
// program says why (the udev rule in packaging/ is the fix).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace core {

// A thermometer's hidraw node with its USB device's strings (sysfs attributes; empty when
// unreadable) and its device release (bcdDevice: the firmware's release as four BCD digits,
// 0 when unknown).
struct ThermometerNode
{
    std::filesystem::path node;
    std::string manufacturer, product, serial;
    unsigned release = 0;
};

// The firmware release of the connected thermometer with serial number `serial` (bcdDevice; 0
// when no such thermometer is in sysfs or it gives none).
unsigned thermometerRelease(const std::string& serial,
                            const std::filesystem::path& sysRoot = "/sys",
                            const std::filesystem::path& devRoot = "/dev");

// The thermometers' hidraw nodes as thermometerHidrawNodes finds them, with their strings.
std::vector<ThermometerNode> thermometerNodes(const std::filesystem::path& sysRoot = "/sys",
                                              const std::filesystem::path& devRoot = "/dev");

// This user may read and write `node` (access(R_OK | W_OK)); a node refused for any reason
// other than EACCES or EPERM (e.g. gone) counts as allowed: it is no permission problem.
bool mayOpen(const std::filesystem::path& node);

// The hidraw nodes (devRoot / "hidrawN") whose USB device names a thermometer: walking up
// from /sys/class/hidraw/hidrawN/device, the first folder holding a `product` file decides,
// and its manufacturer and product must name a thermometer as the library decides
// (qev::isThermometer: "solvek", "qev thermometer", ignoring the case of ASCII letters only).
// Sorted by name; empty when sysfs cannot be read.
std::vector<std::filesystem::path> thermometerHidrawNodes(
    const std::filesystem::path& sysRoot = "/sys", const std::filesystem::path& devRoot = "/dev");

// The name of a running process as the kernel keeps it (/proc/PID/comm, at most 15
// characters, control characters replaced by '?'); empty when it cannot be read.
std::string processName(int pid, const std::filesystem::path& procRoot = "/proc");

// Those of thermometerHidrawNodes whose node exists but access(R_OK | W_OK) refuses this
// user (EACCES or EPERM).
std::vector<std::filesystem::path> inaccessibleThermometerNodes(
    const std::filesystem::path& sysRoot = "/sys", const std::filesystem::path& devRoot = "/dev");

}  // namespace core
