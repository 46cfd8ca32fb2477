// SPDX-License-Identifier: GPL-3.0-or-later
// The lab's own files on arbitrary bytes: the register of standards, the file beside a .clb,
// and the lines of the calibration history. Never a crash or a hang; whatever is read is
// usable, nothing read is lost when it is written, and once written it reads back as itself
// (a line break inside a text, which a hand-edited file may hold as a lone CR, is written as
// a space). The first byte chooses the reader.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/calibration/calibration_lab.h"
#include "core/calibration/reference_standards.h"
#include "core/calibration/sensor_history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            const core::StandardsLoad load = core::readStandards(bytes);
            for (const auto& standard : load.standards) {
                if (!core::standardProblems(standard).empty()) std::abort();
                // Any resistance gives a temperature or none, never a fault.
                (void)core::standardTemperature(standard, 100);
            }
            const core::StandardsLoad written =
                core::readStandards(core::standardsText(load.standards));
            if (!written.skipped.empty() || written.standards.size() != load.standards.size())
                std::abort();
            const core::StandardsLoad again =
                core::readStandards(core::standardsText(written.standards));
            if (again.standards != written.standards) std::abort();
            break;
        }
        case 1: {
            const core::CalibrationExtras written =
                core::readExtras(core::extrasText(core::readExtras(bytes)));
            if (core::readExtras(core::extrasText(written)) != written) std::abort();
            break;
        }
        default: {
            std::size_t start = 0;
            while (start <= bytes.size()) {
                const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
                if (const auto entry = core::parseHistoryLine(bytes.substr(start, end - start))) {
                    // Written once, a line reads back the same ever after.
                    const auto written = core::parseHistoryLine(core::historyLine(*entry));
                    if (!written) std::abort();
                    const auto again = core::parseHistoryLine(core::historyLine(*written));
                    if (!again || *again != *written) std::abort();
                }
                start = end + 1;
            }
            (void)core::r0Drift({});
        }
    }
    return 0;
}
