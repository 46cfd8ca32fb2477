// The factor calculator without its window: the calibration sheet (the content of the
// calculator: source, old factors, the 25-row table, new factors), gathering the calibration
// points from its texts, Calculate (fit and error report) and Error (error report only), the
// texts they produce, and the .clb file that stores a sheet.
//
// The calculator window and the command-line tool both run these, so that they give identical
// results. Numbers are read with a decimal point or comma and written with a decimal point,
// whatever the process locale. Pure functions apart from LoadClb / SaveClb.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/cvd.h"
#include "core/data_files.h"

namespace core {

// The content of the calculator: everything a .clb file stores. Table rows are 1..25 and its
// columns 1..4, as the window numbers them (column 0 holds the row numbers and is not stored).
struct Calibration_sheet
{
    static constexpr int rows = 25;
    static constexpr int columns = 4;
    static constexpr int excluded_column = 1;  // excluded_mark or empty
    static constexpr int standard_column = 2;  // temperature of the reference standard, °C
    static constexpr int reading_column = 3;   // the thermometer's temperature or resistance
    static constexpr int error_column = 4;     // Δ, written by the error report

    bool temperature_source = true;          // the readings are temperatures ("Temperature")
                                             // or resistances ("Resistance")
    std::array<std::string, 4> old_factors;  // R0, A, B, C with which the readings were taken
    std::array<std::array<std::string, columns>, rows> table;  // table[row - 1][column - 1]
    std::array<std::string, 4> new_factors;                    // R0, A, B, C

    std::string& cell(int row, int column) { return table.at(row - 1).at(column - 1); }
    const std::string& cell(int row, int column) const { return table.at(row - 1).at(column - 1); }
    bool operator==(const Calibration_sheet&) const = default;
};

// What an excluded point has in column 1 (" ×", UTF-8).
inline constexpr std::string_view excluded_mark = " \xC3\x97";

// The calculator's number rule: after every "," is turned into "." the text is a number
// (ParseValue) that is finite in single precision (IsFiniteValue). The value is kept in double
// precision.
bool ParseCalibrationValue(std::string_view text, double& value);

// The calibration points: parallel lists in table order.
struct Calibration_points
{
    std::vector<double> standard;    // t std, °C
    std::vector<double> resistance;  // ohms (readings converted from temperature when the
                                     // source is "Temperature")
    std::vector<int> rows;           // table row of each point, 1..25
};

enum class Calc_status {
    ok,
    not_a_number,     // IDS_9 "The input string is not a number": the focus says where
    not_enough_data,  // IDS_12 "Not enough data\nto calculate the factor values"
    fit_failed,       // the fit gave no factors: `detail` says why; new factors are empty
    no_temperature,   // the new factors give no temperature for the reading in focus.row
};

// Where the window puts the focus when a calculation stops.
struct Calc_focus
{
    enum class Target {
        none,
        cell,        // the table's current cell (row, column), the table focused
        old_factor,  // the old-factor edit `factor` (0..3 = R0, A, B, C)
        new_factor,  // the new-factor edit `factor`
    };
    Target target = Target::none;
    int row = 0;
    int column = 0;
    int factor = 0;

    bool operator==(const Calc_focus&) const = default;
};

// Δ of one point: t std minus the temperature the new factors give for its resistance.
struct Point_error
{
    int row = 0;  // table row, 1..25
    double standard = 0;
    double delta = 0;
};

struct Calc_result
{
    Calc_status status = Calc_status::ok;
    Calc_focus focus;    // not_a_number: the bad field; no_temperature: (column 3, its row)
    std::string detail;  // fit_failed: what went wrong, in English

    // Calculate, when the fit succeeded: the unrounded fit and the clipboard text (the four
    // new-factor texts, each followed by CR LF); the window puts it on the clipboard and shows
    // IDS_3 "Factors copied to clipboard".
    Cvd_factors fitted;
    std::string clipboard;

    // Calculate and Error, ok: every point's Δ in list order and the largest |Δ| with its row
    // (the first of equal rows; 0.0 in row 0 without points), for IDS_4.
    std::vector<Point_error> errors;
    double max_error = 0;
    int max_error_row = 0;

    bool ok() const { return status == Calc_status::ok; }
};

// Gathers the points from the sheet. A row takes part unless columns 2 and 3 are both empty
// or column 1 is not empty (excluded). Column 2 of every such row must be a valid number, then
// column 3 of every such row (the first bad cell stops with not_a_number and focus on it).
// With "Temperature" the old factors R0, A, B, C must then be valid numbers (focus on the
// first bad one), and each reading t becomes CvdResistance(old factors, t).
Calc_result GatherPoints(const Calibration_sheet& sheet, Calibration_points& points);

// Calculate: gathers the points; fewer than 5 give not_enough_data. Then fits the factors
// (FitCvd), puts them into new_factors as FormatNewFactors writes them, and runs the error
// report (ReportErrors), which measures the factors as written. On not_a_number and
// not_enough_data the sheet is unchanged; on fit_failed the new factors are empty and the
// table is unchanged. Whenever the fit succeeded (the result is then ok, or no_temperature
// from the report), `fitted` and `clipboard` are set.
Calc_result Calculate(Calibration_sheet& sheet);

// Error: gathers the points; the new factors must be valid numbers (focus on the first bad
// one). Then empties column 4 and writes each point's Δ there (FormatPointError); the largest
// |Δ| and its row go into the result. When the new factors give no temperature for a point
// (CvdTemperature), the result is no_temperature with the first such row and column 4 stays
// empty. On not_a_number the sheet is unchanged.
Calc_result ReportErrors(Calibration_sheet& sheet);

// The new-factor texts: R0 as printf "%.4f", A, B, C as "%.5E".
std::array<std::string, 4> FormatNewFactors(const Cvd_factors& factors);

// The four texts, each followed by CR LF.
std::string FactorsClipboardText(const std::array<std::string, 4>& texts);

// Δ of a point as printf "%6.3f".
std::string FormatPointError(double delta);

// `pattern` (IDS_4 "|Δmax| = %1.3f in row %d" in the current language) with its first
// "%<width>.<precision>f" replaced by the largest error and its first "%d" by the row.
// Other text, including any other "%", is kept as it is.
std::string FormatMaxError(std::string_view pattern, double max_error, int row);

// --- The .clb file ---
//
// UTF-8 with a byte-order mark, 109 lines each ended by CR LF: "1" ("Temperature") or "0"
// ("Resistance"); the old factors R0, A, B, C; the table column by column (columns 1..4, each
// rows 1..25); the new factors R0, A, B, C. Texts are stored exactly, empty ones as empty
// lines.

inline constexpr std::size_t clb_lines = 109;

// The file's bytes for `sheet`. A line break inside a text would move every later value to
// another line when the file is read back, so it is written as a space.
std::string ClbText(const Calibration_sheet& sheet);

// Writes ClbText(sheet) to `path` through a temporary file: on failure the previous file is
// unchanged.
Write_result SaveClb(const Calibration_sheet& sheet, const std::filesystem::path& path);

enum class Clb_status {
    ok,
    bad_source_line,  // line 1 is not a whole number: nothing is applied
    too_short,        // fewer than 109 lines: the lines present are applied
    read_error,       // the file could not be read (`message`): nothing is applied
};

struct Clb_load_result
{
    Clb_status status = Clb_status::ok;
    std::size_t lines_applied = 0;  // lines of the file applied to the sheet, in file order
    std::string message;            // read_error: why

    bool ok() const { return status == Clb_status::ok; }
};

// Reads .clb bytes (a leading byte-order mark is skipped; lines end at CR, LF or CR LF) and
// applies them line by line to `sheet`: line 1 must be a whole number (not 0: "Temperature",
// 0: "Resistance"), then the old factors, the table column by column and the new factors.
// Lines after the 109th are ignored. The window shows IDS_19 "Failed to load calibration data"
// when the result is not ok; what was applied before stays.
Clb_load_result ReadClb(std::string_view bytes, Calibration_sheet& sheet);

// ReadClb on the file `path`.
Clb_load_result LoadClb(const std::filesystem::path& path, Calibration_sheet& sheet);

}  // namespace core
