// SPDX-License-Identifier: LGPL-2.1-or-later
// The wire text: how the firmware reads the words of a command line and writes the numbers of
// its answers. Independent of the process locale, and on purpose not the program's parsers
// (core/base/text.h): the simulator plays the device, and a fault shared with the program's side
// would hide itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::wire {

// The words of a command line: runs of spaces and tabs separate them.
std::vector<std::string_view> splitWords(std::string_view line);

// A decimal integer with an optional sign; magnitudes beyond 10^15 saturate, so that they
// fail the range check instead of the syntax check.
bool parseInteger(std::string_view text, std::int64_t& out);
// A finite decimal number (an exponent is fine; inf, nan and a decimal comma are not).
bool parseNumber(std::string_view text, double& out);
// One or two hex digits, either case.
bool parseHexByte(std::string_view text, std::uint8_t& out);

// Fixed decimals; "inf" for a value that is not finite or whose magnitude reaches 10^7.
std::string fixed(double value, int decimals);
// As %.nE; "inf" for a value that is not finite.
std::string scientific(double value, int decimals);
// The shortest text that reads back as the value.
std::string shortest(double value);

// The device keeps a value exactly as it prints it, so that what is read back is what it
// computes with.
double keptFixed(double value, int decimals);
double keptScientific(double value, int decimals);

// Answer lines, each ending in CR LF.
std::string answer(std::string text);
std::string ok();
std::string error(std::string_view what);

inline constexpr std::string_view unknownCommand = "unknown command";
inline constexpr std::string_view badArguments = "bad arguments";
inline constexpr std::string_view outOfRange = "out of range";

}  // namespace sim::wire
