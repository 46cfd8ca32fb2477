// SPDX-License-Identifier: GPL-3.0-or-later
// settings, filter, factors, rref.
#include <span>

#include "commands.h"
#include "core/base/numbers.h"
#include "core/base/text.h"
#include "core/device/device_session.h"
#include "core/device/protocol.h"
#include "core/device/validation.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

std::string* filterField(core::FilterSettings& filters, std::size_t i)
{
    std::string* fields[4] = {&filters.length1, &filters.length2, &filters.threshold1,
                              &filters.threshold2};
    return fields[i];
}

// The index of `key` among `keys`, or keys.size().
std::size_t keyIndex(std::span<const std::string_view> keys, std::string_view key)
{
    std::size_t i = 0;
    while (i < keys.size() && key != keys[i]) ++i;
    return i;
}

std::string keyList(std::span<const std::string_view> keys)
{
    std::string list;
    for (const auto key : keys) list += (list.empty() ? "" : ", ") + std::string(key);
    return list;
}

// Prints KEY=VALUE lines, or with --json one object of the fields `shown` in that order. With
// one field asked for by name (`bare`), the text form is its value alone, for a script.
bool printFields(const GlobalOptions& global, std::span<const std::string_view> keys,
                 std::span<const DeviceValue> kinds, const std::vector<std::string>& values,
                 const std::vector<std::size_t>& shown, bool bare)
{
    std::string out = global.json ? "{" : "";
    for (std::size_t n = 0; n < shown.size(); ++n) {
        const std::size_t i = shown[n];
        if (global.json)
            out += (n ? "," : "") + jsonMember(keys[i], values[i], kinds[i]);
        else if (bare)
            out += values[i] + "\n";
        else
            out += std::string(keys[i]) + "=" + values[i] + "\n";
    }
    if (global.json) out += "}\n";
    return writeOut(out);
}

// A record the device keeps as named texts, read whole and written whole (settings, filters).
template <typename Record>
struct KeyedRecord
{
    const char* what;
    std::span<const std::string_view> keys;
    std::span<const DeviceValue> kinds;
    std::string* (*field)(Record& record, std::size_t key);
    bool decimal;  // values are numbers that may be typed with a decimal comma
    std::optional<core::FieldError> (*check)(const Record& record);
    Record valid;  // a record that passes the check
    core::CompletionId readId, writeId;
    void (core::DeviceSession::*read)();
    void (core::DeviceSession::*write)(const Record& record);
    std::string (*lines)(const Record& record);  // what a write sends
};

// The changes of `pairs` (KEY=VALUE); false (reported) for a pair that is no such assignment
// or whose value would not stay one line.
template <typename Record>
bool parsePairs(const KeyedRecord<Record>& kind, const std::vector<std::string>& pairs,
                std::vector<core::Assignment>& changes)
{
    for (const auto& pair : pairs) {
        auto assignment = core::parseAssignment(pair, kind.keys, kind.decimal);
        if (!assignment) {
            reportError(ExitUsage, "not KEY=VALUE with a known key: " + pair +
                                       " (keys: " + keyList(kind.keys) + ")");
            return false;
        }
        // Each value goes to the device inside one line: a line break in it would end the
        // line and let the device read the rest as a command of its own.
        if (const auto error =
                core::checkLineText(assignment->value, kind.keys[assignment->field])) {
            reportFieldError(*error);
            return false;
        }
        changes.push_back(std::move(*assignment));
    }
    return true;
}

// get: prints the record (or the keys asked for); set: changes the keys given, checks the
// whole record by the window's rules and writes it (the keys not given keep the device's
// values), or prints the lines it would send.
template <typename Record>
int getOrSet(const KeyedRecord<Record>& kind, const GlobalOptions& global, bool set,
             const std::vector<std::string>& args, bool dryRun)
{
    std::vector<core::Assignment> changes;
    std::vector<std::size_t> shown;
    if (set) {
        if (!parsePairs(kind, args, changes)) return ExitUsage;
        // A value that can never pass is named before a thermometer is looked for: among
        // valid values, the first field that breaks its rule is one of those given.
        Record probe = kind.valid;
        for (const auto& [i, value] : changes) *kind.field(probe, i) = value;
        if (const auto error = kind.check(probe)) return reportFieldError(*error);
    } else {
        for (const auto& key : args) {
            const std::size_t i = keyIndex(kind.keys, key);
            if (i == kind.keys.size())
                return reportError(ExitUsage,
                                   "no such key: " + key + " (keys: " + keyList(kind.keys) + ")",
                                   "key");
            shown.push_back(i);
        }
    }
    const bool bare = shown.size() == 1;
    if (shown.empty())
        for (std::size_t i = 0; i < kind.keys.size(); ++i) shown.push_back(i);

    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    const auto read = session.run(kind.readId, [&](auto& s) { (s.*kind.read)(); });
    if (read.result != 0) return reportDeviceFailure(kind.what, read);
    Record record = recordOf<Record>(read);
    if (!set) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < kind.keys.size(); ++i) values.push_back(*kind.field(record, i));
        return printFields(global, kind.keys, kind.kinds, values, shown, bare) ? ExitOk
                                                                               : ExitFailure;
    }
    for (const auto& [i, value] : changes) *kind.field(record, i) = value;
    // The keys not given keep what the device holds; should that break a rule (a value set by
    // hand on the device), the write would send it back: name it.
    if (const auto error = kind.check(record)) return reportFieldError(*error);
    if (dryRun) return writeOut(kind.lines(record)) ? ExitOk : ExitFailure;
    const auto written = session.run(kind.writeId, [&](auto& s) { (s.*kind.write)(record); });
    if (written.result != 0) return reportDeviceFailure(kind.what, written);
    return printJsonOk() ? ExitOk : ExitFailure;
}

constexpr DeviceValue settingKinds[core::protocol::settingCount] = {
    DeviceValue::Whole, DeviceValue::Whole, DeviceValue::Whole, DeviceValue::Text,
    DeviceValue::Whole, DeviceValue::Whole, DeviceValue::Whole};
constexpr DeviceValue filterKinds[4] = {DeviceValue::Whole, DeviceValue::Whole,
                                        DeviceValue::Decimal, DeviceValue::Decimal};
constexpr DeviceValue decimalKinds[4] = {DeviceValue::Decimal, DeviceValue::Decimal,
                                         DeviceValue::Decimal, DeviceValue::Decimal};

const KeyedRecord<core::DeviceSettings> settingsRecord{
    "settings",
    core::settingNames,
    settingKinds,
    [](core::DeviceSettings& settings, std::size_t i) {
        return &core::protocol::settingValue(settings, i);
    },
    false,
    core::checkSettings,
    {"1", "1", "0", "C", "1", "0", "0"},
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
    core::filterNames,
    filterKinds,
    filterField,
    true,
    core::checkFilters,
    {"1", "1", "0", "0"},
    core::CompletionId::ReadFilters,
    core::CompletionId::WriteFilters,
    &core::DeviceSession::readFilters,
    &core::DeviceSession::writeFilters,
    [](const core::FilterSettings& filters) {
        return core::protocol::writeFiltersLine(1, filters) +
               core::protocol::writeFiltersLine(2, filters);
    },
};

// Prints a record of decimal numbers (factors, the reference correction).
bool printDecimals(const GlobalOptions& global, std::span<const std::string_view> keys,
                   const std::vector<std::string>& values)
{
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < keys.size(); ++i) shown.push_back(i);
    return printFields(global, keys, std::span(decimalKinds).first(keys.size()), values, shown,
                       false);
}

}  // namespace

int settingsCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& args,
                    bool dryRun)
{
    return getOrSet(settingsRecord, global, set, args, dryRun);
}

int filterCommand(const GlobalOptions& global, bool set, const std::vector<std::string>& args,
                  bool dryRun)
{
    return getOrSet(filterRecord, global, set, args, dryRun);
}

int factorsCommand(const GlobalOptions& global, const std::string& channelText,
                   const std::vector<std::string>& factors, bool dryRun)
{
    if (const auto error = core::checkChannel(channelText, "channel"))
        return reportFieldError(*error);
    const int channel = static_cast<int>(*core::wholeNumber(channelText));
    if (!factors.empty()) {
        core::ChannelFactors record;
        std::string* fields[4] = {&record.r0, &record.a, &record.b, &record.c};
        for (std::size_t i = 0; i < 4; ++i)
            *fields[i] = core::normalizeDecimal(core::trimmed(factors[i]));
        if (const auto error = core::checkFactors(record)) return reportFieldError(*error);
        if (dryRun)
            return writeOut(core::protocol::writeFactorsLine(channel, record)) ? ExitOk
                                                                               : ExitFailure;
        const QevHandle handle = chooseThermometer(global.device);
        if (handle == 0) return ExitNoDevice;
        Session session(handle);
        const auto written = session.run(core::CompletionId::WriteChannelFactors,
                                         [&](auto& s) { s.writeChannelFactors(channel, record); });
        if (written.result != 0) return reportDeviceFailure("factors", written);
        return printJsonOk() ? ExitOk : ExitFailure;
    }
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    const auto id = channel == 1 ? core::CompletionId::ReadChannelFactors1
                                 : core::CompletionId::ReadChannelFactors2;
    const auto read = session.run(id, [&](auto& s) { s.readChannelFactors(channel); });
    if (read.result != 0) return reportDeviceFailure("factors", read);
    const auto record = recordOf<core::ChannelFactors>(read);
    return printDecimals(global, core::factorNames, {record.r0, record.a, record.b, record.c})
               ? ExitOk
               : ExitFailure;
}

int rrefCommand(const GlobalOptions& global, const std::string& action,
                const std::string& pointText, const std::string& ohms, bool dryRun)
{
    const core::RrefCorrection factory{"1", "0"};
    int point = 0;
    const std::string resistance = core::normalizeDecimal(core::trimmed(ohms));
    if (action == "point") {
        if (const auto error = core::checkChannel(pointText, "point"))
            return reportFieldError(*error);
        if (const auto error = core::checkReferenceResistance(resistance))
            return reportFieldError(*error);
        point = static_cast<int>(*core::wholeNumber(pointText));
    }
    if (dryRun && action != "get")
        return writeOut(action == "reset" ? core::protocol::writeRrefLine(factory)
                                          : core::protocol::correctRrefLine(point, resistance))
                   ? ExitOk
                   : ExitFailure;
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    if (action == "reset") {
        const auto written = session.run(core::CompletionId::WriteRrefCorrection,
                                         [&](auto& s) { s.writeRrefCorrection(factory); });
        if (written.result != 0) return reportDeviceFailure("rref", written);
    } else if (action == "point") {
        const auto written = session.run(core::CompletionId::CorrectRref,
                                         [&](auto& s) { s.correctRref(point, resistance); });
        if (written.result != 0) return reportDeviceFailure("rref", written);
    }
    // A write is followed by its read-back, already queued.
    const auto read = session.run(core::CompletionId::ReadRrefCorrection, [&](auto& s) {
        if (action == "get") s.readRrefCorrection();
    });
    if (read.result != 0) return reportDeviceFailure("rref", read);
    const auto record = recordOf<core::RrefCorrection>(read);
    return printDecimals(global, core::rrefNames, {record.k, record.b}) ? ExitOk : ExitFailure;
}

}  // namespace cli
