// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's samples and their level-of-detail index (core::SampleSeries) with long
// recordings at one sample per second of a bath stepping through five temperatures (T1, R1,
// T2, R2; channel 2 unconnected now and then):
//   - the view of the whole plot in 1,000 pixel columns, with the polylines to draw, at
//     100,000, 1,000,000 and 10,000,000 samples (goal: at most 10 ms at 10 M, and at most
//     1.5 times the time at 100 k), a 15-minute frame and an hour;
//   - appending a sample, and a load of a million samples at once;
//   - the hover hit test (the columns around the cursor and the nearest points) and the
//     automatic value scale over the whole plot;
//   - bytes per sample of the samples and the index together (goal: at most 64 for all four
//     channels; the counter bytes_per_sample).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/recording/sample_series.h"

namespace {

constexpr std::uint32_t columns = 1000;
const double start = core::makePlainTime(2026, 3, 1);

// Sample i of the recording.
class RecordingSource
{
public:
    core::Sample next()
    {
        const double levels[] = {-40, 0, 50, 100, 150};
        const double hold = 3600, tau = 300;
        const double t = static_cast<double>(i_);
        const auto step = static_cast<std::size_t>(t / hold);
        const double level = levels[step % 5];
        if (i_ > 0 && static_cast<std::size_t>((t - 1) / hold) != step)
            from_ = levels[(step + 4) % 5];
        const double bath = level + (from_ - level) * std::exp(-(t - step * hold) / tau);
        const double t1 = bath + noise_(random_), t2 = bath + 0.01 + noise_(random_);
        // Channel 2 unconnected for ten minutes of every tenth hour.
        const bool unconnected = step % 10 == 3 && t - step * hold < 600;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        ++i_;
        return {start + t,
                core::Measurement{{static_cast<float>(t1), static_cast<float>(100 + 0.39 * t1),
                                   unconnected ? nan : static_cast<float>(t2),
                                   unconnected ? nan : static_cast<float>(100 + 0.39 * t2)}}};
    }

private:
    std::size_t i_ = 0;
    double from_ = 22.5;
    std::mt19937_64 random_{1};
    std::normal_distribution<double> noise_{0, 0.0005};
};

// The recording of n samples, recorded sample by sample (built once per size).
const core::SampleSeries& recorded(std::size_t n)
{
    static std::map<std::size_t, std::unique_ptr<core::SampleSeries>> cache;
    auto& series = cache[n];
    if (!series) {
        series = std::make_unique<core::SampleSeries>();
        RecordingSource source;
        for (std::size_t i = 0; i < n; ++i) {
            const core::Sample s = source.next();
            series->append(s.time, s.values);
        }
    }
    return *series;
}

std::vector<core::Sample> recordingSamples(std::size_t n)
{
    std::vector<core::Sample> samples;
    samples.reserve(n);
    RecordingSource source;
    for (std::size_t i = 0; i < n; ++i) samples.push_back(source.next());
    return samples;
}

// What a draw computes: the view and the polylines of every stroke.
std::size_t draw(const core::SampleSeries& series, const core::LodGrid& grid, core::LodView& view,
                 std::vector<core::LodPoint>& line)
{
    series.query(grid, view);
    std::size_t vertices = 0;
    for (std::size_t c = 0; c < core::sampleChannels; ++c) {
        for (const core::LodStroke& stroke : view.strokes[c]) {
            core::strokePolyline(view, c, stroke, line);
            vertices += line.size();
        }
    }
    return vertices;
}

// Arg: samples.
void BM_DrawWholePlot(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const core::SampleSeries& series = recorded(n);
    const core::LodGrid grid{series[0].time, series[n - 1].time, columns};
    core::LodView view;
    std::vector<core::LodPoint> line;
    std::size_t vertices = 0;
    for (auto _ : state) {
        vertices = draw(series, grid, view, line);
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["bytes_per_sample"] =
        static_cast<double>(series.memoryBytes()) / static_cast<double>(n);
}
BENCHMARK(BM_DrawWholePlot)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);

// Arg: seconds of the frame, ending at the newest sample of 10 M.
void BM_DrawFrame(benchmark::State& state)
{
    const std::size_t n = 10'000'000;
    const core::SampleSeries& series = recorded(n);
    const double end = series[n - 1].time;
    const core::LodGrid grid{end - static_cast<double>(state.range(0)), end + 15, columns};
    core::LodView view;
    std::vector<core::LodPoint> line;
    for (auto _ : state) {
        draw(series, grid, view, line);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_DrawFrame)->Arg(900)->Arg(3600)->Unit(benchmark::kMicrosecond);

// One sample at a time, as the recorder appends them (a million per iteration).
void BM_AppendSample(benchmark::State& state)
{
    const std::size_t n = 1'000'000;
    const std::vector<core::Sample> samples = recordingSamples(n);
    for (auto _ : state) {
        core::SampleSeries series;
        for (const core::Sample& s : samples) series.append(s.time, s.values);
        benchmark::DoNotOptimize(series.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_AppendSample)->Unit(benchmark::kMillisecond);

// A loaded file's samples appended at once.
void BM_AppendLoad(benchmark::State& state)
{
    const std::size_t n = 1'000'000;
    const std::vector<core::Sample> samples = recordingSamples(n);
    for (auto _ : state) {
        core::SampleSeries series;
        series.append(samples);
        benchmark::DoNotOptimize(series.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_AppendLoad)->Unit(benchmark::kMillisecond);

// The hover hit test over the whole plot of 4 x 1 M in 1,000 pixels: the columns within 5
// pixels of the cursor and each channel's nearest point, at a cursor that moves.
void BM_HoverWholePlot(benchmark::State& state)
{
    const std::size_t n = 1'000'000;
    const core::SampleSeries& series = recorded(n);
    const double t0 = series[0].time;
    const double pixel = (series[n - 1].time - t0) / columns;
    core::LodView view;
    std::vector<core::LodPoint> line;
    std::uint32_t x = 0;
    for (auto _ : state) {
        x = (x + 37) % columns;
        const double at = t0 + (x + 0.5) * pixel;
        draw(series, {at - 5 * pixel, at + 5 * pixel, 11}, view, line);
        for (std::size_t c = 0; c < core::sampleChannels; ++c)
            benchmark::DoNotOptimize(series.nearest(c, at));
    }
}
BENCHMARK(BM_HoverWholePlot)->Unit(benchmark::kMicrosecond);

// The automatic value scale: each channel's smallest and largest value over the whole plot
// of 10 M (any range costs the same).
void BM_ValueRange(benchmark::State& state)
{
    const std::size_t n = 10'000'000;
    const core::SampleSeries& series = recorded(n);
    const double from = series[0].time + 0.5, to = series[n - 1].time - 0.5;
    for (auto _ : state)
        for (std::size_t c = 0; c < core::sampleChannels; ++c)
            benchmark::DoNotOptimize(series.valueRange(c, from, to));
}
BENCHMARK(BM_ValueRange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
