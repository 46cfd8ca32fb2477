// SPDX-License-Identifier: GPL-3.0-or-later
// readClb on arbitrary bytes: never crashes or hangs; reports what it applied; whatever it
// read (fully or in part) writes out and reads back as the same sheet.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/calibration/calibration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::CalibrationSheet sheet;
    const auto result = core::readClb(bytes, sheet);
    switch (result.status) {
        case core::ClbStatus::Ok:
            if (result.linesApplied != core::clbLines) std::abort();
            break;
        case core::ClbStatus::BadSourceLine:
            if (result.linesApplied != 0 || sheet != core::CalibrationSheet{}) std::abort();
            break;
        case core::ClbStatus::TooShort:
            if (result.linesApplied >= core::clbLines) std::abort();
            break;
        case core::ClbStatus::ReadError:
            std::abort();
    }
    core::CalibrationSheet again;
    const auto second = core::readClb(core::clbText(sheet), again);
    if (!second.ok() || again != sheet) std::abort();
    return 0;
}
