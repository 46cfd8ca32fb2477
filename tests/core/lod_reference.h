// SPDX-License-Identifier: GPL-3.0-or-later
// The brute-force reference for the level-of-detail views of a SampleSeries: what every
// pixel column must show, computed sample by sample, and random recordings to try it on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/recording/sample_series.h"

namespace lod_reference {

using core::LodColumn;
using core::LodGrid;
using core::LodPoint;
using core::LodView;
using core::Measurement;
using core::Sample;
using core::sampleChannels;
using core::SampleSeries;

inline constexpr float noValue = std::numeric_limits<float>::quiet_NaN();
inline constexpr float inf = std::numeric_limits<float>::infinity();

// Chart times of a real recording lie far from zero.
inline const double start = core::makePlainTime(2026, 3, 1);

// The time is in the units of start, counted from it. Channels left out are NaN, so a test names
// only the values it cares about.
inline Sample at(double time, float t1, float r1 = noValue, float t2 = noValue, float r2 = noValue)
{
    return {start + time, Measurement{{t1, r1, t2, r2}}};
}

inline void appendAll(SampleSeries& series, const std::vector<Sample>& samples)
{
    for (const Sample& s : samples) series.append(s.time, s.values);
}

// --- the reference: everything by brute force over the samples as appended ---

struct ExpectedStroke
{
    // Counts every run of the samples, including those that give no stroke, so the numbers in a
    // list of strokes may have gaps.
    std::size_t run = 0;
    std::vector<LodColumn> columns;
    std::optional<LodPoint> before, after;
};

// Splits the samples wherever time goes back, into half-open index ranges. Times 0, 1, 1, 0.5, 2
// give [0, 3) and [3, 5): an equal time stays in its run.
inline std::vector<std::pair<std::size_t, std::size_t>> runsOf(std::span<const Sample> samples)
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i == 0 || samples[i].time < samples[i - 1].time) {
            if (!runs.empty()) runs.back().second = i;
            // The end is set to the end of the samples for now and corrected when another run
            // starts.
            runs.emplace_back(i, samples.size());
        }
    }
    return runs;
}

// The last column whose boundary is not above t, found without LodGrid::columnOf.
inline std::uint32_t bruteColumn(const LodGrid& grid, double t)
{
    // A binary search that needs boundaries in rising order. With 7 columns and t in column 3, low
    // and high go 0,7 then 3,7 then 3,5 then 3,4, and 3 is returned. A t equal to grid.t1 falls
    // into the last column at the latest, as high never passes the count.
    std::uint32_t low = 0, high = grid.count;  // the answer is below high
    while (high - low > 1) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (grid.boundary(mid) <= t)
            low = mid;
        else
            high = mid;
    }
    return low;
}

inline std::vector<ExpectedStroke> bruteStrokes(std::span<const Sample> samples,
                                                const LodGrid& grid, std::size_t channel)
{
    std::vector<ExpectedStroke> strokes;
    if (!grid.valid()) return strokes;
    const auto runs = runsOf(samples);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        ExpectedStroke stroke;
        stroke.run = r;
        for (std::size_t i = runs[r].first; i < runs[r].second; ++i) {
            const double t = samples[i].time;
            const float v = core::channelValue(samples[i].values, channel);
            if (!std::isfinite(v)) continue;
            const LodPoint p{t, v};
            if (t < grid.t0) {
                stroke.before = p;
            } else if (t > grid.t1) {
                if (!stroke.after) stroke.after = p;
            } else {
                const std::uint32_t c = bruteColumn(grid, t);
                if (stroke.columns.empty() || stroke.columns.back().column != c) {
                    stroke.columns.push_back({c, v, v, p, p});
                } else {
                    LodColumn& column = stroke.columns.back();
                    column.min = std::min(column.min, v);
                    column.max = std::max(column.max, v);
                    column.last = p;
                }
            }
        }
        if (!stroke.columns.empty() || (stroke.before && stroke.after))
            strokes.push_back(std::move(stroke));
    }
    return strokes;
}

inline std::string describe(const std::optional<LodPoint>& p)
{
    // Times are printed relative to start, since the full chart times would hide small
    // differences.
    if (!p) return "none";
    return std::to_string(p->time - start) + ":" + std::to_string(p->value);
}

// Exact comparison: a view must carry the samples' own times and values, not rounded or averaged
// ones.
inline bool same(const LodPoint& a, const LodPoint& b)
{
    return a.time == b.time && a.value == b.value;
}

inline bool same(const std::optional<LodPoint>& a, const std::optional<LodPoint>& b)
{
    // Equal when both are empty, or when both hold equal points.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// The view equals the brute-force envelope of `samples` (the samples it was made from).
inline ::testing::AssertionResult viewMatches(std::span<const Sample> samples, const LodView& view)
{
    if (view.samples != samples.size())
        return ::testing::AssertionFailure() << "view of " << view.samples << " samples";
    for (std::size_t c = 0; c < core::chartChannels; ++c) {
        if (!view.channels.test(c)) {
            if (!view.columns[c].empty() || !view.strokes[c].empty())
                return ::testing::AssertionFailure() << "channel " << c << " not asked for";
            continue;
        }
        const auto expected = bruteStrokes(samples, view.grid, c);
        const auto& strokes = view.strokes[c];
        if (strokes.size() != expected.size())
            return ::testing::AssertionFailure() << "channel " << c << ": " << strokes.size()
                                                 << " strokes, expected " << expected.size();
        for (std::size_t s = 0; s < strokes.size(); ++s) {
            const auto& got = strokes[s];
            const auto& want = expected[s];
            auto fail = [&] {
                return ::testing::AssertionFailure()
                       << "channel " << c << ", stroke " << s << " (run " << want.run << "): ";
            };
            if (got.run != want.run) return fail() << "run " << got.run;
            if (!same(got.before, want.before))
                return fail() << "before " << describe(got.before) << ", expected "
                              << describe(want.before);
            if (!same(got.after, want.after))
                return fail() << "after " << describe(got.after) << ", expected "
                              << describe(want.after);
            if (got.end - got.begin != want.columns.size())
                return fail() << got.end - got.begin << " columns, expected "
                              << want.columns.size();
            for (std::size_t k = 0; k < want.columns.size(); ++k) {
                const LodColumn& a = view.columns[c][got.begin + k];
                const LodColumn& b = want.columns[k];
                if (a.column != b.column || a.min != b.min || a.max != b.max ||
                    !same(a.first, b.first) || !same(a.last, b.last))
                    return fail() << "column " << b.column << ": got " << a.column << " [" << a.min
                                  << ", " << a.max << "] " << describe(a.first) << " .. "
                                  << describe(a.last) << ", expected [" << b.min << ", " << b.max
                                  << "] " << describe(b.first) << " .. " << describe(b.last);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::optional<std::size_t> bruteNearest(std::span<const Sample> samples, std::size_t channel,
                                               double t)
{
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!std::isfinite(core::channelValue(samples[i].values, channel))) continue;
        const double d = std::fabs(samples[i].time - t);
        if (!best || d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

inline core::ValueRange bruteRange(std::span<const Sample> samples, std::size_t channel,
                                   double from, double to)
{
    core::ValueRange range;
    for (const Sample& s : samples) {
        const float v = core::channelValue(s.values, channel);
        if (s.time < from || s.time > to || !std::isfinite(v)) continue;
        range.min = std::min(range.min, v);
        range.max = std::max(range.max, v);
    }
    return range;
}

// --- random recordings ---

struct Shape
{
    std::size_t samples = 5000;
    double missing = 0.05;    // chance of a NaN per value
    double gap = 0.002;       // chance that a channel starts a long run of NaN
    double infinite = 0.002;  // chance of an infinite value
    double sameTime = 0.05;   // chance that a sample repeats the time before
    double back = 0.0005;     // chance of starting again at an earlier time
    double jump = 0.001;      // chance of a long pause
    // Makes the last channel NaN throughout, to try a channel without a single point.
    bool lastChannelEmpty = false;
};

inline std::vector<Sample> randomSamples(const Shape& shape, std::uint64_t seed)
{
    // The same shape and seed give the same recording again, so a failing case can be repeated.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<float> step(0, 1);
    std::vector<Sample> samples;
    samples.reserve(shape.samples);
    double t = 0;
    std::array<float, sampleChannels> level{20, 108, -5, 98};
    std::array<int, sampleChannels> gapLeft{};
    for (std::size_t i = 0; i < shape.samples; ++i) {
        if (i > 0) {
            // One draw decides between two rare events: with the defaults, below 0.0005 time goes
            // back and from there to 0.0015 it jumps ahead. Otherwise a second draw decides
            // whether the time repeats or moves on by 0.5 to 1.5.
            const double u = unit(random);
            if (u < shape.back)
                t = unit(random) * t;
            else if (u < shape.back + shape.jump)
                t += 1000 * unit(random);
            else if (unit(random) >= shape.sameTime)
                t += 0.5 + unit(random);
        }
        Measurement m;
        for (std::size_t c = 0; c < sampleChannels; ++c) {
            // The level goes on changing while values are missing, so after a gap the curve
            // resumes at another height.
            level[c] += step(random);
            float v = level[c];
            // Each channel has its own gap. The sample that starts one is NaN too, so a gap can
            // cover up to 3000 samples in a row.
            if (gapLeft[c] > 0) {
                --gapLeft[c];
                v = noValue;
            } else if (unit(random) < shape.gap) {
                gapLeft[c] = static_cast<int>(unit(random) * 3000);
                v = noValue;
            } else if (unit(random) < shape.missing) {
                v = noValue;
            } else if (unit(random) < shape.infinite) {
                v = unit(random) < 0.5 ? inf : -inf;
            }
            // Applied after the random draws, so the flag leaves the times and the other channels
            // as they would be without it.
            if (shape.lastChannelEmpty && c == sampleChannels - 1) v = noValue;
            m[c] = v;
        }
        samples.push_back(Sample{start + t, m});
    }
    return samples;
}

// Grids over the data at several zooms: whole, a tenth, a few points, none, beyond the ends.
inline std::vector<LodGrid> gridsFor(std::span<const Sample> samples, std::uint64_t seed)
{
    // Needs at least one sample. The ends are searched for because time can go back, so the first
    // and last samples need not be the extremes.
    double lo = samples.front().time, hi = lo;
    for (const Sample& s : samples) {
        lo = std::min(lo, s.time);
        hi = std::max(hi, s.time);
    }
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const double span = hi - lo;
    // Besides the whole range these include a single column, grids entirely past either end and
    // one of zero width.
    std::vector<LodGrid> grids = {
        {lo, hi, 1000},
        {lo, hi, 1},
        {lo, hi, 7},
        {lo - span, hi + span, 333},
        {hi + 1, hi + 100, 50},
        {lo - 100, lo - 1, 50},
        {lo, lo, 10},
    };
    for (const double zoom : {0.5, 0.1, 0.01, 0.001, 1e-4, 1e-6}) {
        for (int k = 0; k < 3; ++k) {
            const double width = span * zoom;
            // The start lies between half a width before the data and its end, so some grids hang
            // over an edge. With a span of 1000 and zoom 0.1, the width is 100 and t0 runs from lo
            // - 50 up to hi.
            const double t0 = lo - width / 2 + unit(random) * (span + width / 2);
            const auto columns = static_cast<std::uint32_t>(1 + unit(random) * 1500);
            grids.push_back({t0, t0 + width, columns});
        }
    }
    // A grid that ends exactly on a sample, and one made of a single sample's time.
    const Sample& mid = samples[samples.size() / 2];
    // The end falls exactly on a sample's time, which must count as inside the last column and not
    // as a point after the grid.
    grids.push_back({mid.time - 30, mid.time, 100});
    grids.push_back({mid.time, mid.time, 1});
    return grids;
}

}  // namespace lod_reference
