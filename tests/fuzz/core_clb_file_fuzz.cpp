// ReadClb on arbitrary bytes: never crashes or hangs; reports what it applied; whatever it
// read (fully or in part) writes out and reads back as the same sheet.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/calibration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::Calibration_sheet sheet;
    const auto result = core::ReadClb(bytes, sheet);
    switch (result.status) {
        case core::Clb_status::ok:
            if (result.lines_applied != core::clb_lines) std::abort();
            break;
        case core::Clb_status::bad_source_line:
            if (result.lines_applied != 0 || sheet != core::Calibration_sheet{}) std::abort();
            break;
        case core::Clb_status::too_short:
            if (result.lines_applied >= core::clb_lines) std::abort();
            break;
        case core::Clb_status::read_error:
            std::abort();
    }
    core::Calibration_sheet again;
    const auto second = core::ReadClb(core::ClbText(sheet), again);
    if (!second.ok() || again != sheet) std::abort();
    return 0;
}
