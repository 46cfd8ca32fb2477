// The factor calculator: Calculate with a full table of 25 points (gathering, the ALGLIB fit
// and the error report, without the window's pause), goal <= 5 ms; its parts, the slowest fit
// (all 1000 iterations); a .clb file written and read back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/calibration.h"
#include "core/helper.h"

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

}  // namespace

BENCHMARK_MAIN();
