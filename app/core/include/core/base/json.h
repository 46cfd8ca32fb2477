// SPDX-License-Identifier: GPL-3.0-or-later
// JSON as the program writes it for other systems (qevctl's --json output, the broker's
// messages) and reads it back (a remote thermometer's messages): strings, numbers written with
// a decimal point whatever the process locale, and a reader for the small objects the program
// itself sends.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// `text` as a JSON string (quoted, escaped; bytes that are not UTF-8 text pass unchanged).
std::string jsonString(std::string_view text);

// `value` with `precision` decimals, or null when it is not finite (JSON has no NaN).
std::string jsonFixed(double value, int precision);

// A value of a parsed object. Strings are unescaped (\uXXXX as UTF-8); an object or an array
// keeps its text, for parseJsonObject again.
struct JsonValue
{
    enum class Kind { Null, Bool, Number, String, Object, Array };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // String: the string; Object, Array: the text

    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
};

using JsonObject = std::map<std::string, JsonValue, std::less<>>;

// One JSON object (white space around it allowed) with its members; nothing when the text is
// not exactly one well-formed object (a member named twice keeps the last). Numbers are read
// with a decimal point whatever the locale; nesting deeper than 16 levels is refused.
std::optional<JsonObject> parseJsonObject(std::string_view text);

// The number of member `key`, nothing when it is missing or null, or is no number.
std::optional<double> jsonNumberOf(const JsonObject& object, std::string_view key);
// The string of member `key`, nothing when it is missing or no string.
std::optional<std::string> jsonStringOf(const JsonObject& object, std::string_view key);

}  // namespace core
