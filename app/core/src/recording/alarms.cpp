// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recording/alarms.h"

#include <cmath>

#include "core/base/numbers.h"
#include "core/base/text.h"

namespace core {

namespace {

constexpr std::string_view alarmsSection = "Alarms";
constexpr std::array<std::string_view, alarmRuleCount> ruleNames = {
    "low", "high", "drift", "stale", "device-lost", "stopped", "write-failure"};
constexpr std::array<std::string_view, 4> channelNames = {"T1", "R1", "T2", "R2"};

// The drift is the slope over this window, evaluated once the values span half of it.
constexpr double driftWindow = 60;
constexpr double driftMinimumSpan = driftWindow / 2;

// A number as the settings and the specs write it: a decimal point (or a comma), finite.
std::optional<double> finiteNumber(std::string_view text)
{
    const std::string_view value = trimmed(text);
    if (value.empty()) return std::nullopt;
    const double number = parseValue(normalizeDecimal(value));
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<double> positiveNumber(std::string_view text)
{
    const auto number = finiteNumber(text);
    if (!number || *number <= 0) return std::nullopt;
    return number;
}

std::string key(std::size_t channel, std::string_view rule)
{
    return std::string(channelNames[channel]) + std::string(rule);
}

std::string optionalText(const std::optional<double>& value)
{
    return value ? formatShortest(*value) : std::string();
}

std::optional<bool> onOff(std::string_view text)
{
    const std::string word = lowerCase(trimmed(text));
    if (word == "on" || word == "1" || word == "yes") return true;
    if (word == "off" || word == "0" || word == "no") return false;
    return std::nullopt;
}

// Numbers in messages: the channel's value with up to six significant digits.
std::string shown(double value)
{
    return formatGeneral(value, 6);
}

}  // namespace

std::string_view alarmRuleName(AlarmRule rule)
{
    return ruleNames[static_cast<std::size_t>(rule)];
}

std::optional<AlarmRule> alarmRuleFromName(std::string_view name)
{
    for (std::size_t i = 0; i < ruleNames.size(); ++i)
        if (equalsIgnoringCase(name, ruleNames[i])) return static_cast<AlarmRule>(i);
    return std::nullopt;
}

std::string_view alarmChannelName(std::size_t channel)
{
    return channel < channelNames.size() ? channelNames[channel] : std::string_view("-");
}

std::optional<std::size_t> alarmChannelFromName(std::string_view name)
{
    for (std::size_t i = 0; i < channelNames.size(); ++i)
        if (equalsIgnoringCase(name, channelNames[i])) return i;
    return std::nullopt;
}

AlarmSettings readAlarmSettings(const IniFile& ini)
{
    AlarmSettings settings;
    for (std::size_t c = 0; c < 4; ++c) {
        ChannelAlarms& channel = settings.channels[c];
        channel.low = finiteNumber(ini.readString(alarmsSection, key(c, "Low")));
        channel.high = finiteNumber(ini.readString(alarmsSection, key(c, "High")));
        channel.driftPerMinute = positiveNumber(ini.readString(alarmsSection, key(c, "Drift")));
        channel.staleSeconds = positiveNumber(ini.readString(alarmsSection, key(c, "Stale")));
    }
    settings.deviceLost = ini.readBool(alarmsSection, "DeviceLost", true);
    settings.stopped = ini.readBool(alarmsSection, "Stopped", true);
    settings.writeFailure = ini.readBool(alarmsSection, "WriteFailure", true);
    return settings;
}

void writeAlarmSettings(IniFile& ini, const AlarmSettings& settings)
{
    for (std::size_t c = 0; c < 4; ++c) {
        const ChannelAlarms& channel = settings.channels[c];
        ini.writeString(alarmsSection, key(c, "Low"), optionalText(channel.low));
        ini.writeString(alarmsSection, key(c, "High"), optionalText(channel.high));
        ini.writeString(alarmsSection, key(c, "Drift"), optionalText(channel.driftPerMinute));
        ini.writeString(alarmsSection, key(c, "Stale"), optionalText(channel.staleSeconds));
    }
    ini.writeBool(alarmsSection, "DeviceLost", settings.deviceLost);
    ini.writeBool(alarmsSection, "Stopped", settings.stopped);
    ini.writeBool(alarmsSection, "WriteFailure", settings.writeFailure);
}

std::optional<std::string> applyAlarmSpec(std::string_view spec, AlarmSettings& settings)
{
    const std::string_view text = trimmed(spec);
    const auto problem = [&](std::string_view what) {
        return std::optional<std::string>("alarm " + std::string(text) + ": " + std::string(what));
    };
    const std::size_t colon = text.find(':');
    const std::size_t equals = text.find('=');
    if (colon == std::string_view::npos || (equals != std::string_view::npos && equals < colon)) {
        // A run's rule: NAME=on|off.
        if (equals == std::string_view::npos)
            return problem("expected CH:RULE=VALUE or RULE=on|off");
        const auto rule = alarmRuleFromName(trimmed(text.substr(0, equals)));
        const auto on = onOff(text.substr(equals + 1));
        if (!rule || isChannelRule(*rule))
            return problem("a run's rule is device-lost, stopped or write-failure");
        if (!on) return problem("the value must be on or off");
        (*rule == AlarmRule::DeviceLost ? settings.deviceLost
         : *rule == AlarmRule::Stopped  ? settings.stopped
                                        : settings.writeFailure) = *on;
        return std::nullopt;
    }
    const auto channel = alarmChannelFromName(trimmed(text.substr(0, colon)));
    if (!channel) return problem("the channel must be T1, R1, T2 or R2");
    const std::string_view rest = text.substr(colon + 1);
    const std::size_t assign = rest.find('=');
    const std::string rule = lowerCase(trimmed(rest.substr(0, assign)));
    const std::string_view value =
        assign == std::string_view::npos ? std::string_view() : rest.substr(assign + 1);
    ChannelAlarms updated = settings.channels[*channel];
    if (rule == "off" && assign == std::string_view::npos) {
        updated = {};
    } else if (assign == std::string_view::npos) {
        return problem("expected CH:RULE=VALUE");
    } else if (rule == "low" || rule == "high") {
        const auto number = finiteNumber(value);
        if (!number) return problem("the limit must be a number");
        (rule == "low" ? updated.low : updated.high) = number;
    } else if (rule == "band") {
        const std::size_t dots = value.find("..");
        const auto low =
            dots == std::string_view::npos ? std::nullopt : finiteNumber(value.substr(0, dots));
        const auto high =
            dots == std::string_view::npos ? std::nullopt : finiteNumber(value.substr(dots + 2));
        if (!low || !high) return problem("the band must be LOW..HIGH");
        updated.low = low;
        updated.high = high;
    } else if (rule == "drift" || rule == "stale") {
        const auto number = positiveNumber(value);
        if (!number) return problem("the limit must be a number above 0");
        (rule == "drift" ? updated.driftPerMinute : updated.staleSeconds) = number;
    } else {
        return problem("the rule must be low, high, band, drift, stale or off");
    }
    if (updated.low && updated.high && *updated.low > *updated.high)
        return problem("the low limit lies above the high one");
    settings.channels[*channel] = updated;
    return std::nullopt;
}

std::optional<std::string> checkAlarmSettings(const AlarmSettings& settings)
{
    for (std::size_t c = 0; c < 4; ++c) {
        const ChannelAlarms& channel = settings.channels[c];
        if (channel.low && channel.high && *channel.low > *channel.high)
            return std::string(channelNames[c]) + ": the low limit lies above the high one";
    }
    return std::nullopt;
}

std::string describeAlarm(const AlarmEvent& event)
{
    const bool raised = event.state == AlarmState::Raised;
    const std::string channel(alarmChannelName(static_cast<std::size_t>(event.channel)));
    switch (event.rule) {
        case AlarmRule::Low:
        case AlarmRule::High: {
            const std::string side = event.rule == AlarmRule::Low ? "below " : "above ";
            if (!raised) return channel + " back inside the band (" + shown(event.value) + ")";
            return channel + " " + side + shown(event.limit) + " (" + shown(event.value) + ")";
        }
        case AlarmRule::Drift:
            if (!raised)
                return channel + " drift back within " + shown(event.limit) + " per minute";
            return channel + " drifts " + shown(event.value) + " per minute (limit " +
                   shown(event.limit) + ")";
        case AlarmRule::Stale:
            if (!raised) return channel + " has values again";
            return channel + " without a value for " + formatFixed(event.value, 0) + " s (limit " +
                   shown(event.limit) + " s)";
        case AlarmRule::DeviceLost:
            return raised ? "thermometer lost" : "thermometer back";
        case AlarmRule::Stopped:
            return "recording stopped" + (event.detail.empty() ? "" : ": " + event.detail);
        case AlarmRule::WriteFailure:
            return "the recording's file failed" +
                   (event.detail.empty() ? "" : ": " + event.detail);
    }
    return {};
}

AlarmMonitor::AlarmMonitor(AlarmSettings settings) : settings_(std::move(settings)) {}

void AlarmMonitor::start(double time)
{
    for (Channel& channel : channels_) {
        channel.lastValue = time;
        channel.window.clear();
    }
}

std::vector<AlarmEvent> AlarmMonitor::sample(double time, const Measurement& values)
{
    std::vector<AlarmEvent> events;
    const auto change = [&](std::size_t c, AlarmRule rule, bool& state, bool now, double value,
                            double limit) {
        if (state == now) return;
        state = now;
        AlarmEvent event;
        event.rule = rule;
        event.state = now ? AlarmState::Raised : AlarmState::Cleared;
        event.channel = static_cast<int>(c);
        event.value = value;
        event.limit = limit;
        events.push_back(std::move(event));
    };
    for (std::size_t c = 0; c < 4; ++c) {
        const ChannelAlarms& rules = settings_.channels[c];
        Channel& channel = channels_[c];
        const double value = values[c];
        if (!std::isfinite(value)) {
            checkStale(c, time, events);
            continue;
        }
        const double gap = time - channel.lastValue;
        channel.lastValue = time;
        if (channel.stale)
            change(c, AlarmRule::Stale, channel.stale, false, gap, rules.staleSeconds.value_or(0));
        // A value that leaves the band on the other side clears the first alarm before the
        // second is raised.
        if (rules.low)
            change(c, AlarmRule::Low, channel.low, value < *rules.low, value, *rules.low);
        if (rules.high)
            change(c, AlarmRule::High, channel.high, value > *rules.high, value, *rules.high);
        if (rules.driftPerMinute) {
            channel.window.emplace_back(time, value);
            while (channel.window.size() > 2 && time - channel.window.front().first > driftWindow)
                channel.window.pop_front();
            if (const auto drift = driftPerMinute(channel))
                change(c, AlarmRule::Drift, channel.drift,
                       std::fabs(*drift) > *rules.driftPerMinute, *drift, *rules.driftPerMinute);
        }
    }
    return events;
}

std::vector<AlarmEvent> AlarmMonitor::idle(double time)
{
    std::vector<AlarmEvent> events;
    for (std::size_t c = 0; c < 4; ++c) checkStale(c, time, events);
    return events;
}

void AlarmMonitor::checkStale(std::size_t c, double time, std::vector<AlarmEvent>& events)
{
    const auto& limit = settings_.channels[c].staleSeconds;
    Channel& channel = channels_[c];
    if (!limit || channel.stale || time - channel.lastValue <= *limit) return;
    channel.stale = true;
    AlarmEvent event;
    event.rule = AlarmRule::Stale;
    event.channel = static_cast<int>(c);
    event.value = time - channel.lastValue;
    event.limit = *limit;
    events.push_back(std::move(event));
}

std::optional<double> AlarmMonitor::driftPerMinute(const Channel& channel)
{
    const auto& points = channel.window;
    if (points.size() < 2 || points.back().first - points.front().first < driftMinimumSpan)
        return std::nullopt;
    // Times relative to the first point keep the sums well conditioned over days.
    const double t0 = points.front().first;
    const double v0 = points.front().second;
    double st = 0, sv = 0, stt = 0, stv = 0;
    for (const auto& [t, v] : points) {
        const double x = t - t0;
        const double y = v - v0;
        st += x;
        sv += y;
        stt += x * x;
        stv += x * y;
    }
    const double n = static_cast<double>(points.size());
    const double denominator = n * stt - st * st;
    if (denominator <= 0) return std::nullopt;
    return (n * stv - st * sv) / denominator * 60.0;
}

namespace {

AlarmEvent runEvent(AlarmRule rule, AlarmState state, std::string detail = {})
{
    AlarmEvent event;
    event.rule = rule;
    event.state = state;
    event.detail = std::move(detail);
    return event;
}

}  // namespace

std::optional<AlarmEvent> AlarmMonitor::deviceLost()
{
    if (lost_ || !settings_.deviceLost) return std::nullopt;
    lost_ = true;
    return runEvent(AlarmRule::DeviceLost, AlarmState::Raised);
}

std::optional<AlarmEvent> AlarmMonitor::deviceBack()
{
    if (!lost_) return std::nullopt;
    lost_ = false;
    return runEvent(AlarmRule::DeviceLost, AlarmState::Cleared);
}

std::optional<AlarmEvent> AlarmMonitor::stopped(std::string reason)
{
    if (!settings_.stopped) return std::nullopt;
    return runEvent(AlarmRule::Stopped, AlarmState::Raised, std::move(reason));
}

std::optional<AlarmEvent> AlarmMonitor::writeFailed(std::string what)
{
    if (!settings_.writeFailure) return std::nullopt;
    return runEvent(AlarmRule::WriteFailure, AlarmState::Raised, std::move(what));
}

bool AlarmMonitor::active(std::size_t channel, AlarmRule rule) const
{
    if (channel >= channels_.size()) return false;
    const Channel& c = channels_[channel];
    switch (rule) {
        case AlarmRule::Low:
            return c.low;
        case AlarmRule::High:
            return c.high;
        case AlarmRule::Drift:
            return c.drift;
        case AlarmRule::Stale:
            return c.stale;
        default:
            return false;
    }
}

bool AlarmMonitor::anyActive(std::size_t channel) const
{
    if (channel >= channels_.size()) return false;
    const Channel& c = channels_[channel];
    return c.low || c.high || c.drift || c.stale;
}

}  // namespace core
