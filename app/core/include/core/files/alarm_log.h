// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms a recording raised, kept in a file beside it: NAME.alarms beside NAME.qev (the
// .qev format has no place for them and stays as it is). A text file of lines, each ended by
// a line feed, fields separated by tabs:
//
//   #QevGraph alarms
//   #time<TAB>recording time<TAB>thermometer<TAB>channel<TAB>rule<TAB>value<TAB>event<TAB>detail
//   2026-12-14 09:31:05<TAB>1;00:01:00<TAB>QEV00417<TAB>T1<TAB>high<TAB>30.1234<TAB>raised<TAB>
//
//   time            the local wall-clock time "yyyy-mm-dd hh:nn:ss"
//   recording time  as the first two fields of a sample line ("d;hh:nn:ss", seconds since day
//                   1, 00:00 of the recording), so that the alarm lies on the chart where the
//                   samples of that moment lie; empty when the recording had no time for it
//   thermometer     its serial number (printable ASCII; anything else written as "?")
//   channel         T1, R1, T2, R2, or "-" for the run's alarms
//   rule            low, high, drift, stale, device-lost, stopped, write-failure
//   value           what broke the rule (core/recording/alarms.h), with a decimal point; empty for
//   none event           raised or cleared detail          free text of the run's alarms (tabs and
//   line breaks written as spaces)
//
// Lines starting with "#" and empty lines are comments; a line that is not of this form is
// skipped by the reader, which counts it. The file is appended to line by line, each line one
// write() and flushed to disk, so a killed recorder leaves every alarm it logged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/regular_file.h"
#include "core/recording/alarms.h"

namespace core {

// An alarms file holds a few lines per alarm; a run that raised hundreds of thousands of them
// still stays far below this.
inline constexpr std::uint64_t maxAlarmsFileBytes = 64ull << 20;

// NAME.alarms beside NAME.qev (the recording's name with its extension replaced).
std::filesystem::path alarmsPath(const std::filesystem::path& recording);

// The event's value as its line writes it: the channel's decimals for a band, whole seconds for
// a stale channel, six significant digits for a drift; empty without one.
std::string formatAlarmValue(const AlarmEvent& event);

// The event's line, without its line feed.
std::string formatAlarmLine(const AlarmEvent& event);
// The event a line holds; nothing for a comment, an empty line or a line of another form.
// The reader takes what describeAlarm needs: rule, state, channel, value, detail, times and
// serial (the limit is not kept).
std::optional<AlarmEvent> parseAlarmLine(std::string_view line);

// The alarms file of one recording, created with its header when the first alarm comes and
// appended to afterwards. Never follows a symbolic link at its name (the name is the
// program's, derived from the recording's). One thread.
class AlarmLog
{
public:
    explicit AlarmLog(std::filesystem::path path) : path_(std::move(path)) {}
    ~AlarmLog();
    AlarmLog(const AlarmLog&) = delete;
    AlarmLog& operator=(const AlarmLog&) = delete;

    // Appends the event's line and flushes it to disk. False, with the reason in `error`
    // (when given), when it could not be written; the next call tries again.
    bool append(const AlarmEvent& event, std::string* error = nullptr);

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

struct AlarmFile
{
    std::vector<AlarmEvent> events;
    std::size_t skippedLines = 0;  // lines of another form
};

// The alarms of `path` (a regular file of at most maxAlarmsFileBytes). Nothing, with `error`
// set, when it cannot be read; a missing file gives ENOENT.
std::optional<AlarmFile> readAlarmFile(const std::filesystem::path& path, FileError& error);

}  // namespace core
