// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/alarm_log.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/platform.h"
#include "core/base/file_names.h"
#include "core/base/numbers.h"
#include "core/base/plain_time.h"
#include "core/base/text.h"
#include "core/recording/recording.h"

namespace core {

namespace {

constexpr std::string_view fileHeader =
    "#QevGraph alarms\n"
    "#time\trecording time\tthermometer\tchannel\trule\tvalue\tevent\tdetail\n";
constexpr std::size_t fieldCount = 8;

// Free text on one line of one field.
std::string oneField(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// A serial as the segment headers write it: printable ASCII only.
std::string serialField(std::string_view serial)
{
    std::string out;
    for (char c : serial) out += c > ' ' && c < 0x7f ? c : '?';
    return out;
}

// "d;hh:nn:ss", as the sample lines begin.
std::string recordingTimeField(double recordingTime)
{
    if (!std::isfinite(recordingTime)) return {};
    const std::string line = formatSampleLine(recordingTime, Measurement{});
    const std::size_t first = line.find(';');
    return line.substr(0, line.find(';', first + 1));
}

std::optional<double> parseRecordingTime(std::string_view text)
{
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    long long day = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + semicolon, day);
    if (error != std::errc() || end != text.data() + semicolon || day < 1) return std::nullopt;
    const auto second = parseTimeOfDay(text.substr(semicolon + 1));
    if (!second) return std::nullopt;
    return static_cast<double>(day - 1) * secondsPerDay + *second;
}

// "yyyy-mm-dd hh:nn:ss".
std::optional<PlainTime> parseWallTime(std::string_view text)
{
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto date = parseIsoDate(text.substr(0, space));
    const auto time = parseTimeOfDay(text.substr(space + 1));
    if (!date || !time) return std::nullopt;
    return *date + *time;
}

}  // namespace

std::string formatAlarmValue(const AlarmEvent& event)
{
    if (!std::isfinite(event.value)) return {};
    switch (event.rule) {
        case AlarmRule::Low:
        case AlarmRule::High:
            // The channel's value with the decimals of its sample lines.
            return formatFixed(event.value, event.channel % 2 == 0 ? 4 : 5);
        case AlarmRule::Stale:
            return formatFixed(event.value, 0);
        default:
            return formatGeneral(event.value, 6);
    }
}

namespace {

std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

std::filesystem::path alarmsPath(const std::filesystem::path& recording)
{
    std::filesystem::path path = recording;
    path.replace_extension(".alarms");
    return path;
}

std::string formatAlarmLine(const AlarmEvent& event)
{
    std::string line = formatPlainTime(event.wall, "yyyy-mm-dd hh:nn:ss");
    line += '\t' + recordingTimeField(event.recordingTime);
    line += '\t' + serialField(event.serial);
    line += '\t' + std::string(alarmChannelName(static_cast<std::size_t>(event.channel)));
    line += '\t' + std::string(alarmRuleName(event.rule));
    line += '\t' + formatAlarmValue(event);
    line += event.state == AlarmState::Raised ? "\traised\t" : "\tcleared\t";
    line += oneField(event.detail);
    return line;
}

std::optional<AlarmEvent> parseAlarmLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return std::nullopt;
    const auto fields = splitTabs(line);
    if (fields.size() != fieldCount) return std::nullopt;
    AlarmEvent event;
    const auto wall = parseWallTime(fields[0]);
    const auto rule = alarmRuleFromName(fields[4]);
    if (!wall || !rule) return std::nullopt;
    event.wall = *wall;
    event.rule = *rule;
    if (!fields[1].empty()) {
        const auto time = parseRecordingTime(fields[1]);
        if (!time) return std::nullopt;
        event.recordingTime = *time;
    }
    event.serial = std::string(fields[2]);
    if (isChannelRule(*rule)) {
        const auto channel = alarmChannelFromName(fields[3]);
        if (!channel) return std::nullopt;
        event.channel = static_cast<int>(*channel);
    } else if (fields[3] != "-") {
        return std::nullopt;
    }
    if (!fields[5].empty()) {
        event.value = parseValue(fields[5]);
        if (std::isnan(event.value)) return std::nullopt;
    }
    if (fields[6] == "raised")
        event.state = AlarmState::Raised;
    else if (fields[6] == "cleared")
        event.state = AlarmState::Cleared;
    else
        return std::nullopt;
    event.detail = std::string(fields[7]);
    return event;
}

AlarmLog::~AlarmLog()
{
    if (fd_ >= 0) platform::close(fd_);
}

bool AlarmLog::append(const AlarmEvent& event, std::string* error)
{
    const auto failed = [&](const std::string& what) {
        if (error) *error = what + " " + pathText(path_) + ": " + std::strerror(errno);
        return false;
    };
    std::string text;
    if (fd_ < 0) {
        // A new file gets the header; one left by an earlier run of the same name (a recording
        // continued) is appended to.
        using namespace platform;
        fd_ = openAt(currentFolder, path_, WriteOnly | Append | NoFollow);
        if (fd_ < 0 && errno == ENOENT) {
            fd_ = openAt(currentFolder, path_, WriteOnly | Append | CreateNew);
            if (fd_ >= 0) text = fileHeader;
        }
        if (fd_ < 0) return failed("Cannot open");
    }
    text += formatAlarmLine(event) + '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        const long long written = platform::write(fd_, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failed("Cannot write");
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (platform::syncFile(fd_) != 0 && errno != EINVAL) return failed("Cannot flush");
    return true;
}

std::optional<AlarmFile> readAlarmFile(const std::filesystem::path& path, FileError& error)
{
    const auto bytes = readRegularFile(path, maxAlarmsFileBytes, error);
    if (!bytes) return std::nullopt;
    AlarmFile file;
    const std::string_view text = *bytes;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (auto event = parseAlarmLine(line))
            file.events.push_back(std::move(*event));
        else if (!trimmed(line).empty() && line.front() != '#')
            ++file.skippedLines;
    }
    return file;
}

}  // namespace core
