// SPDX-License-Identifier: GPL-3.0-or-later
// The recording journal: what an append costs the caller (the window's thread) per sample,
// with the sync thread flushing every 2 s (the default) and every 5 ms (flushing all the
// time: a flush must never hold up an append); for comparison a flush on the caller's thread
// per sample; starting a journal from a week of samples (a recording continued after Open;
// written under a temporary name, synced, renamed); and the recovery of a month that an
// unattended start (--record) goes through before its first poll: finding the journal, loading
// it, continuing it. The journals are written to a folder under the current directory
// (QEV_BENCH_FOLDER to choose another), so that they reach a real disk rather than a tmpfs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/data_files.h"
#include "core/files/journal.h"
#include "core/recording/recording.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// The benchmarks measure the disk of QEV_BENCH_FOLDER, or of the current folder.
fs::path benchParent()
{
    const char* chosen = std::getenv("QEV_BENCH_FOLDER");
    return (chosen && *chosen) ? fs::path(chosen) : fs::current_path();
}

const TempDir& folder()
{
    static const TempDir instance(benchParent());
    return instance;
}

core::Measurement sampleAt(std::int64_t i)
{
    const auto k = static_cast<float>(i % 1000);
    return core::Measurement{{21.5f + k / 1000, 108.4f + k / 100, 21.6f - k / 1000, 108.43567f}};
}

// Per-iteration times (ns) as counters: median, 99th and 99.9th percentiles, largest.
void reportLatencies(benchmark::State& state, std::vector<double>& ns)
{
    if (ns.empty()) return;
    std::sort(ns.begin(), ns.end());
    state.counters["p50_us"] = ns[ns.size() / 2] / 1000;
    state.counters["p99_us"] = ns[ns.size() * 99 / 100] / 1000;
    state.counters["p999_us"] = ns[ns.size() * 999 / 1000] / 1000;
    state.counters["max_us"] = ns.back() / 1000;
}

// One sample: the recording gains its line (not timed), the journal appends it (timed).
void BM_JournalAppend(benchmark::State& state)
{
    core::Recording recording;
    const core::RecordingLines& values = recording.lines();
    recording.appendLine(">14/12/2026 09:30:05");
    core::JournalOptions options;
    options.syncPeriod = std::chrono::milliseconds(state.range(0));
    std::string error;
    auto journal = core::Journal::start(folder().path(), values, &error, options);
    if (!journal) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> ns;
    ns.reserve(1 << 22);
    std::int64_t i = 0;
    for (auto _ : state) {
        ++i;
        recording.appendSample(recording.dayOrigin() + static_cast<double>(i), sampleAt(i));
        const auto begin = std::chrono::steady_clock::now();
        const bool ok = journal->appendNewLines(values);
        const auto end = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double, std::nano>(end - begin).count();
        state.SetIterationTime(elapsed / 1e9);
        if (ns.size() < ns.capacity()) ns.push_back(elapsed);
        if (!ok) {
            state.SkipWithError(journal->takeFailure().value_or("append failed").c_str());
            break;
        }
    }
    reportLatencies(state, ns);
    state.counters["synced_MB"] = static_cast<double>(journal->syncedBytes()) / 1e6;
    journal->remove();
}
BENCHMARK(BM_JournalAppend)->Arg(2000)->Arg(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What the sync thread spares the caller: a write and a flush on the caller's thread.
void BM_AppendWithFlushOnCaller(benchmark::State& state)
{
    const fs::path path = folder().path() / "flush-on-caller.qev";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot create the file");
        return;
    }
    char line[core::maxSampleLineChars + 2];
    std::int64_t i = 0;
    std::vector<double> ns;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        ++i;
        std::size_t n = core::formatSampleLineTo(line, static_cast<double>(i), sampleAt(i));
        line[n++] = '\r';
        line[n++] = '\n';
        const bool ok = ::write(fd, line, n) == static_cast<ssize_t>(n) && ::fdatasync(fd) == 0;
        const auto end = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double, std::nano>(end - begin).count();
        state.SetIterationTime(elapsed / 1e9);
        ns.push_back(elapsed);
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
    reportLatencies(state, ns);
    ::close(fd);
    fs::remove(path);
}
BENCHMARK(BM_AppendWithFlushOnCaller)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A journal started from a recording of a week at one sample per second (604,800 samples,
// about 34 MB), as when recording continues after Open: the caller's cost.
void BM_JournalStartWeek(benchmark::State& state)
{
    core::Recording recording;
    const core::RecordingLines& values = recording.lines();
    recording.appendLine(">14/12/2026 09:30:05");
    for (std::int64_t i = 1; i <= 604'800; ++i)
        recording.appendSample(recording.dayOrigin() + static_cast<double>(i), sampleAt(i));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        auto journal = core::Journal::start(folder().path(), values, &error);
        if (!journal) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = journal->bytes();
        state.PauseTiming();
        journal->remove();
        journal.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_JournalStartWeek)->Unit(benchmark::kMillisecond)->Iterations(5);

// A journal of a month at one sample per second (2,592,000 samples, about 145 MB) that a
// killed run left: found (its lines counted), loaded into a recording (its samples and lines),
// and continued in place, as an unattended start does before recording on. Read from the page
// cache after the first iteration.
void BM_RecoverMonthAndContinue(benchmark::State& state)
{
    const TempDir data(folder().path());
    {
        core::Recording recording;
        recording.appendLine(">14/12/2026 09:30:05");
        for (std::int64_t i = 1; i <= 2'592'000; ++i)
            recording.appendSample(recording.dayOrigin() + static_cast<double>(i), sampleAt(i));
        std::string error;
        auto journal = core::Journal::start(data.path(), recording.lines(), &error);
        if (!journal) {
            state.SkipWithError(error.c_str());
            return;
        }
    }  // the run is killed: the journal stays
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto orphans = core::findOrphanJournals(data.path());
        if (orphans.empty()) {
            state.SkipWithError("no journal found");
            break;
        }
        core::Recording recording;
        if (!orphans[0]->load(recording).ok()) {
            state.SkipWithError("the journal did not load");
            break;
        }
        std::string error;
        auto journal = core::Journal::adopt(*orphans[0], recording.lines(), &error);
        if (!journal) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = journal->bytes();
        benchmark::DoNotOptimize(recording.samples().size());
    }  // the journal stays for the next iteration
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_RecoverMonthAndContinue)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
