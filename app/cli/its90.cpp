// its90: the ITS-90 reference function and an SPRT's temperature (core/its90.h).
#include <cstdio>

#include "commands.h"
#include "core/calibration_lab.h"
#include "core/helper.h"
#include "core/its90.h"
#include "device.h"
#include "lab_support.h"
#include "output.h"

namespace cli {

int its90Command(const GlobalOptions& global, const Its90Options& options)
{
    const auto value = numberOption(options.value);
    if (options.action == "reference") {
        const double wr = value ? core::its90ReferenceRatio(*value) : 0;
        if (!value || !std::isfinite(wr)) {
            std::fputs("qevctl: its90 reference takes t90 in °C from -259.3467 to 961.78\n",
                       stderr);
            return ExitUsage;
        }
        if (global.json)
            std::printf("{\"t90\":%s,\"Wr\":%s}\n", jsonReal(*value, 10).c_str(),
                        jsonReal(wr, 12).c_str());
        else
            std::printf("%s\n", core::formatFixed(wr, 10).c_str());
        return ExitOk;
    }

    const auto rtpw = numberOption(options.rtpw);
    const auto range = rangeOption(options.range);
    const core::Its90Subrange* subrange =
        range ? core::its90SubrangeByLimits(range->low, range->high) : nullptr;
    const std::vector<double> coefficients = core::parseCoefficients(options.coefficients);
    if (!value || !(*value > 0)) {
        std::fputs("qevctl: its90 temperature takes the resistance in ohms\n", stderr);
        return ExitUsage;
    }
    if (!rtpw || !(*rtpw > 0)) {
        std::fputs("qevctl: --rtpw takes R(TPW) in ohms\n", stderr);
        return ExitUsage;
    }
    if (!subrange) {
        std::fputs(
            "qevctl: --range takes a subrange's limits in °C, e.g. -189.3442..0.01 or "
            "0..660.323\n",
            stderr);
        return ExitUsage;
    }
    if (coefficients.size() != subrange->coefficients.size()) {
        std::fprintf(stderr, "qevctl: subrange %d takes %zu coefficients\n", subrange->number,
                     subrange->coefficients.size());
        return ExitUsage;
    }
    const core::Its90Calibration calibration{subrange->number, *rtpw, coefficients};
    const auto t90 = core::its90Temperature(calibration, *value);
    if (!t90) {
        std::fputs("qevctl: the resistance lies outside the ITS-90 reference functions\n", stderr);
        return ExitFailure;
    }
    if (!core::its90InSubrange(subrange->number, *t90))
        std::fprintf(stderr, "qevctl: %s °C lies outside subrange %d\n",
                     core::formatFixed(*t90, 4).c_str(), subrange->number);
    if (global.json)
        std::printf("{\"t90\":%s,\"W\":%s,\"subrange\":%d}\n", jsonReal(*t90, 12).c_str(),
                    jsonReal(*value / *rtpw, 12).c_str(), subrange->number);
    else
        std::printf("%s\n", core::formatFixed(*t90, 6).c_str());
    return ExitOk;
}

}  // namespace cli
