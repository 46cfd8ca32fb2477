// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and memory of the recording and the data files:
//   - opening a 1,000,000-line .qev (~55 MB) as the program writes it, from the page cache
//     into a recording (its samples with the chart's index, and its lines; goal >= 250 MB/s),
//     saving and exporting it (goal <= 0.5 s each);
//   - memory per recorded sample and per line of a loaded program-written file, samples and
//     lines together (goal <= 28 bytes);
//   - statistics over 200,000 points (goal <= 5 ms);
//   - a device log of 100,000 records put on a recording, as the Log page does it (goal well
//     under 1 s).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/files/data_files.h"
#include "core/files/log_conversion.h"
#include "core/recording/lod_index.h"
#include "core/recording/recording.h"
#include "core/recording/statistics.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t fileLines = 1'000'000;

core::Measurement sampleAt(std::size_t i, std::mt19937& random)
{
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    const float t = 21.5f + 0.3f * std::sin(static_cast<float>(i) * 1e-4f);
    return core::Measurement{{t + noise(random), 108.4f + 0.39f * (t - 21.5f) + noise(random),
                              t + 0.05f + noise(random), 108.45f + noise(random)}};
}

// A recording of `lines` samples at one per second behind one header line, as the program
// records it.
std::unique_ptr<core::Recording> recorded(std::size_t lines)
{
    auto recording = std::make_unique<core::Recording>();
    std::mt19937 random(1);
    recording->appendLine(">14/12/2026 09:30:05");
    for (std::size_t i = 1; i <= lines; ++i)
        recording->appendSample(recording->dayOrigin() + static_cast<double>(i),
                                sampleAt(i, random));
    return recording;
}

struct BenchFiles
{
    TempDir folder;
    fs::path dir = folder.path();
    fs::path qev = dir / "week.qev";
    std::string text = recorded(fileLines)->lines().text();
    BenchFiles() { writeFile(qev, text); }
};

BenchFiles& files()
{
    static BenchFiles instance;
    return instance;
}

// The file (in the page cache after the first run) into a recording, as Open does.
std::unique_ptr<core::Recording> opened()
{
    auto recording = std::make_unique<core::Recording>();
    if (!core::loadDataFile(files().qev, 0, *recording).ok()) return nullptr;
    return recording;
}

void BM_OpenQev(benchmark::State& state)
{
    const auto& f = files();
    for (auto _ : state) {
        const auto recording = opened();
        if (!recording) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(recording.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    state.counters["MB"] = static_cast<double>(f.text.size()) / 1e6;
}
BENCHMARK(BM_OpenQev)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ParseQevFromMemory(benchmark::State& state)
{
    const auto& f = files();
    for (auto _ : state) {
        core::Recording recording;
        core::MemorySource source(f.text);
        benchmark::DoNotOptimize(core::loadQev(source, recording).points);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_ParseQevFromMemory)->Unit(benchmark::kMillisecond)->Iterations(20);

// Save and export of a recording made by the program and of a loaded file (the sample lines
// formatted from their samples on the way, either way).
void saveOrExport(benchmark::State& state, bool loaded, const char* separator)
{
    const auto& f = files();
    const auto recording = loaded ? opened() : recorded(fileLines);
    const core::RecordingLines& lines = recording->lines();
    const fs::path target = f.dir / "out.qev";
    for (auto _ : state) {
        const auto result = separator ? core::exportValues(lines, target, separator)
                                      : core::saveValues(lines, target);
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
        benchmark::DoNotOptimize(core::putLogOnRecording(recording, log, 10));
    }
    state.counters["records"] = 100'000;
}
BENCHMARK(BM_PutLogOnRecording)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportLoadedComma)->Unit(benchmark::kMillisecond)->Iterations(5);

// Heap bytes of a recording (its samples with the chart's index and its lines) per line,
// from the allocator's own count and from the containers', for a week recorded at one sample
// per second and for a loaded 1,000,000-line file.
void BM_RecordingMemoryPerLine(benchmark::State& state)
{
    const bool loaded = state.range(0) != 0;
    const std::size_t lines = loaded ? fileLines : 604'800;
    double perLine = 0;
    double reported = 0;
    double sampleLines = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const auto before = mallinfo2().uordblks;
        const auto recording = loaded ? opened() : recorded(lines);
        const auto after = mallinfo2().uordblks;
        const auto count = static_cast<double>(recording->lines().lineCount());
        perLine = static_cast<double>(after - before) / count;
        reported = static_cast<double>(recording->memoryBytes()) / count;
        sampleLines = static_cast<double>(recording->lines().sampleLineCount()) / count;
    }
    state.counters["heap_bytes_per_line"] = perLine;
    state.counters["recording_bytes_per_line"] = reported;
    state.counters["sample_lines_per_line"] = sampleLines;
    state.SetLabel(loaded ? "loaded 1,000,000-line file" : "recorded week at 1 s");
}
BENCHMARK(BM_RecordingMemoryPerLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    static const auto recording = recorded(fileLines);
    const core::RecordingLines& lines = recording->lines();
    std::string line;
    std::size_t i = 0;
    for (auto _ : state) {
        lines.lineTo((i += 7919) % lines.lineCount(), line);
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
