// SPDX-License-Identifier: GPL-3.0-or-later
// The thermometer's text protocol: the command lines the session sends and the parsers of the
// device's answers, as pure functions from text to records (no device, no thread, no state).
// The session (device_session.h) runs them; the fuzz target feeds the parsers arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/measurement.h"

namespace core {

// Factors of one channel, as the device writes them.
struct ChannelFactors
{
    std::string r0, a, b, c;
    bool operator==(const ChannelFactors&) const = default;
};

// Filters of both channels.
struct FilterSettings
{
    std::string length1, length2, threshold1, threshold2;
    bool operator==(const FilterSettings&) const = default;
};

// The seven general settings, each the value of one setting command.
struct DeviceSettings
{
    std::string sampleTime, logTime, shutdownTime, temperatureUnit, decimals, scriptAutostart,
        filter;
    bool operator==(const DeviceSettings&) const = default;
};

// Correction of the internal reference resistor.
struct RrefCorrection
{
    std::string k, b;
    bool operator==(const RrefCorrection&) const = default;
};

// The script's state: its size, whether it runs, its error code (the device's words).
struct ScriptInfo
{
    std::string size, running, errorCode;
    bool operator==(const ScriptInfo&) const = default;
};

namespace protocol {

// Records per "log range" request, bytes per "script data" request, bytes per "script pdata"
// line.
inline constexpr int logRange = 32;
inline constexpr int scriptChunk = 128;
inline constexpr int scriptLine = 16;

// What a thermometer can hold. A count or size beyond it is no device's answer (a fault or a
// hostile device) and is refused with a bad-answer result, before anything is asked for it:
// believed, it would cost hours of exchanges and gigabytes of text.
//  - Log: records live in the thermometer's own flash, two temperatures each. 1,000,000
//    records are several megabytes, more than the memory of such an instrument holds (the
//    virtual thermometer keeps 10,000 by default, 1,000,000 at most). A record's line in a
//    range answer holds a few numbers: 128 bytes is several times the longest, so a range
//    answer longer than 128 bytes per record is refused too. The log text thus stays below
//    128 MB even when a device lies within these bounds.
//  - Script: it lives in the script flash, page count x page size. No thermometer has more
//    than 1024 pages of 4096 bytes (4 MiB; the factory geometry is 8 x 256), so a larger
//    script size is refused, and a chunk answer adds at most the bytes it was asked for.
inline constexpr long long maxLogRecords = 1'000'000;
inline constexpr std::size_t maxLogRecordText = 128;
inline constexpr long long maxScriptPages = 1024;
inline constexpr long long maxScriptPageSize = 4096;
inline constexpr long long maxScriptSize = maxScriptPages * maxScriptPageSize;

// --- command lines, each ended by "\n" ---

std::string measureLine();
std::string readFactorsLine(int channel);
std::string writeFactorsLine(int channel, const ChannelFactors& factors);
std::string readFiltersLine(int channel);
std::string writeFiltersLine(int channel, const FilterSettings& filters);
// The seven settings in the order of DeviceSettings: reading one, and writing it.
inline constexpr std::size_t settingCount = 7;
// The logging step ("time log", seconds) among them.
inline constexpr std::size_t logTimeSetting = 1;
// The field of `settings` that holds setting 0 to settingCount - 1.
std::string& settingValue(DeviceSettings& settings, std::size_t setting);
const std::string& settingValue(const DeviceSettings& settings, std::size_t setting);
std::string readSettingLine(std::size_t setting);
std::string writeSettingLine(std::size_t setting, const DeviceSettings& settings);
std::string readRrefLine();
std::string writeRrefLine(const RrefCorrection& correction);
// Reference point 1 or 2 at `resistance` ohms.
std::string correctRrefLine(int point, const std::string& resistance);
std::string logCountLine();
// Records first to last, counted from 1.
std::string logRangeLine(long long first, long long last);
std::string clearLogLine();
std::string scriptInfoLine();
std::string runScriptLine(bool start);
std::string passToScriptLine(const std::string& command);
// Script bytes from offset to end (exclusive).
std::string scriptDataLine(long long offset, long long end);
std::string eraseScriptLine();
std::string pageCountLine();
std::string pageSizeLine();
std::string pageBeginLine();
// Up to scriptLine bytes in hexadecimal.
std::string pageDataLine(std::span<const std::uint8_t> bytes);
std::string pageStoreLine(std::uint64_t page);
std::string scriptFixLine(std::uint64_t size);

// --- answers ---

// Trimmed and lower-cased, exactly "ok".
bool acknowledged(std::string_view answer);
// A "script start" / "script stop" answer: trimmed and lower-cased, it contains "ok".
bool scriptRunAcknowledged(std::string_view answer);
// The thermometer's own word for a refused command ("error: no script"): the answer's first
// line, trimmed, when it begins with "error" in any case; empty for any other answer. At most
// maxDeviceErrorText bytes, so that a device cannot flood a status line.
inline constexpr std::size_t maxDeviceErrorText = 200;
std::string deviceErrorText(std::string_view answer);

// A measurement answer: up to four fields after trimming and lowering the answer; `tokens`
// are those fields as they stood, `values` their numbers (NaN where a field is none).
struct MeasurementAnswer
{
    std::vector<std::string> tokens;
    Measurement values;
};
MeasurementAnswer parseMeasurement(std::string_view answer);

// Up to four trimmed fields of a "get_tcoef" answer; missing ones stay empty.
ChannelFactors parseChannelFactors(std::string_view answer);
// The length and threshold of a "get_fparam" answer (the first two fields, trimmed);
// nothing when the answer has fewer than two fields.
struct ChannelFilter
{
    std::string length, threshold;
};
std::optional<ChannelFilter> parseChannelFilter(std::string_view answer);
// A setting's value: the answer trimmed.
std::string parseSetting(std::string_view answer);
// Up to two trimmed fields of a "get_rcoef" answer; missing ones stay empty.
RrefCorrection parseRrefCorrection(std::string_view answer);
// The first three fields of a trimmed "script info" answer; nothing with fewer.
std::optional<ScriptInfo> parseScriptInfo(std::string_view answer);

// The record count of a "log count" answer: a decimal integer from 0 to maxLogRecords.
std::optional<long long> parseLogCount(std::string_view answer);
// Whether a range answer is no longer than `records` records can be.
bool logRangeFits(std::string_view answer, long long records);
// A range answer as the log text keeps it: a final empty line dropped.
std::string logRangeText(std::string answer);
// The size field of a "script info" answer: a decimal integer from 0 to maxScriptSize.
std::optional<long long> parseScriptSize(std::string_view answer);
// Appends the low 8 bits of each hexadecimal number at the start of a "script data" answer, up
// to the first word that is not one, and at most `wanted` bytes; returns how many.
std::size_t appendScriptChunk(std::string_view answer, std::size_t wanted,
                              std::vector<std::uint8_t>& bytes);
// The running test of an untrimmed "script info" answer: exactly three fields, the second an
// integer other than 0; anything else counts as stopped.
bool answerSaysRunning(std::string_view answer);
// A "script pcount" or "script psize" answer: an unsigned 32-bit decimal number.
std::optional<std::uint32_t> parseFlashParameter(std::string_view answer);

}  // namespace protocol

}  // namespace core
