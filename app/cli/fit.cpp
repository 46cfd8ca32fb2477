// fit: the calculator's fit and error report without its window (core/calibration.h).
#include <sstream>

#include "commands.h"
#include "core/calibration.h"
#include "core/regular_file.h"
#include "core/text.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

constexpr const char* factorNames[4] = {"R0", "A", "B", "C"};
// The English text of the calculator's largest-error message.
constexpr std::string_view maxErrorPattern = "|\xCE\x94max| = %1.3f in row %d";

bool hasClbExtension(const std::string& name)
{
    return name.size() >= 4 && core::equalsIgnoringCase(name.substr(name.size() - 4), ".clb");
}

// POINTS.csv: "t_std;reading" lines (decimal point or comma), "#" comments, blank lines.
bool readPoints(const std::string& path, core::CalibrationSheet& sheet)
{
    core::FileError error;
    const auto bytes = core::readRegularFile(path, core::maxPointsFileBytes, error);
    if (!bytes) {
        reportError(ExitFailure, error.message());
        return false;
    }
    std::istringstream in(*bytes);
    std::string line;
    int row = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text(core::trimmed(line.substr(0, line.find('#'))));
        if (text.empty()) continue;
        const auto separator = text.find(';');
        if (separator == std::string::npos) {
            reportError(ExitFailure,
                        path + ":" + std::to_string(number) + ": not \"t_std;reading\"");
            return false;
        }
        if (++row > core::CalibrationSheet::rows) {
            reportError(ExitFailure, path + ": more than " +
                                         std::to_string(core::CalibrationSheet::rows) + " points");
            return false;
        }
        sheet.cell(row, core::CalibrationSheet::standardColumn) =
            std::string(core::trimmed(text.substr(0, separator)));
        sheet.cell(row, core::CalibrationSheet::readingColumn) =
            std::string(core::trimmed(text.substr(separator + 1)));
    }
    return true;
}

std::string describeFocus(const core::CalculationFocus& focus)
{
    using Target = core::CalculationFocus::Target;
    switch (focus.target) {
        case Target::Cell:
            return " (row " + std::to_string(focus.row) + ", " +
                   (focus.column == core::CalibrationSheet::standardColumn ? "t std" : "reading") +
                   ")";
        case Target::OldFactor:
            return std::string(" (old ") + factorNames[focus.factor] + ")";
        case Target::NewFactor:
            return std::string(" (new ") + factorNames[focus.factor] + ")";
        case Target::None:
            break;
    }
    return {};
}

}  // namespace

int fitCommand(const GlobalOptions& global, const FitOptions& options)
{
    core::CalibrationSheet sheet;
    if (hasClbExtension(options.file)) {
        const auto loaded = core::loadClb(options.file, sheet);
        if (!loaded.ok()) {
            return reportError(ExitFailure,
                               "Failed to load calibration data: " + options.file +
                                   (loaded.message.empty() ? "" : ": " + loaded.message));
        }
    } else {
        sheet.temperatureSource = !options.resistance;
        if (!readPoints(options.file, sheet)) return ExitFailure;
    }
    if (!options.oldFactors.empty()) {
        std::vector<std::string> parts;
        std::stringstream in(options.oldFactors);
        for (std::string part; std::getline(in, part, ',');)
            parts.emplace_back(core::trimmed(part));
        if (parts.size() != 4) {
            return reportError(ExitUsage, "--old takes R0,A,B,C", "old");
        }
        for (std::size_t i = 0; i < 4; ++i) sheet.oldFactors[i] = parts[i];
    }

    const auto result = core::calculate(sheet);
    switch (result.status) {
        case core::CalculationStatus::Ok:
        case core::CalculationStatus::NoTemperature:
            break;
        case core::CalculationStatus::NotANumber:
            return reportError(ExitFailure,
                               "The input string is not a number" + describeFocus(result.focus));
        case core::CalculationStatus::NotEnoughData:
            return reportError(ExitFailure, "Not enough data to calculate the factor values");
        case core::CalculationStatus::FitFailed:
            return reportError(ExitFailure, "the fit failed: " + result.detail);
    }

    std::string out;
    if (global.json) {
        out = "{\"factors\":{";
        for (std::size_t i = 0; i < 4; ++i)
            out +=
                (i ? "," : "") + jsonString(factorNames[i]) + ":" + jsonString(sheet.newFactors[i]);
        out += "},\"points\":[";
        for (std::size_t i = 0; i < result.errors.size(); ++i) {
            const auto& point = result.errors[i];
            out += (i ? "," : "") + std::string("{\"row\":") + std::to_string(point.row) +
                   ",\"standard\":" + jsonNumber(point.standard, 6) +
                   ",\"delta\":" + jsonNumber(point.delta, 6) +
                   ",\"text\":" + jsonString(core::trimmed(core::formatPointError(point.delta))) +
                   "}";
        }
        out += "],\"maxError\":" + jsonNumber(result.maxError, 6) +
               ",\"maxErrorRow\":" + std::to_string(result.maxErrorRow) + "}\n";
    } else {
        for (std::size_t i = 0; i < 4; ++i)
            out += std::string(factorNames[i]) + " = " + sheet.newFactors[i] + "\n";
        for (const auto& point : result.errors)
            out += "row " + std::to_string(point.row) +
                   ": \xCE\x94 = " + core::formatPointError(point.delta) + "\n";
        out += core::formatMaxError(maxErrorPattern, result.maxError, result.maxErrorRow) + "\n";
    }
    if (result.status == core::CalculationStatus::NoTemperature) {
        reportError(ExitFailure, "the new factors give no temperature for row " +
                                     std::to_string(result.focus.row));
        writeOut(out);
        return ExitFailure;
    }
    return writeOut(out) ? ExitOk : ExitFailure;
}

}  // namespace cli
