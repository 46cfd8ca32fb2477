#include "core/helper.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/text.h"
#include "platform.h"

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

namespace {

// The upper half of code page 1251 (Russian Windows), as Unicode; 0x98 is not assigned there.
constexpr char16_t cp1251Upper[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

}  // namespace

void appendCp1251AsUtf8(std::string_view bytes, std::string& out)
{
    out.reserve(out.size() + bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
            continue;
        }
        const unsigned code = cp1251Upper[c - 0x80];
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string toUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string result;
    appendCp1251AsUtf8(bytes, result);
    return result;
}

}  // namespace core
