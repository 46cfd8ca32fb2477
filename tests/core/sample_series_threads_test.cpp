#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "core/recording/sample_series.h"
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

}  // namespace
