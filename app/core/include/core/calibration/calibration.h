// SPDX-License-Identifier: GPL-3.0-or-later
// The factor calculator without its window: the calibration sheet (the content of the
// calculator: source, old factors, the 25-row table, new factors), gathering the calibration
// points from its texts, Calculate (fit and error report) and Error (error report only), the
// texts they produce, and the .clb file that stores a sheet.
//
// The calculator window and the command-line tool both run these, so that they give identical
// results. Numbers are read with a decimal point or comma and written with a decimal point,
// whatever the process locale. Pure functions apart from loadClb / saveClb.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calibration/cvd.h"
#include "core/files/data_files.h"

namespace core {

// The content of the calculator: everything a .clb file stores. Table rows are 1..25 and its
// columns 1..4, as the window numbers them (column 0 holds the row numbers and is not stored).
struct CalibrationSheet
{
    static constexpr int rows = 25;
    static constexpr int columns = 4;
    static constexpr int excludedColumn = 1;  // excludedMark or empty
    static constexpr int standardColumn = 2;  // temperature of the reference standard, °C
    static constexpr int readingColumn = 3;   // the thermometer's temperature or resistance
    static constexpr int errorColumn = 4;     // Δ, written by the error report

    bool temperatureSource = true;          // the readings are temperatures ("Temperature")
                                            // or resistances ("Resistance")
    std::array<std::string, 4> oldFactors;  // R0, A, B, C with which the readings were taken
    std::array<std::array<std::string, columns>, rows> table;  // table[row - 1][column - 1]
    std::array<std::string, 4> newFactors;                     // R0, A, B, C

    std::string& cell(int row, int column) { return table.at(row - 1).at(column - 1); }
    const std::string& cell(int row, int column) const { return table.at(row - 1).at(column - 1); }
    bool operator==(const CalibrationSheet&) const = default;
};

// What an excluded point has in column 1 (" ×", UTF-8).
inline constexpr std::string_view excludedMark = " \xC3\x97";

// The calculator's number rule: after every "," is turned into "." the text is a number
// (parseValue) that is finite in single precision (isFiniteValue). The value is kept in double
// precision.
bool parseCalibrationValue(std::string_view text, double& value);

// The calibration points: parallel lists in table order.
struct CalibrationPoints
{
    std::vector<double> standard;    // t std, °C
    std::vector<double> resistance;  // ohms (readings converted from temperature when the
                                     // source is "Temperature")
    std::vector<int> rows;           // table row of each point, 1..25
};

enum class CalculationStatus {
    Ok,
    NotANumber,     // IDS_9 "The input string is not a number": the focus says where
    NotEnoughData,  // IDS_12 "Not enough data\nto calculate the factor values"
    FitFailed,      // the fit gave no factors: `detail` says why; new factors are empty
    NoTemperature,  // the new factors give no temperature for the reading in focus.row
};

// Where the window puts the focus when a calculation stops.
struct CalculationFocus
{
    enum class Target {
        None,
        Cell,       // the table's current cell (row, column), the table focused
        OldFactor,  // the old-factor edit `factor` (0..3 = R0, A, B, C)
        NewFactor,  // the new-factor edit `factor`
    };
    Target target = Target::None;
    int row = 0;
    int column = 0;
    int factor = 0;

    bool operator==(const CalculationFocus&) const = default;
};

// Δ of one point: t std minus the temperature the new factors give for its resistance.
struct PointError
{
    int row = 0;  // table row, 1..25
    double standard = 0;
    double delta = 0;

    bool operator==(const PointError&) const = default;
};

struct CalculationResult
{
    CalculationStatus status = CalculationStatus::Ok;
    CalculationFocus focus;  // NotANumber: the bad field; NoTemperature: (column 3, its row)
    std::string detail;      // FitFailed: what went wrong, in English

    // Calculate, when the fit succeeded: the unrounded fit and the clipboard text (the four
    // new-factor texts, each followed by CR LF); the window puts it on the clipboard and shows
    // IDS_3 "Factors copied to clipboard".
    CvdFactors fitted;
    std::string clipboard;

    // Calculate and Error, ok: every point's Δ in list order and the largest |Δ| with its row
    // (the first of equal rows; 0.0 in row 0 without points), for IDS_4.
    std::vector<PointError> errors;
    double maxError = 0;
    int maxErrorRow = 0;

    bool ok() const { return status == CalculationStatus::Ok; }
};

// Gathers the points from the sheet. A row takes part unless columns 2 and 3 are both empty
// or column 1 is not empty (excluded). Column 2 of every such row must be a valid number, then
// column 3 of every such row (the first bad cell stops with NotANumber and focus on it).
// With "Temperature" the old factors R0, A, B, C must then be valid numbers (focus on the
// first bad one), and each reading t becomes cvdResistance(old factors, t).
CalculationResult gatherPoints(const CalibrationSheet& sheet, CalibrationPoints& points);

// Calculate: gathers the points; fewer than 5 give NotEnoughData. Then fits the factors
// (fitCvd), puts them into newFactors as formatNewFactors writes them, and runs the error
// report (reportErrors), which measures the factors as written. On NotANumber and
// NotEnoughData the sheet is unchanged; on FitFailed the new factors are empty and the
// table is unchanged. Whenever the fit succeeded (the result is then ok, or NoTemperature
// from the report), `fitted` and `clipboard` are set.
CalculationResult calculate(CalibrationSheet& sheet);

// Error: gathers the points; the new factors must be valid numbers (focus on the first bad
// one). Then empties column 4 and writes each point's Δ there (formatPointError); the largest
// |Δ| and its row go into the result. When the new factors give no temperature for a point
// (cvdTemperature), the result is NoTemperature with the first such row and column 4 stays
// empty. On NotANumber the sheet is unchanged.
CalculationResult reportErrors(CalibrationSheet& sheet);

// Δ of each excluded row as the new factors give it, had the row taken part (the residual
// plot and the report show them apart): rows whose t std and reading are numbers, with
// readings converted by the old factors when the source is "Temperature". Empty when the
// factors needed are not numbers; rows the factors give no temperature for are left out.
std::vector<PointError> excludedPointErrors(const CalibrationSheet& sheet);

// The new-factor texts: R0 as printf "%.4f", A, B, C as "%.5E".
std::array<std::string, 4> formatNewFactors(const CvdFactors& factors);

// The four texts, each followed by CR LF.
std::string factorsClipboardText(const std::array<std::string, 4>& texts);

// Δ of a point as printf "%6.3f".
std::string formatPointError(double delta);

// `pattern` (IDS_4 "|Δmax| = %1.3f in row %d" in the current language) with its first
// "%<width>.<precision>f" replaced by the largest error and its first "%d" by the row.
// Other text, including any other "%", is kept as it is.
std::string formatMaxError(std::string_view pattern, double maxError, int row);

// --- The .clb file ---
//
// UTF-8 with a byte-order mark, 109 lines each ended by CR LF: "1" ("Temperature") or "0"
// ("Resistance"); the old factors R0, A, B, C; the table column by column (columns 1..4, each
// rows 1..25); the new factors R0, A, B, C. Texts are stored exactly, empty ones as empty
// lines.

inline constexpr std::size_t clbLines = 109;

// The file's bytes for `sheet`. A line break inside a text would move every later value to
// another line when the file is read back, so it is written as a space.
std::string clbText(const CalibrationSheet& sheet);

// Writes clbText(sheet) to `path` through a temporary file: on failure the previous file is
// unchanged.
WriteResult saveClb(const CalibrationSheet& sheet, const std::filesystem::path& path);

enum class ClbStatus {
    Ok,
    BadSourceLine,  // line 1 is not a whole number: nothing is applied
    TooShort,       // fewer than 109 lines: the lines present are applied
    ReadError,      // the file could not be read (`message`): nothing is applied
};

struct ClbLoadResult
{
    ClbStatus status = ClbStatus::Ok;
    std::size_t linesApplied = 0;  // lines of the file applied to the sheet, in file order
    std::string message;           // ReadError: why

    bool ok() const { return status == ClbStatus::Ok; }
};

// Reads .clb bytes (a leading byte-order mark is skipped; lines end at CR, LF or CR LF) and
// applies them line by line to `sheet`: line 1 must be a whole number (not 0: "Temperature",
// 0: "Resistance"), then the old factors, the table column by column and the new factors.
// Lines after the 109th are ignored. The window shows IDS_19 "Failed to load calibration data"
// when the result is not ok; what was applied before stays.
ClbLoadResult readClb(std::string_view bytes, CalibrationSheet& sheet);

// readClb on the file `path`: a regular file of at most maxClbFileBytes (regular_file.h); any
// other gives ReadError with the reason.
ClbLoadResult loadClb(const std::filesystem::path& path, CalibrationSheet& sheet);

// --- What `qevctl fit` reads beside the points (calibration_lab.h reads the points) ---

// The old factors as `--old` gives them, "R0,A,B,C": the texts between commas, each without
// the white space around it (a comma at the very end adds none). Nothing unless there are four.
std::optional<std::array<std::string, 4>> parseFactorList(std::string_view text);

}  // namespace core
