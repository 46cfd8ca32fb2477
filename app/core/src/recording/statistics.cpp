// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recording/statistics.h"

#include <vector>

#include "core/base/numbers.h"
#include "core/recording/sample_series.h"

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

ChannelSummary summarizeChannel(const SampleShare& samples, std::size_t channel, double viewMin,
                                double viewMax)
{
    ChannelSummary summary;
    const SeriesExtent& extent = samples.extent(channel);
    if (extent.points == 0) return summary;
    const double lo = std::max(extent.timeMin, viewMin);
    const double hi = std::min(extent.timeMax, viewMax);
    const auto valueAt = [&](std::size_t i) { return channelValue(samples[i].values, channel); };
    // The first sample of [begin, end) with a point at or after t, or end; the times of a run
    // do not decrease.
    const auto firstPointFrom = [&](std::size_t begin, std::size_t end, double t) {
        std::size_t low = begin, high = end;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (samples[mid].time < t)
                low = mid + 1;
            else
                high = mid;
        }
        while (low < end && !isPointValue(valueAt(low))) ++low;
        return low;
    };

    // The ranges computeChannelStatistics uses: per run from its first point at or after lo to
    // its first point at or after hi (to its last point when it has none).
    std::vector<SampleSeries::Run> used;
    for (const SampleSeries::Run& run : samples.runs()) {
        const std::size_t first = firstPointFrom(run.begin, run.end, lo);
        if (first == run.end) continue;
        std::size_t last = firstPointFrom(first, run.end, hi);
        if (last == run.end) {
            last = run.end - 1;
            while (!isPointValue(valueAt(last))) --last;  // `first` has one
        }
        used.push_back({first, last + 1});
    }
    if (used.empty()) return summary;

    const auto forEachPoint = [&](auto&& f) {
        for (const SampleSeries::Run& range : used)
            samples.forEachPiece(range.begin, range.end, [&](const Sample* piece, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i)
                    if (const float v = channelValue(piece[i].values, channel); isPointValue(v))
                        f(piece[i].time, v);
                return true;
            });
    };
    // Times from the first point used: chart times are large numbers.
    const double t0 = samples[used.front().begin].time;
    std::size_t n = 0;
    double sum = 0, timeSum = 0;
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    forEachPoint([&](double t, double v) {
        ++n;
        sum += v;
        timeSum += t - t0;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    });
    summary.count = n;
    summary.min = lowest;
    summary.max = highest;
    const double mean = sum / static_cast<double>(n);
    const double meanTime = timeSum / static_cast<double>(n);
    double squares = 0, products = 0, timeSquares = 0;
    forEachPoint([&](double t, double v) {
        const double d = mean - v;
        squares += d * d;
        const double dt = t - t0 - meanTime;
        products += dt * (v - mean);
        timeSquares += dt * dt;
    });
    if (n >= 2 && timeSquares > 0) summary.driftPerMinute = products / timeSquares * 60;
    if (n < 3) return summary;
    SeriesStatistics& statistics = summary.statistics;
    statistics.valid = true;
    statistics.mean = mean;
    statistics.rms = std::sqrt(squares / static_cast<double>(n - 1));
    statistics.first = used.front().begin;
    statistics.last = used.front().end - 1;
    for (const SampleSeries::Run& range : used) {
        const std::size_t last = range.end - 1;
        if (samples[range.begin].time < samples[statistics.first].time)
            statistics.first = range.begin;
        if (samples[last].time > samples[statistics.last].time) statistics.last = last;
    }
    statistics.firstX = samples[statistics.first].time;
    statistics.lastX = samples[statistics.last].time;
    return summary;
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
