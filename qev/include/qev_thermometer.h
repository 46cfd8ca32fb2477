// SPDX-License-Identifier: LGPL-2.1-or-later
/* What a qev thermometer is, for the library and its programs alike: a USB HID device whose
 * manufacturer string is "solvek" and whose product string is "qev thermometer", each compared
 * whole, ignoring only the case of ASCII letters (no white space is trimmed). Header only and
 * C++ only: not an export of libqev (qev.h lists those). */
#pragma once

#include <string_view>

namespace qev {

// `text` equals `expected` (plain ASCII) but for the case of ASCII letters. Char is char (UTF-8
// text, e.g. from sysfs) or wchar_t (the library's USB strings).
template <typename Char>
constexpr bool equalsIgnoringAsciiCase(std::basic_string_view<Char> text, std::string_view expected)
{
    if (text.size() != expected.size()) return false;
    const auto lower = [](auto c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(static_cast<long>(text[i])) != lower(static_cast<long>(expected[i])))
            return false;
    return true;
}

// The device's USB manufacturer and product strings (cut at their first NUL) name a
// thermometer.
template <typename Char>
constexpr bool isThermometer(std::basic_string_view<Char> manufacturer,
                             std::basic_string_view<Char> product)
{
    return equalsIgnoringAsciiCase(manufacturer, "solvek") &&
           equalsIgnoringAsciiCase(product, "qev thermometer");
}

}  // namespace qev
