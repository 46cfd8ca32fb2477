#include "core/statistics.h"

#include "core/helper.h"

namespace core {

Series_statistics ComputeSeriesStatistics(std::span<const double> keys,
                                          std::span<const double> values, double view_min,
                                          double view_max)
{
    return ComputeSeriesStatistics(
        std::min(keys.size(), values.size()), [&](std::size_t i) { return keys[i]; },
        [&](std::size_t i) { return values[i]; }, view_min, view_max);
}

std::string FormatStatistics(const Series_statistics& statistics,
                             std::string_view decimal_separator)
{
    if (!statistics.valid || !std::isfinite(statistics.mean)) return ":  M = -   RMS = -";
    return ":  M = " + FormatFixed(statistics.mean, 5, 1, decimal_separator) +
           "    RMS = " + FormatScientific(statistics.rms, 5, decimal_separator) + "    [" +
           FormatPlainTime(statistics.first_x, "h:nn:ss", LocalFormat()) + ", " +
           FormatPlainTime(statistics.last_x, "h:nn:ss", LocalFormat()) + "]";
}

std::string FormatMean(double mean, std::string_view decimal_separator)
{
    return FormatFixed(mean, 5, 0, decimal_separator);
}

Time_axis_format ChooseTimeAxisFormat(Plain_time smallest_x, Plain_time largest_x)
{
    return largest_x - smallest_x > seconds_per_day ? Time_axis_format::day_and_time
                                                    : Time_axis_format::time_of_day;
}

std::string_view TimeAxisPattern(Time_axis_format format)
{
    return format == Time_axis_format::day_and_time ? " d h:nn:ss" : "h:nn:ss";
}

}  // namespace core
