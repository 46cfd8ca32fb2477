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

namespace {

// A record the device keeps as named texts, read whole and written whole (settings, filters).
template <typename Record>
struct KeyedRecord
{
    const char* what;
    std::span<const char* const> keys;
    std::string* (*field)(Record& record, std::size_t key);
    bool decimal;  // values are numbers that may be typed with a decimal comma
    core::CompletionId readId, writeId;
    void (core::DeviceSession::*read)();
    void (core::DeviceSession::*write)(const Record& record);
    std::string (*lines)(const Record& record);  // what a write sends
};

// get: prints the record; set: changes the keys given and writes the record (the keys not
// given keep the device's values), or prints the lines it would send.
template <typename Record>
int getOrSet(const KeyedRecord<Record>& kind, const GlobalOptions& global, bool set,
             const std::vector<std::string>& pairs, bool dryRun)
{
    Record record;
    const auto fieldOf = [&](std::size_t i) { return kind.field(record, i); };
    if (set && !applyPairs(pairs, kind.keys, fieldOf, kind.decimal)) return ExitUsage;
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    const auto read = session.run(kind.readId, [&](auto& s) { (s.*kind.read)(); });
    if (read.result != 0) return failed(kind.what, read);
    record = recordOf<Record>(read);
    if (!set) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < kind.keys.size(); ++i) values.push_back(*fieldOf(i));
        printPairs(global, kind.keys, values);
        return ExitOk;
    }
    applyPairs(pairs, kind.keys, fieldOf, kind.decimal);
    if (dryRun) {
        std::fputs(kind.lines(record).c_str(), stdout);
        return ExitOk;
    }
    const auto written = session.run(kind.writeId, [&](auto& s) { (s.*kind.write)(record); });
    if (written.result != 0) return failed(kind.what, written);
    printJsonOk(global.json);
    return ExitOk;
}

const KeyedRecord<core::DeviceSettings> settingsRecord{
    "settings",
    settingKeys,
    [](core::DeviceSettings& settings, std::size_t i) {
        return &core::protocol::settingValue(settings, i);
    },
    false,
    core::CompletionId::ReadSettings,
    core::CompletionId::WriteSettings,
    &core::DeviceSession::readSettings,
    &core::DeviceSession::writeSettings,
    [](const core::DeviceSettings& settings) {
        std::string lines;
        for (std::size_t i = 0; i < core::protocol::settingCount; ++i)
            lines += core::protocol::writeSettingLine(i, settings);
        return lines;
    },
};

const KeyedRecord<core::FilterSettings> filterRecord{
    "filter",
    filterKeys,
    filterField,
    true,
    core::CompletionId::ReadFilters,
    core::CompletionId::WriteFilters,
    &core::DeviceSession::readFilters,
    &core::DeviceSession::writeFilters,
    [](const core::FilterSettings& filters) {
        return core::protocol::writeFiltersLine(1, filters) +
               core::protocol::writeFiltersLine(2, filters);
    },
};

}  // namespace

int settingsCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& pairs,
                    bool dryRun)
{
    return getOrSet(settingsRecord, global, set, pairs, dryRun);
}

int filterCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& pairs,
                  bool dryRun)
{
    return getOrSet(filterRecord, global, set, pairs, dryRun);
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
        if (written.result != 0) return failed("factors", written);
        printJsonOk(global.json);
        return ExitOk;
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
