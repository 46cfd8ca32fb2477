// SPDX-License-Identifier: GPL-3.0-or-later
// its90: the ITS-90 reference function and an SPRT's temperature (core/calibration/its90.h).
#include <cmath>

#include "commands.h"
#include "core/base/numbers.h"
#include "core/calibration/calibration_lab.h"
#include "core/calibration/its90.h"
#include "device.h"
#include "lab_support.h"
#include "output.h"

namespace cli {

int its90Command(const GlobalOptions& global, const Its90Options& options)
{
    const auto value = numberOption(options.value);
    if (options.action == "reference") {
        const double wr = value ? core::its90ReferenceRatio(*value) : 0;
        if (!value || !std::isfinite(wr))
            return reportError(ExitUsage,
                               "its90 reference takes t90 in °C from -259.3467 to 961.78", "t90");
        const std::string out =
            global.json ? "{\"t90\":" + jsonReal(*value, 10) + ",\"Wr\":" + jsonReal(wr, 12) + "}\n"
                        : core::formatFixed(wr, 10) + "\n";
        return writeOut(out) ? ExitOk : ExitFailure;
    }

    const auto rtpw = numberOption(options.rtpw);
    const auto range = rangeOption(options.range);
    const core::Its90Subrange* subrange =
        range ? core::its90SubrangeByLimits(range->low, range->high) : nullptr;
    const std::vector<double> coefficients = core::parseNumberList(options.coefficients);
    if (!value || !(*value > 0))
        return reportError(ExitUsage, "its90 temperature takes the resistance in ohms", "ohms");
    if (!rtpw || !(*rtpw > 0)) return reportError(ExitUsage, "--rtpw takes R(TPW) in ohms", "rtpw");
    if (!subrange)
        return reportError(ExitUsage,
                           "--range takes a subrange's limits in °C, e.g. -189.3442..0.01 or "
                           "0..660.323",
                           "range");
    if (coefficients.size() != subrange->coefficients.size())
        return reportError(ExitUsage,
                           "subrange " + std::to_string(subrange->number) + " takes " +
                               std::to_string(subrange->coefficients.size()) + " coefficients",
                           "coefficients");
    const core::Its90Calibration calibration{subrange->number, *rtpw, coefficients};
    const auto t90 = core::its90Temperature(calibration, *value);
    if (!t90)
        return reportError(ExitFailure,
                           "the resistance lies outside the ITS-90 reference functions");
    if (!core::its90InSubrange(subrange->number, *t90))
        reportEvent(core::formatFixed(*t90, 4) + " °C lies outside subrange " +
                    std::to_string(subrange->number));
    const std::string out =
        global.json ? "{\"t90\":" + jsonReal(*t90, 12) + ",\"W\":" + jsonReal(*value / *rtpw, 12) +
                          ",\"subrange\":" + std::to_string(subrange->number) + "}\n"
                    : core::formatFixed(*t90, 6) + "\n";
    return writeOut(out) ? ExitOk : ExitFailure;
}

}  // namespace cli
