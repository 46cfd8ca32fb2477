// SPDX-License-Identifier: GPL-3.0-or-later
// The samples of a recording as the chart draws them: one append-only sequence of (time, T1,
// R1, T2, R2) with a level-of-detail index, so that drawing any time range costs in
// proportion to the pixel columns, not to the samples, and still draws exactly: every column
// shows the true smallest and largest value under it, and single points still show.
//
// A sample is a chart time (PlainTime) and four floats, 24 bytes, kept in chunks that never
// move; a value that is not finite gives no point of its channel. Times mostly grow, but a
// segment that starts again at day 1 goes back in time: a time below the one before starts a
// new run. Each run has non-decreasing times and is drawn as a line of its own, over the
// others; within a run a channel's line joins its points across samples without a value.
// The index (lod_index.h) keeps the smallest and largest value of every channel per block of
// samples; with it the samples and the index take about 26 bytes per sample.
//
// Threading: one writer thread calls append, clear and the destructor. Every const member
// may be called from any thread at the same time as the writer appends: it works on the
// samples published when it started (size() then), never on a sample or block being written.
// extent() may already count samples appended during the call. clear() and destruction need
// every reader gone.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/base/chunked_array.h"
#include "core/base/measurement.h"
#include "core/base/plain_time.h"
#include "core/recording/lod_index.h"

namespace core {

struct LodPoint
{
    PlainTime time = 0;
    float value = 0;
};

// The time range [t0, t1] cut into `count` pixel columns of equal width: column c starts at
// boundary(c), and a time t in [t0, t1] falls into the last column whose boundary is not
// above t (so t1 falls into the last column).
struct LodGrid
{
    PlainTime t0 = 0;
    PlainTime t1 = 0;
    std::uint32_t count = 0;

    // t0, t1 finite, t0 <= t1 and at least one column.
    bool valid() const;
    PlainTime boundary(std::uint32_t column) const
    {
        return t0 + (t1 - t0) * (static_cast<double>(column) / count);
    }
    // The column of t (t0 <= t <= t1).
    std::uint32_t columnOf(PlainTime t) const;
};

// What one pixel column shows of one channel in one run: the smallest and largest value of
// its points and the first and last of them in time order (the ends of the lines to the
// neighbouring columns). A column with one or two points has them as first and last.
struct LodColumn
{
    std::uint32_t column = 0;
    float min = 0;
    float max = 0;
    LodPoint first;
    LodPoint last;
};

// One run's line of one channel through the view: its columns in order, and the nearest
// points just outside the view on either side (t < t0, t > t1) that its line leads to.
struct LodStroke
{
    std::size_t run = 0;
    std::size_t begin = 0;  // its columns are LodView::columns[channel][begin, end)
    std::size_t end = 0;
    std::optional<LodPoint> before;
    std::optional<LodPoint> after;
};

// The result of SampleSeries::query; keep one and reuse it so that drawing allocates
// nothing once the vectors have grown.
struct LodView
{
    LodGrid grid;
    std::size_t samples = 0;  // the published samples it was made from
    std::array<std::vector<LodColumn>, chartChannels> columns;
    std::array<std::vector<LodStroke>, chartChannels> strokes;
    // The chart channels it holds columns and strokes of (the others are empty).
    std::bitset<chartChannels> channels;

    void clear();
};

// The polyline that draws `stroke` of `channel`: `before`, then per column its first point,
// the column's extremes where they go beyond its first and last point (at the time halfway
// between them, in the order that leads from first to last), its last point, then `after`.
// Points repeated one after another are left out. A polyline of one point is a single point:
// draw it as a dot. Replaces the contents of `out`.
void strokePolyline(const LodView& view, std::size_t channel, const LodStroke& stroke,
                    std::vector<LodPoint>& out);

// Smallest and largest finite value of a channel over some range; min > max when none.
struct ValueRange
{
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();
    bool empty() const { return !(min <= max); }
};

// What a channel holds in all: its points (finite values) and their time and value extremes
// (0 and an empty range when there are none).
struct SeriesExtent
{
    std::size_t points = 0;
    PlainTime timeMin = 0;
    PlainTime timeMax = 0;
    ValueRange values;
};

class SampleSeries
{
public:
    static inline const std::bitset<chartChannels> allChartChannels{(1u << chartChannels) - 1};
    // T1, R1, T2 and R2: the channels a thermometer measured.
    static inline const std::bitset<chartChannels> measuredChannels{(1u << sampleChannels) - 1};

    // Sample indices of one run: [begin, end).
    struct Run
    {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    SampleSeries();
    SampleSeries(const SampleSeries&) = delete;
    SampleSeries& operator=(const SampleSeries&) = delete;

    // Writer: appends a sample. A time that is not finite cannot be placed: the sample is
    // left out and false returned.
    bool append(PlainTime time, const Measurement& values);
    // Writer: appends the samples of a load, publishing them at the end. Samples whose time
    // is not finite are left out; returns how many were appended.
    std::size_t append(std::span<const Sample> samples);
    // Writer: appends a sample that readers see only after the next publish() (a load that
    // shows nothing until it is complete); false as append.
    bool appendQuietly(PlainTime time, const Measurement& values);
    // Writer: makes every sample appended so far visible to readers.
    void publish() { publish(samples_.size()); }
    // Writer: removes every sample and returns the memory.
    void clear();

    // The published samples.
    std::size_t size() const { return size_.load(std::memory_order_acquire); }
    // Writer: every sample appended, published or not.
    std::size_t appended() const { return samples_.size(); }
    // The samples in order, for the recording's lines (writer: every one appended) and their
    // shares (ChunkedArray's share).
    const ChunkedArray<Sample>& storage() const { return samples_; }
    bool empty() const { return size() == 0; }
    // Sample `index` (< size()).
    const Sample& operator[](std::size_t index) const { return samples_[index]; }
    // Calls f(const Sample*, count) for the contiguous pieces of samples [begin, end)
    // (end <= size()) in order; stops and returns false as soon as f returns false.
    template <class F>
    bool forEachPiece(std::size_t begin, std::size_t end, F&& f) const
    {
        return samples_.forEachPiece(begin, end, std::forward<F>(f));
    }

    // The runs of the published samples, in order; together they cover [0, size()).
    std::size_t runCount() const { return runsUpto(size()); }
    Run run(std::size_t index) const;  // index < runCount()

    // Of a chart channel (< chartChannels: the measured ones and their differences).
    SeriesExtent extent(std::size_t channel) const;
    // Writer: the same over every sample appended, published or not (a load under way).
    const SeriesExtent& appendedExtent(std::size_t channel) const
    {
        return writerExtents_[channel];
    }
    // The smallest and largest time of the points of the chart channels `among` marks (false
    // when none of them holds a point).
    bool timeSpan(const std::bitset<chartChannels>& among, PlainTime& smallest,
                  PlainTime& largest) const;

    // The samples of `run` (a run or any index range of one) with time in [from, to].
    Run within(const Run& run, PlainTime from, PlainTime to) const;

    // What the columns of `grid` show of each chart channel of `channels` (all by default),
    // for every run that passes through [grid.t0, grid.t1]. Empty when the grid is not valid.
    // Costs O(log n) per run plus O(levels) per column and channel that holds samples: never in
    // proportion to the samples in view.
    void query(const LodGrid& grid, LodView& out,
               const std::bitset<chartChannels>& channels = allChartChannels) const;

    // The sample whose value of `channel` is finite and whose time is nearest to t (of
    // equally near ones the last, which is drawn on top), or nothing when the channel has no
    // point. O(log n) per run.
    std::optional<std::size_t> nearest(std::size_t channel, PlainTime t) const;

    // The sample last appended whose value of `channel` is finite, or nothing; the same among
    // the samples `range` (end <= size()). O(levels).
    std::optional<std::size_t> lastPoint(std::size_t channel) const;
    std::optional<std::size_t> lastPoint(std::size_t channel, const Run& range) const;

    // The first sample of `run` whose time is at least t and whose value of `channel` is
    // finite, or nothing. O(log n + levels).
    std::optional<std::size_t> firstPointAtOrAfter(std::size_t channel, const Run& run,
                                                   PlainTime t) const;

    // The smallest and largest finite value of `channel` among the samples with time in
    // [from, to] (swapped when from > to).
    ValueRange valueRange(std::size_t channel, PlainTime from, PlainTime to) const;

    // Writer: heap bytes held (samples, runs and index).
    std::size_t memoryBytes() const;

    // Writer: the published samples as they are now, for another thread (SampleShare).
    class SampleShare share() const;

private:
    // Published running extremes of a channel.
    struct Extent
    {
        std::atomic<std::size_t> points{0};
        std::atomic<double> timeMin{0};
        std::atomic<double> timeMax{0};
        std::atomic<float> min{0};
        std::atomic<float> max{0};
    };

    void add(const Sample& sample);
    void publish(std::size_t size);
    // The runs that start below n, and run `index` of them cut at n.
    std::size_t runsUpto(std::size_t n) const;
    Run runOf(std::size_t index, std::size_t runs, std::size_t n) const;
    // First index in [begin, end) whose time is at least / above t, or end (the times of a
    // run do not decrease).
    std::size_t lowerBound(std::size_t begin, std::size_t end, PlainTime t) const;
    std::size_t upperBound(std::size_t begin, std::size_t end, PlainTime t) const;
    // lower_bound(begin, end, t), searching outwards from `guess`: O(log distance).
    std::size_t searchNear(std::size_t begin, std::size_t end, std::size_t guess,
                           PlainTime t) const;
    LodPoint point(std::size_t index, std::size_t channel) const
    {
        const Sample& sample = samples_[index];
        return {sample.time, channelValue(sample.values, channel)};
    }

    ChunkedArray<Sample> samples_;
    ChunkedArray<std::size_t> runStarts_;
    LodIndex index_;
    std::atomic<std::size_t> size_{0};
    std::atomic<std::size_t> runs_{0};
    std::array<Extent, chartChannels> extents_;
    std::array<SeriesExtent, chartChannels> writerExtents_;  // writer's copy
    PlainTime lastTime_ = 0;                                 // writer
};

// The published samples of a SampleSeries as they were when it was made, for reading on another
// thread while the series grows, is cleared or goes away: a share of their chunks (a pointer
// per 16,384 samples, no copy), the runs and each chart channel's extent. Made on the series'
// writer thread (SampleSeries::share); then used by one thread at a time.
class SampleShare
{
public:
    std::size_t size() const { return size_; }
    const Sample& operator[](std::size_t index) const { return (*samples_)[index]; }
    // As SampleSeries::forEachPiece (end <= size()).
    template <class F>
    bool forEachPiece(std::size_t begin, std::size_t end, F&& f) const
    {
        return samples_->forEachPiece(begin, end, std::forward<F>(f));
    }
    const std::vector<SampleSeries::Run>& runs() const { return runs_; }
    const SeriesExtent& extent(std::size_t channel) const { return extents_[channel]; }

private:
    friend class SampleSeries;
    SampleShare() = default;

    std::shared_ptr<const ChunkedArray<Sample>> samples_;
    std::size_t size_ = 0;
    std::vector<SampleSeries::Run> runs_;
    std::array<SeriesExtent, chartChannels> extents_{};
};

}  // namespace core
