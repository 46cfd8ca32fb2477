// SPDX-License-Identifier: GPL-3.0-or-later
// The factor calculator: Calculate with a full table of 25 points (gathering, the ALGLIB fit
// and the error report, without the window's pause), goal <= 5 ms; its parts, the slowest fit
// (all 1000 iterations); a .clb file written and read back. What a lab adds, each goal well
// under 5 ms: the weighted fit of 25 points with its uncertainties, the lab's whole Calculate
// through a reference standard, an ITS-90 subrange fit, t90 from R.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/numbers.h"
#include "core/calibration/calibration.h"
#include "core/calibration/calibration_lab.h"
#include "core/calibration/its90.h"

namespace {

// 25 points from -190 °C to 410 °C read as temperatures with the IEC factors from a sensor
// that differs from them, with about 1 mK of noise: a typical calibration.
core::CalibrationSheet calibrationSheet()
{
    const core::CvdFactors sensor{100.012, 3.9079e-3, -5.79e-7, -4.0e-12};
    core::CalibrationSheet sheet;
    sheet.oldFactors = {"100", "3.9083E-3", "-5.7750e-7", "-4.1830e-12"};
    for (int row = 1; row <= core::CalibrationSheet::rows; ++row) {
        const double t = -190 + 25.0 * (row - 1);
        const double r = core::cvdResistance(sensor, t) + 0.0004 * std::sin(2.7 * row);
        const double reading = *core::cvdTemperature(core::cvdStartFactors, r);
        sheet.cell(row, core::CalibrationSheet::standardColumn) = core::formatFixed(t, 3);
        sheet.cell(row, core::CalibrationSheet::readingColumn) = core::formatFixed(reading, 4);
    }
    return sheet;
}

void BM_Calculate25Points(benchmark::State& state)
{
    core::CalibrationSheet sheet = calibrationSheet();
    for (auto _ : state) {
        const auto result = core::calculate(sheet);
        if (!result.ok()) state.SkipWithError(result.detail.c_str());
        benchmark::DoNotOptimize(result.maxError);
    }
}
BENCHMARK(BM_Calculate25Points)->Unit(benchmark::kMillisecond);

void BM_Fit25Points(benchmark::State& state)
{
    core::CalibrationPoints points;
    core::gatherPoints(calibrationSheet(), points);
    for (auto _ : state) {
        const auto fit = core::fitCvd(points.standard, points.resistance);
        benchmark::DoNotOptimize(fit.factors);
    }
}
BENCHMARK(BM_Fit25Points)->Unit(benchmark::kMillisecond);

// The slowest fit: 25 points without a finite optimum (resistance proportional to temperature,
// as when temperatures are entered with "Resistance" chosen) run all 1000 iterations.
void BM_Fit25PointsNotConverging(benchmark::State& state)
{
    std::vector<double> t, r;
    for (int i = 0; i < 25; ++i) {
        t.push_back(-190 + 25.0 * i);
        r.push_back(0.39 * t.back());
    }
    for (auto _ : state) {
        const auto fit = core::fitCvd(t, r);
        if (fit.ok) state.SkipWithError("the fit converged");
        benchmark::DoNotOptimize(fit.factors);
    }
}
BENCHMARK(BM_Fit25PointsNotConverging)->Unit(benchmark::kMillisecond);

void BM_ErrorReport25Points(benchmark::State& state)
{
    core::CalibrationSheet sheet = calibrationSheet();
    core::calculate(sheet);
    for (auto _ : state) {
        const auto result = core::reportErrors(sheet);
        benchmark::DoNotOptimize(result.maxError);
    }
}
BENCHMARK(BM_ErrorReport25Points)->Unit(benchmark::kMicrosecond);

void BM_ClbWriteAndRead(benchmark::State& state)
{
    core::CalibrationSheet sheet = calibrationSheet();
    core::calculate(sheet);
    for (auto _ : state) {
        core::CalibrationSheet loaded;
        const auto result = core::readClb(core::clbText(sheet), loaded);
        benchmark::DoNotOptimize(result.linesApplied);
    }
}
BENCHMARK(BM_ClbWriteAndRead)->Unit(benchmark::kMicrosecond);

// 25 points of the sensor above, each with 0.5 mK from its stretch (more at the ends) and 1 mK
// shared from the reference standard.
std::vector<core::MeasuredPoint> measuredPoints()
{
    const core::CvdFactors sensor{100.012, 3.9079e-3, -5.79e-7, -4.0e-12};
    std::vector<core::MeasuredPoint> points;
    for (int row = 1; row <= 25; ++row) {
        const double t = -190 + 25.0 * (row - 1);
        points.push_back({row,
                          t,
                          core::cvdResistance(sensor, t) + 0.0004 * std::sin(2.7 * row),
                          {0.0005 + 0.000002 * std::fabs(t), 0.00001, 0.001}});
    }
    return points;
}

void BM_WeightedFit25PointsWithUncertainties(benchmark::State& state)
{
    const auto points = measuredPoints();
    for (auto _ : state) {
        const auto fit = core::evaluateCvdFit(points, core::CvdTerms::Automatic, true);
        if (!fit.ok) state.SkipWithError(fit.error.c_str());
        benchmark::DoNotOptimize(fit.u);
        benchmark::DoNotOptimize(core::temperatureUncertainty(fit, 500));
    }
}
BENCHMARK(BM_WeightedFit25PointsWithUncertainties)->Unit(benchmark::kMicrosecond);

// The lab's Calculate of the window: t std through a reference standard, the calculator's fit, the
// weighted fit, the evaluation, the checks and the IEC class.
void BM_LabCalculate25PointsThroughAStandard(benchmark::State& state)
{
    core::ReferenceStandard standard;
    standard.id = "REF";
    standard.cvd = {100.0183, 3.90872E-3, -5.7712E-7, -4.2051E-12};
    standard.expandedUncertainty = 0.002;
    core::CalibrationSheet sheet;
    sheet.temperatureSource = false;
    core::CalibrationExtras extras;
    extras.settings.weighted = true;
    extras.certificate.iecClass = core::IecClass::A;
    for (const auto& point : measuredPoints()) {
        extras.row(point.row) = {
            core::formatFixed(core::cvdResistance(standard.cvd, point.standard), 6), "0.5", "0.01",
            "1"};
        sheet.cell(point.row, core::CalibrationSheet::readingColumn) =
            core::formatFixed(point.resistance, 6);
    }
    core::applyStandard(sheet, extras, standard);
    for (auto _ : state) {
        core::CalibrationSheet copy = sheet;
        const auto lab = core::calculateLab(copy, extras, &standard, 0);
        if (!lab.evaluated) state.SkipWithError(lab.error.c_str());
        benchmark::DoNotOptimize(lab.fit.u);
    }
}
BENCHMARK(BM_LabCalculate25PointsThroughAStandard)->Unit(benchmark::kMicrosecond);

const core::Its90Calibration sprt{7, 25.54321, {-1.2e-4, -1.1e-5, 2e-6}};

void BM_Its90SubrangeFit(benchmark::State& state)
{
    std::vector<core::MeasuredPoint> points;
    for (int row = 1; row <= 25; ++row) {
        const double t = 0.01 + 27.5 * (row - 1);
        points.push_back({row,
                          t,
                          *core::its90Resistance(sprt, t) + 2e-6 * std::sin(1.9 * row),
                          {0.0002, 0, 0.0005}});
    }
    for (auto _ : state) {
        const auto fit = core::evaluateIts90Fit(points, 7, sprt.rtpw, true);
        if (!fit.ok) state.SkipWithError(fit.error.c_str());
        benchmark::DoNotOptimize(fit.u);
    }
}
BENCHMARK(BM_Its90SubrangeFit)->Unit(benchmark::kMicrosecond);

void BM_Its90TemperatureFromR(benchmark::State& state)
{
    const double r = *core::its90Resistance(sprt, 419.527);
    for (auto _ : state) benchmark::DoNotOptimize(core::its90Temperature(sprt, r));
}
BENCHMARK(BM_Its90TemperatureFromR)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
