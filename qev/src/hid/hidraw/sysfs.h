// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading sysfs attributes: whole files, text attributes, and the kernel's UTF-8 strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hid::hidraw {

// The whole file, at most maxBytes of it; nullopt when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path,
                                                  std::size_t maxBytes = 65536);

// A text attribute of a sysfs device directory, without the line feed the kernel ends it
// with; nullopt when the device has no such attribute.
std::optional<std::string> readTextAttribute(const std::string& deviceDir, std::string_view name);

// A property (KEY=value line) of a sysfs device's uevent file.
std::optional<std::string> readUeventProperty(const std::string& deviceDir, std::string_view key);

// UTF-8 to wide characters. Every byte that does not start a valid sequence, and every
// truncated sequence, becomes U+FFFD, so that a device's bad string never stops anything.
std::wstring utf8ToWide(std::string_view text);

}  // namespace hid::hidraw
