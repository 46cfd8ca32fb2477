// SPDX-License-Identifier: GPL-3.0-or-later
#include "lab_support.h"

#include <cmath>
#include <system_error>

#include "core/base/file_names.h"
#include "core/base/text.h"
#include "core/calibration/calibration.h"
#include "output.h"
#include "system.h"

namespace cli {

core::AppFolders labFolders(const std::string& dataFolder)
{
    if (!dataFolder.empty()) {
        core::AppFolders folders;
        folders.dataFolder = core::pathFromUtf8(dataFolder);
        folders.settingsFile = folders.settingsRead = folders.dataFolder / "qev.ini";
        return folders;
    }
    std::error_code error;
    const auto program = system::programFolder();
    return core::chooseAppFolders(program.empty() ? std::filesystem::current_path(error) : program);
}

std::filesystem::path standardsPath(const std::string& registerFile, const std::string& dataFolder)
{
    if (!registerFile.empty()) return core::pathFromUtf8(registerFile);
    return core::standardsFile(labFolders(dataFolder).dataFolder);
}

std::optional<double> numberOption(std::string_view text)
{
    double value = 0;
    if (!core::parseCalibrationValue(core::trimmed(text), value)) return std::nullopt;
    return value;
}

std::optional<Range> rangeOption(std::string_view text)
{
    const std::size_t dots = text.find("..");
    if (dots == std::string_view::npos) return std::nullopt;
    const auto low = numberOption(text.substr(0, dots));
    const auto high = numberOption(text.substr(dots + 2));
    if (!low || !high || *low > *high) return std::nullopt;
    return Range{*low, *high};
}

std::string standardJson(const core::ReferenceStandard& standard)
{
    std::string out =
        "{\"id\":" + jsonString(standard.id) + ",\"type\":" + jsonString(standard.type);
    if (standard.equation == core::StandardEquation::Cvd) {
        const core::CvdFactors& f = standard.cvd;
        out += ",\"equation\":\"CVD\",\"factors\":{\"R0\":" + jsonReal(f.r0, 17) +
               ",\"A\":" + jsonReal(f.a, 17) + ",\"B\":" + jsonReal(f.b, 17) +
               ",\"C\":" + jsonReal(f.c, 17) + "}";
    } else {
        out +=
            ",\"equation\":\"ITS-90\",\"rtpw\":" + jsonReal(standard.rtpw, 17) + ",\"subranges\":[";
        for (std::size_t i = 0; i < standard.its90.size(); ++i) {
            const core::Its90Calibration& calibration = standard.its90[i];
            const core::Its90Subrange* range = core::its90Subrange(calibration.subrange);
            out += (i ? "," : "") + std::string("{\"subrange\":") +
                   std::to_string(calibration.subrange) + ",\"coefficients\":{";
            for (std::size_t j = 0; j < calibration.coefficients.size(); ++j)
                out += (j ? "," : "") + jsonString(range->coefficients[j]) + ":" +
                       jsonReal(calibration.coefficients[j], 17);
            out += "}}";
        }
        out += "]";
    }
    out += ",\"certificate\":" + jsonString(standard.certificate) +
           ",\"issuer\":" + jsonString(standard.issuer) +
           ",\"traceability\":" + jsonString(standard.traceability) +
           ",\"calibrated\":" + jsonString(standard.calibrated) +
           ",\"due\":" + jsonString(standard.due) +
           ",\"U\":" + jsonReal(standard.expandedUncertainty) +
           ",\"k\":" + jsonReal(standard.coverageFactor) + ",\"range\":[" +
           jsonReal(standard.rangeLow) + "," + jsonReal(standard.rangeHigh) + "]}";
    return out;
}

}  // namespace cli
