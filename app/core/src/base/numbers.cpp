// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/platform.h"
#include "core/base/text.h"

namespace core {

namespace {

FormatSettings userFormat;

constexpr double floatOverflow = detail::floatOverflow;

constexpr std::array<double, 10> powersOfTen{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Replaces the "." written by to_chars by `separator`.
std::string withSeparator(std::string text, std::string_view separator)
{
    if (separator == ".") return text;
    const auto dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, separator);
    return text;
}

std::string padLeft(std::string text, int width)
{
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

std::string toCharsText(double value, std::chars_format format, int precision)
{
    // A double in fixed form needs at most 309 integer digits.
    std::array<char, 400> buffer;
    precision = std::clamp(precision, 0, 60);
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    return std::string(buffer.data(), result.ptr);
}

void toUpperAscii(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The value of a number that std::from_chars found out of range, read in the "C" locale.
double outOfRangeValue(const std::string& text)
{
    return platform::parseCNumber(text);
}

}  // namespace

const FormatSettings& localFormat()
{
    return userFormat;
}

void setLocalDecimalSeparator(std::string separator)
{
    userFormat.decimalSeparator = separator.empty() ? "." : std::move(separator);
}

std::string normalizeDecimal(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c == ',') c = '.';
    return result;
}

namespace {

constexpr std::array<double, 23> exactPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common plain form "  -123.4567": at most 15 digits, no exponent. The digits as an
// integer and the power of ten are both exact doubles, so one division rounds correctly and
// gives what from_chars gives. False for anything else.
bool parsePlainDecimal(std::string_view text, double& value)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && isBlank(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    while (p != end && *p >= '0' && *p <= '9') {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        ++digits;
    }
    if (p != end && *p == '.') {
        ++p;
        while (p != end && *p >= '0' && *p <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
            ++digits;
            ++decimals;
        }
    }
    while (p != end && isBlank(*p)) ++p;
    if (p != end || digits == 0 || digits > 15) return false;
    value = static_cast<double>(mantissa) / exactPowersOfTen[static_cast<std::size_t>(decimals)];
    if (negative) value = -value;
    return true;
}

}  // namespace

double parseValue(std::string_view text)
{
    double plain = 0;
    if (parsePlainDecimal(text, plain)) return plain;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if ((text[i] | 0x20) == 'i' && (text[i + 1] | 0x20) == 'n' && (text[i + 2] | 0x20) == 'f')
            return std::numeric_limits<double>::infinity();
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && isBlank(*p)) ++p;
    while (end != p && isBlank(end[-1])) --end;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars would also take "nan" and a second sign; only digits or a point may follow.
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return nan;
    double value = 0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ptr != end) return nan;
    if (result.ec == std::errc::result_out_of_range)
        value = outOfRangeValue(std::string(p, end));
    else if (result.ec != std::errc{})
        return nan;
    return negative ? -value : value;
}

float toSingle(double value)
{
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) >= floatOverflow)
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value));
    return static_cast<float>(value);
}

std::string formatFixed(double value, int precision, int width, std::string_view decimalSeparator)
{
    return withSeparator(padLeft(toCharsText(value, std::chars_format::fixed, precision), width),
                         decimalSeparator);
}

std::string formatExponent(double value, int precision, std::string_view decimalSeparator)
{
    std::string text = toCharsText(value, std::chars_format::scientific, precision);
    toUpperAscii(text);
    return withSeparator(std::move(text), decimalSeparator);
}

std::string formatScientific(double value, int digits, std::string_view decimalSeparator)
{
    std::string text = toCharsText(value, std::chars_format::scientific, std::max(digits, 1) - 1);
    toUpperAscii(text);
    const auto e = text.find('E');
    if (e != std::string::npos && e + 2 < text.size()) {
        // to_chars writes at least two exponent digits; this form wants three.
        const std::size_t exponentDigits = text.size() - (e + 2);
        if (exponentDigits < 3) text.insert(e + 2, 3 - exponentDigits, '0');
    }
    return withSeparator(std::move(text), decimalSeparator);
}

std::string formatGeneral(double value, int digits, std::string_view decimalSeparator)
{
    return withSeparator(toCharsText(value, std::chars_format::general, std::max(digits, 1)),
                         decimalSeparator);
}

std::vector<double> parseNumberList(std::string_view text)
{
    std::vector<double> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(",;", start), text.size());
        std::string_view field = text.substr(start, end - start);
        while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
            field.remove_prefix(1);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
            field.remove_suffix(1);
        if (!field.empty()) {
            const double value = parseValue(field);
            if (!std::isfinite(value)) return {};
            values.push_back(value);
        }
        start = end + 1;
    }
    return values;
}

std::string formatShortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::size_t formatFloatFixedTo(char* out, float value, int precision, int width)
{
    precision = std::clamp(precision, 0, 9);
    width = std::clamp(width, 0, 32);
    // A float times 10^9 needs at most 24 + 21 mantissa bits, so the product is exact in
    // double and rounding it to an integer rounds the float's exact decimal value, ties to
    // even, as printf does.
    const double scaled = static_cast<double>(value) * powersOfTen[precision];
    if (std::fabs(scaled) < 9.0e18) {
        std::uint64_t n = static_cast<std::uint64_t>(std::fabs(std::nearbyint(scaled)));
        char digits[32];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0 || count <= precision);
        const bool negative = std::signbit(value);
        const int length = count + (precision > 0 ? 1 : 0) + (negative ? 1 : 0);
        char* p = out;
        for (int i = length; i < width; ++i) *p++ = ' ';
        if (negative) *p++ = '-';
        for (int i = count - 1; i >= 0; --i) {
            *p++ = digits[i];
            if (i == precision && precision > 0) *p++ = '.';
        }
        return static_cast<std::size_t>(p - out);
    }
    // NaN, infinity and magnitudes beyond 9e9: the general formatter.
    char buffer[maxFloatFixedChars];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, precision);
    const auto length = static_cast<int>(result.ptr - buffer);
    char* p = out;
    for (int i = length; i < width; ++i) *p++ = ' ';
    for (int i = 0; i < length; ++i) *p++ = buffer[i];
    return static_cast<std::size_t>(p - out);
}

}  // namespace core
