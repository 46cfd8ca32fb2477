// SPDX-License-Identifier: LGPL-2.1-or-later
#include "wire_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace sim::wire {

namespace {

constexpr double maxShown = 1e7;  // larger magnitudes show as over-range

}  // namespace

std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool parseInteger(std::string_view text, std::int64_t& out)
{
    bool negative = false;
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') return false;
        value = std::min<std::int64_t>(value * 10 + (ch - '0'), 1'000'000'000'000'000);
    }
    out = negative ? -value : value;
    return true;
}

bool parseNumber(std::string_view text, double& out)
{
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
    }
    if (text.empty()) return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool parseHexByte(std::string_view text, std::uint8_t& out)
{
    if (text.empty() || text.size() > 2) return false;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value) || std::fabs(value) >= maxShown) return "inf";
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, end);
    // A value that rounds to zero has no sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string scientific(double value, int decimals)
{
    if (!std::isfinite(value)) return "inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::scientific, decimals);
    std::string text(buffer, end);
    for (auto& ch : text)
        if (ch == 'e') ch = 'E';
    return text;
}

std::string shortest(double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

double keptFixed(double value, int decimals)
{
    double kept = value;
    parseNumber(fixed(value, decimals), kept);
    return kept;
}

double keptScientific(double value, int decimals)
{
    double kept = value;
    parseNumber(scientific(value, decimals), kept);
    return kept;
}

std::string answer(std::string text)
{
    return text + "\r\n";
}

std::string ok()
{
    return "ok\r\n";
}

std::string error(std::string_view what)
{
    return "error: " + std::string(what) + "\r\n";
}

}  // namespace sim::wire
