#include "core/helper.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/text.h"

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
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (cLocale == locale_t{}) return std::numeric_limits<double>::quiet_NaN();
    return strtod_l(text.c_str(), nullptr, cLocale);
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

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p != end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more;
        unsigned min;
        unsigned code;
        if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += more + 1;
    }
    return true;
}

std::string toUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string result;
    result.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            result += ch;
        } else {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

}  // namespace core
