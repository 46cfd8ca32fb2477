#include "core/statistics.h"

#include <vector>

#include "core/helper.h"
#include "core/sample_series.h"

namespace core {

SeriesStatistics computeSeriesStatistics(std::span<const double> keys,
                                         std::span<const double> values, double viewMin,
                                         double viewMax)
{
    return computeSeriesStatistics(
        std::min(keys.size(), values.size()), [&](std::size_t i) { return keys[i]; },
        [&](std::size_t i) { return values[i]; }, viewMin, viewMax);
}

SeriesStatistics computeChannelStatistics(const SampleSeries& samples, std::size_t channel,
                                          double viewMin, double viewMax)
{
    SeriesStatistics result;
    const SeriesExtent extent = samples.extent(channel);
    if (extent.points == 0) return result;
    const double lo = std::max(extent.timeMin, viewMin);
    const double hi = std::min(extent.timeMax, viewMax);

    // The sample index ranges [first, last] used, one per run that has points from lo on.
    std::vector<SampleSeries::Run> used;
    const std::size_t runs = samples.runCount();
    for (std::size_t r = 0; r < runs; ++r) {
        const SampleSeries::Run run = samples.run(r);
        const auto first = samples.firstPointAtOrAfter(channel, run, lo);
        if (!first) continue;
        auto last = samples.firstPointAtOrAfter(channel, run, hi);
        if (!last) last = samples.lastPoint(channel, run);
        used.push_back({*first, *last + 1});
    }

    const auto forEachValue = [&](auto&& f) {
        for (const SampleSeries::Run& range : used)
            samples.forEachPiece(range.begin, range.end, [&](const Sample* piece, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i)
                    if (const float v = channelValue(piece[i].values, channel); isPointValue(v))
                        f(v);
                return true;
            });
    };
    std::size_t n = 0;
    double sum = 0;
    forEachValue([&](double v) {
        ++n;
        sum += v;
    });
    if (n < 3) return result;
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    forEachValue([&](double v) {
        const double d = mean - v;
        squares += d * d;
    });
    result.valid = true;
    result.mean = mean;
    result.rms = std::sqrt(squares / static_cast<double>(n - 1));
    result.first = used.front().begin;
    result.last = used.front().end - 1;
    for (const SampleSeries::Run& range : used) {
        const std::size_t last = range.end - 1;
        if (samples[range.begin].time < samples[result.first].time) result.first = range.begin;
        if (samples[last].time > samples[result.last].time) result.last = last;
    }
    result.firstX = samples[result.first].time;
    result.lastX = samples[result.last].time;
    return result;
}

std::string formatStatistics(const SeriesStatistics& statistics, std::string_view decimalSeparator,
                             PlainTime dayOrigin, bool withDays)
{
    if (!statistics.valid || !std::isfinite(statistics.mean)) return ":  M = -   RMS = -";
    const bool days = withDays || recordingDay(statistics.firstX, dayOrigin) !=
                                      recordingDay(statistics.lastX, dayOrigin);
    const std::string_view pattern = days ? "d h:nn:ss" : "h:nn:ss";
    return ":  M = " + formatFixed(statistics.mean, 5, 1, decimalSeparator) +
           "    RMS = " + formatScientific(statistics.rms, 5, decimalSeparator) + "    [" +
           formatRecordingTime(statistics.firstX, dayOrigin, pattern, localFormat()) + ", " +
           formatRecordingTime(statistics.lastX, dayOrigin, pattern, localFormat()) + "]";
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
