// SPDX-License-Identifier: GPL-3.0-or-later
// Statistics of a chart series over the visible time range, and the time-axis label rule.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "core/base/plain_time.h"

namespace core {

// Mean and sample standard deviation ("RMS") of the points of a series inside a view.
struct SeriesStatistics
{
    bool valid = false;  // at least three points: mean and rms are set
    double mean = std::numeric_limits<double>::quiet_NaN();
    double rms = std::numeric_limits<double>::quiet_NaN();
    PlainTime firstX = 0;  // chart times of the first and last point used (0 when not valid)
    PlainTime lastX = 0;
    std::size_t first = 0;  // indices of the first and last point used
    std::size_t last = 0;
};

// The statistics of the series whose point i has chart time keyAt(i) (ascending) and value
// valueAt(i), over the view [viewMin, viewMax]:
//   lo = max(first key, viewMin), hi = min(last key, viewMax);
//   first = the first point with key >= lo, last = the first point with key >= hi
//   (binary searches); with both found and last - first >= 2, the n = last - first + 1
//   points give mean = sum / n and rms = sqrt(sum((mean - y)^2) / (n - 1)).
// O(log size + n); keyAt and valueAt are called with indices below `size` only.
template <class KeyAt, class ValueAt>
SeriesStatistics computeSeriesStatistics(std::size_t size, KeyAt keyAt, ValueAt valueAt,
                                         double viewMin, double viewMax)
{
    SeriesStatistics result;
    if (size == 0) return result;
    const double lo = std::max(static_cast<double>(keyAt(0)), viewMin);
    const double hi = std::min(static_cast<double>(keyAt(size - 1)), viewMax);
    const auto firstNotBelow = [&](double bound) {
        std::size_t low = 0, high = size;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (keyAt(mid) < bound)
                low = mid + 1;
            else
                high = mid;
        }
        return low;  // size: none
    };
    const std::size_t first = firstNotBelow(lo);
    const std::size_t last = firstNotBelow(hi);
    if (first == size || last == size || last <= first + 1) return result;
    const double n = static_cast<double>(last - first + 1);
    double sum = 0;
    for (std::size_t i = first; i <= last; ++i) sum += valueAt(i);
    const double mean = sum / n;
    double squares = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const double d = mean - valueAt(i);
        squares += d * d;
    }
    result.valid = true;
    result.mean = mean;
    result.rms = std::sqrt(squares / (n - 1));
    result.first = first;
    result.last = last;
    result.firstX = keyAt(first);
    result.lastX = keyAt(last);
    return result;
}

// The same over separate arrays of keys and values (of equal length).
SeriesStatistics computeSeriesStatistics(std::span<const double> keys,
                                         std::span<const double> values, double viewMin,
                                         double viewMax);

class SampleSeries;

// The same over the finite values of `channel` of a chart's samples, with lo and hi from the
// channel's extremes as above. Each run of the samples (a line of its own, sample_series.h)
// gives its points from its first point at or after lo to its first point at or after hi
// (to its last point when it has none); with one run that is the rule above exactly. first
// and last are the sample indices of the earliest and latest point used. O(log size + n).
SeriesStatistics computeChannelStatistics(const SampleSeries& samples, std::size_t channel,
                                          double viewMin, double viewMax);

// What the chart's statistics strip shows of a channel over a time range: the mean and RMS of a
// right click (computeChannelStatistics: the same points, the same figures to the last bit)
// with the number of those points, their smallest and largest value and their drift, the
// least-squares slope in the channel's unit per minute.
struct ChannelSummary
{
    SeriesStatistics statistics;
    std::size_t count = 0;
    double min = std::numeric_limits<double>::quiet_NaN();  // count >= 1
    double max = std::numeric_limits<double>::quiet_NaN();
    double driftPerMinute = std::numeric_limits<double>::quiet_NaN();  // count >= 2, times apart
};

class SampleShare;

// The summary of chart channel `channel` of `samples` over [viewMin, viewMax], on any thread
// (the share is the samples as they were when it was made). O(log size + points used).
ChannelSummary summarizeChannel(const SampleShare& samples, std::size_t channel, double viewMin,
                                double viewMax);

// The statistics part of the status text, with the given decimal separator:
// ":  M = %1.5f    RMS = %1.5E    [h:nn:ss, h:nn:ss]" (RMS with five significant digits and a
// three-digit exponent, e.g. 1.2346E-003) when the mean is finite, else ":  M = -   RMS = -".
// The two times carry the recording's day ("d h:nn:ss", recordingDay from `dayOrigin`) when
// they lie on different days or `withDays` (the time axis shows days): a range over days must
// not read as [0:00:01, 0:00:00].
std::string formatStatistics(const SeriesStatistics& statistics, std::string_view decimalSeparator,
                             PlainTime dayOrigin, bool withDays = false);

// The mean as copied to the clipboard: fixed form with 5 decimals.
std::string formatMean(double mean, std::string_view decimalSeparator);

// Label format of the time axis: day and time once the data span more than one day.
enum class TimeAxisFormat {
    TimeOfDay,   // "h:nn:ss"
    DayAndTime,  // " d h:nn:ss" (the recording's day first, after a space; recordingDay)
};
TimeAxisFormat chooseTimeAxisFormat(PlainTime smallestX, PlainTime largestX);

// The formatPlainTime pattern of a time-axis format.
std::string_view timeAxisPattern(TimeAxisFormat format);

}  // namespace core
