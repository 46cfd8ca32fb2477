// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/recording/sample_series.h"
#include "core/recording/stretches.h"

namespace {

using core::SeriesPoints;
using core::Stretch;
using core::StretchSettings;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Chart times of a real recording lie far from zero.
const double t0 = core::makePlainTime(2026, 3, 14, 9, 30);

struct Channel
{
    std::vector<double> keys, values;
    SeriesPoints points() const { return {keys, values}; }
};

std::vector<SeriesPoints> pointsOf(const std::vector<Channel>& channels)
{
    std::vector<SeriesPoints> points;
    for (const Channel& channel : channels) points.push_back(channel.points());
    return points;
}

// The usable points of `channel` in [from, to].
std::size_t countIn(const Channel& channel, double from, double to)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < channel.keys.size(); ++i)
        if (channel.keys[i] >= from && channel.keys[i] <= to && std::isfinite(channel.values[i]))
            ++n;
    return n;
}

// --- a recording from a description: levels held one after another, noise, disturbances ---

struct Segment
{
    double duration;  // s
    double level;
    double slope = 0;  // per minute
};

struct Description
{
    std::vector<Segment> segments;
    double noise = 0.0005;
    double step = 1;    // s between samples
    double jitter = 0;  // each sample time moves by up to +-jitter * step
    std::vector<std::pair<double, double>> spikes = {};  // time, height: channel 0
    std::vector<std::pair<double, double>> gaps = {};    // [from, to): no value
    std::size_t gapChannel = 0;
    bool gapsAsMissing = false;  // a chart series has no point there; a store holds NaN
};

constexpr double channelOffset = 0.0123;  // channel 1 reads a little above channel 0

double levelAt(const Description& d, double t, const Segment** segment = nullptr)
{
    double begin = 0;
    for (const Segment& s : d.segments) {
        if (t < begin + s.duration || &s == &d.segments.back()) {
            if (segment) *segment = &s;
            return s.level + s.slope * (t - begin) / 60;
        }
        begin += s.duration;
    }
    return nan;
}

std::vector<Channel> make(const Description& d, unsigned seed = 7)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0, d.noise);
    std::uniform_real_distribution<double> jitter(-d.jitter, d.jitter);
    double total = 0;
    for (const Segment& s : d.segments) total += s.duration;
    std::vector<Channel> channels(2);
    for (std::size_t c = 0; c < 2; ++c) {
        for (double nominal = 0; nominal < total; nominal += d.step) {
            const double t = nominal + jitter(random) * d.step;
            if (t < 0 || t >= total) continue;
            double value = levelAt(d, t) + (c == 1 ? channelOffset : 0) + noise(random);
            for (const auto& [time, height] : d.spikes)
                if (c == 0 && std::fabs(t - time) < d.step / 2) value += height;
            bool missing = false;
            for (const auto& [from, to] : d.gaps)
                if (c == d.gapChannel && t >= from && t < to) missing = true;
            if (missing && d.gapsAsMissing) continue;
            channels[c].keys.push_back(t0 + t);
            channels[c].values.push_back(missing ? nan : value);
        }
    }
    return channels;
}

TEST(Stretches, FindsTheStableStretchesOfSyntheticRecordings)
{
    struct Case
    {
        const char* name;
        Description recording;
        // The stretches: they must hold exactly the samples in [from, to) (up to `slack`
        // seconds less at the end, for irregular sampling).
        std::vector<std::pair<double, double>> stretches;
        double slack = 0;
        StretchSettings settings = {};
    };
    const std::vector<Segment> bath = {
        {1200, -40}, {1200, 0}, {1200, 50}, {1200, 100}, {1200, 150}};
    const std::vector<std::pair<double, double>> bathStretches = {
        {0, 1200}, {1200, 2400}, {2400, 3600}, {3600, 4800}, {4800, 6000}};
    const Case cases[] = {
        {"clean steps with noise", {.segments = bath}, bathStretches},
        {"steps too short for the window", {.segments = {{200, 10}, {200, 20}, {200, 30}}}, {}},
        {"noise above the deviation limit", {.segments = {{3600, 100}}, .noise = 0.0025}, {}},
        {"slow drift under the deviation limit, under the drift limit",
         {.segments = {{3600, 100, 0.0008}}, .noise = 0.0003},
         {{0, 3600}}},
        {"slow drift under the deviation limit, over the drift limit",
         {.segments = {{3600, 100, 0.0012}}, .noise = 0.0003},
         {}},
        {"a spike splits a stretch",
         {.segments = {{3600, 100}}, .spikes = {{1800, 0.05}}},
         {{0, 1800}, {1801, 3600}}},
        {"a wild value leaves no trace in the windows after it",
         {.segments = {{1850, 100}, {1750, 100.1}}, .spikes = {{1800, 1e7}}},
         {{0, 1800}, {1850, 3600}}},
        {"a short run of missing values is skipped",
         {.segments = {{3600, 100}}, .gaps = {{1800, 1830}}},
         {{0, 3600}}},
        {"a long run of missing values splits",
         {.segments = {{3600, 100}}, .gaps = {{1800, 1920}}},
         {{0, 1800}, {1920, 3600}}},
        {"missing points in the other channel split as well",
         {.segments = {{3600, 100}},
          .gaps = {{1800, 1920}},
          .gapChannel = 1,
          .gapsAsMissing = true},
         {{0, 1800}, {1920, 3600}}},
        {"missing values at the start and end",
         {.segments = {{3600, 100}}, .gaps = {{0, 400}, {3000, 3600}}},
         {{400, 3000}}},
        {"irregular sampling, channels at their own times",
         {.segments = bath, .jitter = 0.4},
         bathStretches,
         2},
        {"sparse points need fewer points per window and a wider gap",
         {.segments = {{3600, 100}, {3600, 50}}, .step = 100},
         {{0, 3600}, {3600, 7200}},
         0,
         {.maxGap = 150, .minPoints = 3}},
        {"sparse points with the default settings", {.segments = {{3600, 100}}, .step = 100}, {}},
        {"a longer window misses the shorter steps",
         {.segments = {{1200, 10}, {2400, 20}, {1200, 30}}},
         {{1200, 3600}},
         0,
         {.window = 1800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Channel> channels = make(c.recording);
        const std::vector<SeriesPoints> points = pointsOf(channels);
        const std::vector<Stretch> found = core::findStretches(points, c.settings);
        ASSERT_EQ(found.size(), c.stretches.size());
        for (std::size_t k = 0; k < found.size(); ++k) {
            SCOPED_TRACE(k);
            const auto [from, to] = c.stretches[k];
            double first = INFINITY, last = -INFINITY;
            for (const Channel& channel : channels)
                for (std::size_t i = 0; i < channel.keys.size(); ++i) {
                    const double t = channel.keys[i] - t0;
                    if (t >= from && t < to && std::isfinite(channel.values[i])) {
                        first = std::min(first, channel.keys[i]);
                        last = std::max(last, channel.keys[i]);
                    }
                }
            const Stretch& p = found[k];
            // At the very start every channel must have begun.
            EXPECT_GE(p.start, first);
            EXPECT_LE(p.start, first + c.slack);
            EXPECT_LE(p.end, last);
            EXPECT_GE(p.end, last - c.slack);
            ASSERT_EQ(p.channels.size(), 2u);
            const Segment* segment = nullptr;
            const double level = levelAt(c.recording, (p.start + p.end) / 2 - t0, &segment);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                SCOPED_TRACE(ch);
                const core::ChannelStatistics& s = p.channels[ch];
                EXPECT_EQ(s.count, countIn(channels[ch], p.start, p.end));
                const double n = static_cast<double>(s.count);
                const double expected = level + (ch == 1 ? channelOffset : 0);
                // Four standard errors: a seeded draw that must not fail by chance.
                EXPECT_NEAR(s.mean, expected, 4 * c.recording.noise / std::sqrt(n));
                if (segment->slope == 0) {
                    EXPECT_NEAR(s.deviation, c.recording.noise,
                                4 * c.recording.noise / std::sqrt(2 * (n - 1)));
                }
                EXPECT_LT(std::fabs(s.drift), c.settings.maxDrift);
            }
        }
    }
}

TEST(Stretches, ChannelsThatAreNotStableTogetherGiveNoStretch)
{
    // Channel 0 settles in the first half, channel 1 in the second: never both.
    const Description d{.segments = {{1800, 20}, {1800, 20}}};
    std::vector<Channel> channels = make(d);
    for (std::size_t i = 0; i < channels[0].keys.size(); ++i)
        if (channels[0].keys[i] - t0 >= 1800)
            channels[0].values[i] += 0.01 * std::sin(static_cast<double>(i) * 0.1);
    for (std::size_t i = 0; i < channels[1].keys.size(); ++i)
        if (channels[1].keys[i] - t0 < 1800)
            channels[1].values[i] += 0.01 * std::sin(static_cast<double>(i) * 0.1);
    const std::vector<SeriesPoints> both = pointsOf(channels);
    EXPECT_TRUE(core::findStretches(both).empty());
    const auto first = core::findStretches(std::span(both).first(1));
    ASSERT_EQ(first.size(), 1u);
    // A window may take in a few disturbed points before its deviation shows them.
    EXPECT_EQ(first[0].start - t0, 0);
    EXPECT_NEAR(first[0].end - t0, 1800, 30);
    const auto second = core::findStretches(std::span(both).last(1));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NEAR(second[0].start - t0, 1800, 30);
    EXPECT_EQ(second[0].end - t0, 3599);
}

TEST(Stretches, SettingsThatMeanNothingFindNothing)
{
    const std::vector<Channel> channels = make({.segments = {{3600, 20}}});
    const std::vector<SeriesPoints> points = pointsOf(channels);
    ASSERT_EQ(core::findStretches(points).size(), 1u);
    EXPECT_TRUE(core::findStretches({}).empty());
    StretchSettings settings;
    for (const double window : {0.0, -300.0, nan, double(INFINITY)}) {
        settings.window = window;
        EXPECT_TRUE(core::findStretches(points, settings).empty()) << window;
    }
    for (const double limit : {0.0, -0.002, nan}) {
        settings = {};
        settings.maxDeviation = limit;
        EXPECT_TRUE(core::findStretches(points, settings).empty()) << limit;
        settings = {};
        settings.maxDrift = limit;
        EXPECT_TRUE(core::findStretches(points, settings).empty()) << limit;
    }
    settings = {};
    settings.maxGap = nan;
    EXPECT_TRUE(core::findStretches(points, settings).empty());
    settings.maxGap = INFINITY;
    EXPECT_EQ(core::findStretches(points, settings).size(), 1u);
    settings.minPoints = 100000;
    EXPECT_TRUE(core::findStretches(points, settings).empty());
    // Keys out of order: no fault, whatever comes out.
    Channel shuffled = channels[0];
    std::mt19937_64 random(5);
    std::shuffle(shuffled.keys.begin(), shuffled.keys.end(), random);
    const SeriesPoints outOfOrder[] = {shuffled.points(), points[1]};
    core::findStretches(outOfOrder);
    core::measureStretch(outOfOrder, t0, t0 + 1000);
    // Empty channels, and channels of nothing but missing values.
    const Channel empty;
    const Channel missing{{t0, t0 + 1, t0 + 2}, {nan, nan, nan}};
    const Channel badTimes{{nan, nan, nan}, {1, 1, 1}};
    for (const Channel* channel : {&empty, &missing, &badTimes}) {
        const SeriesPoints one[] = {channel->points()};
        EXPECT_TRUE(core::findStretches(one).empty());
        const SeriesPoints withGood[] = {points[0], channel->points()};
        EXPECT_TRUE(core::findStretches(withGood).empty());
    }
}

// --- against the definition, window by window ---

using UsablePoints = std::vector<std::pair<double, double>>;

UsablePoints usableOf(const Channel& c)
{
    UsablePoints usable;
    for (std::size_t i = 0; i < c.keys.size(); ++i)
        if (std::isfinite(c.keys[i]) && std::isfinite(c.values[i]))
            usable.emplace_back(c.keys[i], c.values[i]);
    return usable;
}

// Whether the window [a, a + W] is stable for one channel, straight from the definition:
// two-pass statistics of the points in it, the gaps from the point before it to the point
// after it.
bool stableByDefinition(const UsablePoints& usable, double a, const StretchSettings& s)
{
    const double end = a + s.window;
    const auto keyBelow = [](const std::pair<double, double>& point, double key) {
        return point.first < key;
    };
    const auto inBegin = std::lower_bound(usable.begin(), usable.end(), a, keyBelow);
    auto inEnd = std::lower_bound(inBegin, usable.end(), end, keyBelow);
    const auto q = inEnd;  // first point at or after the end
    if (q == usable.end()) return false;
    if (q->first == end) ++inEnd;
    auto p = inBegin;  // last point at or before a
    if (p == usable.end() || p->first != a) {
        if (p == usable.begin()) return false;
        --p;
    }
    for (auto i = p + 1; i <= q; ++i)
        if (i->first - (i - 1)->first > s.maxGap) return false;
    const UsablePoints in(inBegin, inEnd);
    if (in.size() < std::max<std::size_t>(s.minPoints, 3)) return false;
    const double n = static_cast<double>(in.size());
    double tm = 0, ym = 0;
    for (const auto& [t, y] : in) {
        tm += (t - a) / n;
        ym += (y - in[0].second) / n;
    }
    double tt = 0, ty = 0, yy = 0;
    for (const auto& [t, y] : in) {
        const double dt = t - a - tm, dy = y - in[0].second - ym;
        tt += dt * dt;
        ty += dt * dy;
        yy += dy * dy;
    }
    return std::sqrt(yy / (n - 1)) < s.maxDeviation && tt > 0 &&
           std::fabs(ty / tt * 60) < s.maxDrift;
}

TEST(Stretches, AgreeWithTheDefinitionWindowByWindow)
{
    // Levels far apart and values near the limits, on irregular times with runs of missing
    // values: the sliding statistics must decide every window as the two-pass definition does.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed);
        Description d;
        std::uniform_real_distribution<double> level(-40, 150);
        std::uniform_real_distribution<double> duration(100, 900);
        for (int k = 0; k < 8; ++k) d.segments.push_back({duration(random), level(random)});
        d.noise = 0.0017;  // close to the 2 mK limit, so that windows fall on both sides
        d.step = 2;
        d.jitter = seed % 2 ? 0.3 : 0;
        d.gaps = {{duration(random), duration(random) + 50}, {2000, 2000 + seed * 20}};
        d.gapChannel = seed % 2;
        d.gapsAsMissing = seed % 3 == 0;
        if (seed % 2 == 0) d.spikes = {{300, 1e7}};  // a wild value passes through the windows
        const std::vector<Channel> channels = make(d, seed);
        StretchSettings settings;
        settings.window = 120;
        settings.maxGap = 30;

        std::vector<UsablePoints> usable;
        std::vector<double> starts;
        for (const Channel& c : channels) {
            usable.push_back(usableOf(c));
            for (const auto& point : usable.back()) starts.push_back(point.first);
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        std::vector<std::pair<double, double>> expected;
        std::size_t stableWindows = 0;
        for (const double a : starts) {
            bool stable = true;
            for (const UsablePoints& u : usable)
                stable = stable && stableByDefinition(u, a, settings);
            if (!stable) continue;
            ++stableWindows;
            if (!expected.empty() && a <= expected.back().second)
                expected.back().second = a + settings.window;
            else
                expected.emplace_back(a, a + settings.window);
        }
        // Decisions both ways, near the limits.
        ASSERT_GT(stableWindows, 100u);
        ASSERT_GT(starts.size() - stableWindows, 100u);

        const std::vector<SeriesPoints> points = pointsOf(channels);
        const std::vector<Stretch> found = core::findStretches(points, settings);
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t k = 0; k < found.size(); ++k) {
            const Stretch want =
                core::measureStretch(points, expected[k].first, expected[k].second);
            EXPECT_EQ(found[k].start, want.start);
            EXPECT_EQ(found[k].end, want.end);
            EXPECT_EQ(found[k].channels[0].count, want.channels[0].count);
        }
    }
}

TEST(Stretches, StayExactFarFromZeroOverHours)
{
    // A day at 1 s: cycles between -40 and 150 °C, then 100 °C with 1 mK noise for hours. The
    // window sums must not carry the big values of the cycles into the stretch.
    std::vector<Segment> segments;
    for (int k = 0; k < 20; ++k) segments.push_back({1800, k % 2 ? 150.0 : -40.0});
    segments.push_back({50400, 100});
    const Description d{.segments = segments, .noise = 0.001};
    const std::vector<Channel> channels = make(d, 3);
    const std::vector<SeriesPoints> points = pointsOf(channels);
    StretchSettings settings;
    settings.maxDeviation = 0.0012;  // tight above the noise
    const std::vector<Stretch> found = core::findStretches(points, settings);
    ASSERT_EQ(found.size(), 21u);
    const Stretch& last = found.back();
    EXPECT_EQ(last.start, t0 + 36000);
    EXPECT_EQ(last.end, t0 + 86399);
    ASSERT_EQ(last.channels[0].count, 50400u);
    const double error = 0.001 / std::sqrt(50400.0);
    EXPECT_NEAR(last.channels[0].mean, 100, 4 * error);
    EXPECT_NEAR(last.channels[1].mean, 100 + channelOffset, 4 * error);
    EXPECT_NEAR(last.channels[0].deviation, 0.001, 0.00002);
    EXPECT_NEAR(last.channels[0].drift, 0, 1e-6);
}

// How far a stretch's points are from independent: the lag-one autocorrelation about the
// mean, which the uncertainty of the stretch's mean needs.
TEST(Stretches, AutocorrelationOfAStretch)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        double autocorrelation;
    };
    const Case cases[] = {
        {"alternating", {1, -1, 1, -1, 1, -1, 1, -1, 1, -1}, -0.9},
        {"a slow swing", {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1}, 17.0 / 44},
        {"constant", {5, 5, 5, 5}, nan},
        {"two points", {1, 2}, nan},
    };
    for (const Case& c : cases) {
        Channel channel;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            channel.keys.push_back(t0 + static_cast<double>(i));
            channel.values.push_back(c.values[i]);
        }
        const double got =
            core::computeRangeStatistics(channel.points(), t0, t0 + 100).autocorrelation;
        if (std::isnan(c.autocorrelation))
            EXPECT_TRUE(std::isnan(got)) << c.name;
        else
            EXPECT_NEAR(got, c.autocorrelation, 1e-12) << c.name;
    }
}

TEST(Stretches, MeasureAHandChosenRange)
{
    // y = 2 + 0.5 t on t = 0..10 s, a missing value at t = 5 and a point with no time.
    Channel line;
    for (int t = 0; t <= 10; ++t) {
        line.keys.push_back(t0 + t);
        line.values.push_back(t == 5 ? nan : 2 + 0.5 * t);
    }
    line.keys.push_back(nan);
    line.values.push_back(1e9);
    const SeriesPoints points = line.points();

    struct Case
    {
        double from, to;
        std::size_t count;
        double mean, deviation, drift;
    };
    // Sample deviation of 0.5 t over t = 0..10 without 5: sqrt(sum (t - 5)^2 / 9) * 0.5.
    const double full = 0.5 * std::sqrt(110.0 / 9);
    const Case cases[] = {
        {0, 10, 10, 4.5, full, 30},     {10, 0, 10, 4.5, full, 30},  // swapped
        {-100, 100, 10, 4.5, full, 30}, {0.5, 1.5, 1, 2.5, nan, nan},
        {4.5, 5.5, 0, nan, nan, nan},   {3, 4, 2, 3.75, std::sqrt(0.125), 30},
        {20, 30, 0, nan, nan, nan},     {nan, 5, 0, nan, nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        const core::ChannelStatistics s =
            core::computeRangeStatistics(points, t0 + c.from, t0 + c.to);
        EXPECT_EQ(s.count, c.count);
        const auto same = [](double got, double want) {
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << got;
            } else {
                EXPECT_NEAR(got, want, 1e-9);
            }
        };
        same(s.mean, c.mean);
        same(s.deviation, c.deviation);
        same(s.drift, c.drift);
    }

    // A stretch over two channels spans the points of both; without points, the range.
    const Channel later{{t0 + 11, t0 + 12}, {7, 7}};
    const SeriesPoints both[] = {points, later.points()};
    const Stretch p = core::measureStretch(both, t0 + 2, t0 + 100);
    EXPECT_EQ(p.start, t0 + 2);
    EXPECT_EQ(p.end, t0 + 12);
    ASSERT_EQ(p.channels.size(), 2u);
    EXPECT_EQ(p.channels[0].count, 8u);
    EXPECT_EQ(p.channels[1].count, 2u);
    EXPECT_EQ(p.channels[1].deviation, 0);
    EXPECT_EQ(p.channels[1].drift, 0);
    const Stretch none = core::measureStretch(both, t0 + 50, t0 + 40);
    EXPECT_EQ(none.start, t0 + 40);
    EXPECT_EQ(none.end, t0 + 50);
    EXPECT_EQ(none.channels[0].count, 0u);
}

TEST(Stretches, ReadChartSeriesRecordsInPlace)
{
    struct Point
    {
        double key, value;
    };
    const std::vector<Channel> channels = make({.segments = {{1200, 30}, {1200, 40}}});
    std::vector<Point> series;
    for (std::size_t i = 0; i < channels[0].keys.size(); ++i)
        series.push_back({channels[0].keys[i], channels[0].values[i]});
    const SeriesPoints records[] = {core::pointsOf(series.data(), series.size())};
    const SeriesPoints arrays[] = {channels[0].points()};
    const auto fromRecords = core::findStretches(records);
    const auto fromArrays = core::findStretches(arrays);
    ASSERT_EQ(fromRecords.size(), 2u);
    ASSERT_EQ(fromArrays.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(fromRecords[k].start, fromArrays[k].start);
        EXPECT_EQ(fromRecords[k].end, fromArrays[k].end);
        EXPECT_EQ(fromRecords[k].channels[0].mean, fromArrays[k].channels[0].mean);
    }
    EXPECT_EQ(core::pointsOf<Point>(nullptr, 5).size(), 0u);
}

}  // namespace

// --- the chart's samples: channels copied run by run ---

TEST(Stretches, OfAChartsSamplesRunByRunWithChannelsThatGoAlong)
{
    // T1 and T2 hold still at two levels, each 20 minutes; R2 goes along with T2. A second
    // segment starts again at the first one's time (a run of its own) and holds still once.
    core::SampleSeries samples;
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0, 0.0003);
    const float none = std::numeric_limits<float>::quiet_NaN();
    const auto add = [&](double t, double level) {
        const double t2 = level + 0.01 + noise(random);
        samples.append(t0 + t,
                       {{float(level + noise(random)), none, float(t2), float(100 + 0.39 * t2)}});
    };
    for (int i = 0; i < 2400; ++i) add(i, i < 1200 ? 0.0 : 50.0);
    for (int i = 0; i < 1500; ++i) add(i, i < 300 ? 10.0 + i * 0.1 : 40.0);  // settles, holds
    ASSERT_EQ(samples.runCount(), 2u);

    const std::size_t channels[] = {0, 2, 3};
    const core::SampleChannels copy = core::copyChannels(samples, channels);
    ASSERT_EQ(copy.runs.size(), 2u);
    const std::vector<Stretch> found = core::findStretches(copy, 2);
    ASSERT_EQ(found.size(), 3u);
    const double levels[] = {0, 40, 50};  // in time order of the starts
    const double starts[] = {0, 300, 1200};
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(found[i].start - t0, starts[i], 2);
        ASSERT_EQ(found[i].channels.size(), 3u);
        EXPECT_NEAR(found[i].channels[0].mean, levels[i], 1e-4);
        EXPECT_NEAR(found[i].channels[1].mean, levels[i] + 0.01, 1e-4);
        // The resistance was measured over the stretch, not asked to be stable.
        EXPECT_NEAR(found[i].channels[2].mean, 100 + 0.39 * (levels[i] + 0.01), 1e-4);
        EXPECT_EQ(found[i].channels[2].count, found[i].channels[1].count);
    }

    // By hand over a range both runs pass through: the points of both.
    const Stretch both = core::measureStretch(copy, t0 + 1000, t0 + 1100);
    EXPECT_EQ(both.channels[0].count, 2 * 101u);
    EXPECT_NEAR(both.channels[0].mean, (0.0 + 40.0) / 2, 1e-3);
    // A copy of a range holds only it.
    const core::SampleChannels range = core::copyChannels(samples, channels, t0 + 100, t0 + 199);
    ASSERT_EQ(range.runs.size(), 2u);
    EXPECT_EQ(range.runs[0].keys.size(), 100u);
    EXPECT_EQ(range.runs[0].values[2].size(), 100u);
}

// Two thermometers recorded together: the reference channel on one, the sensor under test on
// the other, matched by time. The test's recording gives the times; the reference's sample at
// the same time (or within the tolerance) gives its values; where the reference has none near,
// its values are missing.
TEST(Stretches, AcrossTwoRecordingsMatchedByTime)
{
    core::SampleSeries test;
    core::SampleSeries reference;
    const float none = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 2400; ++i) {
        const double level = i < 1200 ? 0.0 : 50.0;
        test.append(t0 + i, {{none, none, float(level + 0.02), float(100 + 0.39 * level)}});
        // The reference is a tenth of a second late, and has no sample for a minute.
        if (i < 500 || i >= 560)
            reference.append(t0 + i + 0.1,
                             {{float(level), float(100 + 0.385 * level), none, none}});
    }
    const core::ChannelSource sources[] = {
        {&reference, 0}, {&test, 2}, {&test, 3}, {&reference, 1}};
    const core::SampleChannels copy = core::copyMatchedChannels(test, sources, 0.5);
    ASSERT_EQ(copy.runs.size(), 1u);
    const auto& run = copy.runs[0];
    ASSERT_EQ(run.keys.size(), 2400u);
    EXPECT_DOUBLE_EQ(run.keys[7], t0 + 7);
    EXPECT_FLOAT_EQ(float(run.values[3][1300]), float(100 + 0.385 * 50));
    EXPECT_FLOAT_EQ(float(run.values[1][1300]), 50.02f);
    EXPECT_TRUE(std::isnan(run.values[0][530]));
    EXPECT_FALSE(std::isnan(run.values[0][560]));
    // Beyond the tolerance nothing matches.
    const core::SampleChannels strict = core::copyMatchedChannels(test, sources, 0.05);
    EXPECT_TRUE(std::all_of(strict.runs[0].values[0].begin(), strict.runs[0].values[0].end(),
                            [](double v) { return std::isnan(v); }));

    // A difference channel of the other recording is made from its own sample's values.
    core::SampleSeries pair;
    pair.append(t0 + 0.1, {{1.5f, 100.5f, 1.25f, 100.25f}});
    const core::ChannelSource differences[] = {{&pair, core::temperatureDifference},
                                               {&pair, core::resistanceDifference}};
    const core::SampleChannels matched = core::copyMatchedChannels(test, differences, 0.5);
    EXPECT_FLOAT_EQ(float(matched.runs[0].values[0][0]), 250.0f);
    EXPECT_FLOAT_EQ(float(matched.runs[0].values[1][0]), 250.0f);

    // The minute without a reference splits the first level (longer than the gap a window
    // bridges).
    const std::vector<Stretch> found = core::findStretches(copy, 2);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_NEAR(found[1].start - t0, 560, 1);
    EXPECT_NEAR(found[2].channels[0].mean, 50, 1e-4);
    EXPECT_NEAR(found[2].channels[1].mean, 50.02, 1e-4);
    EXPECT_NEAR(found[2].channels[3].mean, 100 + 0.385 * 50, 1e-4);
}
