// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recording/stretches.h"

#include <algorithm>
#include <cmath>

#include "core/recording/sample_series.h"

namespace core {

namespace {

constexpr double secondsPerMinute = 60;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

bool usable(double key, double value)
{
    return std::isfinite(key) && std::isfinite(value);
}

// First index in [0, size) whose key is not below `bound` (not above it when `inclusive`).
std::size_t firstKeyPast(const SeriesPoints& points, double bound, bool inclusive)
{
    std::size_t low = 0, high = points.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const double key = points.key(mid);
        if (inclusive ? key <= bound : key < bound)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Counts, means and centred second moments of a set of points (t, y): what the deviation and
// the least-squares slope need. Merging two sets (Chan et al.) adds no large terms that later
// cancel, so the result is as exact far from zero as near it.
struct Moments
{
    double n = 0;
    double t = 0, y = 0;            // means
    double tt = 0, ty = 0, yy = 0;  // sums of products of deviations from the means
};

Moments merge(const Moments& a, const Moments& b)
{
    if (a.n == 0) return b;
    if (b.n == 0) return a;
    const double n = a.n + b.n;
    const double dt = b.t - a.t, dy = b.y - a.y;
    const double share = b.n / n;
    const double weight = a.n * share;
    return {n,
            a.t + dt * share,
            a.y + dy * share,
            a.tt + b.tt + dt * dt * weight,
            a.ty + b.ty + dt * dy * weight,
            a.yy + b.yy + dy * dy * weight};
}

struct RangeResult
{
    ChannelStatistics statistics;
    double firstKey = nan;
    double lastKey = nan;
};

RangeResult measureRange(const SeriesPoints& points, std::size_t first, std::size_t last)
{
    RangeResult result;
    Moments m;
    for (std::size_t i = first; i < last; ++i) {
        const double key = points.key(i), value = points.value(i);
        if (!usable(key, value)) continue;
        if (m.n == 0) result.firstKey = key;
        result.lastKey = key;
        m = merge(m, {1, key - result.firstKey, value});
    }
    ChannelStatistics& s = result.statistics;
    s.count = static_cast<std::size_t>(m.n);
    if (m.n == 0) return result;
    s.mean = m.y;
    if (m.n < 2) return result;
    s.deviation = std::sqrt(m.yy / (m.n - 1));
    if (m.tt > 0) s.drift = m.ty / m.tt * secondsPerMinute;
    // A second pass about the mean: the products of neighbours' deviations.
    if (m.n >= 3 && m.yy > 0) {
        double lagged = 0, previous = nan;
        for (std::size_t i = first; i < last; ++i) {
            const double key = points.key(i), value = points.value(i);
            if (!usable(key, value)) continue;
            const double deviation = value - m.y;
            if (!std::isnan(previous)) lagged += previous * deviation;
            previous = deviation;
        }
        s.autocorrelation = lagged / m.yy;
    }
    return result;
}

// One channel's view of the window [a, a + length] as a moves forward: the moments of its
// points, and whether its points cover the window without a gap longer than maxGap.
//
// The moments come from a two-stack queue: points enter the back (merged into one running
// set), and leave from the front, a stack of suffix merges rebuilt from the back whenever it
// runs empty. Nothing is ever subtracted, so a large value that left the window leaves no
// rounding behind, and each point is merged a constant number of times.
class WindowCursor
{
public:
    WindowCursor(const SeriesPoints& points, const StretchSettings& settings)
        : points_(points),
          length_(settings.window),
          maxGap_(settings.maxGap),
          minPoints_(std::max<std::size_t>(settings.minPoints, 3)),
          maxSquares_(settings.maxDeviation * settings.maxDeviation),
          maxSlope_(settings.maxDrift / secondsPerMinute)
    {
    }

    // Time of the first usable point after `after` (inf: none); the cursor's start candidates.
    double nextStart(double after)
    {
        while (start_ < points_.size()) {
            const double key = points_.key(start_);
            if (usable(key, points_.value(start_)) && key > after) return key;
            ++start_;
        }
        return inf;
    }

    // Moves the window to start at `a` (never backwards) and says whether it is stable.
    bool stableAt(double a)
    {
        const double end = a + length_;
        for (; hi_ < points_.size() && !(points_.key(hi_) > end); ++hi_) add(hi_);
        for (; lo_ < hi_ && !(points_.key(lo_) >= a); ++lo_) remove(lo_);
        if (first_ < lo_) first_ = lo_;
        while (first_ < hi_ && !usable(points_.key(first_), points_.value(first_))) ++first_;

        if (front_.size() + back_.size() < minPoints_ || !scanTo(end)) return false;
        // The last point at or before a: the window's first point when it lies at a.
        const double before = first_ < hi_ && points_.key(first_) == a ? a : lastRemoved_;
        if (before == -inf || !(lastBreak_ <= before)) return false;
        const Moments m = front_.empty() ? backMoments_ : merge(front_.back(), backMoments_);
        return m.yy < maxSquares_ * (m.n - 1) && m.tt > 0 && std::fabs(m.ty) < maxSlope_ * m.tt;
    }

private:
    void add(std::size_t i)
    {
        const double key = points_.key(i), value = points_.value(i);
        if (!usable(key, value)) return;
        if (!originSet_) {
            origin_ = key;
            originSet_ = true;
        }
        const Moments point{1, key - origin_, value};
        back_.push_back(point);
        backMoments_ = merge(backMoments_, point);
    }

    void remove(std::size_t i)
    {
        const double key = points_.key(i), value = points_.value(i);
        if (!usable(key, value)) return;
        lastRemoved_ = key;
        if (front_.empty()) {
            // The oldest point ends on top, carrying the merge of every point in the window.
            Moments suffix;
            for (auto it = back_.rbegin(); it != back_.rend(); ++it) {
                suffix = merge(*it, suffix);
                front_.push_back(suffix);
            }
            back_.clear();
            backMoments_ = {};
        }
        front_.pop_back();
    }

    // Follows the points up to the first one at or after `end` (false: there is none),
    // noting the latest point that follows a gap longer than maxGap.
    bool scanTo(double end)
    {
        if (cover_ >= end) return true;
        for (; ahead_ < points_.size(); ++ahead_) {
            const double key = points_.key(ahead_);
            if (!usable(key, points_.value(ahead_))) continue;
            if (key - lastScanned_ > maxGap_) lastBreak_ = key;
            lastScanned_ = key;
            if (key >= end) {
                cover_ = key;
                ++ahead_;
                return true;
            }
        }
        return false;
    }

    const SeriesPoints& points_;
    const double length_;
    const double maxGap_;
    const std::size_t minPoints_;
    const double maxSquares_;
    const double maxSlope_;

    std::size_t start_ = 0;  // next start candidate
    std::size_t lo_ = 0;     // window [lo_, hi_): keys in [a, a + length]
    std::size_t hi_ = 0;
    std::size_t first_ = 0;      // first usable point of the window (hi_ when none)
    double lastRemoved_ = -inf;  // time of the last usable point before the window (-inf: none)

    std::size_t ahead_ = 0;     // the coverage scan: next point to look at
    double cover_ = -inf;       // time of the first point at or after the window's end
    double lastScanned_ = inf;  // time of the last usable point scanned (inf: none yet)
    double lastBreak_ = -inf;   // time of the latest point after a gap longer than maxGap

    // The usable points of the window, oldest first: front_ (its top the oldest, each entry
    // the merge of itself and every newer front entry), then back_ in arrival order.
    // Times are taken from the channel's first point, to keep them small.
    double origin_ = 0;
    bool originSet_ = false;
    std::vector<Moments> front_;
    std::vector<Moments> back_;
    Moments backMoments_;
};

bool valid(const StretchSettings& s)
{
    return std::isfinite(s.window) && s.window > 0 && s.maxDeviation > 0 && s.maxDrift > 0 &&
           !std::isnan(s.maxGap);
}

}  // namespace

SeriesPoints::SeriesPoints(std::span<const double> keys, std::span<const double> values)
    : SeriesPoints(keys.data(), values.data(), std::min(keys.size(), values.size()), sizeof(double))
{
}

ChannelStatistics computeRangeStatistics(const SeriesPoints& channel, PlainTime from, PlainTime to)
{
    if (from > to) std::swap(from, to);
    if (!(from <= to)) return {};
    return measureRange(channel, firstKeyPast(channel, from, false),
                        firstKeyPast(channel, to, true))
        .statistics;
}

Stretch measureStretch(std::span<const SeriesPoints> channels, PlainTime from, PlainTime to)
{
    if (from > to) std::swap(from, to);
    Stretch stretch;
    stretch.start = from;
    stretch.end = to;
    stretch.channels.resize(channels.size());
    if (!(from <= to)) return stretch;
    double first = inf, last = -inf;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const SeriesPoints& points = channels[c];
        const RangeResult range =
            measureRange(points, firstKeyPast(points, from, false), firstKeyPast(points, to, true));
        stretch.channels[c] = range.statistics;
        if (range.statistics.count == 0) continue;
        first = std::min(first, range.firstKey);
        last = std::max(last, range.lastKey);
    }
    if (first <= last) {
        stretch.start = first;
        stretch.end = last;
    }
    return stretch;
}

std::vector<Stretch> findStretches(std::span<const SeriesPoints> channels,
                                   const StretchSettings& settings)
{
    std::vector<Stretch> stretches;
    if (channels.empty() || !valid(settings)) return stretches;
    std::vector<WindowCursor> cursors;
    cursors.reserve(channels.size());
    for (const SeriesPoints& points : channels) cursors.emplace_back(points, settings);

    bool open = false;
    double begin = 0, end = 0;
    for (double a = -inf;;) {
        double next = inf;
        for (WindowCursor& cursor : cursors) next = std::min(next, cursor.nextStart(a));
        if (next == inf) break;
        a = next;
        bool stable = true;
        for (WindowCursor& cursor : cursors) {
            if (!cursor.stableAt(a)) {
                stable = false;
                break;
            }
        }
        if (!stable) continue;
        if (open && a <= end) {
            end = a + settings.window;
            continue;
        }
        if (open) stretches.push_back(measureStretch(channels, begin, end));
        open = true;
        begin = a;
        end = a + settings.window;
    }
    if (open) stretches.push_back(measureStretch(channels, begin, end));
    return stretches;
}

SampleChannels copyChannels(const SampleSeries& samples, std::span<const std::size_t> channels,
                            PlainTime from, PlainTime to)
{
    SampleChannels copy;
    copy.channels = channels.size();
    if (from > to) std::swap(from, to);
    const std::size_t runs = samples.runCount();
    for (std::size_t r = 0; r < runs; ++r) {
        const SampleSeries::Run range = samples.within(samples.run(r), from, to);
        if (range.begin == range.end) continue;
        SampleChannels::Run& run = copy.runs.emplace_back();
        const std::size_t n = range.end - range.begin;
        run.keys.reserve(n);
        run.values.resize(channels.size());
        for (auto& values : run.values) values.reserve(n);
        samples.forEachPiece(range.begin, range.end, [&](const Sample* piece, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                run.keys.push_back(piece[i].time);
                for (std::size_t c = 0; c < channels.size(); ++c)
                    run.values[c].push_back(channelValue(piece[i].values, channels[c]));
            }
            return true;
        });
    }
    return copy;
}

SampleChannels copyMatchedChannels(const SampleSeries& keys, std::span<const ChannelSource> sources,
                                   double tolerance, PlainTime from, PlainTime to)
{
    // The key recording's channels first, as copyChannels copies them; the other recordings'
    // filled in below.
    std::vector<std::size_t> own(sources.size());
    for (std::size_t c = 0; c < sources.size(); ++c)
        own[c] = sources[c].samples == &keys ? sources[c].channel : 0;
    SampleChannels copy = copyChannels(keys, own, from, to);
    for (std::size_t c = 0; c < sources.size(); ++c) {
        const SampleSeries* other = sources[c].samples;
        if (other == &keys) continue;
        for (SampleChannels::Run& run : copy.runs) {
            std::vector<double>& values = run.values[c];
            std::vector<double> distance(run.keys.size(), std::numeric_limits<double>::infinity());
            std::fill(values.begin(), values.end(), std::numeric_limits<double>::quiet_NaN());
            if (!other || run.keys.empty()) continue;
            const PlainTime first = run.keys.front() - tolerance;
            const PlainTime last = run.keys.back() + tolerance;
            // Both runs' times do not decrease: one walk through each pair that meets.
            for (std::size_t r = 0; r < other->runCount(); ++r) {
                const SampleSeries::Run range = other->within(other->run(r), first, last);
                std::size_t k = 0;
                other->forEachPiece(
                    range.begin, range.end, [&](const Sample* piece, std::size_t n) {
                        for (std::size_t i = 0; i < n; ++i) {
                            const PlainTime t = piece[i].time;
                            while (k < run.keys.size() && run.keys[k] < t - tolerance) ++k;
                            for (std::size_t j = k;
                                 j < run.keys.size() && run.keys[j] <= t + tolerance; ++j) {
                                const double d = std::fabs(run.keys[j] - t);
                                if (d < distance[j]) {
                                    distance[j] = d;
                                    values[j] = channelValue(piece[i].values, sources[c].channel);
                                }
                            }
                        }
                        return true;
                    });
            }
        }
    }
    return copy;
}

std::vector<Stretch> findStretches(const SampleChannels& samples, std::size_t stableChannels,
                                   const StretchSettings& settings)
{
    std::vector<Stretch> stretches;
    stableChannels = std::min(stableChannels, samples.channels);
    std::vector<SeriesPoints> views(samples.channels);
    for (const SampleChannels::Run& run : samples.runs) {
        for (std::size_t c = 0; c < samples.channels; ++c) views[c] = run.channel(c);
        const std::span<const SeriesPoints> all(views);
        for (const Stretch& found : findStretches(all.first(stableChannels), settings))
            stretches.push_back(measureStretch(all, found.start, found.end));
    }
    std::stable_sort(stretches.begin(), stretches.end(),
                     [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    return stretches;
}

Stretch measureStretch(const SampleChannels& samples, PlainTime from, PlainTime to)
{
    if (from > to) std::swap(from, to);
    // The points of every run in the range, in time order (measureStretch searches its
    // range in keys that do not decrease).
    std::vector<std::pair<std::size_t, std::size_t>> order;  // run, index
    for (std::size_t r = 0; r < samples.runs.size(); ++r)
        for (std::size_t i = 0; i < samples.runs[r].keys.size(); ++i)
            if (samples.runs[r].keys[i] >= from && samples.runs[r].keys[i] <= to)
                order.emplace_back(r, i);
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return samples.runs[a.first].keys[a.second] < samples.runs[b.first].keys[b.second];
    });
    SampleChannels::Run merged;
    merged.values.resize(samples.channels);
    for (const auto& [r, i] : order) {
        merged.keys.push_back(samples.runs[r].keys[i]);
        for (std::size_t c = 0; c < samples.channels; ++c)
            merged.values[c].push_back(samples.runs[r].values[c][i]);
    }
    std::vector<SeriesPoints> views(samples.channels);
    for (std::size_t c = 0; c < samples.channels; ++c) views[c] = merged.channel(c);
    return measureStretch(views, from, to);
}

}  // namespace core
