// Speed and memory of the recording store and the data files:
//   - opening a 1,000,000-line .qev (~55 MB) as the program writes it, from the page cache
//     into chart-ready points (goal >= 250 MB/s), saving and exporting it (goal <= 0.5 s each);
//   - memory and time per program-written sample line (goal <= ~40 bytes), and per line of a
//     loaded program-written file (goal <= 64 bytes);
//   - statistics over 200,000 points (goal <= 5 ms);
//   - a device log of 100,000 records put on a recording, the points into a load sink as the
//     Log page does it (goal well under 1 s).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "core/lod_index.h"
#include "core/log_conversion.h"
#include "core/recording.h"
#include "core/statistics.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t fileLines = 1'000'000;

// Chart-ready points as the chart keeps them: (key, value) pairs of doubles per series.
struct ChartPoints final : core::PointSink
{
    struct Point
    {
        double key, value;
    };
    std::vector<Point> series[4];
    void addPoint(int i, double x, double y) override { series[i].push_back({x, y}); }
    void reserve(std::size_t points) override
    {
        for (auto& s : series) s.reserve(points);
    }
};

// The samples as the recorder keeps them for the chart's level-of-detail series (24 bytes).
struct ChartSamples final : core::PointSink
{
    std::vector<core::Sample> samples;
    void addSample(core::PlainTime x, const std::array<double, 4>& values) override
    {
        samples.push_back({x,
                           {{static_cast<float>(values[0]), static_cast<float>(values[1]),
                             static_cast<float>(values[2]), static_cast<float>(values[3])}}});
    }
    void reserve(std::size_t count) override { samples.reserve(count); }
};

struct NullSink final : core::PointSink
{
    std::size_t count = 0;
    void addPoint(int, double, double) override { ++count; }
};

core::Measurement sampleAt(std::size_t i, std::mt19937& random)
{
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    const float t = 21.5f + 0.3f * std::sin(static_cast<float>(i) * 1e-4f);
    return core::Measurement{{t + noise(random), 108.4f + 0.39f * (t - 21.5f) + noise(random),
                              t + 0.05f + noise(random), 108.45f + noise(random)}};
}

// The program-written store of `lines` samples at one per second, behind one header line.
core::ValuesStore recordedStore(std::size_t lines)
{
    core::ValuesStore store;
    std::mt19937 random(1);
    store.appendLine(">14/12/2026 09:30:05");
    for (std::size_t i = 1; i <= lines; ++i)
        store.appendSample(static_cast<double>(i), sampleAt(i, random));
    return store;
}

struct BenchFiles
{
    TempDir folder;
    fs::path dir = folder.path();
    fs::path qev = dir / "week.qev";
    std::string text = recordedStore(fileLines).text();
    BenchFiles() { writeFile(qev, text); }
};

BenchFiles& files()
{
    static BenchFiles instance;
    return instance;
}

// The file (in the page cache after the first run) into a sink and the store.
template <class Sink>
void openQev(benchmark::State& state)
{
    const auto& f = files();
    for (auto _ : state) {
        core::ValuesStore values;
        Sink chart;
        const auto result = core::loadDataFile(f.qev, 0, 0, values, chart);
        if (!result.ok()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(&chart);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    state.counters["MB"] = static_cast<double>(f.text.size()) / 1e6;
}
void BM_OpenQev(benchmark::State& state)
{
    openQev<ChartPoints>(state);
}
void BM_OpenQevToSamples(benchmark::State& state)
{
    openQev<ChartSamples>(state);
}
BENCHMARK(BM_OpenQev)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenQevToSamples)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ParseQevFromMemory(benchmark::State& state)
{
    const auto& f = files();
    for (auto _ : state) {
        core::ValuesStore values;
        NullSink sink;
        core::MemorySource source(f.text);
        core::loadQev(source, 0, values, sink);
        benchmark::DoNotOptimize(sink.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_ParseQevFromMemory)->Unit(benchmark::kMillisecond)->Iterations(20);

// Save and export of a recording made by the program (sample records formatted on the way)
// and of a loaded file (text lines copied).
void saveOrExport(benchmark::State& state, bool loaded, const char* separator)
{
    const auto& f = files();
    core::ValuesStore values;
    if (loaded) {
        NullSink sink;
        core::loadDataFile(f.qev, 0, 0, values, sink);
    } else {
        values = recordedStore(fileLines);
    }
    const fs::path target = f.dir / "out.qev";
    for (auto _ : state) {
        const auto result = separator ? core::exportValues(values, target, separator)
                                      : core::saveValues(values, target);
        if (!result.ok) state.SkipWithError(result.error.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
void BM_SaveRecorded(benchmark::State& state)
{
    saveOrExport(state, false, nullptr);
}
void BM_SaveLoaded(benchmark::State& state)
{
    saveOrExport(state, true, nullptr);
}
void BM_ExportRecordedComma(benchmark::State& state)
{
    saveOrExport(state, false, ",");
}
void BM_ExportLoadedComma(benchmark::State& state)
{
    saveOrExport(state, true, ",");
}
BENCHMARK(BM_SaveRecorded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveLoaded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportRecordedComma)->Unit(benchmark::kMillisecond)->Iterations(5);

// The log as the thermometer writes it: "t1 t2" per line with three decimals.
void BM_PutLogOnRecording(benchmark::State& state)
{
    std::string log;
    for (int i = 0; i < 100'000; ++i)
        log += std::to_string(20000 + i % 1000).insert(2, ".") + " " +
               std::to_string(30000 + i % 777).insert(2, ".") + "\r\n";
    for (auto _ : state) {
        core::Recording recording;
        ChartPoints points;
        const std::size_t count = core::putLogOnRecording(
            recording, log, 10, [&points](core::PlainTime x, const core::Measurement& sample) {
                for (std::size_t i = 0; i < sample.values.size(); ++i)
                    if (std::isfinite(sample[i]))
                        points.addPoint(static_cast<int>(i), x, sample[i]);
            });
        benchmark::DoNotOptimize(count);
    }
    state.counters["records"] = 100'000;
}
BENCHMARK(BM_PutLogOnRecording)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportLoadedComma)->Unit(benchmark::kMillisecond)->Iterations(5);

// Heap bytes per line, from the allocator's own count, for a week at one sample per second
// and for a loaded 1,000,000-line file.
void BM_StoreMemoryPerLine(benchmark::State& state)
{
    const bool loaded = state.range(0) != 0;
    const std::size_t lines = loaded ? fileLines : 604'800;
    double perLine = 0;
    double reported = 0;
    double records = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const auto before = mallinfo2().uordblks;
        core::ValuesStore values;
        if (loaded) {
            NullSink sink;
            core::loadDataFile(files().qev, 0, 0, values, sink);
        } else {
            values = recordedStore(lines);
        }
        const auto after = mallinfo2().uordblks;
        perLine = static_cast<double>(after - before) / static_cast<double>(values.lineCount());
        reported =
            static_cast<double>(values.memoryBytes()) / static_cast<double>(values.lineCount());
        records =
            static_cast<double>(values.recordCount()) / static_cast<double>(values.lineCount());
    }
    state.counters["heap_bytes_per_line"] = perLine;
    state.counters["store_bytes_per_line"] = reported;
    state.counters["records_per_line"] = records;
    state.SetLabel(loaded ? "loaded 1,000,000-line file" : "recorded week at 1 s");
}
BENCHMARK(BM_StoreMemoryPerLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AppendSample(benchmark::State& state)
{
    core::ManualClock clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 0);
    core::Recording recording(clock);
    std::mt19937 random(2);
    const core::Measurement m = sampleAt(1, random);
    for (auto _ : state) {
        clock.advance(1.0);
        recording.appendSample(recording.sampleTime(), m);
    }
}
BENCHMARK(BM_AppendSample);

// The virtualised "Values" view formats only the lines it shows.
void BM_LineForView(benchmark::State& state)
{
    static const core::ValuesStore store = recordedStore(fileLines);
    std::string line;
    std::size_t i = 0;
    for (auto _ : state) {
        store.lineTo((i += 7919) % store.lineCount(), line);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(BM_LineForView);

void BM_Statistics200k(benchmark::State& state)
{
    std::vector<double> x(200'000), y(200'000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i);
        y[i] = 21.5 + std::sin(static_cast<double>(i) * 1e-3);
    }
    for (auto _ : state) {
        const auto s = core::computeSeriesStatistics(x, y, -1.0, 1e9);
        benchmark::DoNotOptimize(s.rms);
    }
}
BENCHMARK(BM_Statistics200k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
