// SPDX-License-Identifier: GPL-3.0-or-later
// Report descriptors straight from a device: whatever the bytes, the parser must neither
// crash nor promise a report longer than the kernel allows.
#include <cstddef>
#include <cstdint>

#include "hid/hidraw/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto layout = hid::hidraw::parseReportDescriptor({data, size});
    if (layout) {
        constexpr std::uint16_t longest = 16384;  // 16383 bytes plus the id byte
        if (size == 0 || layout->input > longest || layout->output > longest ||
            layout->feature > longest)
            __builtin_trap();
    }
    return 0;
}
