#include "core/plain_time.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace core {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day)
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

bool is_leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

void append_number(std::string& out, long long value, int min_digits)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    unsigned long long n = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0 || count < min_digits);
    if (negative) out += '-';
    while (count > 0) out += digits[--count];
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Reads 1..max_digits decimal digits at text[pos].
bool read_digits(std::string_view text, std::size_t& pos, int max_digits, int& value,
                 int* digit_count = nullptr)
{
    int count = 0;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && count < max_digits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    if (digit_count) *digit_count = count;
    // More digits than allowed make the field invalid.
    return count > 0 && !(pos < text.size() && text[pos] >= '0' && text[pos] <= '9');
}

bool read_separator(std::string_view text, std::size_t& pos, std::string_view separator)
{
    if (separator.empty() || text.substr(pos, separator.size()) != separator) return false;
    pos += separator.size();
    return true;
}

std::optional<double> time_of_day_at(std::string_view text, std::size_t pos,
                                     const Format_settings& format)
{
    int hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 2, hour) || !read_separator(text, pos, format.time_separator) ||
        !read_digits(text, pos, 2, minute))
        return std::nullopt;
    if (read_separator(text, pos, format.time_separator) && !read_digits(text, pos, 2, second))
        return std::nullopt;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return hour * 3600.0 + minute * 60.0 + second;
}

class System_clock final : public Clock
{
public:
    Plain_time wall_now() const override
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return LocalPlainTime(now.tv_sec, now.tv_nsec);
    }
    double monotonic_now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

Plain_time MakePlainTime(int year, int month, int day, int hour, int minute, double second)
{
    return static_cast<double>(days_from_civil(year, month, day)) * seconds_per_day +
           hour * 3600.0 + minute * 60.0 + second;
}

Civil_time SplitPlainTime(Plain_time time)
{
    Civil_time result;
    if (!std::isfinite(time) || std::fabs(time) > 1e14) return result;
    const auto ms = static_cast<std::int64_t>(std::llround(time * 1000.0));
    constexpr std::int64_t ms_per_day = 86'400'000;
    std::int64_t days = ms / ms_per_day;
    std::int64_t rest = ms % ms_per_day;
    if (rest < 0) {
        rest += ms_per_day;
        --days;
    }
    civil_from_days(days, result.year, result.month, result.day);
    result.hour = static_cast<int>(rest / 3'600'000);
    result.minute = static_cast<int>(rest / 60'000 % 60);
    result.second = static_cast<int>(rest / 1000 % 60);
    result.millisecond = static_cast<int>(rest % 1000);
    return result;
}

Plain_time StartOfMonth(Plain_time time)
{
    const Civil_time c = SplitPlainTime(time);
    return MakePlainTime(c.year, c.month, 1);
}

Plain_time LocalPlainTime(std::time_t seconds, long nanoseconds)
{
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return static_cast<double>(seconds);
    return MakePlainTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec) +
           static_cast<double>(nanoseconds) / 1e9;
}

std::string FormatPlainTime(Plain_time time, std::string_view pattern,
                            const Format_settings& format)
{
    const Civil_time c = SplitPlainTime(time);
    std::string out;
    out.reserve(pattern.size() + 8);
    bool after_hour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char letter = lower(pattern[i]);
        std::size_t run = 1;
        while (i + run < pattern.size() && lower(pattern[i + run]) == letter) ++run;
        const int digits = run >= 2 ? 2 : 1;
        switch (letter) {
            case 'd':
                append_number(out, c.day, digits);
                after_hour = false;
                break;
            case 'm':
                append_number(out, after_hour ? c.minute : c.month, digits);
                after_hour = false;
                break;
            case 'y':
                if (run <= 2)
                    append_number(out, c.year % 100, 2);
                else
                    append_number(out, c.year, 4);
                after_hour = false;
                break;
            case 'h':
                append_number(out, c.hour, digits);
                after_hour = true;
                break;
            case 'n':
                append_number(out, c.minute, digits);
                after_hour = false;
                break;
            case 's':
                append_number(out, c.second, digits);
                after_hour = false;
                break;
            case '/':
                for (std::size_t k = 0; k < run; ++k) out += format.date_separator;
                break;
            case ':':
                for (std::size_t k = 0; k < run; ++k) out += format.time_separator;
                break;
            default:
                out.append(pattern.substr(i, run));
                break;
        }
        i += run;
    }
    return out;
}

std::optional<double> ParseTimeOfDay(std::string_view text, const Format_settings& format)
{
    // The form every data file holds: "hh:nn:ss".
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() == 8 && text[2] == ':' && text[5] == ':' && format.time_separator == ":" &&
        digit(0) && digit(1) && digit(3) && digit(4) && digit(6) && digit(7)) {
        const int hour = (text[0] - '0') * 10 + (text[1] - '0');
        const int minute = (text[3] - '0') * 10 + (text[4] - '0');
        const int second = (text[6] - '0') * 10 + (text[7] - '0');
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        return hour * 3600.0 + minute * 60.0 + second;
    }
    std::size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return time_of_day_at(text, pos, format);
}

std::optional<Plain_time> ParseDateTime(std::string_view text, const Format_settings& format)
{
    std::size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    int day = 0, month = 0, year = 0, year_digits = 0;
    if (!read_digits(text, pos, 2, day) || !read_separator(text, pos, format.date_separator) ||
        !read_digits(text, pos, 2, month) || !read_separator(text, pos, format.date_separator) ||
        !read_digits(text, pos, 4, year, &year_digits))
        return std::nullopt;
    if (year_digits <= 2) year += 2000;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return std::nullopt;
    const Plain_time date = MakePlainTime(year, month, day);
    std::size_t blanks = pos;
    while (blanks < text.size() && is_blank(text[blanks])) ++blanks;
    if (blanks == text.size()) return date;
    if (blanks == pos) return std::nullopt;
    const auto time = time_of_day_at(text, blanks, format);
    if (!time) return std::nullopt;
    return date + *time;
}

const Clock& SystemClock()
{
    static const System_clock clock;
    return clock;
}

}  // namespace core
