// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/recording/lod_index.h"
#include "core/recording/sample_series.h"
#include "core/recording/statistics.h"
#include "lod_reference.h"

namespace {

using namespace lod_reference;

// --- the index alone ---

// The samples stored and indexed as a SampleSeries does.
struct Indexed
{
    explicit Indexed(std::vector<Sample> all, unsigned chunkBits)
        : samples(std::move(all)), stored(chunkBits)
    {
        for (const Sample& s : samples) {
            stored.pushBack(s);
            index.add(s.values);
        }
    }

    // The index answers for [a, b) what a scan of the samples gives.
    ::testing::AssertionResult matches(std::size_t a, std::size_t b) const
    {
        const core::LodBlock block = index.range(stored, a, b);
        for (std::size_t c = 0; c < core::chartChannels; ++c) {
            float lo = inf, hi = -inf;
            std::size_t first = b, last = b;
            for (std::size_t i = a; i < b; ++i) {
                const float v = core::channelValue(samples[i].values, c);
                if (!std::isfinite(v)) continue;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                if (first == b) first = i;
                last = i;
            }
            const std::size_t gotFirst = index.firstPoint(stored, c, a, b);
            const std::size_t gotLast = index.lastPoint(stored, c, a, b);
            if (block.min[c] != lo || block.max[c] != hi || gotFirst != first || gotLast != last)
                return ::testing::AssertionFailure()
                       << a << ".." << b << " channel " << c << ": [" << block.min[c] << ", "
                       << block.max[c] << "] points " << gotFirst << ", " << gotLast
                       << "; expected [" << lo << ", " << hi << "] " << first << ", " << last;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<Sample> samples;
    core::ChunkedArray<Sample> stored;
    core::LodIndex index;
};

TEST(LodIndex, RangesAndPointsEqualBruteForceForEveryRange)
{
    Shape shape;
    shape.samples = 300;
    shape.missing = 0.3;
    const Indexed indexed(randomSamples(shape, 1), 5);  // small chunks: ranges cross them
    for (std::size_t a = 0; a <= shape.samples; ++a)
        for (std::size_t b = a; b <= shape.samples; ++b) ASSERT_TRUE(indexed.matches(a, b));
}

// Long stretches without values make the searches climb and descend several levels.
TEST(LodIndex, DeepLevelsEqualBruteForce)
{
    Shape shape;
    shape.samples = 300'000;
    shape.gap = 0.0002;
    shape.missing = 0.5;
    auto samples = randomSamples(shape, 2);
    // Channel 0 has one point in the middle only; channel 1 none after the first tenth.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].values[0] = i == 150'001 ? 42.0f : noValue;
        if (i > samples.size() / 10) samples[i].values[1] = noValue;
    }
    const Indexed indexed(std::move(samples), 14);
    std::mt19937_64 random(3);
    std::uniform_int_distribution<std::size_t> any(0, shape.samples);
    for (int k = 0; k < 400; ++k) {
        std::size_t a = any(random), b = any(random);
        if (a > b) std::swap(a, b);
        if (k % 4 == 0) a = 0;
        ASSERT_TRUE(indexed.matches(a, b));
    }
}

// --- the series: cases by hand ---

struct Case
{
    std::string name;
    std::vector<Sample> samples;
    LodGrid grid;
};

class SampleSeriesCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(SampleSeriesCase, ViewEqualsBruteForce)
{
    const Case& c = GetParam();
    SampleSeries series;
    appendAll(series, c.samples);
    LodView view;
    series.query(c.grid, view);
    EXPECT_TRUE(viewMatches(c.samples, view));
}

std::vector<Case> cases()
{
    const double t = start;
    std::vector<Sample> ramp;
    for (int i = 0; i < 100; ++i) ramp.push_back(at(i, static_cast<float>(i)));
    std::vector<Sample> restarted = ramp;  // a segment starting again at day 1
    for (int i = 0; i < 50; ++i) restarted.push_back(at(10 + i, static_cast<float>(-i)));
    std::vector<Sample> gaps;  // channel 0 only every tenth sample
    for (int i = 0; i < 100; ++i) gaps.push_back(at(i, i % 10 == 0 ? i : noValue, 1.0f * i));
    return {
        {"empty", {}, {t, t + 10, 10}},
        {"single_point", {at(5, 1.5f)}, {t, t + 10, 10}},
        {"single_point_one_column", {at(5, 1.5f)}, {t, t + 10, 1}},
        {"same_time", {at(5, 3), at(5, 1), at(5, 4), at(5, 2)}, {t, t + 10, 10}},
        {"on_the_last_boundary", {at(0, 1), at(10, 2)}, {t, t + 10, 10}},
        {"many_points_per_column", ramp, {t, t + 99, 7}},
        {"one_column_per_point", ramp, {t + 0.5, t + 99.5, 99}},
        {"columns_without_points", ramp, {t + 10, t + 20, 1000}},
        {"between_two_points", {at(0, 1), at(100, 2)}, {t + 40, t + 60, 20}},
        {"restarted_segment", restarted, {t, t + 99, 50}},
        {"restarted_zoomed", restarted, {t + 20, t + 30, 100}},
        {"missing_values_joined", gaps, {t + 12, t + 48, 36}},
        {"infinite_values", {at(1, inf), at(2, 5), at(3, -inf), at(4, 7)}, {t, t + 5, 5}},
        {"after_the_data", ramp, {t + 200, t + 300, 10}},
        {"zero_width", ramp, {t + 42, t + 42, 3}},
        {"invalid_grid", ramp, {t + 42, t + 41, 3}},
        {"no_columns", ramp, {t, t + 99, 0}},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, SampleSeriesCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& paramInfo) {
                             return paramInfo.param.name;
                         });

TEST(SampleSeries, RestartedSegmentIsARunOfItsOwn)
{
    SampleSeries series;
    appendAll(series, {at(0, 1), at(1, 2), at(1, 3), at(2, 4), at(0, 5), at(1, 6), at(0.5, 7)});
    ASSERT_EQ(series.runCount(), 3u);
    EXPECT_EQ(series.run(0).begin, 0u);
    EXPECT_EQ(series.run(0).end, 4u);  // equal times stay in the run
    EXPECT_EQ(series.run(1).begin, 4u);
    EXPECT_EQ(series.run(1).end, 6u);
    EXPECT_EQ(series.run(2).begin, 6u);
    EXPECT_EQ(series.run(2).end, 7u);

    LodView view;
    series.query({start, start + 2, 2}, view);
    ASSERT_EQ(view.strokes[0].size(), 3u);
    EXPECT_EQ(view.strokes[0][1].run, 1u);
}

TEST(SampleSeries, SampleWithoutFiniteTimeIsLeftOut)
{
    SampleSeries series;
    EXPECT_TRUE(series.append(start, Measurement{{1, 2, 3, 4}}));
    EXPECT_FALSE(
        series.append(std::numeric_limits<double>::quiet_NaN(), Measurement{{5, 6, 7, 8}}));
    EXPECT_FALSE(series.append(std::numeric_limits<double>::infinity(), Measurement{{5, 6, 7, 8}}));
    const std::vector<Sample> load = {
        at(1, 1), {std::numeric_limits<double>::quiet_NaN(), {}}, at(2, 2)};
    EXPECT_EQ(series.append(load), 2u);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[2].time, start + 2);
    EXPECT_EQ(series.runCount(), 1u);
}

TEST(SampleSeries, PolylineOfAStroke)
{
    SampleSeries series;
    // Column 0: 5, 1, 9, 3 (min and max inside, going down overall); column 1: 4 alone;
    // column 2: 2, 6 (exactly its two points).
    appendAll(series, {at(-1, 7), at(0, 5), at(0.2, 1), at(0.4, 9), at(0.6, 3), at(1.5, 4),
                       at(2.1, 2), at(2.9, 6), at(4, 8)});
    LodView view;
    series.query({start, start + 3, 3}, view);
    ASSERT_EQ(view.strokes[0].size(), 1u);
    std::vector<LodPoint> line;
    core::strokePolyline(view, 0, view.strokes[0][0], line);
    const std::vector<std::pair<double, float>> expected = {
        {-1, 7}, {0, 5}, {0.3, 9}, {0.3, 1}, {0.6, 3}, {1.5, 4}, {2.1, 2}, {2.9, 6}, {4, 8}};
    ASSERT_EQ(line.size(), expected.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_NEAR(line[i].time - start, expected[i].first, 1e-6) << i;
        EXPECT_EQ(line[i].value, expected[i].second) << i;
    }

    // A point that only leads to the next one, and points at one time (a vertical line).
    SampleSeries lone;
    appendAll(lone, {at(1, 2), at(5, 3), at(5, 1), at(5, 4), at(5, 2)});
    lone.query({start, start + 3, 3}, view);
    ASSERT_EQ(view.strokes[0].size(), 1u);
    core::strokePolyline(view, 0, view.strokes[0][0], line);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].value, 3.0f);
    lone.query({start + 4, start + 6, 2}, view);
    core::strokePolyline(view, 0, view.strokes[0][0], line);
    const std::vector<float> vertical = {2, 3, 4, 1, 2};
    ASSERT_EQ(line.size(), vertical.size());
    for (std::size_t i = 0; i < line.size(); ++i) EXPECT_EQ(line[i].value, vertical[i]) << i;

    SampleSeries single;
    appendAll(single, {at(1, 2)});
    single.query({start, start + 3, 3}, view);
    core::strokePolyline(view, 0, view.strokes[0][0], line);
    EXPECT_EQ(line.size(), 1u);
}

// Of equally near points the one drawn last wins: the later sample at the same time, the
// later of two at the same distance, the later run.
TEST(SampleSeries, NearestPrefersThePointDrawnLast)
{
    SampleSeries series;
    appendAll(series, {at(0, 1), at(2, 2), at(2, 3), at(2, noValue), at(4, 4), at(6, noValue),
                       at(1, 5), at(3, 6), at(5, 7)});
    struct Probe
    {
        double time;
        std::size_t channel;
        std::size_t expected;
    };
    const Probe probes[] = {
        {2, 0, 2},    // three samples at 2, the last without a value
        {1, 0, 6},    // 1 is a sample of the second run
        {0.5, 0, 6},  // 0 and 1 equally near
        {3.5, 0, 7},  // 4 (first run) and 3 (second run) equally near
        {4.5, 0, 8},  // 4 and 5 equally near
        {6, 0, 8},    // the sample at 6 has no value
        {-9, 0, 0},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(series.nearest(p.channel, start + p.time), p.expected) << p.time;
    EXPECT_EQ(series.nearest(1, start), std::nullopt);
}

// Times on a boundary belong to the column it starts, times just below it to the one before,
// whatever the rounding of the estimate.
TEST(LodGrid, ColumnOfAgreesWithBoundaries)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 3000; ++k) {
        const double origins[] = {0, 12345.678, start};
        const double t0 = origins[k % 3] + unit(random) * 1e6;
        const double width = std::pow(10.0, -6 + 12 * unit(random));
        const auto count = static_cast<std::uint32_t>(1 + unit(random) * 5000);
        const LodGrid grid{t0, t0 + width, count};
        ASSERT_TRUE(grid.valid());
        for (int j = 0; j < 20; ++j) {
            const auto c = static_cast<std::uint32_t>(unit(random) * count);
            const double on = grid.boundary(c);
            for (const double t : {on, std::nextafter(on, 0.0), std::nextafter(on, 1e300),
                                   on + unit(random) * width / count}) {
                if (t < grid.t0 || t > grid.t1) continue;
                ASSERT_EQ(grid.columnOf(t), bruteColumn(grid, t))
                    << "column " << c << " of " << count << ", width " << width;
            }
        }
        ASSERT_EQ(grid.columnOf(grid.t1), count - 1);
        ASSERT_EQ(grid.columnOf(grid.t0), bruteColumn(grid, grid.t0));
    }
}

TEST(SampleSeries, ExtentCountsPointsOnly)
{
    SampleSeries series;
    EXPECT_EQ(series.extent(0).points, 0u);
    EXPECT_TRUE(series.extent(0).values.empty());
    appendAll(series, {at(10, noValue, 5), at(3, 2, inf), at(7, 9, 1), at(1, noValue, noValue)});
    const auto t1 = series.extent(0);
    EXPECT_EQ(t1.points, 2u);
    EXPECT_EQ(t1.timeMin, start + 3);
    EXPECT_EQ(t1.timeMax, start + 7);
    EXPECT_EQ(t1.values.min, 2.0f);
    EXPECT_EQ(t1.values.max, 9.0f);
    const auto r1 = series.extent(1);
    EXPECT_EQ(r1.points, 2u);
    EXPECT_EQ(r1.timeMin, start + 7);
    EXPECT_EQ(r1.timeMax, start + 10);
    EXPECT_EQ(series.extent(3).points, 0u);
}

TEST(SampleSeries, ClearReturnsTheMemory)
{
    SampleSeries series;
    Shape shape;
    shape.samples = 100'000;
    series.append(randomSamples(shape, 4));
    const std::size_t bytes = series.memoryBytes();
    EXPECT_GE(bytes, 100'000u * sizeof(Sample));
    EXPECT_LE(bytes, 100'000u * 40);
    series.clear();
    EXPECT_EQ(series.memoryBytes(), 0u);
    EXPECT_EQ(series.size(), 0u);
    EXPECT_EQ(series.runCount(), 0u);
    EXPECT_EQ(series.extent(0).points, 0u);
    LodView view;
    series.query({start, start + 10, 10}, view);
    EXPECT_TRUE(view.strokes[0].empty());
    appendAll(series, {at(1, 1)});
    EXPECT_EQ(series.runCount(), 1u);
    EXPECT_EQ(series.nearest(0, start), 0u);
}

// --- the series against brute force on random recordings ---

struct RandomCase
{
    std::string name;
    Shape shape;
};

class SampleSeriesRandom : public ::testing::TestWithParam<RandomCase>
{
};

TEST_P(SampleSeriesRandom, ViewsEqualBruteForceAtEveryZoom)
{
    const auto samples = randomSamples(GetParam().shape, 10);
    SampleSeries series;
    series.append(samples);
    LodView view;
    for (const LodGrid& grid : gridsFor(samples, 11)) {
        series.query(grid, view);
        ASSERT_TRUE(viewMatches(samples, view))
            << "grid " << grid.t0 - start << " .. " << grid.t1 - start << " in " << grid.count;
    }
    // Only the channels a chart shows: T1 and the temperature difference, R2 alone.
    for (const auto channels :
         {std::bitset<core::chartChannels>("010001"), std::bitset<core::chartChannels>("001000")}) {
        for (const LodGrid& grid : gridsFor(samples, 12)) {
            series.query(grid, view, channels);
            ASSERT_TRUE(viewMatches(samples, view)) << channels;
        }
    }
}

// The differences between the two channels, made from each sample's single-precision values in
// double precision, in thousandths (mK, mΩ); no point unless both channels have one.
TEST(SampleSeries, DifferenceChannels)
{
    const struct
    {
        Measurement values;
        double mK, mOhm;  // NaN: no point
    } cases[] = {
        {{{21.5432f, 108.41234f, 21.6001f, 108.43567f}},
         (double(21.5432f) - double(21.6001f)) * 1000,
         (double(108.41234f) - double(108.43567f)) * 1000},
        {{{100.0f, 138.5f, 100.0f, 138.5f}}, 0, 0},
        {{{noValue, 108.4f, 21.6f, noValue}}, std::nan(""), std::nan("")},
        {{{inf, 108.4f, 21.6f, 108.4f}}, std::nan(""), 0},
    };
    for (const auto& c : cases) {
        const float mK = core::channelValue(c.values, core::temperatureDifference);
        const float mOhm = core::channelValue(c.values, core::resistanceDifference);
        EXPECT_EQ(core::isPointValue(mK), !std::isnan(c.mK));
        EXPECT_EQ(core::isPointValue(mOhm), !std::isnan(c.mOhm));
        if (!std::isnan(c.mK)) {
            EXPECT_EQ(mK, static_cast<float>(c.mK));
        }
        if (!std::isnan(c.mOhm)) {
            EXPECT_EQ(mOhm, static_cast<float>(c.mOhm));
        }
    }
    SampleSeries series;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        series.append(start + double(i), cases[i].values);
    EXPECT_EQ(series.extent(core::temperatureDifference).points, 2u);
    EXPECT_EQ(series.extent(core::resistanceDifference).points, 3u);
    EXPECT_EQ(series.extent(core::temperatureDifference).values.min,
              core::channelValue(cases[0].values, core::temperatureDifference));
    EXPECT_EQ(series.lastPoint(core::temperatureDifference), std::optional<std::size_t>(1));
}

TEST_P(SampleSeriesRandom, NearestAndValueRangeEqualBruteForce)
{
    const auto samples = randomSamples(GetParam().shape, 20);
    SampleSeries series;
    appendAll(series, samples);
    std::mt19937_64 random(21);
    const double lo = samples.front().time;
    double hi = lo;
    for (const Sample& s : samples) hi = std::max(hi, s.time);
    std::uniform_real_distribution<double> time(lo - 50, hi + 50);
    std::uniform_int_distribution<std::size_t> any(0, samples.size() - 1);
    for (int k = 0; k < 300; ++k) {
        // Half of the times exactly on samples, where ties are most likely.
        const double t = k % 2 ? time(random) : samples[any(random)].time;
        const double width = std::pow(10.0, k % 5) * (k % 3 ? 1 : -1);
        for (std::size_t c = 0; c < core::chartChannels; ++c) {
            ASSERT_EQ(series.nearest(c, t), bruteNearest(samples, c, t))
                << "channel " << c << " at " << t - start;
            const auto range = series.valueRange(c, t, t + width);
            const auto want =
                bruteRange(samples, c, std::min(t, t + width), std::max(t, t + width));
            ASSERT_EQ(range.empty(), want.empty()) << "channel " << c << " at " << t - start;
            if (!want.empty()) {
                ASSERT_EQ(range.min, want.min);
                ASSERT_EQ(range.max, want.max);
            }
        }
    }
    EXPECT_FALSE(series.nearest(0, std::numeric_limits<double>::quiet_NaN()));
}

// The strip's summary over a share of the samples: the click's mean and RMS to the last bit, the
// extremes and the least-squares drift of the same points, whatever the recording goes on to do.
TEST_P(SampleSeriesRandom, SummaryOverAShareEqualsTheClickStatistics)
{
    const auto samples = randomSamples(GetParam().shape, 40);
    SampleSeries series;
    series.append(samples);
    const core::SampleShare share = series.share();
    std::mt19937_64 random(41);
    const double lo = samples.front().time;
    double hi = lo;
    for (const Sample& s : samples) hi = std::max(hi, s.time);
    std::uniform_real_distribution<double> time(lo - 100, hi + 100);
    for (int k = 0; k < 60; ++k) {
        double from = time(random), to = time(random);
        if (from > to) std::swap(from, to);
        if (k == 0) from = -inf, to = inf;
        for (std::size_t c = 0; c < core::chartChannels; ++c) {
            const core::SeriesStatistics want = core::computeChannelStatistics(series, c, from, to);
            const core::ChannelSummary got = core::summarizeChannel(share, c, from, to);
            ASSERT_EQ(got.statistics.valid, want.valid) << c;
            if (!want.valid) continue;
            ASSERT_EQ(got.statistics.mean, want.mean) << c;
            ASSERT_EQ(got.statistics.rms, want.rms) << c;
            ASSERT_EQ(got.statistics.first, want.first) << c;
            ASSERT_EQ(got.statistics.last, want.last) << c;
            // The extremes and the drift of those points by brute force, over the runs of the
            // samples (each run's points from its first at or after lo to its first at or after
            // hi, as the click takes them).
            std::vector<std::pair<double, double>> points;
            const double runLo = std::max(series.extent(c).timeMin, from);
            const double runHi = std::min(series.extent(c).timeMax, to);
            for (const auto& [begin, end] : runsOf(samples)) {
                std::size_t first = end, last = end;
                for (std::size_t i = begin; i < end; ++i) {
                    const float v = core::channelValue(samples[i].values, c);
                    if (!std::isfinite(v)) continue;
                    if (first == end && samples[i].time >= runLo) first = i;
                    if (first != end && samples[i].time >= runHi) {
                        last = i;
                        break;
                    }
                    if (first != end) last = i;
                }
                if (first == end) continue;
                for (std::size_t i = first; i <= last; ++i)
                    if (const float v = core::channelValue(samples[i].values, c); std::isfinite(v))
                        points.emplace_back(samples[i].time, v);
            }
            ASSERT_EQ(got.count, points.size()) << c;
            double lowest = inf, highest = -inf, meanT = 0, meanV = 0;
            for (const auto& [t, v] : points) {
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
                meanT += (t - start) / double(points.size());
                meanV += v / double(points.size());
            }
            double products = 0, squares = 0;
            for (const auto& [t, v] : points) {
                products += (t - start - meanT) * (v - meanV);
                squares += (t - start - meanT) * (t - start - meanT);
            }
            EXPECT_EQ(got.min, lowest) << c;
            EXPECT_EQ(got.max, highest) << c;
            if (squares > 0) {
                EXPECT_NEAR(got.driftPerMinute, products / squares * 60,
                            1e-6 * std::max(1.0, std::fabs(products / squares * 60)))
                    << c;
            }
        }
    }
    // The share stays as it was while the series is cleared.
    const core::ChannelSummary before = core::summarizeChannel(share, 0, -inf, inf);
    series.clear();
    const core::ChannelSummary after = core::summarizeChannel(share, 0, -inf, inf);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.min, before.min);
}

// Appending goes on after queries (one sample at a time and in loads), and every query sees
// exactly what was appended before it.
TEST_P(SampleSeriesRandom, AppendingAfterQueries)
{
    const auto samples = randomSamples(GetParam().shape, 30);
    SampleSeries series;
    std::mt19937_64 random(31);
    // About 40 rounds, or steps of up to 700 samples.
    std::uniform_int_distribution<std::size_t> chunk(
        1, std::max<std::size_t>(700, samples.size() / 20));
    LodView view;
    std::size_t done = 0;
    int round = 0;
    while (done < samples.size()) {
        const std::size_t n = std::min(chunk(random), samples.size() - done);
        const std::span<const Sample> part(samples.data() + done, n);
        if (round++ % 2)
            series.append(part);
        else
            for (const Sample& s : part) series.append(s.time, s.values);
        done += n;
        const std::span<const Sample> prefix(samples.data(), done);
        const auto grids = gridsFor(prefix, round);
        series.query(grids[static_cast<std::size_t>(round) % grids.size()], view);
        ASSERT_TRUE(viewMatches(prefix, view)) << "after " << done << " samples";
        series.query(grids.front(), view);
        ASSERT_TRUE(viewMatches(prefix, view)) << "after " << done << " samples";
    }
    EXPECT_EQ(series.runCount(), runsOf(samples).size());
    for (std::size_t c = 0; c < core::chartChannels; ++c) {
        const auto extent = series.extent(c);
        std::size_t points = 0;
        for (const Sample& s : samples)
            points += std::isfinite(core::channelValue(s.values, c)) ? 1 : 0;
        EXPECT_EQ(extent.points, points) << c;
    }
}

Shape with(std::size_t n, double missing, double sameTime, double back, bool empty = false)
{
    Shape shape;
    shape.samples = n;
    shape.missing = missing;
    shape.sameTime = sameTime;
    shape.back = back;
    shape.lastChannelEmpty = empty;
    return shape;
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SampleSeriesRandom,
    ::testing::Values(RandomCase{"small", with(40, 0.1, 0.1, 0.02)},
                      RandomCase{"steady", with(20'000, 0.0, 0.0, 0.0)},
                      RandomCase{"missing_values", with(20'000, 0.4, 0.02, 0.0, true)},
                      RandomCase{"same_times", with(20'000, 0.05, 0.7, 0.0)},
                      RandomCase{"restarts", with(20'000, 0.05, 0.05, 0.002)},
                      RandomCase{"many_restarts", with(3'000, 0.1, 0.1, 0.05)},
                      RandomCase{"long", with(150'000, 0.05, 0.05, 0.00002)}),
    [](const ::testing::TestParamInfo<RandomCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace
