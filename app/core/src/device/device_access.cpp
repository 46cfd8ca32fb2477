// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/device/device_access.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

#include "base/platform.h"
#include "core/base/file_names.h"
#include "qev_thermometer.h"

namespace core {

namespace {

namespace fs = std::filesystem;

// A sysfs text attribute as the library reads it: without the line feed the kernel ends it
// with, cut at a NUL; empty when unreadable.
std::string attribute(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text;
    char buffer[256];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(0, text.find('\0'));
}

// A sysfs attribute holding a hexadecimal number ("0100"); 0 when unreadable or not one.
unsigned hexAttribute(const fs::path& file)
{
    const std::string text = attribute(file);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The USB device of a hidraw node: walking up from its sysfs device, the first folder holding
// a `product` file; empty when there is none below the sysfs root.
fs::path usbDeviceFolder(const fs::path& hidrawClassEntry, const fs::path& sysRoot)
{
    std::error_code ec;
    fs::path dir = fs::canonical(hidrawClassEntry / "device", ec);
    if (ec) return {};
    const fs::path top = fs::weakly_canonical(sysRoot, ec);
    // Stop at the sysfs root: a parent above it is not a device.
    while (!dir.empty() && dir != top && dir != dir.root_path()) {
        if (fs::exists(dir / "product", ec)) return dir;
        dir = dir.parent_path();
    }
    return {};
}

}  // namespace

std::vector<ThermometerNode> thermometerNodes(const fs::path& sysRoot, const fs::path& devRoot)
{
    std::vector<ThermometerNode> nodes;
    std::error_code ec;
    for (fs::directory_iterator it(sysRoot / "class" / "hidraw", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = pathText(it->path().filename());
        if (name.rfind("hidraw", 0) != 0) continue;
        const fs::path usb = usbDeviceFolder(it->path(), sysRoot);
        if (usb.empty()) continue;
        ThermometerNode node{devRoot / name, attribute(usb / "manufacturer"),
                             attribute(usb / "product"), attribute(usb / "serial"),
                             hexAttribute(usb / "bcdDevice")};
        if (qev::isThermometer<char>(node.manufacturer, node.product))
            nodes.push_back(std::move(node));
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const auto& a, const auto& b) { return a.node < b.node; });
    return nodes;
}

unsigned thermometerRelease(const std::string& serial, const fs::path& sysRoot,
                            const fs::path& devRoot)
{
    if (serial.empty()) return 0;
    for (const auto& node : thermometerNodes(sysRoot, devRoot))
        if (node.serial == serial) return node.release;
    return 0;
}

std::vector<fs::path> thermometerHidrawNodes(const fs::path& sysRoot, const fs::path& devRoot)
{
    std::vector<fs::path> nodes;
    for (auto& node : thermometerNodes(sysRoot, devRoot)) nodes.push_back(std::move(node.node));
    return nodes;
}

bool mayOpen(const fs::path& node)
{
    // A node that does not exist is not a permission problem.
    return !platform::deniesReadWrite(node);
}

std::string processName(int pid, const fs::path& procRoot)
{
    if (pid <= 0) return {};
    std::string name = attribute(procRoot / std::to_string(pid) / "comm");
    // Another program chose that name: nothing of it may steer a terminal.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return name;
}

std::vector<fs::path> inaccessibleThermometerNodes(const fs::path& sysRoot, const fs::path& devRoot)
{
    std::vector<fs::path> refused;
    for (const auto& node : thermometerHidrawNodes(sysRoot, devRoot))
        if (!mayOpen(node)) refused.push_back(node);
    return refused;
}

}  // namespace core
