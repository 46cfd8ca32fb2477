// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for values a user gives the thermometer, one check per record: the window's pages
// call them before they queue a write (they focus the field and show their own message), and
// qevctl calls them before it sends anything (it names the field and what the field allows).
// The session sends texts as it gets them (protocol.h): what reaches it has passed here.
//
// Every rule is on the text as it stands (a decimal comma must already have become a point,
// normalizeDecimal) and independent of the process locale. Pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/device/protocol.h"

namespace core {

// What is wrong with a value: the field of its record (the index in the record's order, for a
// page to focus its control), the field's name as qevctl and its JSON output call it, and what
// the field allows.
struct FieldError
{
    std::size_t field = 0;
    std::string name;
    std::string allowed;  // "a whole number from 1 to 3600"

    // "sample_time must be a whole number from 1 to 3600".
    std::string message() const { return name + " must be " + allowed; }
    bool operator==(const FieldError&) const = default;
};

// The names of the fields, in the order of their records (DeviceSettings, FilterSettings,
// ChannelFactors, RrefCorrection).
inline constexpr std::array<std::string_view, protocol::settingCount> settingNames = {
    "sample_time", "log_time", "shutdown_time", "unit", "decimals", "script_autostart", "filter"};
inline constexpr std::array<std::string_view, 4> filterNames = {"length1", "length2", "threshold1",
                                                                "threshold2"};
inline constexpr std::array<std::string_view, 4> factorNames = {"R0", "A", "B", "C"};
inline constexpr std::array<std::string_view, 2> rrefNames = {"k", "b"};

// The ranges the thermometer keeps (seconds, minutes, samples).
inline constexpr long long minPeriod = 1;  // sample time and logging step
inline constexpr long long maxPeriod = 3600;
inline constexpr long long maxShutdown = 64800;
inline constexpr long long minFilterLength = 1;
inline constexpr long long maxFilterLength = 100;

// A whole number: an optional sign and decimal digits, white space around them allowed
// ("0010" is 10). Nothing for anything else, or beyond the range of long long.
std::optional<long long> wholeNumber(std::string_view text);

// A number with a decimal point (parseValue) that a single-precision float holds: the device
// keeps factors, thresholds and resistances as floats. "inf", "nan", a number beyond the float
// range and one too small for a float to hold anything of it (not written as 0) are none.
std::optional<double> singleNumber(std::string_view text);

// The general settings (Settings page's Write, `qevctl settings set`): sample time and logging
// step 1..3600 s, shutdown 0..64800 min (whole numbers), unit C or F (either case), decimals
// 1..3, script autostart and filter 0 or 1. The first field that breaks its rule, in the
// record's order; nothing when all pass.
std::optional<FieldError> checkSettings(const DeviceSettings& settings);

// The input filters (Filter settings' Write, `qevctl filter set`): each length a whole number
// 1..100, each threshold a single-precision number not below 0 (no upper bound: the device
// judges it). The first bad field in the record's order (length1, length2, threshold1,
// threshold2).
std::optional<FieldError> checkFilters(const FilterSettings& filters);

// One factor of a channel (field 0..3: R0, A, B, C): a single-precision number. The
// Calibration page checks its edits one by one (an edit after a bad one keeps what was typed);
// checkFactors checks a whole record in order.
std::optional<FieldError> checkFactor(std::size_t field, std::string_view text);
std::optional<FieldError> checkFactors(const ChannelFactors& factors);

// The known resistance of a reference point (Point 1, Point 2, `qevctl rref point`): a
// single-precision number. Field 0, named "resistance".
std::optional<FieldError> checkReferenceResistance(std::string_view text);

// The time step between the records of the device log on a chart, as `qevctl log read --step`
// takes it: a whole number of seconds 1..3600 (the window's Log page limits what is typed to
// that range instead, logStep). Field 0, named "step".
std::optional<FieldError> checkLogStep(std::string_view text);

// One field of a record given as KEY=VALUE (`qevctl settings set`, `qevctl filter set`).
struct Assignment
{
    std::size_t field = 0;  // KEY's index among the record's names
    std::string value;
    bool operator==(const Assignment&) const = default;
};

// `pair` read as KEY=VALUE: KEY, everything before the first "=", exactly one of `names`;
// VALUE the rest without the white space around it, with a decimal comma made a point when
// `decimal`. Nothing for a text without "=" or with another KEY. The value is not checked
// here: checkLineText, then the record's check.
std::optional<Assignment> parseAssignment(std::string_view pair,
                                          std::span<const std::string_view> names, bool decimal);

// A channel or a reference point: 1 or 2. Field 0, named `name`.
std::optional<FieldError> checkChannel(std::string_view text, std::string_view name);

// A text that goes to the device inside one command line (a line for the running script):
// no carriage return, line feed or NUL, each of which would end the line early or let the
// device read a second command. Field 0, named `name`.
std::optional<FieldError> checkLineText(std::string_view text, std::string_view name);

// A measurement run (qevctl's measure and record) as typed: the number of measurements (0:
// until stopped), the seconds between two of them, the seconds of the whole run (0: until
// stopped).
struct MeasureOptionTexts
{
    std::string count = "0";
    std::string interval = "1";
    std::string duration = "0";
};
struct MeasureOptions
{
    long long count = 0;
    double interval = 1;
    double duration = 0;
};
inline constexpr double maxInterval = 86400;  // a day
inline constexpr double maxDuration = 1e9;    // about 31 years, within every clock's range
inline constexpr long long maxCount = 1'000'000'000'000;

// The options of `texts`: count a whole number 0..10^12, interval a number of seconds
// 0..86400, duration a number of seconds 0..10^9 (fields 0, 1, 2: "count", "interval",
// "duration"). Fills `options` when all pass.
std::optional<FieldError> checkMeasureOptions(const MeasureOptionTexts& texts,
                                              MeasureOptions& options);

}  // namespace core
