// SPDX-License-Identifier: GPL-3.0-or-later
// The thermometer's HID report descriptor, for the tests that show the library a device the
// kernel parses (the umockdev testbed, the USB gadget of the kernel test).
#pragma once

#include <cstdint>
#include <vector>

namespace qev_test {

// One vendor-defined 64-byte input report and one 64-byte output report, without report ids.
inline std::vector<std::uint8_t> thermometerReportDescriptor()
{
    return {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x40,        //   Report Count (64)
        0x09, 0x01,        //   Usage (1)
        0x81, 0x02,        //   Input (Data, Variable, Absolute)
        0x95, 0x40,        //   Report Count (64)
        0x09, 0x01,        //   Usage (1)
        0x91, 0x02,        //   Output (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
}

}  // namespace qev_test
