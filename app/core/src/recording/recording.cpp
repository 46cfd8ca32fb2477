// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recording/recording.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/base/text.h"

namespace core {

namespace {

char* putTwoDigits(char* p, int value)
{
    *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

constexpr int valueWidth = 9;
constexpr int decimalsOf(std::size_t channel)
{
    return channel % 2 == 0 ? 4 : 5;
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Two digits at `p`, at most `largest`.
bool readTwoDigits(const char* p, int largest, int& value)
{
    if (!isDigit(p[0]) || !isDigit(p[1])) return false;
    value = (p[0] - '0') * 10 + (p[1] - '0');
    return value <= largest;
}

// One value field after "; " as formatFloatFixedTo(value, decimals, valueWidth) writes it,
// from `p` on; moves `p` past it. The digits in full are compared with those the float
// formats to, so a text whose float rounds to other digits is refused.
template <int decimals>
bool readValueField(const char*& p, const char* end, double& value, float& single)
{
    constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
    if (end - p < valueWidth) return false;
    // A text that fits the width (nearly every one) has its point here, and the padding fills
    // what is before its sign; a wider one has no padding.
    const char* dot = p + (valueWidth - 1 - decimals);
    if (*dot != '.') {
        // The texts formatFloatFixedTo writes for NaN and +infinity (to_chars' "nan", "inf").
        const char* word = p + valueWidth - 3;
        if (std::memcmp(p, "      ", valueWidth - 3) == 0 &&
            (std::memcmp(word, "nan", 3) == 0 || std::memcmp(word, "inf", 3) == 0)) {
            value = word[0] == 'n' ? std::numeric_limits<double>::quiet_NaN()
                                   : std::numeric_limits<double>::infinity();
            single = toSingle(value);
            p += valueWidth;
            return true;
        }
        if (*p == ' ') return false;
        while (dot != end && isDigit(*dot)) ++dot;
        if (dot == end || *dot != '.') return false;
    }
    if (end - dot <= decimals) return false;
    // Before the point: the padding, a minus, one digit at least and no leading zero
    // (printf's form). The point ends every scan.
    const char* q = p;
    while (*q == ' ') ++q;
    const bool negative = *q == '-';
    if (negative) ++q;
    const char* const digits = q;
    const auto count = dot - digits;
    if (count == 0 || (count > 1 && *digits == '0') || count + decimals > 15) return false;
    // One test for all digits at the end rather than a branch for each.
    bool notDigit = false;
    std::uint64_t mantissa = 0;
    const auto addDigit = [&](char c) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
        notDigit |= digit > 9;
        mantissa = mantissa * 10 + digit;
    };
    for (; q != dot; ++q) addDigit(*q);
    for (int i = 1; i <= decimals; ++i) addDigit(dot[i]);
    if (notDigit) return false;
    p = dot + 1 + decimals;
    // parseValue's arithmetic for a plain decimal: both operands are exact doubles, so the
    // one division rounds correctly.
    value = static_cast<double>(mantissa) / powersOfTen[decimals];
    if (negative) value = -value;
    // At most 15 digits are far within the float range, where toSingle is a plain conversion.
    single = static_cast<float>(value);
    // formatFloatFixedTo writes the digits of nearbyint(|single| * 10^decimals), the product
    // exact in double. That is `mantissa` when the product lies within half a unit of it, a
    // tie rounding to the even one (said without the call, which would stall each field).
    const double scaled = std::fabs(static_cast<double>(single) * powersOfTen[decimals]);
    const double written = static_cast<double>(mantissa);  // exact, as are written +- 0.5
    const bool inside = scaled > written - 0.5 && scaled < written + 0.5;
    const bool tie = (scaled == written - 0.5 || scaled == written + 0.5) && mantissa % 2 == 0;
    return (inside || tie) && std::signbit(single) == negative;
}

}  // namespace

bool readSampleLine(std::string_view line, SampleLineFields& fields)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    // The day: formatSampleLineTo writes it without sign or leading zero. Seven digits keep
    // the recording time (in milliseconds too) an exact integer.
    const char* const dayStart = p;
    int day = 0;
    while (p != end && isDigit(*p) && p - dayStart < 8) day = day * 10 + (*p++ - '0');
    if (p == dayStart || p - dayStart > 7 || *dayStart == '0') return false;
    // ";hh:nn:ss"
    int hour = 0, minute = 0, second = 0;
    if (end - p < 9 || p[0] != ';' || p[3] != ':' || p[6] != ':' ||
        !readTwoDigits(p + 1, 23, hour) || !readTwoDigits(p + 4, 59, minute) ||
        !readTwoDigits(p + 7, 59, second))
        return false;
    p += 9;
    fields.day = day;
    fields.secondOfDay = hour * 3600 + minute * 60 + second;
    for (std::size_t i = 0; i < 4; ++i) {
        if (end - p < 2 || p[0] != ';' || p[1] != ' ') return false;
        p += 2;
        static_assert(decimalsOf(0) == 4 && decimalsOf(1) == 5);
        if (!(i % 2 == 0 ? readValueField<4>(p, end, fields.values[i], fields.sample[i])
                         : readValueField<5>(p, end, fields.values[i], fields.sample[i])))
            return false;
    }
    return p == end;
}

std::size_t formatSampleLineTo(char* out, double recordingTime, const Measurement& sample)
{
    // Beyond 10^13 s (300,000 years) the time field means nothing; keep the arithmetic safe.
    if (!std::isfinite(recordingTime) || std::fabs(recordingTime) > 1e13) recordingTime = 0;
    constexpr std::int64_t msPerDay = 86'400'000;
    const auto ms = static_cast<std::int64_t>(std::llround(recordingTime * 1000.0));
    std::int64_t day = ms / msPerDay;
    std::int64_t rest = ms % msPerDay;
    if (rest < 0) {
        rest += msPerDay;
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
    p = putTwoDigits(p, seconds / 3600);
    *p++ = ':';
    p = putTwoDigits(p, seconds / 60 % 60);
    *p++ = ':';
    p = putTwoDigits(p, seconds % 60);
    for (std::size_t i = 0; i < 4; ++i) {
        *p++ = ';';
        *p++ = ' ';
        p += formatFloatFixedTo(p, sample[i], decimalsOf(i), valueWidth);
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
    const bool wide = channel % 2 == 0 || channel >= sampleChannels;  // temperatures, differences
    return std::string(buffer, formatFloatFixedTo(buffer, value, 3, wide ? 8 : 7));
}

std::string formatSegmentHeader(PlainTime wall, std::string_view serial)
{
    std::string line = ">" + formatPlainTime(wall, "dd/mm/yyyy hh:nn:ss");
    if (serial.empty()) return line;
    line += ' ';
    for (const char c : serial) line += c >= ' ' && c <= '~' && c != ';' ? c : '?';
    return line;
}

std::optional<SegmentHeader> parseSegmentHeader(std::string_view line, const FormatSettings& format)
{
    if (!line.starts_with('>')) return std::nullopt;
    std::size_t p = 1;
    const auto skipBlanks = [&] {
        while (p < line.size() && isBlank(line[p])) ++p;
    };
    const auto word = [&] {
        const std::size_t start = p;
        while (p < line.size() && !isBlank(line[p])) ++p;
        return line.substr(start, p - start);
    };
    skipBlanks();
    const std::size_t dateStart = p;
    word();
    skipBlanks();
    word();  // the time of day, when there is one
    const auto start = parseDateTime(line.substr(dateStart, p - dateStart), format);
    if (!start) return std::nullopt;
    skipBlanks();
    SegmentHeader header;
    header.start = *start;
    header.serial.assign(trimmed(line.substr(p), isBlank));
    return header;
}

HeaderSummary summarizeHeaders(const RecordingLines& lines)
{
    HeaderSummary summary;
    lines.forEachTextLine([&](std::string_view line) {
        const auto header = parseSegmentHeader(line);
        if (!header) return true;
        if (!summary.firstStart) summary.firstStart = header->start;
        if (!header->serial.empty() && std::find(summary.serials.begin(), summary.serials.end(),
                                                 header->serial) == summary.serials.end())
            summary.serials.push_back(header->serial);
        return true;
    });
    return summary;
}

Recording::Recording(const Clock& clock) : clock_(clock), lines_(samples_.storage())
{
    beginSegment();
}

bool Recording::beginSegment()
{
    segmentStart_ = clock_.wallNow();
    segmentStartMonotonic_ = clock_.monotonicNow();
    PlainTime smallest = 0, largest = 0;
    if (samples_.extent(0).points > 0 &&
        samples_.timeSpan(SampleSeries::measuredChannels, smallest, largest) &&
        std::isfinite(largest)) {
        timeOrigin_ = largest;
        return false;
    }
    timeOrigin_ = startOfMonth(segmentStart_);
    dayOrigin_ = timeOrigin_;
    return true;
}

void Recording::addSegmentHeader(std::string_view serial)
{
    const std::string header = formatSegmentHeader(clock_.wallNow(), serial);
    noteHeader(header, timeOrigin_);
    lines_.appendText(header);
}

void Recording::noteHeader(std::string_view line, PlainTime origin)
{
    if (line.starts_with('>'))
        headerPlaces_.push_back({lines_.lineCount(), samples_.appended(), origin});
}

PlainTime Recording::sampleTime() const
{
    return timeOrigin_ + (clock_.monotonicNow() - segmentStartMonotonic_);
}

void Recording::appendSample(PlainTime x, const Measurement& values)
{
    appendSampleAndLine(x, values, false);
}

void Recording::appendSampleAndLine(PlainTime x, const Measurement& values, bool quietly)
{
    const std::size_t index = samples_.appended();
    if (!(quietly ? samples_.appendQuietly(x, values) : samples_.append(x, values))) {
        lines_.appendText(formatSampleLine(recordingTime(x), values));
        return;
    }
    lines_.appendSampleLine(index, dayOrigin_);
}

void Recording::appendLine(std::string_view line)
{
    PlainTime origin = dayOrigin_;
    if (line.starts_with('>') && samples_.appendedExtent(0).points > 0) {
        // A header of a loaded file: its segment began where beginSegment would have begun it.
        origin = -std::numeric_limits<double>::infinity();
        for (std::size_t c = 0; c < sampleChannels; ++c)
            if (samples_.appendedExtent(c).points > 0)
                origin = std::max(origin, samples_.appendedExtent(c).timeMax);
    }
    noteHeader(line, origin);
    lines_.appendText(line);
}

bool Recording::appendLoadedSample(std::string_view line, PlainTime x, const Measurement& values)
{
    char formatted[maxSampleLineChars];
    const std::size_t length = formatSampleLineTo(formatted, recordingTime(x), values);
    const bool same = std::isfinite(x) && line.size() == length &&
                      std::memcmp(line.data(), formatted, length) == 0;
    if (same) {
        appendLoadedSampleLine(x, values);
        return true;
    }
    if (std::any_of(values.values.begin(), values.values.end(), isPointValue))
        samples_.appendQuietly(x, values);
    lines_.appendText(line);
    return false;
}

void Recording::appendLoadedSampleLine(PlainTime x, const Measurement& values)
{
    appendSampleAndLine(x, values, true);
}

void Recording::clear()
{
    lines_.clear();
    samples_.clear();
    headerPlaces_.clear();
    beginSegment();
}

void Recording::adoptTimeBase(const TimeBase& base)
{
    timeOrigin_ = base.timeOrigin;
    dayOrigin_ = base.dayOrigin;
    segmentStart_ = base.segmentStart;
    segmentStartMonotonic_ = base.segmentStartMonotonic;
}

void Recording::setTimeBase(PlainTime timeOrigin, PlainTime segmentStart)
{
    timeOrigin_ = timeOrigin;
    dayOrigin_ = startOfMonth(timeOrigin);
    segmentStart_ = segmentStart;
    segmentStartMonotonic_ = clock_.monotonicNow();
}

}  // namespace core
