// SPDX-License-Identifier: GPL-3.0-or-later
// What `qevctl fit POINTS.csv [--resistance] [--standard ID] [--weighted] [--old R0,A,B,C]`
// reads and calculates, on arbitrary text: never crashes or hangs; the points read are trimmed
// fields of their lines (an uncertainty a number of mK not below 0) and written back read the
// same; the old factors are four texts that join back to the same; the calculation ends in a
// status that says what it did (a point's Δ for every point, the largest named, new factors
// that are numbers; or the field or the reason it stopped at), and unweighted the lab's
// calculation is the calculator's.
//
// Input: byte 0 chooses the readings (bit 0: resistances), whether --old is given (bit 1),
// whether the first field is a standard's resistance (bit 2) and the weighted fit (bit 3);
// with --old, the text up to the first NUL is its value (a command-line argument holds no NUL);
// the rest is the points file.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/numbers.h"
#include "core/base/text.h"
#include "core/calibration/calibration.h"
#include "core/calibration/calibration_lab.h"

namespace {

using Sheet = core::CalibrationSheet;

bool isTrimmed(std::string_view text)
{
    return core::trimmed(text) == text;
}

void checkPoints(std::string_view text, bool withStandard, const Sheet& sheet,
                 const core::CalibrationExtras& extras, const core::PointsReadResult& read)
{
    if (read.points < 0 || read.points > Sheet::rows) std::abort();
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    switch (read.status) {
        case core::PointsStatus::Ok:
        case core::PointsStatus::TooManyPoints:
            if (read.line != 0) std::abort();
            if (read.status == core::PointsStatus::TooManyPoints && read.points != Sheet::rows)
                std::abort();
            break;
        case core::PointsStatus::NotAPoint:
        case core::PointsStatus::BadUncertainty:
            if (read.line < 1 || static_cast<std::size_t>(read.line) > lines) std::abort();
            break;
    }
    bool uncertainties = false;
    std::string written;
    for (int row = 1; row <= Sheet::rows; ++row) {
        const std::string& first = withStandard ? extras.row(row).referenceResistance
                                                : sheet.cell(row, Sheet::standardColumn);
        const std::string& other = withStandard ? sheet.cell(row, Sheet::standardColumn)
                                                : extras.row(row).referenceResistance;
        const std::string& reading = sheet.cell(row, Sheet::readingColumn);
        const std::string& statistical = extras.row(row).statistical;
        const bool filled = row <= read.points;
        if (!other.empty() || (!filled && (!first.empty() || !reading.empty()))) std::abort();
        if (!filled) continue;
        for (const std::string* cell : {&first, &reading})
            if (!isTrimmed(*cell) || cell->find_first_of("#\n;") != std::string::npos) std::abort();
        double mK = 0;
        if (!statistical.empty() && (!core::parseCalibrationValue(statistical, mK) || !(mK >= 0)))
            std::abort();
        uncertainties |= !statistical.empty();
        written += first + ";" + reading + "\n";
    }
    if (uncertainties != read.uncertainties) std::abort();
    // The points, written back one a line, read as the same points.
    Sheet again;
    core::CalibrationExtras againExtras;
    const auto reread = core::readPoints(written, withStandard, again, againExtras);
    if (!reread.ok() || reread.points != read.points) std::abort();
    for (int row = 1; row <= read.points; ++row)
        if (again.cell(row, Sheet::standardColumn) != sheet.cell(row, Sheet::standardColumn) ||
            again.cell(row, Sheet::readingColumn) != sheet.cell(row, Sheet::readingColumn) ||
            againExtras.row(row).referenceResistance != extras.row(row).referenceResistance)
            std::abort();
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

    // With a standard the readings are resistances, as the reference's are.
    const bool withStandard = (data[0] & 4) != 0;
    if (withStandard) sheet.temperatureSource = false;
    core::CalibrationExtras extras;
    extras.settings.weighted = (data[0] & 8) != 0;
    const auto read = core::readPoints(input, withStandard, sheet, extras);
    checkPoints(input, withStandard, sheet, extras, read);
    if (!read.ok()) return 0;

    // The window's calculation, and qevctl's (the lab's, without a standard: a t std missing
    // beside a standard's resistance is the calculation's to report).
    const Sheet before = sheet;
    Sheet windowSheet = sheet;
    const auto result = core::calculate(windowSheet);
    checkCalculation(before, windowSheet, result);
    const auto lab = core::calculateLab(sheet, extras, nullptr, 1.7e9);
    checkCalculation(before, sheet, lab.calculation);
    if (!extras.settings.weighted &&
        (lab.calculation.status != result.status || sheet != windowSheet ||
         lab.calculation.maxError != result.maxError))
        std::abort();
    return 0;
}
