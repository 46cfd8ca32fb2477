// SPDX-License-Identifier: GPL-3.0-or-later
// Alarms of a recording that runs unattended: the rules, their settings and the monitor that
// applies them to the samples as they arrive.
//
// Per channel (T1, R1, T2, R2, the measurement's order):
//   - a band: a finite value below `low` raises "low", one above `high` raises "high"; the
//     alarm clears with the first finite value back inside;
//   - a drift limit per minute: the slope of the least-squares line through the channel's
//     finite values of the last minute (at least its last two values, so that a slow poll
//     still compares one sample with the one before), once they span half a minute, beyond
//     the limit in either direction;
//   - a stale limit: no finite value for that many seconds (a channel without a sensor, a
//     thermometer that stopped answering or was unplugged); it clears with the next finite
//     value.
// Per run: the thermometer lost (cleared when it is back), the recording stopped, and the
// recording's file (its journal) or the disk failing.
//
// An alarm is raised once when its condition starts and cleared once when it ends, so a long
// excursion gives two events, not one per sample. Everything here is plain data and arithmetic
// on the caller's thread; the caller stamps each event with the wall-clock time, the
// recording time and the thermometer before it logs, notifies or runs a hook.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/ini_file.h"
#include "core/base/measurement.h"
#include "core/base/plain_time.h"

namespace core {

enum class AlarmRule { Low, High, Drift, Stale, DeviceLost, Stopped, WriteFailure };
inline constexpr std::size_t alarmRuleCount = 7;

// The rule's name in the alarms file, in qevctl's --alarm and in the hook's environment:
// "low", "high", "drift", "stale", "device-lost", "stopped", "write-failure".
std::string_view alarmRuleName(AlarmRule rule);
std::optional<AlarmRule> alarmRuleFromName(std::string_view name);
// Whether the rule watches one channel (low, high, drift, stale) or the whole run.
constexpr bool isChannelRule(AlarmRule rule)
{
    return rule == AlarmRule::Low || rule == AlarmRule::High || rule == AlarmRule::Drift ||
           rule == AlarmRule::Stale;
}

// "T1", "R1", "T2", "R2" for 0..3; the channel of a name in any letter case.
std::string_view alarmChannelName(std::size_t channel);
std::optional<std::size_t> alarmChannelFromName(std::string_view name);

// One channel's rules; a rule that is not set is off.
struct ChannelAlarms
{
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> driftPerMinute;  // in the channel's unit per minute, > 0
    std::optional<double> staleSeconds;    // > 0

    bool any() const { return low || high || driftPerMinute || staleSeconds; }
    bool operator==(const ChannelAlarms&) const = default;
};

struct AlarmSettings
{
    std::array<ChannelAlarms, 4> channels;
    bool deviceLost = true;
    bool stopped = true;
    bool writeFailure = true;

    bool operator==(const AlarmSettings&) const = default;
};

// [Alarms] of qev.ini: T1Low, T1High, T1Drift, T1Stale, ... R2Stale (a number with a decimal
// point, or a comma as a hand-edited file may have it; missing, empty or not a finite number:
// the rule is off; a drift or stale limit of 0 or below is off), DeviceLost, Stopped,
// WriteFailure (1 or 0, default 1).
AlarmSettings readAlarmSettings(const IniFile& ini);
// Writes every key of [Alarms] (a rule that is off as an empty value), numbers as they read
// back exactly.
void writeAlarmSettings(IniFile& ini, const AlarmSettings& settings);

// Applies one rule given as text, as `qevctl record --alarm SPEC` takes it:
//   CH:low=X  CH:high=X  CH:band=LOW..HIGH  CH:drift=X  CH:stale=S  CH:off
//   device-lost=on|off  stopped=on|off  write-failure=on|off
// CH is T1, R1, T2 or R2 in any letter case; numbers with a decimal point. A band whose low
// end lies above its high end, a drift or stale limit that is not above 0, or anything else
// leaves `settings` as it was and returns what is wrong.
std::optional<std::string> applyAlarmSpec(std::string_view spec, AlarmSettings& settings);

// Checks the channels' rules as a whole: a low limit above the high one gives the message.
std::optional<std::string> checkAlarmSettings(const AlarmSettings& settings);

enum class AlarmState { Raised, Cleared };

// One alarm raised or cleared.
struct AlarmEvent
{
    AlarmRule rule = AlarmRule::Low;
    AlarmState state = AlarmState::Raised;
    int channel = -1;  // 0..3 for a channel's rule, -1 for the run's
    // What broke the rule: the value (low, high), the drift per minute, the seconds without a
    // value (stale); NaN for the run's rules.
    double value = std::numeric_limits<double>::quiet_NaN();
    // The limit it broke (NaN for the run's rules).
    double limit = std::numeric_limits<double>::quiet_NaN();
    std::string detail;  // the run's: why it stopped, what failed

    // Filled by the caller.
    PlainTime wall = 0;  // local wall-clock time
    // Seconds since day 1, 00:00 of the recording (the sample lines' time); NaN when the
    // recording has no time for it.
    double recordingTime = std::numeric_limits<double>::quiet_NaN();
    std::string serial;
};

// One line for people (the log, the journal, a notification's body): "T1 above 30 (30.1234)",
// "T2 drifts 0.0123 per minute (limit 0.01)", "R1 without a value for 45 s (limit 30 s)",
// "thermometer lost", "recording stopped: signal", and "... cleared" / "back" for the end.
std::string describeAlarm(const AlarmEvent& event);

// Applies the settings to one thermometer's samples. Times are seconds on a monotonic scale.
class AlarmMonitor
{
public:
    explicit AlarmMonitor(AlarmSettings settings = {});

    const AlarmSettings& settings() const { return settings_; }

    // The run starts (or starts again) at `time`: the stale limits count from here.
    void start(double time);
    // A sample taken at `time`: the band, drift and stale rules. Non-finite values (NaN, an
    // "inf" answer) are no value.
    std::vector<AlarmEvent> sample(double time, const Measurement& values);
    // No sample at `time` (a failed measurement, a thermometer away): the stale rules.
    std::vector<AlarmEvent> idle(double time);

    // The run's alarms; nothing when its setting is off, or (lost, back) when nothing changes.
    std::optional<AlarmEvent> deviceLost();
    std::optional<AlarmEvent> deviceBack();
    std::optional<AlarmEvent> stopped(std::string reason);
    std::optional<AlarmEvent> writeFailed(std::string what);

    // Whether the channel's rule is raised now (the window marks the channel).
    bool active(std::size_t channel, AlarmRule rule) const;
    bool anyActive(std::size_t channel) const;

private:
    struct Channel
    {
        std::deque<std::pair<double, double>> window;  // (time, value), the last minute
        double lastValue = 0;                          // time of the last finite value
        bool low = false;
        bool high = false;
        bool drift = false;
        bool stale = false;
    };

    void checkStale(std::size_t c, double time, std::vector<AlarmEvent>& events);
    static std::optional<double> driftPerMinute(const Channel& channel);

    AlarmSettings settings_;
    std::array<Channel, 4> channels_{};
    bool lost_ = false;
};

}  // namespace core
