// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/device/protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "core/base/numbers.h"
#include "core/base/text.h"

namespace core::protocol {

namespace {

constexpr const char* settingWords[settingCount] = {
    "time sample", "time log", "time shutdown", "tunit", "decimal", "script autostart", "filter",
};

// The field of setting 0 to settingCount - 1, in the order of settingWords.
template <typename Settings>
auto& fieldOf(Settings& s, std::size_t setting)
{
    const std::array fields{&s.sampleTime, &s.logTime,         &s.shutdownTime, &s.temperatureUnit,
                            &s.decimals,   &s.scriptAutostart, &s.filter};
    return *fields[setting];
}

// A whole text that is a decimal integer without sign; false for anything else.
template <typename Int>
bool parseUnsigned(std::string_view text, Int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last && *first != '-';
}

// A whole text that is a decimal integer, with an optional minus sign.
bool parseInteger(std::string_view text, long long& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

// The first `count` fields of a trimmed answer, each trimmed; missing ones stay empty.
template <std::size_t count>
std::array<std::string, count> trimmedFields(std::string_view answer)
{
    const auto fields = splitFields(trimmed(answer));
    std::array<std::string, count> result;
    for (std::size_t i = 0; i < std::min(count, fields.size()); ++i)
        result[i] = std::string(trimmed(fields[i]));
    return result;
}

}  // namespace

// --- command lines ---

std::string& settingValue(DeviceSettings& settings, std::size_t setting)
{
    return fieldOf(settings, setting);
}

const std::string& settingValue(const DeviceSettings& settings, std::size_t setting)
{
    return fieldOf(settings, setting);
}

std::string measureLine()
{
    return "tr\n";
}

std::string readFactorsLine(int channel)
{
    return "get_tcoef " + std::to_string(channel) + "\n";
}

std::string writeFactorsLine(int channel, const ChannelFactors& f)
{
    return "set_tcoef " + std::to_string(channel) + " " + f.r0 + " " + f.a + " " + f.b + " " + f.c +
           "\n";
}

std::string readFiltersLine(int channel)
{
    return "get_fparam " + std::to_string(channel) + "\n";
}

std::string writeFiltersLine(int channel, const FilterSettings& filters)
{
    const std::string& length = channel == 1 ? filters.length1 : filters.length2;
    const std::string& threshold = channel == 1 ? filters.threshold1 : filters.threshold2;
    return "set_fparam " + std::to_string(channel) + " " + length + " " + threshold + "\n";
}

std::string readSettingLine(std::size_t setting)
{
    return std::string(settingWords[setting]) + "\n";
}

std::string writeSettingLine(std::size_t setting, const DeviceSettings& settings)
{
    return std::string(settingWords[setting]) + " " + settingValue(settings, setting) + "\n";
}

std::string readRrefLine()
{
    return "get_rcoef\n";
}

std::string writeRrefLine(const RrefCorrection& correction)
{
    return "set_rcoef " + correction.k + " " + correction.b + "\n";
}

std::string correctRrefLine(int point, const std::string& resistance)
{
    return "rclb " + std::to_string(point - 1) + " " + resistance + "\n";
}

std::string logCountLine()
{
    return "log count\n";
}

std::string logRangeLine(long long first, long long last)
{
    return "log range " + std::to_string(first) + " " + std::to_string(last) + "\n";
}

std::string clearLogLine()
{
    return "log clr\n";
}

std::string scriptInfoLine()
{
    return "script info\n";
}

std::string runScriptLine(bool start)
{
    return start ? "script start\n" : "script stop\n";
}

std::string passToScriptLine(const std::string& command)
{
    return "script pass " + command + "\n";
}

std::string scriptDataLine(long long offset, long long end)
{
    return "script data " + std::to_string(offset) + " " + std::to_string(end) + "\n";
}

std::string eraseScriptLine()
{
    return "script erase\n";
}

std::string pageCountLine()
{
    return "script pcount\n";
}

std::string pageSizeLine()
{
    return "script psize\n";
}

std::string pageBeginLine()
{
    return "script pbegin\n";
}

std::string pageDataLine(std::span<const std::uint8_t> bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string line = "script pdata";
    for (const std::uint8_t byte : bytes) {
        line += ' ';
        line += hex[byte >> 4];
        line += hex[byte & 0x0f];
    }
    line += '\n';
    return line;
}

std::string pageStoreLine(std::uint64_t page)
{
    return "script pstore " + std::to_string(page) + "\n";
}

std::string scriptFixLine(std::uint64_t size)
{
    return "script pfix " + std::to_string(size) + "\n";
}

// --- answers ---

bool acknowledged(std::string_view answer)
{
    return lowerCase(trimmed(answer)) == "ok";
}

bool scriptRunAcknowledged(std::string_view answer)
{
    return lowerCase(trimmed(answer)).find("ok") != std::string::npos;
}

std::string deviceErrorText(std::string_view answer)
{
    std::string_view line = trimmed(answer);
    line = trimmed(line.substr(0, line.find_first_of("\r\n")));
    constexpr std::string_view word = "error";
    if (line.size() < word.size() || !equalsIgnoringCase(line.substr(0, word.size()), word))
        return {};
    return std::string(trimmed(line.substr(0, maxDeviceErrorText)));
}

MeasurementAnswer parseMeasurement(std::string_view answer)
{
    MeasurementAnswer parsed;
    parsed.values.values.fill(std::numeric_limits<float>::quiet_NaN());
    auto fields = splitFields(lowerCase(trimmed(answer)));
    fields.resize(std::min<std::size_t>(4, fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i)
        parsed.values[i] = toSingle(parseValue(trimmed(fields[i])));
    parsed.tokens = std::move(fields);
    return parsed;
}

ChannelFactors parseChannelFactors(std::string_view answer)
{
    auto [r0, a, b, c] = trimmedFields<4>(answer);
    return {std::move(r0), std::move(a), std::move(b), std::move(c)};
}

std::optional<ChannelFilter> parseChannelFilter(std::string_view answer)
{
    const auto fields = splitFields(trimmed(answer));
    if (fields.size() < 2) return std::nullopt;
    return ChannelFilter{std::string(trimmed(fields[0])), std::string(trimmed(fields[1]))};
}

std::string parseSetting(std::string_view answer)
{
    return std::string(trimmed(answer));
}

RrefCorrection parseRrefCorrection(std::string_view answer)
{
    auto [k, b] = trimmedFields<2>(answer);
    return {std::move(k), std::move(b)};
}

std::optional<ScriptInfo> parseScriptInfo(std::string_view answer)
{
    auto fields = splitFields(trimmed(answer));
    if (fields.size() < 3) return std::nullopt;
    return ScriptInfo{std::move(fields[0]), std::move(fields[1]), std::move(fields[2])};
}

std::optional<long long> parseLogCount(std::string_view answer)
{
    long long count = 0;
    if (!parseInteger(trimmed(answer), count) || count < 0 || count > maxLogRecords)
        return std::nullopt;
    return count;
}

bool logRangeFits(std::string_view answer, long long records)
{
    return records >= 0 && records <= maxLogRecords &&
           answer.size() <= static_cast<std::size_t>(records) * maxLogRecordText;
}

std::string logRangeText(std::string answer)
{
    if (answer.size() > 1 && answer.ends_with("\n\n")) answer.pop_back();
    return answer;
}

std::optional<long long> parseScriptSize(std::string_view answer)
{
    long long size = 0;
    if (!parseInteger(splitFields(trimmed(answer))[0], size) || size < 0 || size > maxScriptSize)
        return std::nullopt;
    return size;
}

std::size_t appendScriptChunk(std::string_view answer, std::size_t wanted,
                              std::vector<std::uint8_t>& bytes)
{
    const char* p = answer.data();
    const char* const end = p + answer.size();
    std::size_t added = 0;
    while (added < wanted) {
        while (p != end && isSpace(*p)) ++p;
        std::uint32_t value = 0;
        const auto [next, ec] = std::from_chars(p, end, value, 16);
        if (ec != std::errc()) break;
        bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
        ++added;
        p = next;
    }
    return added;
}

bool answerSaysRunning(std::string_view answer)
{
    const auto fields = splitFields(answer);
    long long running = 0;
    return fields.size() == 3 && parseInteger(fields[1], running) && running != 0;
}

std::optional<std::uint32_t> parseFlashParameter(std::string_view answer)
{
    std::uint32_t value = 0;
    if (!parseUnsigned(trimmed(answer), value)) return std::nullopt;
    return value;
}

}  // namespace core::protocol
