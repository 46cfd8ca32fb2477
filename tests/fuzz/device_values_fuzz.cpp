// SPDX-License-Identifier: GPL-3.0-or-later
// Values a user gives the thermometer (qevctl's `settings set KEY=VALUE...`, `filter set`,
// `factors set`, `rref point`, `log read --step`, `measure`/`record` options, `script send`),
// read and checked as qevctl reads and checks them (core/device/validation.h), on arbitrary
// arguments: never crashes; a KEY=VALUE is taken exactly when its key is known; a record that
// fails names one of the fields given; a record that passes goes out as one command line per
// write, with no word more than the command has, and the virtual thermometer (which keeps
// its own parsing) takes it and reads back the same numbers.
//
// Input: byte 0 chooses the command; the rest are its arguments, separated by NUL (an
// argument of a command line holds none).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/numbers.h"
#include "core/base/text.h"
#include "core/device/protocol.h"
#include "core/device/validation.h"
#include "sim/thermometer.h"

namespace protocol = core::protocol;

namespace {

std::vector<std::string> argumentsOf(std::string_view text)
{
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        arguments.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// A command line as the device reads it: one line, ending in its LF, and `words` words (any
// number for 0).
void checkLine(const std::string& line, std::size_t words)
{
    if (line.empty() || line.back() != '\n') std::abort();
    const std::string_view body(line.data(), line.size() - 1);
    if (body.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) std::abort();
    std::size_t count = 0;
    bool inWord = false;
    for (const char c : body) {
        const bool blank = core::isBlank(c);
        if (!blank && !inWord) ++count;
        inWord = !blank;
    }
    if (words != 0 && count != words) std::abort();
}

// The virtual thermometer's answer to `line` (one answer, CR LF dropped).
std::string answer(sim::Thermometer& device, const std::string& line)
{
    const auto answers = device.execute(std::string_view(line).substr(0, line.size() - 1));
    if (answers.size() != 1 || !answers[0].ends_with("\r\n")) std::abort();
    return answers[0].substr(0, answers[0].size() - 2);
}

// A field named in an error is one of the record's, by its name.
void checkError(const core::FieldError& error, std::span<const std::string_view> names)
{
    if (error.field >= names.size() || error.name != names[error.field] || error.allowed.empty())
        std::abort();
}

// The changes of `pairs`, as parsePairs in qevctl takes them; false when it stops.
bool assignments(const std::vector<std::string>& pairs, std::span<const std::string_view> names,
                 bool decimal, std::vector<core::Assignment>& changes)
{
    for (const auto& pair : pairs) {
        const auto assignment = core::parseAssignment(pair, names, decimal);
        const std::size_t equals = pair.find('=');
        bool known = false;
        for (const auto name : names)
            known |= equals != std::string::npos && pair.substr(0, equals) == name;
        if (assignment.has_value() != known) std::abort();
        if (!assignment) return false;
        const std::string& value = assignment->value;
        if (names[assignment->field] != pair.substr(0, equals) || core::trimmed(value) != value ||
            (decimal && value.find(',') != std::string::npos))
            std::abort();
        if (core::checkLineText(value, names[assignment->field])) {
            if (value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos)
                std::abort();
            return false;
        }
        changes.push_back(*assignment);
    }
    return true;
}

void settings(const std::vector<std::string>& pairs)
{
    std::vector<core::Assignment> changes;
    if (!assignments(pairs, core::settingNames, false, changes)) return;
    core::DeviceSettings record{"1", "1", "0", "C", "1", "0", "0"};
    for (const auto& [field, value] : changes) protocol::settingValue(record, field) = value;
    if (const auto error = core::checkSettings(record)) {
        checkError(*error, core::settingNames);
        bool given = false;
        for (const auto& change : changes) given |= change.field == error->field;
        if (!given) std::abort();
        return;
    }
    sim::Thermometer device;
    for (std::size_t i = 0; i < protocol::settingCount; ++i) {
        const std::string line = protocol::writeSettingLine(i, record);
        checkLine(line, i <= 2 ? 3 : i == 5 ? 3 : 2);
        if (answer(device, line) != "ok") std::abort();
        // Read back: the same number, the same unit.
        const std::string read = answer(device, protocol::readSettingLine(i));
        const std::string& value = protocol::settingValue(record, i);
        if (i == 3 ? !core::equalsIgnoringCase(read, core::trimmed(value))
                   : core::wholeNumber(read) != core::wholeNumber(value))
            std::abort();
    }
}

void filters(const std::vector<std::string>& pairs)
{
    std::vector<core::Assignment> changes;
    if (!assignments(pairs, core::filterNames, true, changes)) return;
    core::FilterSettings record{"1", "1", "0", "0"};
    std::string* fields[] = {&record.length1, &record.length2, &record.threshold1,
                             &record.threshold2};
    for (const auto& [field, value] : changes) *fields[field] = value;
    if (const auto error = core::checkFilters(record)) {
        checkError(*error, core::filterNames);
        return;
    }
    sim::Thermometer device;
    for (const int channel : {1, 2}) {
        const std::string line = protocol::writeFiltersLine(channel, record);
        checkLine(line, 4);
        // The device keeps thresholds up to 100 °C; what lies above is its to refuse.
        const double threshold =
            core::parseValue(channel == 1 ? record.threshold1 : record.threshold2);
        const std::string said = answer(device, line);
        if (threshold <= 100 && said != "ok") std::abort();
        if (said != "ok") continue;
        const auto filter =
            protocol::parseChannelFilter(answer(device, protocol::readFiltersLine(channel)));
        if (!filter || core::wholeNumber(filter->length) !=
                           core::wholeNumber(channel == 1 ? record.length1 : record.length2))
            std::abort();
    }
}

void factors(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 5) return;
    if (const auto error = core::checkChannel(arguments[0], "channel")) {
        if (error->name != "channel") std::abort();
        return;
    }
    const auto channel = core::wholeNumber(arguments[0]);
    if (channel != 1 && channel != 2) std::abort();
    core::ChannelFactors record;
    std::string* fields[4] = {&record.r0, &record.a, &record.b, &record.c};
    for (std::size_t i = 0; i < 4; ++i)
        *fields[i] = core::normalizeDecimal(core::trimmed(arguments[i + 1]));
    if (const auto error = core::checkFactors(record)) {
        checkError(*error, core::factorNames);
        return;
    }
    const std::string line = protocol::writeFactorsLine(static_cast<int>(*channel), record);
    checkLine(line, 6);
    // The device keeps R0 within (0, 100000] ohms; outside that it refuses.
    sim::Thermometer device;
    const double r0 = core::parseValue(record.r0);
    if (r0 > 0 && r0 <= 1e5 && answer(device, line) != "ok") std::abort();
}

void reference(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) return;
    const std::string resistance = core::normalizeDecimal(core::trimmed(arguments[1]));
    if (core::checkChannel(arguments[0], "point") || core::checkReferenceResistance(resistance))
        return;
    checkLine(
        protocol::correctRrefLine(static_cast<int>(*core::wholeNumber(arguments[0])), resistance),
        3);
}

void logStep(const std::string& text)
{
    const auto value = core::wholeNumber(text);
    if (core::checkLogStep(text).has_value() != !(value && *value >= 1 && *value <= 3600))
        std::abort();
}

void measureOptions(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 3) return;
    core::MeasureOptions options{7, 7, 7};
    if (core::checkMeasureOptions({arguments[0], arguments[1], arguments[2]}, options)) {
        if (options.count != 7 || options.interval != 7 || options.duration != 7) std::abort();
        return;
    }
    if (options.count < 0 || options.count > core::maxCount || !(options.interval >= 0) ||
        options.interval > core::maxInterval || !(options.duration >= 0) ||
        options.duration > core::maxDuration)
        std::abort();
}

// A line for the running script: one command line, which the device answers once (it runs
// no script here; a line of blanks it refuses).
void scriptLine(const std::string& text)
{
    if (core::checkLineText(text, "line")) {
        if (text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) std::abort();
        return;
    }
    const std::string line = protocol::passToScriptLine(text);
    checkLine(line, 0);
    sim::Thermometer device;
    const std::string said = answer(device, line);
    const bool blank = core::trimmed(text, core::isBlank).empty();
    if (said != (blank ? "error: bad arguments" : "error: script not running")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const auto arguments = argumentsOf({reinterpret_cast<const char*>(data) + 1, size - 1});
    switch (data[0] % 7) {
        case 0:
            settings(arguments);
            break;
        case 1:
            filters(arguments);
            break;
        case 2:
            factors(arguments);
            break;
        case 3:
            reference(arguments);
            break;
        case 4:
            logStep(arguments[0]);
            break;
        case 5:
            measureOptions(arguments);
            break;
        case 6:
            scriptLine(arguments[0]);
            break;
    }
    return 0;
}
