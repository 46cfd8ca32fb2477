// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "core/recording/sample_series.h"
#include "core/recording/statistics.h"
#include "lod_reference.h"

namespace {

using namespace lod_reference;

// A reader thread drawing while the writer records: every view equals the brute-force view of
// the samples it says it was made from.
TEST(SampleSeriesThreads, ReaderSeesPublishedPrefixes)
{
    Shape shape;
    shape.samples = 60'000;
    shape.back = 0.0002;
    const auto samples = randomSamples(shape, 40);
    double lo = samples.front().time, hi = lo;
    for (const Sample& s : samples) {
        lo = std::min(lo, s.time);
        hi = std::max(hi, s.time);
    }
    SampleSeries series;
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    std::atomic<int> checked{0};
    std::thread reader([&] {
        LodView view;
        std::mt19937_64 random(41);
        std::uniform_real_distribution<double> unit(0, 1);
        while (!done.load()) {
            const double t0 = lo + unit(random) * (hi - lo);
            const LodGrid grid =
                checked % 2 ? LodGrid{lo, hi, 800} : LodGrid{t0, t0 + (hi - lo) / 50, 500};
            series.query(grid, view);
            const std::span<const Sample> prefix(samples.data(), view.samples);
            const auto matches = viewMatches(prefix, view);
            EXPECT_TRUE(matches) << "prefix of " << view.samples;
            if (!matches) {
                failed = true;
                return;
            }
            if (view.samples > 0) {
                const std::size_t c = static_cast<std::size_t>(checked) % sampleChannels;
                const auto near = series.nearest(c, t0);
                EXPECT_TRUE(!near || *near < series.size());
                static_cast<void>(series.extent(c));  // for the race detector
            }
            ++checked;
        }
    });
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::size_t> chunk(1, 300);
    // Every tenth step waits for the reader to finish one more view, so that it sees many
    // prefixes while samples keep arriving.
    int step = 0;
    for (std::size_t doneSamples = 0; doneSamples < samples.size(); ++step) {
        if (step % 10 == 9) {
            const int seen = checked.load();
            while (checked.load() == seen && !failed) std::this_thread::yield();
        }
        const std::size_t n = std::min(chunk(random), samples.size() - doneSamples);
        if (n % 3 == 0)
            series.append(std::span<const Sample>(samples.data() + doneSamples, n));
        else
            for (std::size_t i = 0; i < n; ++i)
                series.append(samples[doneSamples + i].time, samples[doneSamples + i].values);
        doneSamples += n;
        std::this_thread::yield();
    }
    // Let the reader see the whole recording at least once.
    const int seen = checked.load();
    while (checked.load() < seen + 2 && !failed) std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_GT(checked.load(), 40);
}

// The statistics strip's path: shares made on the writer thread while it records, summarised
// on another thread as the writer goes on and finally clears the series. Each summary is the
// one of a series made of the samples the share was made of, on one thread.
TEST(SampleSeriesThreads, SharesSummarisedWhileTheSeriesGrowsAndIsCleared)
{
    Shape shape;
    shape.samples = 40'000;
    const auto samples = randomSamples(shape, 43);
    SampleSeries series;
    std::mutex slotMutex;
    std::optional<core::SampleShare> slot;
    std::atomic<bool> done{false};
    std::atomic<int> summarised{0};
    std::thread summariser([&] {
        constexpr double inf = std::numeric_limits<double>::infinity();
        while (true) {
            std::optional<core::SampleShare> share;
            {
                const std::lock_guard lock(slotMutex);
                share.swap(slot);
            }
            if (!share) {
                if (done.load()) return;
                std::this_thread::yield();
                continue;
            }
            const core::ChannelSummary summary = core::summarizeChannel(*share, 0, -inf, inf);
            if (summarised++ % 8 == 0) {
                SampleSeries alone;
                alone.append(std::span<const Sample>(samples.data(), share->size()));
                const core::ChannelSummary want =
                    core::summarizeChannel(alone.share(), 0, -inf, inf);
                EXPECT_EQ(summary.count, want.count) << share->size();
                EXPECT_EQ(summary.min, want.min) << share->size();
                EXPECT_EQ(summary.max, want.max) << share->size();
                EXPECT_EQ(summary.statistics.valid, want.statistics.valid) << share->size();
                if (want.statistics.valid) {
                    EXPECT_EQ(summary.statistics.mean, want.statistics.mean) << share->size();
                }
            }
        }
    });
    std::mt19937_64 random(44);
    std::uniform_int_distribution<std::size_t> chunk(1, 500);
    for (std::size_t appended = 0; appended < samples.size();) {
        const std::size_t n = std::min(chunk(random), samples.size() - appended);
        series.append(std::span<const Sample>(samples.data() + appended, n));
        appended += n;
        const std::lock_guard lock(slotMutex);
        slot = series.share();
    }
    // The last share is read while the series is emptied.
    const int before = summarised.load();
    {
        const std::lock_guard lock(slotMutex);
        slot = series.share();
    }
    series.clear();
    while (summarised.load() == before) std::this_thread::yield();
    done = true;
    summariser.join();
}

}  // namespace
