// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/numbers.h"
#include "core/calibration/calibration.h"
#include "decimal_comma_locale.h"
#include "file_size_limit.h"
#include "test_files.h"

// For the test's messages (found by argument-dependent lookup).
namespace core {
void PrintTo(const CalculationFocus& f, std::ostream* out)
{
    *out << "{target " << static_cast<int>(f.target) << ", row " << f.row << ", column " << f.column
         << ", factor " << f.factor << "}";
}
}  // namespace core

namespace {

namespace fs = std::filesystem;
using core::CalculationFocus;
using core::CalculationStatus;
using core::CalibrationSheet;
using core::ClbStatus;
using core::CvdFactors;

constexpr int standard = CalibrationSheet::standardColumn;
constexpr int reading = CalibrationSheet::readingColumn;
constexpr int error = CalibrationSheet::errorColumn;
constexpr CvdFactors iec = core::cvdStartFactors;

CalculationFocus cell(int row, int column)
{
    return {CalculationFocus::Target::Cell, row, column, 0};
}
CalculationFocus oldFactor(int index)
{
    return {CalculationFocus::Target::OldFactor, 0, 0, index};
}
CalculationFocus newFactor(int index)
{
    return {CalculationFocus::Target::NewFactor, 0, 0, index};
}

// Full precision, as a user would paste it from a calibration certificate.
std::string text(double value)
{
    return core::formatGeneral(value, 17);
}

// Rows 1, 2, ... hold the points (t, R(t)) of `f`, source "Resistance".
CalibrationSheet resistanceSheet(const std::vector<double>& temperatures, const CvdFactors& f = iec)
{
    CalibrationSheet sheet;
    sheet.temperatureSource = false;
    int row = 1;
    for (const double t : temperatures) {
        sheet.cell(row, standard) = text(t);
        sheet.cell(row, reading) = text(core::cvdResistance(f, t));
        ++row;
    }
    return sheet;
}

const std::vector<double> five{-40, 0, 40, 80, 120};

TEST(GatherPoints, ChecksAndFocus)
{
    struct Case
    {
        const char* what;
        std::function<void(CalibrationSheet&)> change;
        CalculationStatus status;
        CalculationFocus focus;
        std::size_t points;
    };
    const Case cases[] = {
        {"five points", [](CalibrationSheet&) {}, CalculationStatus::Ok, {}, 5},
        {"empty rows between points are skipped",
         [](CalibrationSheet& s) {
             s.cell(9, standard) = "20";
             s.cell(9, reading) = "107.8";
         },
         CalculationStatus::Ok,
         {},
         6},
        {"decimal comma",
         [](CalibrationSheet& s) {
             s.cell(7, standard) = "20,5";
             s.cell(7, reading) = "108,0";
         },
         CalculationStatus::Ok,
         {},
         6},
        {"an excluded row takes no part even with text that is not a number",
         [](CalibrationSheet& s) {
             s.cell(6, 1) = std::string(core::excludedMark);
             s.cell(6, standard) = "abc";
             s.cell(6, reading) = "def";
         },
         CalculationStatus::Ok,
         {},
         5},
        {"any text in column 1 excludes",
         [](CalibrationSheet& s) {
             s.cell(3, 1) = "x";
             s.cell(3, standard) = "?";
         },
         CalculationStatus::Ok,
         {},
         4},
        {"only column 2 filled: stops at column 3",
         [](CalibrationSheet& s) { s.cell(7, standard) = "20"; }, CalculationStatus::NotANumber,
         cell(7, reading), 0},
        {"only column 3 filled: stops at column 2",
         [](CalibrationSheet& s) { s.cell(8, reading) = "107.8"; }, CalculationStatus::NotANumber,
         cell(8, standard), 0},
        {"column 2 is checked in every row before column 3",
         [](CalibrationSheet& s) {
             s.cell(2, reading) = "1O0";
             s.cell(4, standard) = "4O";
         },
         CalculationStatus::NotANumber, cell(4, standard), 0},
        {"blanks are not empty",
         [](CalibrationSheet& s) {
             s.cell(10, standard) = " ";
             s.cell(10, reading) = " ";
         },
         CalculationStatus::NotANumber, cell(10, standard), 0},
        {"beyond single precision", [](CalibrationSheet& s) { s.cell(5, reading) = "1e39"; },
         CalculationStatus::NotANumber, cell(5, reading), 0},
        {"infinity", [](CalibrationSheet& s) { s.cell(1, standard) = "inf"; },
         CalculationStatus::NotANumber, cell(1, standard), 0},
        {"resistance source ignores the old factors",
         [](CalibrationSheet& s) {
             s.oldFactors = {"", "x", "", ""};
         },
         CalculationStatus::Ok,
         {},
         5},
        {"temperature source needs the old factors",
         [](CalibrationSheet& s) {
             s.temperatureSource = true;
             s.oldFactors = {"100", "3.9083E-3", "", "x"};
         },
         CalculationStatus::NotANumber, oldFactor(2), 0},
        {"a bad cell is found before the old factors",
         [](CalibrationSheet& s) {
             s.temperatureSource = true;
             s.cell(3, reading) = "-";
         },
         CalculationStatus::NotANumber, cell(3, reading), 0},
    };
    for (const auto& c : cases) {
        CalibrationSheet sheet = resistanceSheet(five);
        c.change(sheet);
        core::CalibrationPoints points;
        const auto result = core::gatherPoints(sheet, points);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.focus, c.focus) << c.what;
        EXPECT_EQ(points.standard.size(), c.points) << c.what;
        EXPECT_EQ(points.resistance.size(), c.points) << c.what;
        EXPECT_EQ(points.rows.size(), c.points) << c.what;
    }
}

TEST(GatherPoints, TemperatureReadingsBecomeResistancesOfTheOldFactors)
{
    CalibrationSheet sheet;
    sheet.oldFactors = {"100,02", "3.9085E-3", "-5.78e-7", "-4.2E-12"};
    const CvdFactors old{100.02, 3.9085e-3, -5.78e-7, -4.2e-12};
    sheet.cell(2, standard) = "-100.01";
    sheet.cell(2, reading) = "-100.003";
    sheet.cell(5, standard) = "25";
    sheet.cell(5, reading) = "25.012";
    core::CalibrationPoints points;
    ASSERT_TRUE(core::gatherPoints(sheet, points).ok());
    EXPECT_EQ(points.standard, (std::vector<double>{-100.01, 25}));
    EXPECT_EQ(points.resistance, (std::vector<double>{core::cvdResistance(old, -100.003),
                                                      core::cvdResistance(old, 25.012)}));
    EXPECT_EQ(points.rows, (std::vector<int>{2, 5}));
}

std::vector<double> every10Degrees(double from, double to)
{
    std::vector<double> t;
    for (double x = from; x <= to; x += 10) t.push_back(x);
    return t;
}

void expectAllZeroErrors(const CalibrationSheet& sheet, const core::CalculationResult& result)
{
    EXPECT_EQ(core::formatFixed(result.maxError, 3), "0.000");
    for (const auto& e : result.errors) {
        const std::string& delta = sheet.cell(e.row, error);
        EXPECT_TRUE(delta == " 0.000" || delta == "-0.000") << "row " << e.row << ": " << delta;
    }
}

TEST(Calculate, PointsOfTheStartVectorFitBackToIt)
{
    // 21 points from -50 °C to 150 °C, given as resistances and as temperatures read with the
    // same factors.
    const auto t = every10Degrees(-50, 150);
    CalibrationSheet byResistance = resistanceSheet(t);
    CalibrationSheet byTemperature;
    byTemperature.oldFactors = {"100", "3.9083E-3", "-5.7750e-7", "-4.1830e-12"};
    for (std::size_t i = 0; i < t.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        byTemperature.cell(row, standard) = text(t[i]);
        byTemperature.cell(row, reading) = text(t[i]);
    }
    for (CalibrationSheet* sheet : {&byResistance, &byTemperature}) {
        const auto result = core::calculate(*sheet);
        ASSERT_TRUE(result.ok()) << result.detail;
        const std::array<std::string, 4> expected{"100.0000", "3.90830E-03", "-5.77500E-07",
                                                  "-4.18300E-12"};
        EXPECT_EQ(sheet->newFactors, expected);
        EXPECT_EQ(result.clipboard, "100.0000\r\n3.90830E-03\r\n-5.77500E-07\r\n-4.18300E-12\r\n");
        EXPECT_EQ(result.errors.size(), t.size());
        expectAllZeroErrors(*sheet, result);
    }
}

TEST(Calculate, NeedsFivePoints)
{
    CalibrationSheet sheet = resistanceSheet({-40, 0, 40, 80});
    sheet.newFactors = {"1", "2", "3", "4"};
    sheet.cell(1, error) = "old";
    const CalibrationSheet before = sheet;
    EXPECT_EQ(core::calculate(sheet).status, CalculationStatus::NotEnoughData);
    EXPECT_EQ(sheet, before);

    // A fifth point that is excluded does not count; included, it does.
    sheet.cell(5, standard) = "120";
    sheet.cell(5, reading) = text(core::cvdResistance(iec, 120));
    sheet.cell(5, 1) = std::string(core::excludedMark);
    EXPECT_EQ(core::calculate(sheet).status, CalculationStatus::NotEnoughData);
    sheet.cell(5, 1).clear();
    const auto result = core::calculate(sheet);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.errors.size(), 5u);
    EXPECT_EQ(sheet.cell(2, error), " 0.000");  // 0 °C
}

TEST(Calculate, StopsWithoutChangesOnABadNumber)
{
    CalibrationSheet sheet = resistanceSheet(five);
    sheet.cell(3, standard) = "12.5.1";
    sheet.newFactors = {"1", "2", "3", "4"};
    sheet.cell(1, error) = "old";
    const CalibrationSheet before = sheet;
    const auto result = core::calculate(sheet);
    EXPECT_EQ(result.status, CalculationStatus::NotANumber);
    EXPECT_EQ(result.focus, cell(3, standard));
    EXPECT_EQ(sheet, before);
}

// Temperatures read with "Resistance" chosen: resistance proportional to temperature has no
// finite optimum (R0 goes to 0 and A to infinity), and the fit runs out of iterations.
TEST(Calculate, AFitThatFailsLeavesTheNewFactorsEmpty)
{
    CalibrationSheet sheet;
    sheet.temperatureSource = false;
    const double readings[] = {0, 50, 100, 150, 200, 250};
    for (int row = 1; row <= 6; ++row) {
        sheet.cell(row, standard) = text(readings[row - 1]);
        sheet.cell(row, reading) = text(0.39 * readings[row - 1]);
        sheet.cell(row, error) = "old";
    }
    sheet.newFactors = {"1", "2", "3", "4"};
    const auto result = core::calculate(sheet);
    EXPECT_EQ(result.status, CalculationStatus::FitFailed);
    EXPECT_FALSE(result.detail.empty());
    EXPECT_TRUE(result.clipboard.empty());
    EXPECT_EQ(sheet.newFactors, (std::array<std::string, 4>{}));
    EXPECT_EQ(sheet.cell(1, error), "old");
}

TEST(ReportErrors, DeltasAndTheLargestError)
{
    CalibrationSheet sheet;
    sheet.temperatureSource = false;
    sheet.newFactors = {"100.0000", "3.90830E-03", "-5.77500E-07", "-4.18300E-12"};
    const auto put = [&](int row, const std::string& tStd, double t) {
        sheet.cell(row, standard) = tStd;
        sheet.cell(row, reading) = text(core::cvdResistance(iec, t));
    };
    put(1, "100.25", 100);    // Δ  0.25
    put(2, "200", 200.5);     // Δ -0.5, the largest
    put(3, "10", 10.1);       // Δ -0.1
    put(4, "200", 200.5);     // the same largest: row 2 stays named
    put(6, "-100", -100.02);  // below R0: found by halving
    sheet.cell(7, 1) = std::string(core::excludedMark);
    sheet.cell(7, error) = "stale";
    sheet.cell(20, error) = "stale";

    const auto result = core::reportErrors(sheet);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(sheet.cell(1, error), " 0.250");
    EXPECT_EQ(sheet.cell(2, error), "-0.500");
    EXPECT_EQ(sheet.cell(3, error), "-0.100");
    EXPECT_EQ(sheet.cell(4, error), "-0.500");
    EXPECT_EQ(sheet.cell(5, error), "");
    EXPECT_EQ(sheet.cell(6, error), " 0.020");
    EXPECT_EQ(sheet.cell(7, error), "");
    EXPECT_EQ(sheet.cell(20, error), "");
    EXPECT_NEAR(result.maxError, 0.5, 1e-9);
    EXPECT_EQ(result.maxErrorRow, 2);
    ASSERT_EQ(result.errors.size(), 5u);
    EXPECT_EQ(result.errors[4].row, 6);
    EXPECT_EQ(result.errors[4].standard, -100);
    EXPECT_NEAR(result.errors[4].delta, 0.02, 0.0001);

    // The factors as edited by hand are measured: R0 up by 0.01 ohm is -0.037 °C at 100 °C.
    sheet.newFactors[0] = "100,0100";
    const auto edited = core::reportErrors(sheet);
    ASSERT_TRUE(edited.ok());
    EXPECT_EQ(sheet.cell(1, error), " 0.287");
}

// The plot and the report show where an excluded point would lie; rows without numbers and
// factors that are not numbers give nothing.
TEST(ReportErrors, ExcludedPointsAsTheNewFactorsSeeThem)
{
    CalibrationSheet sheet;
    sheet.oldFactors = {"100", "3.9083E-3", "-5.7750e-7", "-4.1830e-12"};
    sheet.newFactors = {"100.0000", "3.90830E-03", "-5.77500E-07", "-4.18300E-12"};
    const std::string mark(core::excludedMark);
    sheet.cell(1, standard) = "50";  // takes part: not listed
    sheet.cell(1, reading) = "50";
    sheet.cell(2, 1) = mark;  // read as a temperature 0.2 °C low
    sheet.cell(2, standard) = "-30";
    sheet.cell(2, reading) = "-30,2";
    sheet.cell(3, 1) = mark;  // not a number
    sheet.cell(3, standard) = "x";
    sheet.cell(3, reading) = "1";
    sheet.cell(4, 1) = mark;  // empty reading
    sheet.cell(4, standard) = "1";

    auto excluded = core::excludedPointErrors(sheet);
    ASSERT_EQ(excluded.size(), 1u);
    EXPECT_EQ(excluded[0].row, 2);
    EXPECT_EQ(excluded[0].standard, -30);
    EXPECT_NEAR(excluded[0].delta, 0.2, 1e-4);

    sheet.temperatureSource = false;  // a resistance, without the old factors
    sheet.cell(2, reading) = text(core::cvdResistance(iec, -30.1));
    sheet.oldFactors[1] = "";
    excluded = core::excludedPointErrors(sheet);
    ASSERT_EQ(excluded.size(), 1u);
    EXPECT_NEAR(excluded[0].delta, 0.1, 1e-4);
    sheet.temperatureSource = true;
    EXPECT_TRUE(core::excludedPointErrors(sheet).empty());
    sheet.oldFactors[1] = "3.9083E-3";
    sheet.newFactors[2] = "";
    EXPECT_TRUE(core::excludedPointErrors(sheet).empty());
}

TEST(ReportErrors, Stops)
{
    struct Case
    {
        const char* what;
        std::function<void(CalibrationSheet&)> change;
        CalculationStatus status;
        CalculationFocus focus;
        bool sheetUnchanged;
    };
    const Case cases[] = {
        {"a new factor that is not a number", [](CalibrationSheet& s) { s.newFactors[3].clear(); },
         CalculationStatus::NotANumber, newFactor(3), true},
        {"a bad cell before the new factors",
         [](CalibrationSheet& s) {
             s.newFactors[0] = "x";
             s.cell(2, reading) = "x";
         },
         CalculationStatus::NotANumber, cell(2, reading), true},
        {"factors that give no temperature (R0 = 0)",
         [](CalibrationSheet& s) { s.newFactors[0] = "0"; }, CalculationStatus::NoTemperature,
         cell(1, reading), false},
        {"a reading beyond the top of the parabola in row 4",
         [](CalibrationSheet& s) { s.cell(4, reading) = "1000"; }, CalculationStatus::NoTemperature,
         cell(4, reading), false},
    };
    for (const auto& c : cases) {
        CalibrationSheet sheet = resistanceSheet(five);
        sheet.newFactors = {"100.0000", "3.90830E-03", "-5.77500E-07", "-4.18300E-12"};
        for (int row = 1; row <= CalibrationSheet::rows; ++row) sheet.cell(row, error) = "stale";
        c.change(sheet);
        const CalibrationSheet before = sheet;
        const auto result = core::reportErrors(sheet);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.focus, c.focus) << c.what;
        EXPECT_TRUE(result.errors.empty()) << c.what;
        if (c.sheetUnchanged) {
            EXPECT_EQ(sheet, before) << c.what;
        } else {
            for (int row = 1; row <= CalibrationSheet::rows; ++row)
                EXPECT_EQ(sheet.cell(row, error), "") << c.what << ", row " << row;
        }
    }
}

TEST(ReportErrors, WithoutPointsReportsZeroInRowZero)
{
    CalibrationSheet sheet;
    sheet.temperatureSource = false;  // "Temperature" would need the old factors even so
    sheet.newFactors = {"100", "3.9083E-3", "-5.775E-7", "-4.183E-12"};
    sheet.cell(3, error) = "stale";
    const auto result = core::reportErrors(sheet);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.maxError, 0.0);
    EXPECT_EQ(result.maxErrorRow, 0);
    EXPECT_EQ(sheet.cell(3, error), "");
    EXPECT_EQ(core::formatMaxError("|Δmax| = %1.3f in row %d", result.maxError, result.maxErrorRow),
              "|Δmax| = 0.000 in row 0");
}

TEST(CalculatorTexts, PrintfForms)
{
    EXPECT_EQ(
        core::formatNewFactors({100.01234567, 3.908312345e-3, -5.7749951e-7, -4.18e-12}),
        (std::array<std::string, 4>{"100.0123", "3.90831E-03", "-5.77500E-07", "-4.18000E-12"}));
    EXPECT_EQ(
        core::formatNewFactors({99.99996, 0, 1e-300, 12345.678}),
        (std::array<std::string, 4>{"100.0000", "0.00000E+00", "1.00000E-300", "1.23457E+04"}));
    EXPECT_EQ(core::factorsClipboardText({"a", "", "c", "d"}), "a\r\n\r\nc\r\nd\r\n");

    struct Delta
    {
        double value;
        const char* text;
    };
    for (const auto& d :
         {Delta{0.0004, " 0.000"}, Delta{-0.0004, "-0.000"}, Delta{0.0125, " 0.013"},
          Delta{-1.23456, "-1.235"}, Delta{-12.3456, "-12.346"}, Delta{1234.5, "1234.500"}})
        EXPECT_EQ(core::formatPointError(d.value), d.text) << d.value;

    struct Pattern
    {
        const char* pattern;
        const char* text;
    };
    for (const auto& p : {
             Pattern{"|Δmax| = %1.3f in row %d", "|Δmax| = 0.013 in row 12"},
             Pattern{"в строке %d: |Δmax| = %1.3f", "в строке 12: |Δmax| = 0.013"},
             Pattern{"%8.2f%%d %d", "    0.01%12 %d"},
             Pattern{"100% %f %s %d", "100% 0.012500 %s 12"},
             Pattern{"%", "%"},
             Pattern{"%1.", "%1."},
             Pattern{"no numbers", "no numbers"},
         })
        EXPECT_EQ(core::formatMaxError(p.pattern, 0.0125, 12), p.text) << p.pattern;
}

// A decimal-comma locale changes neither the parsed numbers nor any text the calculator makes.
TEST(CalculatorTexts, IndependentOfTheLocale)
{
    CalibrationSheet inC = resistanceSheet({-40, 0, 40, 80, 120, 160});
    inC.cell(2, reading) = "100,0123";
    CalibrationSheet inCommaLocale = inC;
    const auto expected = core::calculate(inC);
    ASSERT_TRUE(expected.ok());

    core::CalculationResult result;
    std::string message;
    {
        const DecimalCommaLocale locale;
        if (!locale.active()) GTEST_SKIP() << DecimalCommaLocale::missing;
        ASSERT_TRUE(locale.printfUsesComma());
        result = core::calculate(inCommaLocale);
        message = core::formatMaxError("%1.3f", 1.5, 0);
    }
    EXPECT_EQ(inCommaLocale, inC);
    EXPECT_EQ(result.clipboard, expected.clipboard);
    EXPECT_EQ(message, "1.500");
}

// --- .clb files ---

// The values differ from line to line (but for some empty ones), so that a value in the wrong
// line shows.
CalibrationSheet fullSheet()
{
    CalibrationSheet sheet;
    sheet.temperatureSource = false;
    sheet.oldFactors = {"100.0123", "3,90830E-03", "-5.775e-7", ""};
    for (int row = 1; row <= CalibrationSheet::rows; ++row) {
        sheet.cell(row, 1) = row % 3 == 0 ? std::string(core::excludedMark) : "";
        sheet.cell(row, standard) = text(-200 + 41.5 * row);
        sheet.cell(row, reading) =
            row == 7 ? "текст " + std::to_string(row) : text(18.5 + 15 * row);
        sheet.cell(row, error) = core::formatPointError(0.001 * row - 0.012);
    }
    sheet.cell(25, standard) = "";
    sheet.cell(24, reading) = "\t 1e-3 ";
    sheet.newFactors = {"99.9876", "3.90900E-03", "-5.80000E-07", "-4.00000E-12"};
    return sheet;
}

std::vector<std::string> linesOf(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos;
         start = end + 2)
        lines.emplace_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the last line ends with CR LF";
    return lines;
}

TEST(ClbFile, LayoutColumnByColumn)
{
    const CalibrationSheet sheet = fullSheet();
    const std::string bytes = core::clbText(sheet);
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    const auto lines = linesOf(std::string_view(bytes).substr(3));
    ASSERT_EQ(lines.size(), core::clbLines);
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[1], "100.0123");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");                   // column 1, row 1
    EXPECT_EQ(lines[7], " \xC3\x97");          // column 1, row 3
    EXPECT_EQ(lines[30], sheet.cell(1, 2));    // column 2, row 1
    EXPECT_EQ(lines[54], "");                  // column 2, row 25
    EXPECT_EQ(lines[61], sheet.cell(7, 3));    // column 3, row 7
    EXPECT_EQ(lines[104], sheet.cell(25, 4));  // column 4, row 25
    EXPECT_EQ(lines[105], "99.9876");
    EXPECT_EQ(lines[108], "-4.00000E-12");

    CalibrationSheet byTemperature;
    EXPECT_TRUE(core::clbText(byTemperature)
                    .starts_with("\xEF\xBB\xBF"
                                 "1\r\n"));
}

TEST(ClbFile, SaveAndLoadRestoreAll109ValuesExactly)
{
    TempDir dir;
    const fs::path path = dir.path() / "points.clb";
    const CalibrationSheet sheet = fullSheet();
    const auto saved = core::saveClb(sheet, path);
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(readFile(path), core::clbText(sheet));

    CalibrationSheet loaded;
    loaded.cell(1, 1) = "previous";
    const auto result = core::loadClb(path, loaded);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.linesApplied, core::clbLines);
    EXPECT_EQ(loaded, sheet);
}

TEST(ClbFile, ReadsOtherLineBreaksAndWithoutByteOrderMark)
{
    const CalibrationSheet sheet = fullSheet();
    const std::string crlf = core::clbText(sheet).substr(3);
    for (const std::string_view lineBreak : {"\n", "\r"}) {
        std::string bytes;
        for (const auto& line : linesOf(crlf)) bytes += line + std::string(lineBreak);
        CalibrationSheet loaded;
        ASSERT_TRUE(core::readClb(bytes, loaded).ok());
        EXPECT_EQ(loaded, sheet);
    }
    // Without the last line break, and with lines after the 109th.
    CalibrationSheet loaded;
    ASSERT_TRUE(core::readClb(crlf.substr(0, crlf.size() - 2), loaded).ok());
    EXPECT_EQ(loaded, sheet);
    ASSERT_TRUE(core::readClb(crlf + "more\r\nlines\r\n", loaded).ok());
    EXPECT_EQ(loaded, sheet);
}

TEST(ClbFile, AShortOrBadFileLoadsWhatComesBeforeTheFailure)
{
    const CalibrationSheet sheet = fullSheet();
    const auto lines = linesOf(core::clbText(sheet).substr(3));
    const auto first = [&](std::size_t n) {
        std::string bytes = "\xEF\xBB\xBF";
        for (std::size_t i = 0; i < n; ++i) bytes += lines[i] + "\r\n";
        return bytes;
    };
    CalibrationSheet previous;
    previous.newFactors = {"a", "b", "c", "d"};
    previous.cell(25, error) = "kept";

    // 108 lines: everything but the last new factor.
    CalibrationSheet loaded = previous;
    auto result = core::readClb(first(108), loaded);
    EXPECT_EQ(result.status, ClbStatus::TooShort);
    EXPECT_EQ(result.linesApplied, 108u);
    CalibrationSheet expected = sheet;
    expected.newFactors[3] = "d";
    EXPECT_EQ(loaded, expected);

    // Up to line 104: the table stops in column 4.
    loaded = previous;
    result = core::readClb(first(104), loaded);
    EXPECT_EQ(result.status, ClbStatus::TooShort);
    EXPECT_EQ(loaded.cell(24, error), sheet.cell(24, error));
    EXPECT_EQ(loaded.cell(25, error), "kept");
    EXPECT_EQ(loaded.newFactors, previous.newFactors);

    struct Case
    {
        const char* what;
        std::string bytes;
        ClbStatus status;
        std::size_t applied;
    };
    const Case cases[] = {
        {"empty", "", ClbStatus::TooShort, 0},
        {"only the mark", "\xEF\xBB\xBF", ClbStatus::TooShort, 0},
        {"one line", "1\r\n", ClbStatus::TooShort, 1},
        {"first line not a number", "x\r\n" + first(109).substr(3 + 3), ClbStatus::BadSourceLine,
         0},
        {"first line empty", "\r\n" + first(109).substr(3 + 3), ClbStatus::BadSourceLine, 0},
        {"first line not whole", "1.0\r\n", ClbStatus::BadSourceLine, 0},
        {"first line beyond int", "99999999999\r\n", ClbStatus::BadSourceLine, 0},
    };
    for (const auto& c : cases) {
        loaded = previous;
        result = core::readClb(c.bytes, loaded);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.linesApplied, c.applied) << c.what;
        if (c.applied == 0) {
            EXPECT_EQ(loaded, previous) << c.what;
        }
    }
}

TEST(ClbFile, FirstLineChoosesTheSource)
{
    struct Case
    {
        const char* line;
        bool temperature;
    };
    for (const auto& c : {Case{"0", false}, Case{"1", true}, Case{"-3", true}, Case{" 0", false},
                          Case{"+2", true}, Case{"00", false}}) {
        CalibrationSheet sheet;
        sheet.temperatureSource = !c.temperature;
        EXPECT_EQ(core::readClb(std::string(c.line) + "\r\n", sheet).status, ClbStatus::TooShort);
        EXPECT_EQ(sheet.temperatureSource, c.temperature) << '"' << c.line << '"';
    }
}

// A line break inside a value would shift every later value by a line when the file is read
// back; it is saved as a space.
TEST(ClbFile, LineBreaksInsideValuesAreSavedAsSpaces)
{
    CalibrationSheet sheet = fullSheet();
    sheet.cell(4, standard) = "12\n34";
    sheet.oldFactors[1] = "a\r\nb\rc";
    CalibrationSheet loaded;
    ASSERT_TRUE(core::readClb(core::clbText(sheet), loaded).ok());
    CalibrationSheet expected = sheet;
    expected.cell(4, standard) = "12 34";
    expected.oldFactors[1] = "a  b c";
    EXPECT_EQ(loaded, expected);
}

TEST(ClbFile, FailuresKeepTheFiles)
{
    TempDir dir;
    const fs::path path = dir.path() / "points.clb";
    writeFile(path, "previous\r\n");
    {
        const FileSizeLimit fullDisk(64);
        QEV_REQUIRE_FILE_SIZE_LIMIT(fullDisk);
        const auto saved = core::saveClb(fullSheet(), path);
        EXPECT_FALSE(saved.ok);
        EXPECT_FALSE(saved.error.empty());
    }
    EXPECT_EQ(readFile(path), "previous\r\n");
    EXPECT_EQ(dir.entries(), 1u);
    EXPECT_FALSE(core::saveClb(fullSheet(), dir.path() / "none" / "points.clb").ok);

    CalibrationSheet sheet = fullSheet();
    const auto missing = core::loadClb(dir.path() / "missing.clb", sheet);
    EXPECT_EQ(missing.status, ClbStatus::ReadError);
    EXPECT_FALSE(missing.message.empty());
    EXPECT_EQ(sheet, fullSheet());

    // A FIFO is refused without waiting for a writer, a device without reading it.
#ifdef _WIN32
    const fs::path specials[] = {"NUL"};  // Windows has no FIFO at a name
#else
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.clb").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.clb");
    const fs::path specials[] = {dir.path() / "fifo.clb", dir.path() / "zero.clb"};
#endif
    for (const fs::path& name : specials) {
        const auto special = core::loadClb(name, sheet);
        EXPECT_EQ(special.status, ClbStatus::ReadError) << name;
        EXPECT_NE(special.message.find("(not a regular file)"), std::string::npos)
            << special.message;
    }
    EXPECT_EQ(sheet, fullSheet());
}

}  // namespace

TEST(PointsFile, OldFactorsAreFourTexts)
{
    using Factors = std::array<std::string, 4>;
    struct Case
    {
        const char* text;
        std::optional<Factors> factors;
    };
    const Case cases[] = {
        {"100,3.9083E-3,-5.775E-7,-4.183E-12",
         Factors{"100", "3.9083E-3", "-5.775E-7", "-4.183E-12"}},
        {" 100 , 0.0039 ,0,0 ", Factors{"100", "0.0039", "0", "0"}},
        {"1,2,3,4,", Factors{"1", "2", "3", "4"}},
        {",,,x", Factors{"", "", "", "x"}},
        {"1,2,3", std::nullopt},
        {",,,", std::nullopt},
        {"1,2,3,4,,", std::nullopt},
        {"1,2,3,4,5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(core::parseFactorList(c.text), c.factors) << c.text;
}
