// SPDX-License-Identifier: GPL-3.0-or-later
// Stable stretches of a recording: where every chosen channel holds still long
// enough for its mean to serve as a calibration point, as in a bath that steps through
// temperatures.
//
// A window is the time interval [a, a + window] for a start a at each point time of the
// chosen channels. It is stable when, for every chosen channel, the points inside it
//   - number at least minPoints,
//   - have a sample standard deviation below maxDeviation,
//   - have a least-squares slope below maxDrift per minute in magnitude,
// and the channel's points cover the whole window: from its last point at or before a to its
// first point at or after a + window, no two consecutive points lie more than maxGap apart.
// So a window never hangs over the end of the data, and a long run of missing values breaks
// the stretch. Stable windows that overlap or touch merge into one stretch; its statistics
// are those of all points of the stretch (measureStretch). Points whose time or value is not
// finite are gaps: skipped everywhere.
//
// The window statistics are merged from per-point moments (means and centred sums) in a
// sliding two-stack queue, never by subtracting running sums, so 100 °C with 1 mK noise over
// days, or a wild value that passed through the window, costs no precision.
#pragma once

#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "core/base/plain_time.h"

namespace core {

// The points of one channel without copying them: point i has the time key(i) (PlainTime,
// ascending) and the value value(i). Strides are in bytes, so both separate arrays of
// doubles and an array of {key, value} records (a chart series) can be seen through it.
class SeriesPoints
{
public:
    SeriesPoints() = default;
    // Separate arrays of keys and values; the shorter one sets the size.
    SeriesPoints(std::span<const double> keys, std::span<const double> values);
    // `size` records of `stride` bytes; the key and value of record i are the doubles at
    // `keys + i * stride` and `values + i * stride`.
    SeriesPoints(const void* keys, const void* values, std::size_t size, std::size_t stride)
        : keys_(static_cast<const unsigned char*>(keys)),
          values_(static_cast<const unsigned char*>(values)),
          size_(keys && values ? size : 0),
          stride_(stride)
    {
    }

    std::size_t size() const { return size_; }
    double key(std::size_t i) const { return load(keys_ + i * stride_); }
    double value(std::size_t i) const { return load(values_ + i * stride_); }

private:
    static double load(const unsigned char* at)
    {
        double value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    const unsigned char* keys_ = nullptr;
    const unsigned char* values_ = nullptr;
    std::size_t size_ = 0;
    std::size_t stride_ = sizeof(double);
};

// The view of an array of records with double members `key` and `value` (QCPGraphData).
template <class Point>
SeriesPoints pointsOf(const Point* points, std::size_t size)
{
    if (!points || size == 0) return {};
    return SeriesPoints(&points->key, &points->value, size, sizeof(Point));
}

// What a stretch says about one channel.
struct ChannelStatistics
{
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    std::size_t count = 0;         // finite points in the range
    double mean = nan;             // count >= 1
    double deviation = nan;        // sample standard deviation (n - 1), count >= 2
    double drift = nan;            // least-squares slope in units per minute, count >= 2 and the
                                   // times not all equal
    double autocorrelation = nan;  // of consecutive points, lag one (count >= 3 and the values
                                   // not all equal): how far the points are from independent,
                                   // for the uncertainty of the mean
};

// A stretch of a recording and its statistics.
struct Stretch
{
    PlainTime start = 0;  // time of the first and last finite point of any channel in it
    PlainTime end = 0;
    std::vector<ChannelStatistics> channels;  // in the order the channels were given
};

// What "stable" means. The defaults suit a stirred bath read in °C.
struct StretchSettings
{
    double window = 300;          // s: the shortest stable time (5 min)
    double maxDeviation = 0.002;  // channel units: 2 mK
    double maxDrift = 0.001;      // channel units per minute: 1 mK/min
    double maxGap = 60;           // s: a longer time without a point breaks a window
    std::size_t minPoints = 5;    // per channel and window; fewer than 3 counts as 3
};

// The stretches in which every channel of `channels` is stable, in time order. Nothing when
// `channels` is empty, window is not a positive finite number, maxDeviation or maxDrift is
// not positive, or maxGap is NaN (infinite limits are no limits). Time O(total points x
// channels); the views are read only during the call. Keys out of order give meaningless
// stretches, never a fault.
std::vector<Stretch> findStretches(std::span<const SeriesPoints> channels,
                                   const StretchSettings& settings = {});

class SampleSeries;

// Some channels of a chart's samples copied run by run (the times of a run do not decrease,
// see sample_series.h; a value that is not finite is a gap), so that a search can go on
// another thread while the recording grows or is cleared. 32 bytes per sample for three
// channels.
struct SampleChannels
{
    struct Run
    {
        std::vector<double> keys;
        std::vector<std::vector<double>> values;  // one list per channel, as long as keys
        SeriesPoints channel(std::size_t c) const { return SeriesPoints(keys, values[c]); }
    };
    std::size_t channels = 0;
    std::vector<Run> runs;
};

// The samples of `channels` (chart channels: T1, R1, T2, R2 and their differences,
// lod_index.h) with time in [from, to].
SampleChannels copyChannels(const SampleSeries& samples, std::span<const std::size_t> channels,
                            PlainTime from = -std::numeric_limits<double>::infinity(),
                            PlainTime to = std::numeric_limits<double>::infinity());

// The stretches in which the first `stableChannels` channels of `samples` are stable, run by
// run, in time order of their starts; each with the statistics of every channel of the copy
// over it (measureStretch), so that channels that only go along (a resistance beside its
// temperature) are measured too.
// A channel of a recording for copyMatchedChannels: channel `channel` (T1, R1, T2, R2) of
// `samples`.
struct ChannelSource
{
    const SampleSeries* samples = nullptr;
    std::size_t channel = 0;
};

// The channels of several recordings on one time base (several thermometers recorded
// together), matched by time: for every sample of `keys` with time in [from, to], run by run
// as copyChannels copies them, the value of each source at that time: its own value when the
// source is `keys`, else the value of the source's sample nearest in time within `tolerance`
// seconds (NaN without one). Linear in the samples of the runs that meet.
SampleChannels copyMatchedChannels(const SampleSeries& keys, std::span<const ChannelSource> sources,
                                   double tolerance,
                                   PlainTime from = -std::numeric_limits<double>::infinity(),
                                   PlainTime to = std::numeric_limits<double>::infinity());

std::vector<Stretch> findStretches(const SampleChannels& samples, std::size_t stableChannels,
                                   const StretchSettings& settings = {});

// A stretch made by hand: the statistics of every channel over the points of all runs in
// [from, to].
Stretch measureStretch(const SampleChannels& samples, PlainTime from, PlainTime to);

// The statistics of the finite points of each channel with time in [from, to] (both
// included; swapped when from > to): a stretch made by hand. start and end are the times of
// the first and last such point of any channel, or from and to when there is none.
// O(log size + points in range) per channel.
Stretch measureStretch(std::span<const SeriesPoints> channels, PlainTime from, PlainTime to);

// The same for one channel.
ChannelStatistics computeRangeStatistics(const SeriesPoints& channel, PlainTime from, PlainTime to);

}  // namespace core
