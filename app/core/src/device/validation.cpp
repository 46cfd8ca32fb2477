// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/device/validation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/base/numbers.h"
#include "core/base/text.h"

namespace core {

namespace {

std::string wholeRange(long long low, long long high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// `text` as a whole number within low..high, or the error naming field `field`.
std::optional<FieldError> checkWhole(std::string_view text, long long low, long long high,
                                     std::size_t field, std::string_view name)
{
    const auto value = wholeNumber(text);
    if (value && *value >= low && *value <= high) return std::nullopt;
    return FieldError{field, std::string(name), wholeRange(low, high)};
}

std::optional<FieldError> checkSingle(std::string_view text, std::size_t field,
                                      std::string_view name, bool notNegative)
{
    const auto value = singleNumber(text);
    if (value && (!notNegative || *value >= 0)) return std::nullopt;
    return FieldError{field, std::string(name),
                      notNegative ? "a number not below 0, with a decimal point"
                                  : "a number with a decimal point, within single precision"};
}

// A number of seconds from 0 to `high` ("inf" and "nan" are none).
std::optional<FieldError> checkSeconds(std::string_view text, double high, std::size_t field,
                                       std::string_view name, double& seconds)
{
    const double value = parseValue(text);
    if (std::isfinite(value) && value >= 0 && value <= high) {
        seconds = value;
        return std::nullopt;
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.0f", high);
    return FieldError{field, std::string(name),
                      std::string("a number of seconds from 0 to ") + limit};
}

}  // namespace

std::optional<long long> wholeNumber(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take a second sign; only digits may follow the first.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr unsigned long long largest = 9223372036854775807ULL;
    if (magnitude > largest + (negative ? 1 : 0)) return std::nullopt;
    if (!negative) return static_cast<long long>(magnitude);
    return magnitude == largest + 1 ? -static_cast<long long>(largest) - 1
                                    : -static_cast<long long>(magnitude);
}

std::optional<double> singleNumber(std::string_view text)
{
    const double value = parseValue(text);
    if (std::isnan(value) || !isFiniteValue(value)) return std::nullopt;
    // A number written with a digit other than 0 that is 0 as a float (3.9E-357 for 3.9E-3)
    // would reach the device as nothing it was meant to be.
    const std::string_view digits = text.substr(0, text.find_first_of("eE"));
    if (static_cast<float>(value) == 0 && digits.find_first_of("123456789") != text.npos)
        return std::nullopt;
    return value;
}

std::optional<FieldError> checkSettings(const DeviceSettings& settings)
{
    const auto name = [](std::size_t field) { return settingNames[field]; };
    if (auto error = checkWhole(settings.sampleTime, minPeriod, maxPeriod, 0, name(0)))
        return error;
    if (auto error = checkWhole(settings.logTime, minPeriod, maxPeriod, 1, name(1))) return error;
    if (auto error = checkWhole(settings.shutdownTime, 0, maxShutdown, 2, name(2))) return error;
    const std::string unit = lowerCase(trimmed(settings.temperatureUnit));
    if (unit != "c" && unit != "f") return FieldError{3, std::string(name(3)), "C or F"};
    if (auto error = checkWhole(settings.decimals, 1, 3, 4, name(4))) return error;
    for (const std::size_t flag : {std::size_t{5}, std::size_t{6}}) {
        const auto value = wholeNumber(protocol::settingValue(settings, flag));
        if (!value || (*value != 0 && *value != 1))
            return FieldError{flag, std::string(name(flag)), "0 or 1"};
    }
    return std::nullopt;
}

std::optional<FieldError> checkFilters(const FilterSettings& filters)
{
    if (auto error =
            checkWhole(filters.length1, minFilterLength, maxFilterLength, 0, filterNames[0]))
        return error;
    if (auto error =
            checkWhole(filters.length2, minFilterLength, maxFilterLength, 1, filterNames[1]))
        return error;
    if (auto error = checkSingle(filters.threshold1, 2, filterNames[2], true)) return error;
    return checkSingle(filters.threshold2, 3, filterNames[3], true);
}

std::optional<FieldError> checkFactor(std::size_t field, std::string_view text)
{
    return checkSingle(text, field, factorNames.at(field), false);
}

std::optional<FieldError> checkFactors(const ChannelFactors& factors)
{
    const std::array<const std::string*, 4> fields = {&factors.r0, &factors.a, &factors.b,
                                                      &factors.c};
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (auto error = checkFactor(i, *fields[i])) return error;
    return std::nullopt;
}

std::optional<FieldError> checkReferenceResistance(std::string_view text)
{
    return checkSingle(text, 0, "resistance", false);
}

std::optional<FieldError> checkLogStep(std::string_view text)
{
    return checkWhole(text, minPeriod, maxPeriod, 0, "step");
}

std::optional<Assignment> parseAssignment(std::string_view pair,
                                          std::span<const std::string_view> names, bool decimal)
{
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const auto name = std::find(names.begin(), names.end(), pair.substr(0, equals));
    if (name == names.end()) return std::nullopt;
    const std::string_view value = trimmed(pair.substr(equals + 1));
    return Assignment{static_cast<std::size_t>(name - names.begin()),
                      decimal ? normalizeDecimal(value) : std::string(value)};
}

std::optional<FieldError> checkChannel(std::string_view text, std::string_view name)
{
    const auto value = wholeNumber(text);
    if (value && (*value == 1 || *value == 2)) return std::nullopt;
    return FieldError{0, std::string(name), "1 or 2"};
}

std::optional<FieldError> checkLineText(std::string_view text, std::string_view name)
{
    if (text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos)
        return std::nullopt;
    return FieldError{0, std::string(name),
                      "a single line (without carriage return, line feed or NUL)"};
}

std::optional<FieldError> checkMeasureOptions(const MeasureOptionTexts& texts,
                                              MeasureOptions& options)
{
    MeasureOptions checked;
    const auto count = wholeNumber(texts.count);
    if (!count || *count < 0 || *count > maxCount)
        return FieldError{0, "count", "a whole number from 0 to " + std::to_string(maxCount)};
    checked.count = *count;
    if (auto error = checkSeconds(texts.interval, maxInterval, 1, "interval", checked.interval))
        return error;
    if (auto error = checkSeconds(texts.duration, maxDuration, 2, "duration", checked.duration))
        return error;
    options = checked;
    return std::nullopt;
}

}  // namespace core
