#include "core/recording.h"

#include <cmath>
#include <cstdint>

namespace core {

namespace {

char* put_two_digits(char* p, int value)
{
    *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

}  // namespace

std::size_t FormatSampleLineTo(char* out, double recording_time, const Measurement& sample)
{
    // Beyond 10^13 s (300,000 years) the time field means nothing; keep the arithmetic safe.
    if (!std::isfinite(recording_time) || std::fabs(recording_time) > 1e13) recording_time = 0;
    constexpr std::int64_t ms_per_day = 86'400'000;
    const auto ms = static_cast<std::int64_t>(std::llround(recording_time * 1000.0));
    std::int64_t day = ms / ms_per_day;
    std::int64_t rest = ms % ms_per_day;
    if (rest < 0) {
        rest += ms_per_day;
        --day;
    }
    ++day;
    char* p = out;
    char digits[24];
    int count = 0;
    std::uint64_t d =
        day < 0 ? 0 - static_cast<std::uint64_t>(day) : static_cast<std::uint64_t>(day);
    do {
        digits[count++] = static_cast<char>('0' + d % 10);
        d /= 10;
    } while (d != 0);
    if (day < 0) *p++ = '-';
    while (count > 0) *p++ = digits[--count];
    *p++ = ';';
    const auto seconds = static_cast<int>(rest / 1000);
    p = put_two_digits(p, seconds / 3600);
    *p++ = ':';
    p = put_two_digits(p, seconds / 60 % 60);
    *p++ = ':';
    p = put_two_digits(p, seconds % 60);
    for (std::size_t i = 0; i < 4; ++i) {
        *p++ = ';';
        *p++ = ' ';
        p += FormatFloatFixedTo(p, sample[i], i % 2 == 0 ? 4 : 5, 9);
    }
    return static_cast<std::size_t>(p - out);
}

std::string FormatSampleLine(double recording_time, const Measurement& sample)
{
    char buffer[max_sample_line_chars];
    return std::string(buffer, FormatSampleLineTo(buffer, recording_time, sample));
}

std::string FormatCurrentValue(std::size_t channel, float value)
{
    if (!IsFiniteValue(value)) return "     ---";
    char buffer[max_float_fixed_chars];
    return std::string(buffer, FormatFloatFixedTo(buffer, value, 3, channel % 2 == 0 ? 8 : 7));
}

std::string FormatSegmentHeader(Plain_time wall)
{
    return ">" + FormatPlainTime(wall, "dd/mm/yyyy hh:nn:ss");
}

Recording::Recording(const Clock& clock) : clock_(clock)
{
    begin_segment(false, 0);
}

bool Recording::begin_segment(bool series0_has_points, Plain_time largest_x)
{
    segment_start_ = clock_.wall_now();
    segment_start_monotonic_ = clock_.monotonic_now();
    if (series0_has_points && std::isfinite(largest_x)) {
        time_origin_ = largest_x;
        return false;
    }
    time_origin_ = StartOfMonth(segment_start_);
    day_origin_ = time_origin_;
    return true;
}

void Recording::add_segment_header()
{
    values_.append_line(FormatSegmentHeader(clock_.wall_now()));
}

Plain_time Recording::sample_time() const
{
    return time_origin_ + (clock_.monotonic_now() - segment_start_monotonic_);
}

void Recording::append_sample(Plain_time x, const Measurement& sample)
{
    values_.append_sample(recording_time(x), sample);
}

void Recording::clear()
{
    values_.clear();
    begin_segment(false, 0);
}

void Recording::set_time_base(Plain_time time_origin, Plain_time segment_start)
{
    time_origin_ = time_origin;
    day_origin_ = StartOfMonth(time_origin);
    segment_start_ = segment_start;
    segment_start_monotonic_ = clock_.monotonic_now();
}

}  // namespace core
