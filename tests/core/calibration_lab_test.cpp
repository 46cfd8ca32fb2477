// SPDX-License-Identifier: GPL-3.0-or-later
// What a lab adds to the calculator: the file beside the .clb, the reference standard's
// temperatures, the models beside the calculator's fit (which stays exactly as it was), the
// warnings, the IEC 60751 class, the as-found errors and the sensor's history.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/numbers.h"
#include "core/calibration/calibration_lab.h"
#include "test_files.h"

namespace {

constexpr core::CvdFactors sensor{100.012, 3.9079e-3, -5.79e-7, -4.0e-12};
const core::PlainTime today = core::makePlainTime(2026, 12, 14, 10, 30);

// A sheet of resistances at the given temperatures with `noise` ohms of scatter, `u` mK on
// every point.
core::CalibrationSheet sheetAt(const std::vector<double>& temperatures,
                               core::CalibrationExtras& extras, double u = 0, double noise = 0.0002)
{
    core::CalibrationSheet sheet;
    sheet.temperatureSource = false;
    sheet.oldFactors = {"100.0000", "3.90830E-03", "-5.77500E-07", "-4.18300E-12"};
    int row = 1;
    for (const double t : temperatures) {
        sheet.cell(row, 2) = core::formatFixed(t, 5);
        sheet.cell(row, 3) =
            core::formatFixed(core::cvdResistance(sensor, t) + noise * std::sin(2.3 * row), 6);
        if (u > 0) extras.row(row).statistical = core::formatFixed(u, 2);
        ++row;
    }
    return sheet;
}

core::ReferenceStandard referenceStandard()
{
    core::ReferenceStandard standard;
    standard.id = "REF-1";
    standard.cvd = {100.0183, 3.90872E-3, -5.7712E-7, -4.2051E-12};
    standard.due = "2026-06-30";
    standard.expandedUncertainty = 0.004;
    standard.rangeLow = -50;
    standard.rangeHigh = 200;
    return standard;
}

TEST(CalibrationLab, ExtrasFileKeepsEverything)
{
    core::CalibrationExtras extras;
    extras.settings = {"REF-1", core::FitModel::Its90, true, 4, "25.5432", "-1.2E-04, 3E-06"};
    extras.row(1) = {"100.01", "0.4", "0.01", "2"};
    extras.row(25) = {"", "1.5", "", ""};
    extras.certificate = {"LAB-20261214-03",
                          "Customer Ltd",
                          "1 Main St\nTown",
                          "PT-77",
                          "Pt100 wire-wound",
                          "SN 123",
                          "QEV00417",
                          "2",
                          "Stirred oil bath",
                          "2026-12-13",
                          "A. Tester",
                          "B. Manager",
                          "None",
                          core::IecClass::A,
                          core::IecElement::Film,
                          25};
    const core::CalibrationExtras back = core::readExtras(core::extrasText(extras));
    // A line break in a text cannot survive a line-based file: it reads back as a space.
    extras.certificate.customerAddress = "1 Main St Town";
    EXPECT_EQ(back, extras);
    EXPECT_EQ(core::readExtras(""), core::CalibrationExtras{});
    EXPECT_EQ(core::extrasPath("/data/pt77.clb"), std::filesystem::path("/data/pt77.clbx"));

    TempDir dir;
    core::CalibrationExtras loaded;
    std::string error;
    EXPECT_TRUE(core::loadExtras(dir.path() / "none.clbx", loaded, error));
    ASSERT_TRUE(core::saveExtras(back, dir.path() / "a.clbx").ok);
    ASSERT_TRUE(core::loadExtras(dir.path() / "a.clbx", loaded, error)) << error;
    EXPECT_EQ(loaded, back);
}

TEST(CalibrationLab, StandardGivesTStdFromTheReferencesResistance)
{
    const core::ReferenceStandard standard = referenceStandard();
    core::CalibrationExtras extras;
    core::CalibrationSheet sheet;
    extras.row(1).referenceResistance =
        core::formatFixed(core::cvdResistance(standard.cvd, -40), 6);
    extras.row(2).referenceResistance = "138,5,0";
    extras.row(3).referenceResistance =
        core::formatFixed(core::cvdResistance(standard.cvd, 150), 6);
    sheet.cell(2, 2) = "kept";
    EXPECT_EQ(core::applyStandard(sheet, extras, standard), std::vector<int>{2});
    EXPECT_NEAR(std::stod(sheet.cell(1, 2)), -40, 1e-5);
    EXPECT_EQ(sheet.cell(2, 2), "kept");
    EXPECT_EQ(sheet.cell(3, 2), "150.00000");
}

// The CVD model unweighted is the calculator's Calculate, untouched; the lab's evaluation comes
// beside it.
TEST(CalibrationLab, CalculatorsFitStaysAndGainsItsUncertainty)
{
    core::CalibrationExtras extras;
    core::CalibrationSheet sheet = sheetAt({-80, -40, 0, 50, 100, 150, 200}, extras, 0.5);
    core::CalibrationSheet plain = sheet;
    const core::CalculationResult expected = core::calculate(plain);
    ASSERT_TRUE(expected.ok());
    const core::LabCalculation lab = core::calculateLab(sheet, extras, nullptr, today);
    EXPECT_EQ(sheet, plain);
    EXPECT_EQ(lab.calculation.clipboard, expected.clipboard);
    EXPECT_EQ(lab.calculation.maxErrorRow, expected.maxErrorRow);
    ASSERT_TRUE(lab.evaluated) << lab.error;
    EXPECT_EQ(lab.fit.dof, 3);
    EXPECT_EQ(lab.fit.basis, core::UncertaintyBasis::PointsAndResiduals);
    for (const double u : lab.fit.u) EXPECT_GT(u, 0);
    EXPECT_EQ(lab.asLeft.size(), 7u);
    // As found: the old factors are the IEC set, the sensor is not.
    ASSERT_EQ(lab.asFound.size(), 7u);
    EXPECT_NEAR(lab.asFound[2].delta,
                -(*core::cvdTemperaturePrecise(core::cvdStartFactors, std::stod(sheet.cell(3, 3)))),
                1e-9);

    // Weighted, with one point far less certain: other factors, written as the calculator
    // writes them.
    extras.settings.weighted = true;
    extras.row(7).statistical = "50";
    core::CalibrationSheet weighted = plain;
    const core::LabCalculation w = core::calculateLab(weighted, extras, nullptr, today);
    ASSERT_TRUE(w.calculation.ok());
    EXPECT_NE(weighted.newFactors, plain.newFactors);
    EXPECT_EQ(weighted.newFactors, core::formatNewFactors(w.fit.curve.cvd));
    EXPECT_EQ(w.calculation.clipboard, core::factorsClipboardText(weighted.newFactors));
    // Fewer than five points: the calculator's refusal, whatever the lab asks.
    core::CalibrationExtras none;
    core::CalibrationSheet four = sheetAt({0, 50, 100, 150}, none);
    EXPECT_EQ(core::calculateLab(four, none, nullptr, today).calculation.status,
              core::CalculationStatus::NotEnoughData);
}

TEST(CalibrationLab, R0AbAloneFromFourPointsAtOrAboveZero)
{
    core::CalibrationExtras extras;
    extras.settings.model = core::FitModel::CvdWithoutC;
    core::CalibrationSheet sheet = sheetAt({0.01, 50, 100, 150}, extras, 0.5);
    const core::LabCalculation lab = core::calculateLab(sheet, extras, nullptr, today);
    ASSERT_TRUE(lab.calculation.ok()) << lab.calculation.detail;
    EXPECT_EQ(lab.fit.parameterCount, 3u);
    EXPECT_EQ(lab.fit.dof, 1);
    EXPECT_EQ(sheet.newFactors[3], core::formatNewFactors(core::cvdStartFactors)[3]);
    EXPECT_NEAR(std::stod(sheet.newFactors[0]), sensor.r0, 0.0005);

    core::CalibrationSheet three = sheetAt({0.01, 50, 100}, extras);
    EXPECT_EQ(core::calculateLab(three, extras, nullptr, today).calculation.status,
              core::CalculationStatus::NotEnoughData);
    core::CalibrationSheet below = sheetAt({-10, 0.01, 50, 100, 150}, extras);
    const core::LabCalculation refused = core::calculateLab(below, extras, nullptr, today);
    EXPECT_EQ(refused.calculation.status, core::CalculationStatus::FitFailed);
    EXPECT_TRUE(below.newFactors[0].empty());
}

TEST(CalibrationLab, SprtUnderTestGetsItsSubrangesCoefficients)
{
    const core::Its90Calibration sprt{7, 25.54321, {-1.2e-4, -1.1e-5, 2e-6}};
    core::CalibrationExtras extras;
    extras.settings.model = core::FitModel::Its90;
    extras.settings.subrange = 7;
    extras.settings.rtpw = "25.54321";
    core::CalibrationSheet sheet;
    sheet.temperatureSource = false;
    const double points[] = {0.01, 231.928, 419.527, 660.323, 300};
    for (int row = 1; row <= 5; ++row) {
        const double t = points[row - 1];
        sheet.cell(row, 2) = core::formatFixed(t, 5);
        sheet.cell(row, 3) = core::formatFixed(*core::its90Resistance(sprt, t), 7);
        extras.row(row).statistical = "0.2";
    }
    const core::LabCalculation lab = core::calculateLab(sheet, extras, nullptr, today);
    ASSERT_TRUE(lab.calculation.ok()) << lab.calculation.detail;
    const std::vector<double> fitted = core::parseNumberList(lab.coefficientsText);
    ASSERT_EQ(fitted.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(fitted[i], sprt.coefficients[i], 2e-8) << i;
    EXPECT_LT(lab.calculation.maxError, 0.0002);
    EXPECT_EQ(sheet.cell(1, 4), core::formatPointError(lab.calculation.errors[0].delta));
    EXPECT_EQ(lab.fit.names, (std::vector<std::string>{"a", "b", "c"}));

    // Error with coefficients edited by hand measures those.
    extras.settings.coefficients = "-1.3e-4, -1.1e-5, 2e-6";
    const core::LabCalculation edited = core::reportLab(sheet, extras, nullptr, today);
    ASSERT_TRUE(edited.calculation.ok());
    EXPECT_GT(edited.calculation.maxError, 0.001);
    extras.settings.coefficients = "a, b";
    EXPECT_EQ(core::reportLab(sheet, extras, nullptr, today).calculation.status,
              core::CalculationStatus::FitFailed);
    extras.settings.rtpw = "";
    EXPECT_EQ(core::calculateLab(sheet, extras, nullptr, today).calculation.status,
              core::CalculationStatus::FitFailed);
}

// Every warning a lab expects, and none where there is nothing to warn of.
TEST(CalibrationLab, WarningsNeverRefuse)
{
    struct Case
    {
        const char* name;
        std::vector<double> temperatures;
        bool withStandard;
        std::vector<core::CheckKind> expected;
    };
    const Case cases[] = {
        {"a clean calibration", {-40, 0, 50, 100, 150, 200}, false, {}},
        {"the ice point read just below 0 °C",
         {-0.002, 50, 100, 150, 200},
         false,
         {core::CheckKind::CJustBelowZero}},
        {"one set point twice",
         {-40, 0, 50, 100, 100.04, 150},
         false,
         {core::CheckKind::SameTemperature}},
        {"beyond IEC 60751", {-210, -40, 0, 100, 150, 200}, false, {core::CheckKind::OutsideRange}},
        {"a standard past due and beyond its range",
         {-40, 0, 50, 100, 150, 250},
         true,
         {core::CheckKind::StandardPastDue, core::CheckKind::OutsideStandardRange}},
        {"four temperatures for four factors",
         {-40, -40.01, 0, 100, 150},
         false,
         {core::CheckKind::SameTemperature, core::CheckKind::NoDegreesOfFreedom}},
    };
    const core::ReferenceStandard standard = referenceStandard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::CalibrationExtras extras;
        core::CalibrationSheet sheet = sheetAt(c.temperatures, extras, 0.5, 0.00005);
        const core::LabCalculation lab =
            core::calculateLab(sheet, extras, c.withStandard ? &standard : nullptr, today);
        ASSERT_TRUE(lab.evaluated) << lab.error;
        std::vector<core::CheckKind> kinds;
        for (const auto& warning : lab.warnings) {
            kinds.push_back(warning.kind);
            EXPECT_FALSE(core::warningText(warning).empty());
        }
        EXPECT_EQ(kinds, c.expected);
    }
    // A resistance of zero is named, not refused.
    const core::MeasuredPoint zero[] = {{3, 20, 0, {}}};
    ASSERT_EQ(core::checkPoints(zero, false).size(), 1u);
    EXPECT_EQ(core::warningText(core::checkPoints(zero, false)[0]),
              "Rows 3: the resistance is not above 0 ohms");
}

// The decision rule with its guard band: conforms, does not, or no statement.
TEST(CalibrationLab, IecClassWithTheDecisionRule)
{
    struct Case
    {
        double t;
        double error;  // K, of the sensor against the IEC curve
        double u;      // K, standard uncertainty of the point
        core::IecClass tolerance;
        core::Conformity expected;
    };
    const Case cases[] = {
        {100, 0.10, 0.01, core::IecClass::A, core::Conformity::Conforms},         // 0.12 <= 0.35
        {100, 0.34, 0.01, core::IecClass::A, core::Conformity::Undecided},        // 0.32 .. 0.36
        {100, 0.40, 0.01, core::IecClass::A, core::Conformity::DoesNotConform},   // 0.38 > 0.35
        {100, 0.30, 0.01, core::IecClass::AA, core::Conformity::DoesNotConform},  // 0.28 > 0.27
        {300, 0.25, 0.01, core::IecClass::AA, core::Conformity::OutsideClassRange},
        {-190, 1.0, 0.05, core::IecClass::B, core::Conformity::Conforms},  // tol 1.25
    };
    for (const Case& c : cases) {
        const double r = core::cvdResistance(core::cvdStartFactors, c.t + c.error);
        const core::MeasuredPoint point{1, c.t, r, {c.u, 0, 0}};
        const core::IecCheck check =
            core::checkIecClass({&point, 1}, 100.02, c.tolerance, core::IecElement::WireWound);
        ASSERT_EQ(check.points.size(), 1u);
        EXPECT_NEAR(check.points[0].error, c.error, 1e-9);
        EXPECT_EQ(check.points[0].conformity, c.expected) << c.t << " " << c.error;
        EXPECT_EQ(check.overall, c.expected);
    }
    EXPECT_EQ(core::iecNominalR0(99.98), 100);
    EXPECT_EQ(core::iecNominalR0(1000.4), 1000);
    EXPECT_EQ(core::iecTolerance(core::IecClass::AA, core::IecElement::Film)->high, 150);
    EXPECT_EQ(core::iecClassByName(" aa "), core::IecClass::AA);
}

TEST(CalibrationLab, HistoryKeepsEveryCalibrationOfASensor)
{
    TempDir dir;
    const auto path = core::historyFile(dir.path());
    core::HistoryEntry first;
    first.sensorId = "PT-77";
    first.date = "2025-12-01 09:00";
    first.event = "report LAB-20251201-01";
    first.model = "CVD";
    first.oldFactors = {"100.0000", "3.90830E-03", "-5.77500E-07", "-4.18300E-12"};
    first.newFactors = {"100.0120", "3.90790E-03", "-5.79000E-07", "-4.00000E-12"};
    first.r0 = 100.012;
    first.sensitivity = 3.9079e-3;
    first.asFound = {{0, -40, 0.012}, {0, 100, -0.034}};
    core::HistoryEntry second = first;
    second.date = "2026-12-14 10:30";
    second.event = "channel 2";
    second.r0 = 100.0159;
    second.asFound.clear();
    core::HistoryEntry other = first;
    other.sensorId = "PT-78\tx";
    ASSERT_TRUE(core::appendHistory(path, first).ok);
    ASSERT_TRUE(core::appendHistory(path, other).ok);
    // A line that does not read is skipped, and stays in the file.
    writeFile(path, readFile(path) + "not a calibration\n");
    ASSERT_TRUE(core::appendHistory(path, second).ok);
    EXPECT_NE(readFile(path).find("not a calibration\n"), std::string::npos);

    const core::HistoryLoad load = core::loadHistory(path);
    ASSERT_TRUE(load.ok);
    ASSERT_EQ(load.entries.size(), 3u);
    EXPECT_EQ(load.entries[0], first);
    EXPECT_EQ(load.entries[1].sensorId, "PT-78 x");
    const auto sensor77 = core::historyOf(load.entries, "PT-77");
    ASSERT_EQ(sensor77.size(), 2u);
    const auto drift = core::r0Drift(sensor77);
    ASSERT_EQ(drift.size(), 2u);
    EXPECT_EQ(drift[0].sinceFirst, 0);
    EXPECT_NEAR(drift[1].sinceFirst, 0.0039 / (100.012 * 3.9079e-3), 1e-12);  // ~10 mK
    EXPECT_EQ(core::nextReportNumber(load.entries, "LAB-", core::makePlainTime(2025, 12, 1)),
              "LAB-20251201-02");
    EXPECT_EQ(core::nextReportNumber(load.entries, "LAB-", today), "LAB-20261214-01");
}

TEST(CalibrationLab, WhatTheReportPrints)
{
    core::CalibrationCurve curve;
    curve.cvd = sensor;
    const auto table = core::resistanceTable(curve, -42.5, 155, 20);
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.front().t, -42.5);
    EXPECT_EQ(table[1].t, -40);
    EXPECT_EQ(table.back().t, 155);
    EXPECT_EQ(table[table.size() - 2].t, 140);
    for (const auto& row : table) {
        EXPECT_DOUBLE_EQ(row.r, core::cvdResistance(sensor, row.t));
        EXPECT_DOUBLE_EQ(row.slope, core::cvdSensitivity(sensor, row.t));
    }
    // A stretch of 300 samples with 2 mK of scatter, strongly correlated, on both channels;
    // the standard's certificate; the readout's resolution on resistances.
    const core::ReferenceStandard standard = referenceStandard();
    const core::PointUncertainty u =
        core::stretchUncertainty({300, 0.0008, 0.9}, 0.39, {300, 0.0008, 0.9}, 0.39,
                                 core::readoutResolution(true, 0.39, true, 0.39), &standard);
    EXPECT_NEAR(u.statistical,
                std::hypot(0.0008 / 0.39, 0.0008 / 0.39) / std::sqrt(300 * 0.1 / 1.9), 1e-12);
    EXPECT_NEAR(u.resolution, std::hypot(1e-5, 1e-5) / (2 * std::sqrt(3.0)) / 0.39, 1e-12);
    EXPECT_DOUBLE_EQ(u.reference, 0.002);
    // Temperatures are printed to 0.1 mK.
    EXPECT_NEAR(core::readoutResolution(false, 0, false, 0),
                std::hypot(1e-4, 1e-4) / (2 * std::sqrt(3.0)), 1e-15);
}

// POINTS.csv of qevctl fit: a point a line, "t_std;reading" or with a standard
// "R_ref;reading", a third field the point's uncertainty in K; comments and blank lines skipped;
// the cells as typed (trimmed), and the line a failure names.
TEST(CalibrationLab, PointsFileLinesCommentsAndFailures)
{
    using core::CalibrationSheet;
    using core::PointsStatus;
    struct Point
    {
        std::string first, reading, statistical;
    };
    struct Case
    {
        const char* what;
        std::string text;
        bool withStandard;
        PointsStatus status;
        int line;
        std::vector<Point> points;
    };
    std::string many;
    for (int i = 0; i <= CalibrationSheet::rows; ++i) many += std::to_string(i) + ";1\n";
    const Case cases[] = {
        {"empty", "", false, PointsStatus::Ok, 0, {}},
        {"points",
         "0,01;100,0039\r\n50.5 ; 119.7\n",
         false,
         PointsStatus::Ok,
         0,
         {{"0,01", "100,0039", ""}, {"50.5", "119.7", ""}}},
        {"comments and blanks",
         "# t;R\n\n  \t\n10;103.9 # bath 1\n#;\n",
         false,
         PointsStatus::Ok,
         0,
         {{"10", "103.9", ""}}},
        {"no last line break", "1;2", false, PointsStatus::Ok, 0, {{"1", "2", ""}}},
        {"uncertainties in K",
         "1;2;0,0015\n3;4; 0 \n",
         false,
         PointsStatus::Ok,
         0,
         {{"1", "2", "1.5"}, {"3", "4", "0"}}},
        {"with a standard",
         "100.0039;100.0183\n",
         true,
         PointsStatus::Ok,
         0,
         {{"100.0039", "100.0183", ""}}},
        {"empty fields", ";\n", false, PointsStatus::Ok, 0, {{"", "", ""}}},
        {"a line without ;",
         "1;2\n\n# c\n3 4\n5;6\n",
         false,
         PointsStatus::NotAPoint,
         4,
         {{"1", "2", ""}}},
        {"four fields", "1;2;3;4\n", false, PointsStatus::NotAPoint, 1, {}},
        {"a ; only in the comment", "1 # ;\n", false, PointsStatus::NotAPoint, 1, {}},
        {"an uncertainty below 0",
         "1;2\n1;2;-0.1\n",
         false,
         PointsStatus::BadUncertainty,
         2,
         {{"1", "2", ""}, {"1", "2", ""}}},
        {"an uncertainty that is no number",
         "1;2;x\n",
         false,
         PointsStatus::BadUncertainty,
         1,
         {{"1", "2", ""}}},
        {"an uncertainty that is no number in mK",
         "1;2;3.8E35\n",
         false,
         PointsStatus::BadUncertainty,
         1,
         {{"1", "2", ""}}},
        {"more points than rows", many, false, PointsStatus::TooManyPoints, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationSheet sheet;
        sheet.oldFactors[0] = "kept";
        core::CalibrationExtras extras;
        const auto result = core::readPoints(c.text, c.withStandard, sheet, extras);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.line, c.line);
        if (c.status == PointsStatus::TooManyPoints) {
            EXPECT_EQ(result.points, CalibrationSheet::rows);
            continue;
        }
        CalibrationSheet expected;
        expected.oldFactors[0] = "kept";
        core::CalibrationExtras expectedExtras;
        int row = 0;
        for (const auto& point : c.points) {
            ++row;
            if (c.withStandard)
                expectedExtras.row(row).referenceResistance = point.first;
            else
                expected.cell(row, CalibrationSheet::standardColumn) = point.first;
            expected.cell(row, CalibrationSheet::readingColumn) = point.reading;
            expectedExtras.row(row).statistical = point.statistical;
        }
        EXPECT_EQ(result.points, row);
        EXPECT_EQ(sheet, expected);
        EXPECT_EQ(extras, expectedExtras);
        EXPECT_EQ(result.uncertainties, c.text.find("0,0015") != std::string::npos);
    }
}

}  // namespace
