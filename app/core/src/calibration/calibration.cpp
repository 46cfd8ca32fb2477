// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/calibration.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/base/atomic_file.h"
#include "core/base/numbers.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"

namespace core {

namespace {

constexpr std::size_t minimumPoints = 5;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

CalculationResult stopped(CalculationStatus status, CalculationFocus focus = {})
{
    CalculationResult result;
    result.status = status;
    result.focus = focus;
    return result;
}

CalculationFocus cellFocus(int row, int column)
{
    return {CalculationFocus::Target::Cell, row, column, 0};
}

// The four factor texts as numbers; false with `bad` the index of the first that is not one.
bool parseFactors(const std::array<std::string, 4>& texts, CvdFactors& factors, int& bad)
{
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!parseCalibrationValue(texts[i], values[i])) {
            bad = static_cast<int>(i);
            return false;
        }
    }
    factors = {values[0], values[1], values[2], values[3]};
    return true;
}

// A row takes part unless both of its values are empty or it is excluded.
bool takesPart(const CalibrationSheet& sheet, int row)
{
    const bool blank = sheet.cell(row, CalibrationSheet::standardColumn).empty() &&
                       sheet.cell(row, CalibrationSheet::readingColumn).empty();
    return !blank && sheet.cell(row, CalibrationSheet::excludedColumn).empty();
}

// The .clb line `index` (0-based) of the table block: its text in the sheet.
std::string& tableText(CalibrationSheet& sheet, std::size_t index)
{
    const int rows = CalibrationSheet::rows;
    const int block = static_cast<int>(index);
    return sheet.cell(block % rows + 1, block / rows + 1);
}

constexpr std::size_t tableFirstLine = 5;
constexpr std::size_t newFactorsFirstLine =
    tableFirstLine + CalibrationSheet::rows * CalibrationSheet::columns;
static_assert(newFactorsFirstLine + 4 == clbLines);

// Line 1 of a .clb file: a whole number (blanks before it allowed).
bool parseWholeNumber(std::string_view text, int& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && !text.empty();
}

// Splits .clb bytes into lines at CR LF, LF or CR; a break at the very end adds no line.
class ClbLines
{
public:
    explicit ClbLines(std::string_view bytes) : rest_(bytes)
    {
        if (rest_.starts_with(byteOrderMark)) rest_.remove_prefix(byteOrderMark.size());
    }

    bool next(std::string_view& line)
    {
        if (rest_.empty()) return false;
        const std::size_t end = rest_.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            line = rest_;
            rest_ = {};
            return true;
        }
        line = rest_.substr(0, end);
        const bool crlf = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n';
        rest_.remove_prefix(end + (crlf ? 2 : 1));
        return true;
    }

private:
    std::string_view rest_;
};

void appendLine(std::string& out, std::string_view text)
{
    for (const char c : text) out += c == '\r' || c == '\n' ? ' ' : c;
    out += "\r\n";
}

}  // namespace

bool parseCalibrationValue(std::string_view text, double& value)
{
    const double parsed = parseValue(normalizeDecimal(text));
    if (!isFiniteValue(parsed)) return false;
    value = parsed;
    return true;
}

CalculationResult gatherPoints(const CalibrationSheet& sheet, CalibrationPoints& points)
{
    points = {};
    for (const int column : {CalibrationSheet::standardColumn, CalibrationSheet::readingColumn}) {
        const bool standard = column == CalibrationSheet::standardColumn;
        for (int row = 1; row <= CalibrationSheet::rows; ++row) {
            if (!takesPart(sheet, row)) continue;
            double value = 0;
            if (!parseCalibrationValue(sheet.cell(row, column), value)) {
                points = {};
                return stopped(CalculationStatus::NotANumber, cellFocus(row, column));
            }
            if (standard) {
                points.standard.push_back(value);
            } else {
                points.resistance.push_back(value);
                points.rows.push_back(row);
            }
        }
    }
    if (!sheet.temperatureSource) return {};
    CvdFactors old;
    int bad = 0;
    if (!parseFactors(sheet.oldFactors, old, bad)) {
        points = {};
        return stopped(CalculationStatus::NotANumber,
                       {CalculationFocus::Target::OldFactor, 0, 0, bad});
    }
    for (double& reading : points.resistance) reading = cvdResistance(old, reading);
    return {};
}

CalculationResult calculate(CalibrationSheet& sheet)
{
    CalibrationPoints points;
    CalculationResult gathered = gatherPoints(sheet, points);
    if (!gathered.ok()) return gathered;
    if (points.standard.size() < minimumPoints || points.resistance.size() < minimumPoints ||
        points.standard.size() != points.resistance.size())
        return stopped(CalculationStatus::NotEnoughData);

    sheet.newFactors = {};
    const CvdFit fit = fitCvd(points.standard, points.resistance);
    if (!fit.ok) {
        CalculationResult failed = stopped(CalculationStatus::FitFailed);
        failed.detail = fit.error;
        return failed;
    }
    sheet.newFactors = formatNewFactors(fit.factors);
    // The report measures the factors as written, not the unrounded fit.
    CalculationResult result = reportErrors(sheet);
    result.fitted = fit.factors;
    result.clipboard = factorsClipboardText(sheet.newFactors);
    return result;
}

CalculationResult reportErrors(CalibrationSheet& sheet)
{
    CalibrationPoints points;
    CalculationResult result = gatherPoints(sheet, points);
    if (!result.ok()) return result;
    CvdFactors factors;
    int bad = 0;
    if (!parseFactors(sheet.newFactors, factors, bad))
        return stopped(CalculationStatus::NotANumber,
                       {CalculationFocus::Target::NewFactor, 0, 0, bad});

    for (int row = 1; row <= CalibrationSheet::rows; ++row)
        sheet.cell(row, CalibrationSheet::errorColumn).clear();
    result.errors.reserve(points.rows.size());
    for (std::size_t i = 0; i < points.rows.size(); ++i) {
        const int row = points.rows[i];
        const auto temperature = cvdTemperature(factors, points.resistance[i]);
        if (!temperature)
            return stopped(CalculationStatus::NoTemperature,
                           cellFocus(row, CalibrationSheet::readingColumn));
        const double delta = points.standard[i] - *temperature;
        result.errors.push_back({row, points.standard[i], delta});
        // Strictly greater: among equal errors the upper row is named.
        if (std::fabs(delta) > result.maxError) {
            result.maxError = std::fabs(delta);
            result.maxErrorRow = row;
        }
    }
    for (const auto& error : result.errors)
        sheet.cell(error.row, CalibrationSheet::errorColumn) = formatPointError(error.delta);
    return result;
}

std::vector<PointError> excludedPointErrors(const CalibrationSheet& sheet)
{
    std::vector<PointError> errors;
    CvdFactors newFactors, oldFactors;
    int bad = 0;
    if (!parseFactors(sheet.newFactors, newFactors, bad)) return errors;
    if (sheet.temperatureSource && !parseFactors(sheet.oldFactors, oldFactors, bad)) return errors;
    for (int row = 1; row <= CalibrationSheet::rows; ++row) {
        if (sheet.cell(row, CalibrationSheet::excludedColumn).empty()) continue;
        double standard = 0, reading = 0;
        if (!parseCalibrationValue(sheet.cell(row, CalibrationSheet::standardColumn), standard) ||
            !parseCalibrationValue(sheet.cell(row, CalibrationSheet::readingColumn), reading))
            continue;
        if (sheet.temperatureSource) reading = cvdResistance(oldFactors, reading);
        if (const auto temperature = cvdTemperature(newFactors, reading))
            errors.push_back({row, standard, standard - *temperature});
    }
    return errors;
}

std::array<std::string, 4> formatNewFactors(const CvdFactors& factors)
{
    return {formatFixed(factors.r0, 4), formatExponent(factors.a, 5), formatExponent(factors.b, 5),
            formatExponent(factors.c, 5)};
}

std::string factorsClipboardText(const std::array<std::string, 4>& texts)
{
    std::string text;
    for (const auto& factor : texts) text += factor + "\r\n";
    return text;
}

std::string formatPointError(double delta)
{
    return formatFixed(delta, 3, 6);
}

std::string formatMaxError(std::string_view pattern, double maxError, int row)
{
    std::string text;
    bool errorDone = false;
    bool rowDone = false;
    const auto digits = [&](std::size_t& at, int& value) {
        const std::size_t start = at;
        value = 0;
        while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9' && at - start < 3)
            value = value * 10 + (pattern[at++] - '0');
        return at > start;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '%') {
            std::size_t at = i + 1;
            int width = 0;
            int precision = 6;
            digits(at, width);
            if (at < pattern.size() && pattern[at] == '.') {
                ++at;
                digits(at, precision);
            }
            if (!errorDone && at < pattern.size() && pattern[at] == 'f') {
                text += formatFixed(maxError, precision, width);
                errorDone = true;
                i = at + 1;
                continue;
            }
            if (!rowDone && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
                text += std::to_string(row);
                rowDone = true;
                i += 2;
                continue;
            }
        }
        text += pattern[i++];
    }
    return text;
}

std::string clbText(const CalibrationSheet& sheet)
{
    std::string text(byteOrderMark);
    appendLine(text, sheet.temperatureSource ? "1" : "0");
    for (const auto& factor : sheet.oldFactors) appendLine(text, factor);
    for (int column = 1; column <= CalibrationSheet::columns; ++column)
        for (int row = 1; row <= CalibrationSheet::rows; ++row)
            appendLine(text, sheet.cell(row, column));
    for (const auto& factor : sheet.newFactors) appendLine(text, factor);
    return text;
}

WriteResult saveClb(const CalibrationSheet& sheet, const std::filesystem::path& path)
{
    WriteResult result;
    result.ok = writeFileAtomically(path, clbText(sheet), &result.error);
    return result;
}

ClbLoadResult readClb(std::string_view bytes, CalibrationSheet& sheet)
{
    ClbLoadResult result;
    ClbLines lines(bytes);
    std::string_view line;
    while (result.linesApplied < clbLines && lines.next(line)) {
        const std::size_t index = result.linesApplied;
        if (index == 0) {
            int source = 0;
            if (!parseWholeNumber(line, source)) {
                result.status = ClbStatus::BadSourceLine;
                return result;
            }
            sheet.temperatureSource = source != 0;
        } else if (index < tableFirstLine) {
            sheet.oldFactors[index - 1].assign(line);
        } else if (index < newFactorsFirstLine) {
            tableText(sheet, index - tableFirstLine).assign(line);
        } else {
            sheet.newFactors[index - newFactorsFirstLine].assign(line);
        }
        ++result.linesApplied;
    }
    if (result.linesApplied < clbLines) result.status = ClbStatus::TooShort;
    return result;
}

ClbLoadResult loadClb(const std::filesystem::path& path, CalibrationSheet& sheet)
{
    FileError error;
    const auto bytes = readRegularFile(path, maxClbFileBytes, error);
    if (!bytes) return {ClbStatus::ReadError, 0, error.message()};
    return readClb(*bytes, sheet);
}

std::optional<std::array<std::string, 4>> parseFactorList(std::string_view text)
{
    std::array<std::string, 4> factors;
    std::size_t count = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(','), text.size());
        if (count == factors.size()) return std::nullopt;
        factors[count++] = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    if (count != factors.size()) return std::nullopt;
    return factors;
}

}  // namespace core
