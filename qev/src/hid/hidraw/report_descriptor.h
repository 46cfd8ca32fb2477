// SPDX-License-Identifier: LGPL-2.1-or-later
// The part of a HID report descriptor the library needs: how long the reports are and whether
// they carry a report id. Pure code, no system calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace hid::hidraw {

// Report lengths in bytes as the library counts them: the longest report of the kind plus one
// byte for the report id, whether or not the device numbers its reports (a 64-byte report
// without ids gives 65). 0 when the device has no report of that kind.
struct ReportLayout
{
    bool numbered = false;  // the reports carry a report id byte
    std::uint16_t input = 0;
    std::uint16_t output = 0;
    std::uint16_t feature = 0;
};

// Parses a report descriptor with the kernel's limits: nullopt when it is empty or malformed
// (an item running past the end, a push/pop stack error, an unbalanced collection, a report
// id of 0, report size above 256 bits or report count above 12288, a report longer than
// 16383 bytes, an unknown global item).
std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace hid::hidraw
