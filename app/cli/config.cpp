// settings, filter, factors, rref.
#include <cstdio>
#include <span>

#include "commands.h"
#include "core/device_session.h"
#include "core/helper.h"
#include "core/protocol.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

// The keys of `settings get|set`, in the order of DeviceSettings (protocol::settingValue).
constexpr const char* settingKeys[core::protocol::settingCount] = {
    "sample_time", "log_time", "shutdown_time", "unit", "decimals", "script_autostart", "filter"};

// The keys of `filter get|set`, in the order of FilterSettings.
constexpr const char* filterKeys[4] = {"length1", "length2", "threshold1", "threshold2"};

std::string* filterField(core::FilterSettings& filters, std::size_t i)
{
    std::string* fields[4] = {&filters.length1, &filters.length2, &filters.threshold1,
                              &filters.threshold2};
    return fields[i];
}

int failed(const char* what, const core::Completion& completion)
{
    std::fprintf(stderr, "qevctl: %s: %s (result %d)\n", what,
                 resultText(completion.result).c_str(), completion.result);
    return deviceExitCode(completion.result);
}

void printPairs(const GlobalOptions& global, std::span<const char* const> keys,
                const std::vector<std::string>& values)
{
    std::string out = global.json ? "{" : "";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (global.json)
            out += (i ? "," : "") + jsonString(keys[i]) + ":" + jsonString(values[i]);
        else
            out += std::string(keys[i]) + "=" + values[i] + "\n";
    }
    if (global.json) out += "}\n";
    std::fputs(out.c_str(), stdout);
}

// Applies KEY=VALUE pairs to the fields named by `keys`; false (with the message) for a pair
// that is no such assignment.
template <typename FieldOf>
bool applyPairs(const std::vector<std::string>& pairs, std::span<const char* const> keys,
                FieldOf fieldOf, bool decimal)
{
    for (const auto& pair : pairs) {
        const auto equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        std::size_t i = 0;
        while (i < keys.size() && key != keys[i]) ++i;
        if (equals == std::string::npos || i == keys.size()) {
            std::fprintf(stderr, "qevctl: not KEY=VALUE with a known key: %s\n", pair.c_str());
            return false;
        }
        std::string value = pair.substr(equals + 1);
        *fieldOf(i) = decimal ? core::normalizeDecimal(value) : value;
    }
    return true;
}

}  // namespace

int settingsCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& pairs,
                    bool dryRun)
{
    core::DeviceSettings settings;
    if (set &&
        !applyPairs(
            pairs, settingKeys,
            [&](std::size_t i) { return &core::protocol::settingValue(settings, i); }, false))
        return ExitUsage;
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    // A write sends all seven settings: the ones not given keep the device's values.
    const auto read =
        session.run(core::CompletionId::ReadSettings, [](auto& s) { s.readSettings(); });
    if (read.result != 0) return failed("settings", read);
    settings = recordOf<core::DeviceSettings>(read);
    if (!set) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < core::protocol::settingCount; ++i)
            values.push_back(core::protocol::settingValue(settings, i));
        printPairs(global, settingKeys, values);
        return ExitOk;
    }
    applyPairs(
        pairs, settingKeys,
        [&](std::size_t i) { return &core::protocol::settingValue(settings, i); }, false);
    if (dryRun) {
        for (std::size_t i = 0; i < core::protocol::settingCount; ++i)
            std::fputs(core::protocol::writeSettingLine(i, settings).c_str(), stdout);
        return ExitOk;
    }
    const auto written =
        session.run(core::CompletionId::WriteSettings, [&](auto& s) { s.writeSettings(settings); });
    return written.result != 0 ? failed("settings", written) : ExitOk;
}

int filterCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& pairs,
                  bool dryRun)
{
    core::FilterSettings filters;
    if (set && !applyPairs(
                   pairs, filterKeys, [&](std::size_t i) { return filterField(filters, i); }, true))
        return ExitUsage;
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    const auto read =
        session.run(core::CompletionId::ReadFilters, [](auto& s) { s.readFilters(); });
    if (read.result != 0) return failed("filter", read);
    filters = recordOf<core::FilterSettings>(read);
    if (!set) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < 4; ++i) values.push_back(*filterField(filters, i));
        printPairs(global, filterKeys, values);
        return ExitOk;
    }
    applyPairs(
        pairs, filterKeys, [&](std::size_t i) { return filterField(filters, i); }, true);
    if (dryRun) {
        for (int channel = 1; channel <= 2; ++channel)
            std::fputs(core::protocol::writeFiltersLine(channel, filters).c_str(), stdout);
        return ExitOk;
    }
    const auto written =
        session.run(core::CompletionId::WriteFilters, [&](auto& s) { s.writeFilters(filters); });
    return written.result != 0 ? failed("filter", written) : ExitOk;
}

int factorsCommand(const GlobalOptions& global, int channel,
                   const std::vector<std::string>& factors, bool dryRun)
{
    static constexpr const char* names[4] = {"R0", "A", "B", "C"};
    if (!factors.empty()) {
        core::ChannelFactors record;
        std::string* fields[4] = {&record.r0, &record.a, &record.b, &record.c};
        for (std::size_t i = 0; i < 4; ++i) {
            *fields[i] = core::normalizeDecimal(factors[i]);
            if (!core::isFiniteValue(core::parseValue(*fields[i]))) {
                std::fprintf(stderr, "qevctl: %s is not a number: %s\n", names[i],
                             factors[i].c_str());
                return ExitUsage;
            }
        }
        if (dryRun) {
            std::fputs(core::protocol::writeFactorsLine(channel, record).c_str(), stdout);
            return ExitOk;
        }
        const QevHandle handle = chooseThermometer(global.device);
        if (handle == 0) return ExitNoDevice;
        Session session(handle);
        const auto written = session.run(core::CompletionId::WriteChannelFactors,
                                         [&](auto& s) { s.writeChannelFactors(channel, record); });
        return written.result != 0 ? failed("factors", written) : ExitOk;
    }
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    const auto id = channel == 1 ? core::CompletionId::ReadChannelFactors1
                                 : core::CompletionId::ReadChannelFactors2;
    const auto read = session.run(id, [&](auto& s) { s.readChannelFactors(channel); });
    if (read.result != 0) return failed("factors", read);
    const auto record = recordOf<core::ChannelFactors>(read);
    printPairs(global, names, {record.r0, record.a, record.b, record.c});
    return ExitOk;
}

int rrefCommand(const GlobalOptions& global, const std::string& action, int point,
                const std::string& ohms, bool dryRun)
{
    static constexpr const char* names[2] = {"k", "b"};
    const core::RrefCorrection factory{"1", "0"};
    const std::string resistance = core::normalizeDecimal(ohms);
    if (action == "point" && !core::isFiniteValue(core::parseValue(resistance))) {
        std::fprintf(stderr, "qevctl: not a resistance: %s\n", ohms.c_str());
        return ExitUsage;
    }
    if (dryRun && action != "get") {
        std::fputs(action == "reset" ? core::protocol::writeRrefLine(factory).c_str()
                                     : core::protocol::correctRrefLine(point, resistance).c_str(),
                   stdout);
        return ExitOk;
    }
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    if (action == "reset") {
        const auto written = session.run(core::CompletionId::WriteRrefCorrection,
                                         [&](auto& s) { s.writeRrefCorrection(factory); });
        if (written.result != 0) return failed("rref", written);
    } else if (action == "point") {
        const auto written = session.run(core::CompletionId::CorrectRref,
                                         [&](auto& s) { s.correctRref(point, resistance); });
        if (written.result != 0) return failed("rref", written);
    }
    // A write is followed by its read-back, already queued.
    const auto read = session.run(core::CompletionId::ReadRrefCorrection, [&](auto& s) {
        if (action == "get") s.readRrefCorrection();
    });
    if (read.result != 0) return failed("rref", read);
    const auto record = recordOf<core::RrefCorrection>(read);
    printPairs(global, names, {record.k, record.b});
    return ExitOk;
}

}  // namespace cli
