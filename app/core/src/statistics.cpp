#include "core/statistics.h"

#include "core/helper.h"

namespace core {

SeriesStatistics computeSeriesStatistics(std::span<const double> keys,
                                         std::span<const double> values, double viewMin,
                                         double viewMax)
{
    return computeSeriesStatistics(
        std::min(keys.size(), values.size()), [&](std::size_t i) { return keys[i]; },
        [&](std::size_t i) { return values[i]; }, viewMin, viewMax);
}

std::string formatStatistics(const SeriesStatistics& statistics, std::string_view decimalSeparator)
{
    if (!statistics.valid || !std::isfinite(statistics.mean)) return ":  M = -   RMS = -";
    return ":  M = " + formatFixed(statistics.mean, 5, 1, decimalSeparator) +
           "    RMS = " + formatScientific(statistics.rms, 5, decimalSeparator) + "    [" +
           formatPlainTime(statistics.firstX, "h:nn:ss", localFormat()) + ", " +
           formatPlainTime(statistics.lastX, "h:nn:ss", localFormat()) + "]";
}

std::string formatMean(double mean, std::string_view decimalSeparator)
{
    return formatFixed(mean, 5, 0, decimalSeparator);
}

TimeAxisFormat chooseTimeAxisFormat(PlainTime smallestX, PlainTime largestX)
{
    return largestX - smallestX > secondsPerDay ? TimeAxisFormat::DayAndTime
                                                : TimeAxisFormat::TimeOfDay;
}

std::string_view timeAxisPattern(TimeAxisFormat format)
{
    return format == TimeAxisFormat::DayAndTime ? " d h:nn:ss" : "h:nn:ss";
}

}  // namespace core
