// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recording/sample_series.h"

#include <algorithm>
#include <cmath>

namespace core {

bool LodGrid::valid() const
{
    return std::isfinite(t0) && std::isfinite(t1) && t0 <= t1 && std::isfinite(t1 - t0) &&
           count > 0;
}

std::uint32_t LodGrid::columnOf(PlainTime t) const
{
    std::uint32_t c = count - 1;
    const double span = t1 - t0;
    if (span > 0) {
        // An estimate, then the boundaries decide: the result must agree with boundary().
        const double estimate = (t - t0) / span * count;
        c = estimate <= 0             ? 0
            : estimate >= count - 1.0 ? count - 1
                                      : static_cast<std::uint32_t>(estimate);
    }
    while (c + 1 < count && boundary(c + 1) <= t) ++c;
    while (c > 0 && boundary(c) > t) --c;
    return c;
}

void LodView::clear()
{
    samples = 0;
    for (auto& c : columns) c.clear();
    for (auto& s : strokes) s.clear();
    channels.reset();
}

void strokePolyline(const LodView& view, std::size_t channel, const LodStroke& stroke,
                    std::vector<LodPoint>& out)
{
    out.clear();
    const auto put = [&out](const LodPoint& p) {
        if (out.empty() || out.back().time != p.time || out.back().value != p.value)
            out.push_back(p);
    };
    if (stroke.before) put(*stroke.before);
    for (std::size_t i = stroke.begin; i < stroke.end; ++i) {
        const LodColumn& column = view.columns[channel][i];
        const float low = std::min(column.first.value, column.last.value);
        const float high = std::max(column.first.value, column.last.value);
        const PlainTime middle = column.first.time + (column.last.time - column.first.time) / 2;
        put(column.first);
        if (column.last.value >= column.first.value) {
            if (column.min < low) put({middle, column.min});
            if (column.max > high) put({middle, column.max});
        } else {
            if (column.max > high) put({middle, column.max});
            if (column.min < low) put({middle, column.min});
        }
        put(column.last);
    }
    if (stroke.after) put(*stroke.after);
}

SampleSeries::SampleSeries() : samples_(14), runStarts_(8) {}

void SampleSeries::add(const Sample& sample)
{
    const std::size_t n = samples_.size();
    if (n == 0 || sample.time < lastTime_) runStarts_.pushBack(n);
    lastTime_ = sample.time;
    samples_.pushBack(sample);
    index_.add(sample.values);
    const std::array<float, chartChannels> values = channelValues(sample.values);
    for (std::size_t c = 0; c < chartChannels; ++c) {
        const float v = values[c];
        if (!isPointValue(v)) continue;
        SeriesExtent& e = writerExtents_[c];
        if (e.points++ == 0) {
            e.timeMin = e.timeMax = sample.time;
            e.values.min = e.values.max = v;
            continue;
        }
        e.timeMin = std::min(e.timeMin, sample.time);
        e.timeMax = std::max(e.timeMax, sample.time);
        e.values.min = std::min(e.values.min, v);
        e.values.max = std::max(e.values.max, v);
    }
}

void SampleSeries::publish(std::size_t size)
{
    for (std::size_t c = 0; c < chartChannels; ++c) {
        const SeriesExtent& from = writerExtents_[c];
        Extent& to = extents_[c];
        to.points.store(from.points, std::memory_order_relaxed);
        to.timeMin.store(from.timeMin, std::memory_order_relaxed);
        to.timeMax.store(from.timeMax, std::memory_order_relaxed);
        to.min.store(from.values.min, std::memory_order_relaxed);
        to.max.store(from.values.max, std::memory_order_relaxed);
    }
    // Runs first: a reader that sees the new size finds the runs that go with it.
    runs_.store(runStarts_.size(), std::memory_order_release);
    size_.store(size, std::memory_order_release);
}

bool SampleSeries::append(PlainTime time, const Measurement& values)
{
    if (!std::isfinite(time)) return false;
    add(Sample{time, values});
    publish(samples_.size());
    return true;
}

std::size_t SampleSeries::append(std::span<const Sample> samples)
{
    const std::size_t before = samples_.size();
    for (const Sample& sample : samples)
        if (std::isfinite(sample.time)) add(sample);
    publish(samples_.size());
    return samples_.size() - before;
}

bool SampleSeries::appendQuietly(PlainTime time, const Measurement& values)
{
    if (!std::isfinite(time)) return false;
    add(Sample{time, values});
    return true;
}

void SampleSeries::clear()
{
    samples_.clear();
    runStarts_.clear();
    index_.clear();
    writerExtents_ = {};
    lastTime_ = 0;
    publish(0);
}

std::size_t SampleSeries::runsUpto(std::size_t n) const
{
    std::size_t runs = runs_.load(std::memory_order_acquire);
    while (runs > 0 && runStarts_[runs - 1] >= n) --runs;
    return runs;
}

SampleSeries::Run SampleSeries::runOf(std::size_t index, std::size_t runs, std::size_t n) const
{
    return {runStarts_[index], index + 1 < runs ? runStarts_[index + 1] : n};
}

SampleSeries::Run SampleSeries::run(std::size_t index) const
{
    const std::size_t n = size();
    return runOf(index, runsUpto(n), n);
}

SeriesExtent SampleSeries::extent(std::size_t channel) const
{
    const Extent& from = extents_[channel];
    SeriesExtent e;
    e.points = from.points.load(std::memory_order_relaxed);
    if (e.points == 0) return e;
    e.timeMin = from.timeMin.load(std::memory_order_relaxed);
    e.timeMax = from.timeMax.load(std::memory_order_relaxed);
    e.values.min = from.min.load(std::memory_order_relaxed);
    e.values.max = from.max.load(std::memory_order_relaxed);
    return e;
}

bool SampleSeries::timeSpan(const std::bitset<chartChannels>& among, PlainTime& smallest,
                            PlainTime& largest) const
{
    bool found = false;
    for (std::size_t c = 0; c < chartChannels; ++c) {
        const SeriesExtent e = extent(c);
        if (!among[c] || e.points == 0) continue;
        smallest = found ? std::min(smallest, e.timeMin) : e.timeMin;
        largest = found ? std::max(largest, e.timeMax) : e.timeMax;
        found = true;
    }
    return found;
}

SampleSeries::Run SampleSeries::within(const Run& run, PlainTime from, PlainTime to) const
{
    const std::size_t begin = lowerBound(run.begin, run.end, from);
    return {begin, std::max(begin, upperBound(begin, run.end, to))};
}

std::size_t SampleSeries::lowerBound(std::size_t begin, std::size_t end, PlainTime t) const
{
    while (begin < end) {
        const std::size_t mid = begin + (end - begin) / 2;
        if (samples_[mid].time < t)
            begin = mid + 1;
        else
            end = mid;
    }
    return begin;
}

std::size_t SampleSeries::upperBound(std::size_t begin, std::size_t end, PlainTime t) const
{
    while (begin < end) {
        const std::size_t mid = begin + (end - begin) / 2;
        if (samples_[mid].time <= t)
            begin = mid + 1;
        else
            end = mid;
    }
    return begin;
}

std::size_t SampleSeries::searchNear(std::size_t begin, std::size_t end, std::size_t guess,
                                     PlainTime t) const
{
    guess = std::clamp(guess, begin, end);
    if (guess < end && samples_[guess].time < t) {
        std::size_t below = guess;  // time below t
        for (std::size_t step = 1; end - below > step; step *= 2) {
            const std::size_t probe = below + step;
            if (samples_[probe].time >= t) return lowerBound(below + 1, probe, t);
            below = probe;
        }
        return lowerBound(below + 1, end, t);
    }
    std::size_t above = guess;  // end, or time not below t
    for (std::size_t step = 1; above - begin > step; step *= 2) {
        const std::size_t probe = above - step;
        if (samples_[probe].time < t) return lowerBound(probe + 1, above, t);
        above = probe;
    }
    return lowerBound(begin, above, t);
}

void SampleSeries::query(const LodGrid& grid, LodView& out,
                         const std::bitset<chartChannels>& channels) const
{
    out.clear();
    out.grid = grid;
    out.channels = channels;
    const std::size_t n = size();
    out.samples = n;
    if (!grid.valid() || n == 0) return;
    // Without a difference shown, the samples at the columns' edges need not be subtracted.
    const bool differences =
        channels.test(temperatureDifference) || channels.test(resistanceDifference);
    const std::size_t runs = runsUpto(n);
    for (std::size_t r = 0; r < runs; ++r) {
        const Run run = runOf(r, runs, n);
        if (samples_[run.begin].time > grid.t1 || samples_[run.end - 1].time < grid.t0) continue;
        const std::size_t lo = lowerBound(run.begin, run.end, grid.t0);
        const std::size_t hi = upperBound(lo, run.end, grid.t1);
        std::array<std::size_t, chartChannels> begin{};
        for (std::size_t c = 0; c < chartChannels; ++c) begin[c] = out.columns[c].size();

        // One step per column that holds samples: they are [pos, end). The run's mean rate
        // predicts where a column ends, so for evenly spaced samples the search touches
        // little more than the samples at the boundary.
        const double rate =
            hi > lo ? static_cast<double>(hi - lo) / (samples_[hi - 1].time - samples_[lo].time)
                    : 0;
        // A whole plot reads the samples and blocks at a thousand column boundaries, far
        // apart: each is a cache miss once the caches have gone cold (a sample a second).
        // Asking for the boundary a few columns ahead lets those misses overlap.
        const double perColumn = rate * (grid.t1 - grid.t0) / grid.count;
        const auto prefetchDistance =
            perColumn >= 32 && perColumn < 1e12 ? static_cast<std::size_t>(4 * perColumn) : 0;
        for (std::size_t pos = lo; pos < hi;) {
            if (prefetchDistance > 0 && hi - pos > prefetchDistance) {
                samples_.prefetch(pos + prefetchDistance);
                index_.prefetch(pos + prefetchDistance, n);
            }
            const PlainTime time = samples_[pos].time;
            const std::uint32_t column = grid.columnOf(time);
            std::size_t end = hi;
            if (column + 1 < grid.count) {
                const PlainTime next = grid.boundary(column + 1);
                const double ahead = (next - time) * rate;  // inf or NaN: no guess
                const std::size_t guess = ahead >= 0 && ahead < static_cast<double>(hi - pos)
                                              ? pos + 1 + static_cast<std::size_t>(ahead)
                                              : hi;
                end = searchNear(pos + 1, hi, guess, next);
            }
            const LodBlock block = index_.range(samples_, pos, end, differences);
            for (std::size_t c = 0; c < chartChannels; ++c) {
                if (!channels.test(c) || !block.has(c)) continue;
                const std::size_t first = isPointValue(channelValue(samples_[pos].values, c))
                                              ? pos
                                              : index_.firstPoint(samples_, c, pos, end);
                const std::size_t last = isPointValue(channelValue(samples_[end - 1].values, c))
                                             ? end - 1
                                             : index_.lastPoint(samples_, c, pos, end);
                out.columns[c].push_back(
                    {column, block.min[c], block.max[c], point(first, c), point(last, c)});
            }
            pos = end;
        }

        for (std::size_t c = 0; c < chartChannels; ++c) {
            if (!channels.test(c)) continue;
            LodStroke stroke{r, begin[c], out.columns[c].size(), std::nullopt, std::nullopt};
            if (const std::size_t i = index_.lastPoint(samples_, c, run.begin, lo); i < lo)
                stroke.before = point(i, c);
            if (const std::size_t i = index_.firstPoint(samples_, c, hi, run.end); i < run.end)
                stroke.after = point(i, c);
            // A line that only crosses the view (no point inside) still shows.
            if (stroke.begin < stroke.end || (stroke.before && stroke.after))
                out.strokes[c].push_back(stroke);
        }
    }
}

std::optional<std::size_t> SampleSeries::nearest(std::size_t channel, PlainTime t) const
{
    const std::size_t n = size();
    if (!std::isfinite(t)) return std::nullopt;
    std::optional<std::size_t> best;
    double bestDistance = 0;
    const auto consider = [&](std::size_t index, double distance) {
        // Of equally near points the later one: it is drawn on top.
        if (!best || distance < bestDistance || (distance == bestDistance && index > *best)) {
            best = index;
            bestDistance = distance;
        }
    };
    const std::size_t runs = runsUpto(n);
    for (std::size_t r = 0; r < runs; ++r) {
        const Run run = runOf(r, runs, n);
        const std::size_t i = lowerBound(run.begin, run.end, t);
        if (const std::size_t a = index_.firstPoint(samples_, channel, i, run.end); a < run.end) {
            // Of the points at that time, the last.
            const PlainTime at = samples_[a].time;
            const std::size_t same = upperBound(a, run.end, at);
            consider(index_.lastPoint(samples_, channel, a, same), at - t);
        }
        if (const std::size_t b = index_.lastPoint(samples_, channel, run.begin, i); b < i)
            consider(b, t - samples_[b].time);
    }
    return best;
}

std::optional<std::size_t> SampleSeries::lastPoint(std::size_t channel) const
{
    return lastPoint(channel, Run{0, size()});
}

std::optional<std::size_t> SampleSeries::lastPoint(std::size_t channel, const Run& range) const
{
    const std::size_t i = index_.lastPoint(samples_, channel, range.begin, range.end);
    if (i == range.end) return std::nullopt;
    return i;
}

std::optional<std::size_t> SampleSeries::firstPointAtOrAfter(std::size_t channel, const Run& run,
                                                             PlainTime t) const
{
    const std::size_t i =
        index_.firstPoint(samples_, channel, lowerBound(run.begin, run.end, t), run.end);
    if (i == run.end) return std::nullopt;
    return i;
}

ValueRange SampleSeries::valueRange(std::size_t channel, PlainTime from, PlainTime to) const
{
    if (from > to) std::swap(from, to);
    ValueRange range;
    const std::size_t n = size();
    const std::size_t runs = runsUpto(n);
    for (std::size_t r = 0; r < runs; ++r) {
        const Run run = runOf(r, runs, n);
        const std::size_t lo = lowerBound(run.begin, run.end, from);
        const std::size_t hi = upperBound(lo, run.end, to);
        if (lo >= hi) continue;
        const LodBlock block = index_.range(samples_, lo, hi);
        range.min = std::min(range.min, block.min[channel]);
        range.max = std::max(range.max, block.max[channel]);
    }
    return range;
}

SampleShare SampleSeries::share() const
{
    SampleShare share;
    share.size_ = size();
    share.samples_ = std::make_shared<const ChunkedArray<Sample>>(samples_, share.size_);
    const std::size_t runs = runsUpto(share.size_);
    share.runs_.reserve(runs);
    for (std::size_t r = 0; r < runs; ++r) share.runs_.push_back(runOf(r, runs, share.size_));
    for (std::size_t c = 0; c < chartChannels; ++c) share.extents_[c] = extent(c);
    return share;
}

std::size_t SampleSeries::memoryBytes() const
{
    return samples_.memoryBytes() + runStarts_.memoryBytes() + index_.memoryBytes();
}

}  // namespace core
