// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/plain_time.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "base/platform.h"
#include "core/base/text.h"

namespace core {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

void appendNumber(std::string& out, long long value, int minDigits)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long long n = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0 || count < minDigits);
    if (negative) out += '-';
    while (count > 0) out += digits[--count];
}

// Reads 1..maxDigits decimal digits at text[pos].
bool readDigits(std::string_view text, std::size_t& pos, int maxDigits, int& value,
                int* digitCount = nullptr)
{
    int count = 0;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && count < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    if (digitCount) *digitCount = count;
    // More digits than allowed make the field invalid.
    return count > 0 && !(pos < text.size() && text[pos] >= '0' && text[pos] <= '9');
}

bool readSeparator(std::string_view text, std::size_t& pos, std::string_view separator)
{
    if (separator.empty() || text.substr(pos, separator.size()) != separator) return false;
    pos += separator.size();
    return true;
}

std::optional<double> timeOfDayAt(std::string_view text, std::size_t pos,
                                  const FormatSettings& format)
{
    int hour = 0, minute = 0, second = 0;
    if (!readDigits(text, pos, 2, hour) || !readSeparator(text, pos, format.timeSeparator) ||
        !readDigits(text, pos, 2, minute))
        return std::nullopt;
    if (readSeparator(text, pos, format.timeSeparator) && !readDigits(text, pos, 2, second))
        return std::nullopt;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return hour * 3600.0 + minute * 60.0 + second;
}

class SystemClock final : public Clock
{
public:
    PlainTime wallNow() const override
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return localPlainTime(now.tv_sec, now.tv_nsec);
    }
    double monotonicNow() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    double unixNow() const override
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
};

}  // namespace

PlainTime makePlainTime(int year, int month, int day, int hour, int minute, double second)
{
    return static_cast<double>(daysFromCivil(year, month, day)) * secondsPerDay + hour * 3600.0 +
           minute * 60.0 + second;
}

CivilTime splitPlainTime(PlainTime time)
{
    CivilTime result;
    if (!std::isfinite(time) || std::fabs(time) > 1e14) return result;
    const auto ms = static_cast<std::int64_t>(std::llround(time * 1000.0));
    constexpr std::int64_t msPerDay = 86'400'000;
    std::int64_t days = ms / msPerDay;
    std::int64_t rest = ms % msPerDay;
    if (rest < 0) {
        rest += msPerDay;
        --days;
    }
    civilFromDays(days, result.year, result.month, result.day);
    result.hour = static_cast<int>(rest / 3'600'000);
    result.minute = static_cast<int>(rest / 60'000 % 60);
    result.second = static_cast<int>(rest / 1000 % 60);
    result.millisecond = static_cast<int>(rest % 1000);
    return result;
}

PlainTime startOfMonth(PlainTime time)
{
    const CivilTime c = splitPlainTime(time);
    return makePlainTime(c.year, c.month, 1);
}

PlainTime localPlainTime(std::time_t seconds, long nanoseconds)
{
    std::tm local{};
    if (!platform::localTime(seconds, local)) return static_cast<double>(seconds);
    return makePlainTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec) +
           static_cast<double>(nanoseconds) / 1e9;
}

namespace {

// formatPlainTime, with `day` in place of the day of the month when given.
std::string formatTime(PlainTime time, std::string_view pattern, const FormatSettings& format,
                       std::optional<long long> day)
{
    const CivilTime c = splitPlainTime(time);
    std::string out;
    out.reserve(pattern.size() + 8);
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char letter = lowerAscii(pattern[i]);
        std::size_t run = 1;
        while (i + run < pattern.size() && lowerAscii(pattern[i + run]) == letter) ++run;
        const int digits = run >= 2 ? 2 : 1;
        switch (letter) {
            case 'd':
                appendNumber(out, day ? *day : c.day, digits);
                afterHour = false;
                break;
            case 'm':
                appendNumber(out, afterHour ? c.minute : c.month, digits);
                afterHour = false;
                break;
            case 'y':
                if (run <= 2)
                    appendNumber(out, c.year % 100, 2);
                else
                    appendNumber(out, c.year, 4);
                afterHour = false;
                break;
            case 'h':
                appendNumber(out, c.hour, digits);
                afterHour = true;
                break;
            case 'n':
                appendNumber(out, c.minute, digits);
                afterHour = false;
                break;
            case 's':
                appendNumber(out, c.second, digits);
                afterHour = false;
                break;
            case '/':
                for (std::size_t k = 0; k < run; ++k) out += format.dateSeparator;
                break;
            case ':':
                for (std::size_t k = 0; k < run; ++k) out += format.timeSeparator;
                break;
            default:
                out.append(pattern.substr(i, run));
                break;
        }
        i += run;
    }
    return out;
}

// Milliseconds of `time` as splitPlainTime rounds it.
std::int64_t roundedMilliseconds(PlainTime time)
{
    if (!std::isfinite(time) || std::fabs(time) > 1e14) return 0;
    return static_cast<std::int64_t>(std::llround(time * 1000.0));
}

}  // namespace

std::string formatPlainTime(PlainTime time, std::string_view pattern, const FormatSettings& format)
{
    return formatTime(time, pattern, format, std::nullopt);
}

long long recordingDay(PlainTime time, PlainTime dayOrigin)
{
    constexpr std::int64_t msPerDay = 86'400'000;
    const std::int64_t ms = roundedMilliseconds(time) - roundedMilliseconds(dayOrigin);
    std::int64_t days = ms / msPerDay;
    if (ms % msPerDay < 0) --days;
    return days + 1;
}

std::string formatRecordingTime(PlainTime time, PlainTime dayOrigin, std::string_view pattern,
                                const FormatSettings& format)
{
    return formatTime(time, pattern, format, recordingDay(time, dayOrigin));
}

std::optional<double> parseTimeOfDay(std::string_view text, const FormatSettings& format)
{
    // The form every data file holds: "hh:nn:ss".
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() == 8 && text[2] == ':' && text[5] == ':' && format.timeSeparator == ":" &&
        digit(0) && digit(1) && digit(3) && digit(4) && digit(6) && digit(7)) {
        const int hour = (text[0] - '0') * 10 + (text[1] - '0');
        const int minute = (text[3] - '0') * 10 + (text[4] - '0');
        const int second = (text[6] - '0') * 10 + (text[7] - '0');
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        return hour * 3600.0 + minute * 60.0 + second;
    }
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return timeOfDayAt(text, pos, format);
}

std::optional<PlainTime> parseDateTime(std::string_view text, const FormatSettings& format)
{
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    int day = 0, month = 0, year = 0, yearDigits = 0;
    if (!readDigits(text, pos, 2, day) || !readSeparator(text, pos, format.dateSeparator) ||
        !readDigits(text, pos, 2, month) || !readSeparator(text, pos, format.dateSeparator) ||
        !readDigits(text, pos, 4, year, &yearDigits))
        return std::nullopt;
    if (yearDigits <= 2) year += 2000;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    const PlainTime date = makePlainTime(year, month, day);
    std::size_t blanks = pos;
    while (blanks < text.size() && isBlank(text[blanks])) ++blanks;
    if (blanks == text.size()) return date;
    if (blanks == pos) return std::nullopt;
    const auto time = timeOfDayAt(text, blanks, format);
    if (!time) return std::nullopt;
    return date + *time;
}

std::optional<PlainTime> parseIsoDate(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    int year = 0, month = 0, day = 0, yearDigits = 0;
    if (!readDigits(text, pos, 4, year, &yearDigits) || yearDigits != 4 ||
        !readSeparator(text, pos, "-") || !readDigits(text, pos, 2, month) ||
        !readSeparator(text, pos, "-") || !readDigits(text, pos, 2, day))
        return std::nullopt;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos != text.size() || year < 1 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month))
        return std::nullopt;
    return makePlainTime(year, month, day);
}

std::string formatIsoDate(PlainTime time)
{
    return formatPlainTime(time, "yyyy-mm-dd");
}

std::string formatIsoTime(double unixSeconds)
{
    if (!std::isfinite(unixSeconds)) unixSeconds = 0;
    // Rounded to the millisecond first, so that 59.9996 s gives the next minute, not ".1000".
    const double rounded = std::round(unixSeconds * 1000.0);
    const auto whole = static_cast<std::time_t>(std::floor(rounded / 1000.0));
    const int milliseconds = static_cast<int>(rounded - static_cast<double>(whole) * 1000.0);
    std::tm local{};
    if (!platform::localTime(whole, local)) {
        local = {};
        local.tm_year = 70;
        local.tm_mday = 1;
    }
    // Minutes east of UTC: the local calendar time read as if it were UTC, less the moment
    // (tm_gmtoff is not everywhere).
    const std::int64_t localSeconds =
        daysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) * 86400 +
        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const long offset = static_cast<long>((localSeconds - static_cast<std::int64_t>(whole)) / 60);
    const long absolute = offset < 0 ? -offset : offset;
    std::string out;
    appendNumber(out, local.tm_year + 1900LL, 4);
    out += '-';
    appendNumber(out, local.tm_mon + 1, 2);
    out += '-';
    appendNumber(out, local.tm_mday, 2);
    out += 'T';
    appendNumber(out, local.tm_hour, 2);
    out += ':';
    appendNumber(out, local.tm_min, 2);
    out += ':';
    appendNumber(out, local.tm_sec, 2);
    out += '.';
    appendNumber(out, milliseconds, 3);
    out += offset < 0 ? '-' : '+';
    appendNumber(out, absolute / 60, 2);
    out += ':';
    appendNumber(out, absolute % 60, 2);
    return out;
}

std::optional<double> unixTimeOfLocal(PlainTime local)
{
    if (!std::isfinite(local) || std::fabs(local) > 1e14) return std::nullopt;
    const double whole = std::floor(local);
    const CivilTime civil = splitPlainTime(whole);
    std::tm fields{};
    fields.tm_year = civil.year - 1900;
    fields.tm_mon = civil.month - 1;
    fields.tm_mday = civil.day;
    fields.tm_hour = civil.hour;
    fields.tm_min = civil.minute;
    fields.tm_sec = civil.second;
    fields.tm_isdst = -1;
    errno = 0;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
    return static_cast<double>(seconds) + (local - whole);
}

double Clock::unixNow() const
{
    return unixTimeOfLocal(wallNow()).value_or(0);
}

const Clock& systemClock()
{
    static const SystemClock clock;
    return clock;
}

}  // namespace core
