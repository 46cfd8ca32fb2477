// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the stable stretches of a long recording: 1,000,000 samples at one per second of a
// bath stepping through -40, 0, 50, 100 and 150 °C (an hour each, settling with a 5-minute
// time constant, 0.5 mK noise), kept as a chart keeps its series ({key, value} records).
// Goal: a scan of the recording in at most 200 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/recording/sample_series.h"
#include "core/recording/stretches.h"

namespace {

constexpr std::size_t samples = 1'000'000;

struct Point
{
    double key, value;
};

// T1, R1, T2, R2 of the recording.
const std::array<std::vector<Point>, 4>& recording()
{
    static const std::array<std::vector<Point>, 4> series = [] {
        std::array<std::vector<Point>, 4> s;
        const double levels[] = {-40, 0, 50, 100, 150};
        const double hold = 3600, tau = 300;
        const double t0 = core::makePlainTime(2026, 3, 1);
        std::mt19937_64 random(1);
        std::normal_distribution<double> noise(0, 0.0005);
        double from = 22.5;
        for (auto& points : s) points.reserve(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = static_cast<double>(i);
            const auto step = static_cast<std::size_t>(t / hold);
            const double level = levels[step % 5];
            if (i > 0 && static_cast<std::size_t>((t - 1) / hold) != step)
                from = levels[(step + 4) % 5];
            const double bath = level + (from - level) * std::exp(-(t - step * hold) / tau);
            const double t1 = bath + noise(random), t2 = bath + 0.01 + noise(random);
            s[0].push_back({t0 + t, t1});
            s[1].push_back({t0 + t, 100 + 0.39 * t1});
            s[2].push_back({t0 + t, t2});
            s[3].push_back({t0 + t, 100 + 0.39 * t2});
        }
        return s;
    }();
    return series;
}

// Arg: the number of channels that must be stable (T1; T1 and T2; all four).
void BM_FindStretches(benchmark::State& state)
{
    const auto& series = recording();
    const std::size_t order[] = {0, 2, 1, 3};
    std::vector<core::SeriesPoints> channels;
    for (std::size_t c = 0; c < static_cast<std::size_t>(state.range(0)); ++c) {
        const auto& points = series[order[c]];
        channels.push_back(core::pointsOf(points.data(), points.size()));
    }
    std::size_t found = 0;
    for (auto _ : state) {
        const auto stretches = core::findStretches(channels);
        found = stretches.size();
        benchmark::DoNotOptimize(stretches.data());
    }
    state.counters["stretches"] = static_cast<double>(found);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
}
BENCHMARK(BM_FindStretches)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A stretch chosen by hand: an hour of two channels.
void BM_MeasureStretchHour(benchmark::State& state)
{
    const auto& series = recording();
    const core::SeriesPoints channels[] = {core::pointsOf(series[0].data(), series[0].size()),
                                           core::pointsOf(series[2].data(), series[2].size())};
    const double from = series[0][500'000].key;
    for (auto _ : state) {
        const auto stretch = core::measureStretch(channels, from, from + 3600);
        benchmark::DoNotOptimize(stretch.channels.data());
    }
}
BENCHMARK(BM_MeasureStretchHour)->Unit(benchmark::kMicrosecond);

// As the chart page searches: T1, T2 and R2 copied from the chart's samples (on the window's
// thread, /0 alone), then the stretches where T1 and T2 hold still, each measured over the
// three (on a worker, /1 both).
void BM_FindStretchesOfChartSamples(benchmark::State& state)
{
    static core::SampleSeries chart;
    if (chart.empty()) {
        const auto& series = recording();
        for (std::size_t i = 0; i < samples; ++i)
            chart.append(series[0][i].key,
                         {{float(series[0][i].value), float(series[1][i].value),
                           float(series[2][i].value), float(series[3][i].value)}});
    }
    const std::size_t channels[] = {0, 2, 3};
    std::size_t found = 0;
    for (auto _ : state) {
        const core::SampleChannels copy = core::copyChannels(chart, channels);
        if (state.range(0) == 1) {
            const auto stretches = core::findStretches(copy, 2);
            found = stretches.size();
            benchmark::DoNotOptimize(stretches.data());
        }
        benchmark::DoNotOptimize(copy.runs.data());
    }
    state.counters["stretches"] = static_cast<double>(found);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples));
}
BENCHMARK(BM_FindStretchesOfChartSamples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
