// Statistics of a chart series over the visible time range, and the time-axis label rule.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "core/plain_time.h"

namespace core {

// Mean and sample standard deviation ("RMS") of the points of a series inside a view.
struct Series_statistics
{
    bool valid = false;  // at least three points: mean and rms are set
    double mean = std::numeric_limits<double>::quiet_NaN();
    double rms = std::numeric_limits<double>::quiet_NaN();
    Plain_time first_x = 0;  // chart times of the first and last point used (0 when not valid)
    Plain_time last_x = 0;
    std::size_t first = 0;  // indices of the first and last point used
    std::size_t last = 0;
};

// The statistics of the series whose point i has chart time key_at(i) (ascending) and value
// value_at(i), over the view [view_min, view_max]:
//   lo = max(first key, view_min), hi = min(last key, view_max);
//   first = the first point with key >= lo, last = the first point with key >= hi
//   (binary searches); with both found and last - first >= 2, the n = last - first + 1
//   points give mean = sum / n and rms = sqrt(sum((mean - y)^2) / (n - 1)).
// O(log size + n); key_at and value_at are called with indices below `size` only.
template <class Key_at, class Value_at>
Series_statistics ComputeSeriesStatistics(std::size_t size, Key_at key_at, Value_at value_at,
                                          double view_min, double view_max)
{
    Series_statistics result;
    if (size == 0) return result;
    const double lo = std::max(static_cast<double>(key_at(0)), view_min);
    const double hi = std::min(static_cast<double>(key_at(size - 1)), view_max);
    const auto first_not_below = [&](double bound) {
        std::size_t low = 0, high = size;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (key_at(mid) < bound)
                low = mid + 1;
            else
                high = mid;
        }
        return low;  // size: none
    };
    const std::size_t first = first_not_below(lo);
    const std::size_t last = first_not_below(hi);
    if (first == size || last == size || last <= first + 1) return result;
    const double n = static_cast<double>(last - first + 1);
    double sum = 0;
    for (std::size_t i = first; i <= last; ++i) sum += value_at(i);
    const double mean = sum / n;
    double squares = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const double d = mean - value_at(i);
        squares += d * d;
    }
    result.valid = true;
    result.mean = mean;
    result.rms = std::sqrt(squares / (n - 1));
    result.first = first;
    result.last = last;
    result.first_x = key_at(first);
    result.last_x = key_at(last);
    return result;
}

// The same over separate arrays of keys and values (of equal length).
Series_statistics ComputeSeriesStatistics(std::span<const double> keys,
                                          std::span<const double> values, double view_min,
                                          double view_max);

// The statistics part of the status text, with the given decimal separator:
// ":  M = %1.5f    RMS = %1.5E    [h:nn:ss, h:nn:ss]" (RMS with five significant digits and a
// three-digit exponent, e.g. 1.2346E-003) when the mean is finite, else ":  M = -   RMS = -".
std::string FormatStatistics(const Series_statistics& statistics,
                             std::string_view decimal_separator);

// The mean as copied to the clipboard: fixed form with 5 decimals.
std::string FormatMean(double mean, std::string_view decimal_separator);

// Label format of the time axis: day and time once the data span more than one day.
enum class Time_axis_format {
    time_of_day,   // "h:nn:ss"
    day_and_time,  // " d h:nn:ss" (day of the month first, after a space)
};
Time_axis_format ChooseTimeAxisFormat(Plain_time smallest_x, Plain_time largest_x);

// The FormatPlainTime pattern of a time-axis format.
std::string_view TimeAxisPattern(Time_axis_format format);

}  // namespace core
