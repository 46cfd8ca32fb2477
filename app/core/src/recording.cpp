/*
 * Formats measurements as text lines and keeps the time base of a recording. Each segment notes
 * the wall clock and the monotonic clock together; sampleTime() then adds elapsed monotonic time
 * to timeOrigin_, so a wall clock change during a segment does not shift the samples. The
 * resulting times go back in through appendSample(), which converts them to recording time before
 * they reach values_.
 */
#include "core/recording.h"

#include <cmath>
#include <cstdint>

namespace core {

namespace {

char* putTwoDigits(char* p, int value)
{
    *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

}  // namespace

std::size_t formatSampleLineTo(char* out, double recordingTime, const Measurement& sample)
{
    // Beyond 10^13 s (300,000 years) the time field means nothing; keep the arithmetic safe.
    if (!std::isfinite(recordingTime) || std::fabs(recordingTime) > 1e13) recordingTime = 0;
    constexpr std::int64_t msPerDay = 86'400'000;
    const auto ms = static_cast<std::int64_t>(std::llround(recordingTime * 1000.0));
    std::int64_t day = ms / msPerDay;
    std::int64_t rest = ms % msPerDay;
    // Division truncates toward zero, so a negative time is moved to the day before. For -1 ms
    // this gives day -1 and rest 86399999, which prints as day 0, 23:59:59; time 0 prints as day
    // 1.
    if (rest < 0) {
        rest += msPerDay;
        --day;
    }
    ++day;
    char* p = out;
    char digits[24];
    int count = 0;
    // Negating in unsigned arithmetic is defined for every value of day.
    std::uint64_t d =
        day < 0 ? 0 - static_cast<std::uint64_t>(day) : static_cast<std::uint64_t>(day);
    do {
        digits[count++] = static_cast<char>('0' + d % 10);
        d /= 10;
    } while (d != 0);
    if (day < 0) *p++ = '-';
    while (count > 0) *p++ = digits[--count];
    *p++ = ';';
    // Milliseconds are cut off, not rounded: 59.999 s prints as 00:00:59.
    const auto seconds = static_cast<int>(rest / 1000);
    p = putTwoDigits(p, seconds / 3600);
    *p++ = ':';
    p = putTwoDigits(p, seconds / 60 % 60);
    *p++ = ':';
    p = putTwoDigits(p, seconds % 60);
    for (std::size_t i = 0; i < 4; ++i) {
        *p++ = ';';
        *p++ = ' ';
        p += formatFloatFixedTo(p, sample[i], i % 2 == 0 ? 4 : 5, 9);
    }
    return static_cast<std::size_t>(p - out);
}

std::string formatSampleLine(double recordingTime, const Measurement& sample)
{
    char buffer[maxSampleLineChars];
    return std::string(buffer, formatSampleLineTo(buffer, recordingTime, sample));
}

std::string formatCurrentValue(std::size_t channel, float value)
{
    if (!isFiniteValue(value)) return "     ---";
    char buffer[maxFloatFixedChars];
    return std::string(buffer, formatFloatFixedTo(buffer, value, 3, channel % 2 == 0 ? 8 : 7));
}

std::string formatSegmentHeader(PlainTime wall)
{
    return ">" + formatPlainTime(wall, "dd/mm/yyyy hh:nn:ss");
}

Recording::Recording(const Clock& clock) : clock_(clock)
{
    beginSegment(false, 0);
}

bool Recording::beginSegment(bool series0HasPoints, PlainTime largestX)
{
    segmentStart_ = clock_.wallNow();
    segmentStartMonotonic_ = clock_.monotonicNow();
    // With points present, the new segment continues at the largest time so far, and dayOrigin_
    // keeps its month. The result is true only when both origins were reset.
    if (series0HasPoints && std::isfinite(largestX)) {
        timeOrigin_ = largestX;
        return false;
    }
    timeOrigin_ = startOfMonth(segmentStart_);
    dayOrigin_ = timeOrigin_;
    return true;
}

void Recording::addSegmentHeader()
{
    values_.appendLine(formatSegmentHeader(clock_.wallNow()));
}

PlainTime Recording::sampleTime() const
{
    return timeOrigin_ + (clock_.monotonicNow() - segmentStartMonotonic_);
}

void Recording::appendSample(PlainTime x, const Measurement& sample)
{
    values_.appendSample(recordingTime(x), sample);
}

void Recording::clear()
{
    values_.clear();
    beginSegment(false, 0);
}

void Recording::setTimeBase(PlainTime timeOrigin, PlainTime segmentStart)
{
    timeOrigin_ = timeOrigin;
    dayOrigin_ = startOfMonth(timeOrigin);
    segmentStart_ = segmentStart;
    // Elapsed time restarts here, so the next sampleTime() counts up from the given origin.
    segmentStartMonotonic_ = clock_.monotonicNow();
}

}  // namespace core
