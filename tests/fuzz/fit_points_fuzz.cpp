// What `qevctl fit POINTS.csv [--resistance] [--old R0,A,B,C]` reads and calculates, on
// arbitrary text: never crashes or hangs; the points read are trimmed cells of their lines and
// written back read the same; the old factors are four texts that join back to the same; the
// calculation ends in a status that says what it did (a point's Δ for every point, the largest
// named, new factors that are numbers; or the field or the reason it stopped at).
//
// Input: byte 0 chooses the readings (bit 0: resistances) and whether --old is given (bit 1);
// with --old, the text up to the first NUL is its value (a command-line argument holds no NUL);
// the rest is the points file.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/calibration.h"
#include "core/text.h"

namespace {

using Sheet = core::CalibrationSheet;

bool isTrimmed(std::string_view text)
{
    return core::trimmed(text) == text;
}

void checkPoints(std::string_view text, const Sheet& sheet, const core::PointsReadResult& read)
{
    if (read.points < 0 || read.points > Sheet::rows) std::abort();
    switch (read.status) {
        case core::PointsStatus::Ok:
            if (read.line != 0) std::abort();
            break;
        case core::PointsStatus::NotAPoint: {
            std::size_t lines = 1;
            for (const char c : text) lines += c == '\n';
            if (read.line < 1 || static_cast<std::size_t>(read.line) > lines) std::abort();
            break;
        }
        case core::PointsStatus::TooManyPoints:
            if (read.points != Sheet::rows) std::abort();
            break;
    }
    std::string written;
    for (int row = 1; row <= Sheet::rows; ++row) {
        const std::string& standard = sheet.cell(row, Sheet::standardColumn);
        const std::string& reading = sheet.cell(row, Sheet::readingColumn);
        const bool filled = row <= read.points;
        if (!filled && (!standard.empty() || !reading.empty())) std::abort();
        if (!filled) continue;
        for (const std::string* cell : {&standard, &reading})
            if (!isTrimmed(*cell) || cell->find_first_of("#\n") != std::string::npos) std::abort();
        if (standard.find(';') != std::string::npos) std::abort();
        written += standard + ";" + reading + "\n";
    }
    // The points, written back one a line, read as the same points.
    Sheet again;
    const auto reread = core::readPoints(written, again);
    if (!reread.ok() || reread.points != read.points) std::abort();
    for (int row = 1; row <= read.points; ++row)
        for (const int column : {Sheet::standardColumn, Sheet::readingColumn})
            if (again.cell(row, column) != sheet.cell(row, column)) std::abort();
}

void checkCalculation(const Sheet& before, const Sheet& after,
                      const core::CalculationResult& result)
{
    core::CalibrationPoints points;
    const bool gathered = core::gatherPoints(before, points).ok();
    double value = 0;
    switch (result.status) {
        case core::CalculationStatus::Ok: {
            if (!gathered || result.errors.size() != points.rows.size()) std::abort();
            // The largest |Δ|, the first of equal ones.
            double largest = 0;
            int largestRow = 0;
            for (std::size_t i = 0; i < result.errors.size(); ++i) {
                const auto& point = result.errors[i];
                if (point.row != points.rows[i] || !std::isfinite(point.delta)) std::abort();
                if (after.cell(point.row, Sheet::errorColumn) !=
                    core::formatPointError(point.delta))
                    std::abort();
                if (std::fabs(point.delta) > largest) {
                    largest = std::fabs(point.delta);
                    largestRow = point.row;
                }
            }
            if (result.maxError != largest || result.maxErrorRow != largestRow) std::abort();
            for (const auto& factor : after.newFactors)
                if (!core::parseCalibrationValue(factor, value)) std::abort();
            break;
        }
        case core::CalculationStatus::NotANumber: {
            const auto& focus = result.focus;
            const std::string* field = nullptr;
            if (focus.target == core::CalculationFocus::Target::Cell)
                field = &before.cell(focus.row, focus.column);
            else if (focus.target == core::CalculationFocus::Target::OldFactor)
                field = &before.oldFactors.at(static_cast<std::size_t>(focus.factor));
            if (!field || core::parseCalibrationValue(*field, value) || after != before)
                std::abort();
            break;
        }
        case core::CalculationStatus::NotEnoughData:
            if (!gathered || points.rows.size() >= 5 || after != before) std::abort();
            break;
        case core::CalculationStatus::FitFailed:
            if (!gathered || points.rows.size() < 5 || result.detail.empty()) std::abort();
            for (const auto& factor : after.newFactors)
                if (!factor.empty()) std::abort();
            break;
        case core::CalculationStatus::NoTemperature:
            if (!gathered || result.focus.column != Sheet::readingColumn) std::abort();
            if (result.focus.row < 1 || result.focus.row > Sheet::rows) std::abort();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    Sheet sheet;
    sheet.temperatureSource = (data[0] & 1) == 0;
    if (data[0] & 2) {
        const std::size_t end = std::min(input.find('\0'), input.size());
        const std::string_view old = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
        if (const auto factors = core::parseFactorList(old)) {
            std::string joined;
            for (std::size_t i = 0; i < factors->size(); ++i) {
                const std::string& factor = (*factors)[i];
                if (!isTrimmed(factor) || factor.find(',') != std::string::npos) std::abort();
                joined += (i > 0 ? "," : "") + factor;
            }
            // (An empty last text would end the join in a comma, which adds none.)
            if (!factors->back().empty() && core::parseFactorList(joined) != factors) std::abort();
            sheet.oldFactors = *factors;
        }
    }

    const auto read = core::readPoints(input, sheet);
    checkPoints(input, sheet, read);
    if (!read.ok()) return 0;

    const Sheet before = sheet;
    const auto result = core::calculate(sheet);
    checkCalculation(before, sheet, result);
    return 0;
}
