#include "core/calibration.h"

#include <charconv>
#include <cmath>
#include <new>
#include <stdexcept>
#include <system_error>

#include "core/atomic_file.h"
#include "core/helper.h"

namespace core {

namespace {

constexpr std::size_t minimum_points = 5;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

Calc_result stopped(Calc_status status, Calc_focus focus = {})
{
    Calc_result result;
    result.status = status;
    result.focus = focus;
    return result;
}

Calc_focus cell_focus(int row, int column)
{
    return {Calc_focus::Target::cell, row, column, 0};
}

// The four factor texts as numbers; false with `bad` the index of the first that is not one.
bool parse_factors(const std::array<std::string, 4>& texts, Cvd_factors& factors, int& bad)
{
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!ParseCalibrationValue(texts[i], values[i])) {
            bad = static_cast<int>(i);
            return false;
        }
    }
    factors = {values[0], values[1], values[2], values[3]};
    return true;
}

// A row takes part unless both of its values are empty or it is excluded.
bool takes_part(const Calibration_sheet& sheet, int row)
{
    const bool blank = sheet.cell(row, Calibration_sheet::standard_column).empty() &&
                       sheet.cell(row, Calibration_sheet::reading_column).empty();
    return !blank && sheet.cell(row, Calibration_sheet::excluded_column).empty();
}

// The .clb line `index` (0-based) of the table block: its text in the sheet.
std::string& table_text(Calibration_sheet& sheet, std::size_t index)
{
    const int rows = Calibration_sheet::rows;
    const int block = static_cast<int>(index);
    return sheet.cell(block % rows + 1, block / rows + 1);
}

constexpr std::size_t table_first_line = 5;
constexpr std::size_t new_factors_first_line =
    table_first_line + Calibration_sheet::rows * Calibration_sheet::columns;
static_assert(new_factors_first_line + 4 == clb_lines);

// Line 1 of a .clb file: a whole number (blanks before it allowed).
bool parse_whole_number(std::string_view text, int& value)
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
class Clb_lines
{
public:
    explicit Clb_lines(std::string_view bytes) : rest_(bytes)
    {
        if (rest_.starts_with(byte_order_mark)) rest_.remove_prefix(byte_order_mark.size());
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

void append_line(std::string& out, std::string_view text)
{
    for (const char c : text) out += c == '\r' || c == '\n' ? ' ' : c;
    out += "\r\n";
}

}  // namespace

bool ParseCalibrationValue(std::string_view text, double& value)
{
    const double parsed = ParseValue(NormalizeDecimal(text));
    if (!IsFiniteValue(parsed)) return false;
    value = parsed;
    return true;
}

Calc_result GatherPoints(const Calibration_sheet& sheet, Calibration_points& points)
{
    points = {};
    for (const int column :
         {Calibration_sheet::standard_column, Calibration_sheet::reading_column}) {
        const bool standard = column == Calibration_sheet::standard_column;
        for (int row = 1; row <= Calibration_sheet::rows; ++row) {
            if (!takes_part(sheet, row)) continue;
            double value = 0;
            if (!ParseCalibrationValue(sheet.cell(row, column), value)) {
                points = {};
                return stopped(Calc_status::not_a_number, cell_focus(row, column));
            }
            if (standard) {
                points.standard.push_back(value);
            } else {
                points.resistance.push_back(value);
                points.rows.push_back(row);
            }
        }
    }
    if (!sheet.temperature_source) return {};
    Cvd_factors old;
    int bad = 0;
    if (!parse_factors(sheet.old_factors, old, bad)) {
        points = {};
        return stopped(Calc_status::not_a_number, {Calc_focus::Target::old_factor, 0, 0, bad});
    }
    for (double& reading : points.resistance) reading = CvdResistance(old, reading);
    return {};
}

Calc_result Calculate(Calibration_sheet& sheet)
{
    Calibration_points points;
    Calc_result gathered = GatherPoints(sheet, points);
    if (!gathered.ok()) return gathered;
    if (points.standard.size() < minimum_points || points.resistance.size() < minimum_points ||
        points.standard.size() != points.resistance.size())
        return stopped(Calc_status::not_enough_data);

    sheet.new_factors = {};
    const Cvd_fit fit = FitCvd(points.standard, points.resistance);
    if (!fit.ok) {
        Calc_result failed = stopped(Calc_status::fit_failed);
        failed.detail = fit.error;
        return failed;
    }
    sheet.new_factors = FormatNewFactors(fit.factors);
    // The report measures the factors as written, not the unrounded fit.
    Calc_result result = ReportErrors(sheet);
    result.fitted = fit.factors;
    result.clipboard = FactorsClipboardText(sheet.new_factors);
    return result;
}

Calc_result ReportErrors(Calibration_sheet& sheet)
{
    Calibration_points points;
    Calc_result result = GatherPoints(sheet, points);
    if (!result.ok()) return result;
    Cvd_factors factors;
    int bad = 0;
    if (!parse_factors(sheet.new_factors, factors, bad))
        return stopped(Calc_status::not_a_number, {Calc_focus::Target::new_factor, 0, 0, bad});

    for (int row = 1; row <= Calibration_sheet::rows; ++row)
        sheet.cell(row, Calibration_sheet::error_column).clear();
    result.errors.reserve(points.rows.size());
    for (std::size_t i = 0; i < points.rows.size(); ++i) {
        const int row = points.rows[i];
        const auto temperature = CvdTemperature(factors, points.resistance[i]);
        if (!temperature)
            return stopped(Calc_status::no_temperature,
                           cell_focus(row, Calibration_sheet::reading_column));
        const double delta = points.standard[i] - *temperature;
        result.errors.push_back({row, points.standard[i], delta});
        // Strictly greater: among equal errors the upper row is named.
        if (std::fabs(delta) > result.max_error) {
            result.max_error = std::fabs(delta);
            result.max_error_row = row;
        }
    }
    for (const auto& error : result.errors)
        sheet.cell(error.row, Calibration_sheet::error_column) = FormatPointError(error.delta);
    return result;
}

std::array<std::string, 4> FormatNewFactors(const Cvd_factors& factors)
{
    return {FormatFixed(factors.r0, 4), FormatExponent(factors.a, 5), FormatExponent(factors.b, 5),
            FormatExponent(factors.c, 5)};
}

std::string FactorsClipboardText(const std::array<std::string, 4>& texts)
{
    std::string text;
    for (const auto& factor : texts) text += factor + "\r\n";
    return text;
}

std::string FormatPointError(double delta)
{
    return FormatFixed(delta, 3, 6);
}

std::string FormatMaxError(std::string_view pattern, double max_error, int row)
{
    std::string text;
    bool error_done = false;
    bool row_done = false;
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
            if (!error_done && at < pattern.size() && pattern[at] == 'f') {
                text += FormatFixed(max_error, precision, width);
                error_done = true;
                i = at + 1;
                continue;
            }
            if (!row_done && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
                text += std::to_string(row);
                row_done = true;
                i += 2;
                continue;
            }
        }
        text += pattern[i++];
    }
    return text;
}

std::string ClbText(const Calibration_sheet& sheet)
{
    std::string text(byte_order_mark);
    append_line(text, sheet.temperature_source ? "1" : "0");
    for (const auto& factor : sheet.old_factors) append_line(text, factor);
    for (int column = 1; column <= Calibration_sheet::columns; ++column)
        for (int row = 1; row <= Calibration_sheet::rows; ++row)
            append_line(text, sheet.cell(row, column));
    for (const auto& factor : sheet.new_factors) append_line(text, factor);
    return text;
}

Write_result SaveClb(const Calibration_sheet& sheet, const std::filesystem::path& path)
{
    Write_result result;
    result.ok = WriteFileAtomically(path, ClbText(sheet), &result.error);
    return result;
}

Clb_load_result ReadClb(std::string_view bytes, Calibration_sheet& sheet)
{
    Clb_load_result result;
    Clb_lines lines(bytes);
    std::string_view line;
    while (result.lines_applied < clb_lines && lines.next(line)) {
        const std::size_t index = result.lines_applied;
        if (index == 0) {
            int source = 0;
            if (!parse_whole_number(line, source)) {
                result.status = Clb_status::bad_source_line;
                return result;
            }
            sheet.temperature_source = source != 0;
        } else if (index < table_first_line) {
            sheet.old_factors[index - 1].assign(line);
        } else if (index < new_factors_first_line) {
            table_text(sheet, index - table_first_line).assign(line);
        } else {
            sheet.new_factors[index - new_factors_first_line].assign(line);
        }
        ++result.lines_applied;
    }
    if (result.lines_applied < clb_lines) result.status = Clb_status::too_short;
    return result;
}

Clb_load_result LoadClb(const std::filesystem::path& path, Calibration_sheet& sheet)
{
    std::string bytes;
    try {
        File_source source(path);
        char buffer[1 << 16];
        while (const std::size_t n = source.read(buffer, sizeof buffer)) bytes.append(buffer, n);
    } catch (const std::system_error& e) {
        return {Clb_status::read_error, 0, e.what()};
    } catch (const std::bad_alloc&) {
        return {Clb_status::read_error, 0, "Not enough memory to read the file"};
    } catch (const std::length_error&) {
        return {Clb_status::read_error, 0, "Not enough memory to read the file"};
    }
    return ReadClb(bytes, sheet);
}

}  // namespace core
