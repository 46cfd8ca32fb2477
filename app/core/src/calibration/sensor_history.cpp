// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/sensor_history.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/base/atomic_file.h"
#include "core/base/numbers.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"

namespace core {

namespace {

constexpr std::string_view firstLine = "# QevGraph calibration history 1";
constexpr std::string_view fileName = "calibration_history.txt";
constexpr std::size_t fieldCount = 15;
constexpr std::size_t maxBytes = std::size_t{64} << 20;

std::string clean(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return out;
}

std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(
            start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

// The bytes of `path`, at most maxBytes; false with the reason when it cannot be read.
bool readAll(const std::filesystem::path& path, std::string& bytes, std::string& error)
{
    FileError failure;
    auto read = readRegularFile(path, maxBytes, failure);
    if (!read) {
        error = failure.message();
        return false;
    }
    bytes = std::move(*read);
    return true;
}

}  // namespace

std::filesystem::path historyFile(const std::filesystem::path& dataFolder)
{
    return dataFolder / fileName;
}

std::string historyLine(const HistoryEntry& entry)
{
    std::string line = clean(entry.sensorId);
    const auto add = [&](std::string_view text) {
        line += '\t';
        line += clean(text);
    };
    add(entry.date);
    add(entry.event);
    add(entry.model);
    for (const auto& factor : entry.oldFactors) add(factor);
    for (const auto& factor : entry.newFactors) add(factor);
    add(formatShortest(entry.r0));
    add(formatShortest(entry.sensitivity));
    std::string found;
    for (const PointError& point : entry.asFound)
        found += (found.empty() ? "" : ";") + formatShortest(point.standard) + ":" +
                 formatShortest(point.delta);
    add(found);
    return line;
}

std::optional<HistoryEntry> parseHistoryLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return std::nullopt;
    const auto fields = splitTabs(line);
    if (fields.size() != fieldCount || trimmed(fields[0]).empty()) return std::nullopt;
    HistoryEntry entry;
    entry.sensorId = std::string(trimmed(fields[0]));
    entry.date = std::string(fields[1]);
    entry.event = std::string(fields[2]);
    entry.model = std::string(fields[3]);
    for (std::size_t i = 0; i < 4; ++i) {
        entry.oldFactors[i] = std::string(fields[4 + i]);
        entry.newFactors[i] = std::string(fields[8 + i]);
    }
    entry.r0 = parseValue(fields[12]);
    entry.sensitivity = parseValue(fields[13]);
    if (!std::isfinite(entry.r0) || !std::isfinite(entry.sensitivity)) return std::nullopt;
    std::string_view found = fields[14];
    while (!found.empty()) {
        const std::size_t end = std::min(found.find(';'), found.size());
        const std::string_view pair = found.substr(0, end);
        const std::size_t colon = pair.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        PointError point;
        point.standard = parseValue(pair.substr(0, colon));
        point.delta = parseValue(pair.substr(colon + 1));
        if (!std::isfinite(point.standard) || !std::isfinite(point.delta)) return std::nullopt;
        entry.asFound.push_back(point);
        found.remove_prefix(std::min(end + 1, found.size()));
    }
    return entry;
}

HistoryLoad loadHistory(const std::filesystem::path& path)
{
    HistoryLoad load;
    std::error_code exists;
    if (!std::filesystem::exists(path, exists)) return load;
    std::string bytes;
    if (!readAll(path, bytes, load.error)) {
        load.ok = false;
        return load;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        if (auto entry = parseHistoryLine(std::string_view(bytes).substr(start, end - start)))
            load.entries.push_back(std::move(*entry));
        start = end + 1;
    }
    return load;
}

WriteResult appendHistory(const std::filesystem::path& path, const HistoryEntry& entry)
{
    WriteResult result;
    result.path = path;
    std::string bytes;
    std::error_code exists;
    if (std::filesystem::exists(path, exists)) {
        if (!readAll(path, bytes, result.error)) return result;
        if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
    } else {
        bytes = std::string(firstLine) + "\n";
    }
    bytes += historyLine(entry) + "\n";
    result.ok = writeFileAtomically(path, bytes, &result.error, NameOrigin::Program);
    return result;
}

std::vector<HistoryEntry> historyOf(std::span<const HistoryEntry> entries, std::string_view id)
{
    std::vector<HistoryEntry> found;
    const std::string_view wanted = trimmed(id);
    if (wanted.empty()) return found;
    for (const HistoryEntry& entry : entries)
        if (trimmed(entry.sensorId) == wanted) found.push_back(entry);
    return found;
}

std::vector<DriftPoint> r0Drift(std::span<const HistoryEntry> sensorEntries)
{
    std::vector<DriftPoint> drift;
    const HistoryEntry* first = nullptr;
    const HistoryEntry* previous = nullptr;
    for (const HistoryEntry& entry : sensorEntries) {
        if (!(entry.r0 > 0) || !(entry.sensitivity != 0)) continue;
        if (!first) first = &entry;
        DriftPoint point;
        point.date = entry.date;
        point.r0 = entry.r0;
        point.sinceFirst = (entry.r0 - first->r0) / (first->r0 * first->sensitivity);
        point.sincePrevious =
            previous ? (entry.r0 - previous->r0) / (previous->r0 * previous->sensitivity) : 0;
        drift.push_back(point);
        previous = &entry;
    }
    return drift;
}

std::string nextReportNumber(std::span<const HistoryEntry> entries, std::string_view prefix,
                             PlainTime date)
{
    const std::string stem = std::string(prefix) + formatPlainTime(date, "yyyymmdd") + "-";
    const std::string event = "report " + stem;
    int highest = 0;
    for (const HistoryEntry& entry : entries) {
        if (!entry.event.starts_with(event)) continue;
        const std::string_view rest = std::string_view(entry.event).substr(event.size());
        int sequence = 0;
        const auto parsed = std::from_chars(rest.data(), rest.data() + rest.size(), sequence);
        if (parsed.ec == std::errc{} && parsed.ptr == rest.data() + rest.size())
            highest = std::max(highest, sequence);
    }
    const std::string number = std::to_string(highest + 1);
    return stem + (number.size() < 2 ? "0" + number : number);
}

}  // namespace core
