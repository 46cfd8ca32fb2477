// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers for plain ASCII text (device answers, qev.ini, sysfs attributes, file names):
// white space, case and fields as the C locale has them, whatever the process locale says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

// Space, tab, line feed, carriage return, vertical tab, form feed.
constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Space and tab: what separates words on one line.
constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// 'A' to 'Z' lowered; every other byte as it is (UTF-8 sequences stay intact).
constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` without the leading and trailing characters `strip` accepts (white space by default).
constexpr std::string_view trimmed(std::string_view text, bool (*strip)(char) = isSpace)
{
    while (!text.empty() && strip(text.front())) text.remove_prefix(1);
    while (!text.empty() && strip(text.back())) text.remove_suffix(1);
    return text;
}

inline std::string lowerCase(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) c = lowerAscii(c);
    return lowered;
}

// Equal but for the case of ASCII letters.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// The fields of a device answer: every space or tab ends one, so n separators give n + 1
// fields, empty ones included (the field count is part of some answers' meaning).
inline std::vector<std::string> splitFields(std::string_view text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (isBlank(c))
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

}  // namespace core
