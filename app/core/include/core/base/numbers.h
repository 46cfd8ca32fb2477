// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers as the whole program reads and writes them: the two format records, decimal-separator
// normalisation, the number reader and the printf-style formatters.
//
// Everything here is independent of the process locale: numbers are read with
// std::from_chars and written with std::to_chars, so a user locale with a decimal comma can
// never leak into files or device commands. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A format record: the separators the program uses when it writes or reads numbers and
// date-times. Separators are UTF-8 texts (a locale's decimal separator may be multi-byte,
// for example U+066B).
struct FormatSettings
{
    std::string decimalSeparator = ".";
    std::string dateSeparator = "/";
    std::string timeSeparator = ":";
    std::string shortDateFormat = "dd/mm/yyyy";
};

// Decimal point: for everything stored in files or exchanged with the device.
inline const FormatSettings fixedFormat{};

// The user's decimal separator: for what the user reads or copies. Its decimal separator is
// "." until setLocalDecimalSeparator is called.
const FormatSettings& localFormat();

// Sets localFormat's decimal separator (the program does this once at start-up from the
// user's locale, before any other thread runs). An empty text keeps ".".
void setLocalDecimalSeparator(std::string separator);

// Every "," replaced by ".".
std::string normalizeDecimal(std::string_view text);

// The number in `text`:
//   - a text containing "inf" in any letter case gives +infinity (also "-inf");
//   - otherwise a decimal number with a decimal point, an optional sign and an optional
//     exponent; spaces and tabs before and after it are allowed;
//   - anything else (a decimal comma, trailing characters, an empty text) gives NaN.
// A number beyond the range of double gives +-infinity, one below it 0.
double parseValue(std::string_view text);

namespace detail {
// Every double of at least this magnitude rounds to infinity as a float (the midpoint between
// FLT_MAX and 2^128 rounds to even, which is infinity).
inline constexpr double floatOverflow = 0x1.ffffffp127;
}  // namespace detail

// True when `value` rounded to single precision is neither NaN nor infinite (a double
// beyond the float range is therefore not finite).
inline bool isFiniteValue(double value)
{
    return (value < 0 ? -value : value) < detail::floatOverflow;
}

// `value` rounded to single precision; values beyond the float range become +-infinity.
float toSingle(double value);

// printf("%<width>.<precision>f") with the given decimal separator, e.g. formatFixed(v, 4, 9)
// for "%9.4f". NaN and infinity are written as printf writes them ("nan", "-inf").
std::string formatFixed(double value, int precision, int width = 0,
                        std::string_view decimalSeparator = ".");

// printf("%.<precision>E"): one digit, `precision` decimals, "E", sign and at least two
// exponent digits (formatExponent(0.00012345, 5) == "1.23450E-04").
std::string formatExponent(double value, int precision, std::string_view decimalSeparator = ".");

// Scientific form with `digits` significant digits and an exponent of sign and at least
// three digits, the form of the statistics text (formatScientific(0.0012346, 5) ==
// "1.2346E-003").
std::string formatScientific(double value, int digits, std::string_view decimalSeparator = ".");

// printf("%.<digits>g"): general form with `digits` significant digits, trailing zeros
// dropped.
std::string formatGeneral(double value, int digits, std::string_view decimalSeparator = ".");

// The numbers of a list "a, b, ..." (separated by commas or semicolons, blanks allowed, an
// empty field skipped; decimal points): empty when one of them is not a finite number.
std::vector<double> parseNumberList(std::string_view text);

// The shortest text that reads back as exactly `value` (std::to_chars), with a decimal point:
// for numbers the program stores and reads again (certificates' coefficients).
std::string formatShortest(double value);

// Writes printf("%<width>.<precision>f") of a single-precision value to `out` (room for
// maxFloatFixedChars) and returns the number of characters. Fast path for the sample
// lines; the result equals formatFixed(value, precision, width).
constexpr std::size_t maxFloatFixedChars = 64;
std::size_t formatFloatFixedTo(char* out, float value, int precision, int width);

}  // namespace core
