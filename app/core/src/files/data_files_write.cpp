// SPDX-License-Identifier: GPL-3.0-or-later
// The writers of core/files/data_files.h: saving the "Values" text, autosave files, the CSV export
// and the names the program makes up. Every write goes through AtomicFile.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/platform.h"
#include "core/base/atomic_file.h"
#include "core/base/encoding.h"
#include "core/base/numbers.h"
#include "core/base/text.h"
#include "core/files/data_files.h"
#include "core/recording/recording.h"

namespace core {

namespace {

// Commits `file`, whose content the caller wrote, to `path` or a new name.
WriteResult commitFile(AtomicFile& file, const std::filesystem::path& path,
                       const NameCandidates& newName = {})
{
    WriteResult result;
    if (newName) {
        const auto name = file.commitNew(newName);
        result.ok = name.has_value();
        if (name) result.path = *name;
    } else {
        result.ok = file.commit();
        result.path = path;
    }
    if (result.ok)
        result.identity = file.identity();
    else
        result.error = file.error();
    return result;
}

WriteResult writeValues(AtomicFile& file, const RecordingLines& lines,
                        const std::filesystem::path& path, const NameCandidates& newName = {})
{
    if (file.ok()) lines.writeText([&](std::string_view piece) { return file.write(piece); });
    return commitFile(file, path, newName);
}

std::unique_ptr<AtomicFile> openTarget(const SaveTarget& target)
{
    if (target.newFile) return std::make_unique<AtomicFile>(AtomicFile::NewFile{target.path});
    if (target.owned)
        return std::make_unique<AtomicFile>(target.path, NameOrigin::Program, *target.owned);
    return std::make_unique<AtomicFile>(target.path);
}

}  // namespace

WriteResult saveValues(const RecordingLines& lines, const std::filesystem::path& path)
{
    AtomicFile file(path);
    return writeValues(file, lines, path);
}

WriteResult saveValues(const RecordingLines& lines, const std::filesystem::path& path,
                       const FileIdentity& owned)
{
    AtomicFile file(path, NameOrigin::Program, owned);
    return writeValues(file, lines, path);
}

WriteResult saveValuesAsNew(const RecordingLines& lines, const std::filesystem::path& folder,
                            PlainTime now)
{
    AtomicFile file(AtomicFile::NewFile{folder});
    return writeValues(file, lines, folder,
                       [now](int attempt) { return autosaveName(now, attempt); });
}

namespace {

// Commits `file` to where `target` says.
WriteResult commitTarget(AtomicFile& file, const SaveTarget& target)
{
    if (!target.newFile) return commitFile(file, target.path);
    return commitFile(file, target.path,
                      [when = target.now](int attempt) { return autosaveName(when, attempt); });
}

}  // namespace

WriteResult saveValues(const RecordingLines& lines, const SaveTarget& target,
                       const Progress& progress)
{
    constexpr std::uint64_t bytesPerLine = 56;
    const auto file = openTarget(target);
    const std::uint64_t estimate = lines.lineCount() * bytesPerLine;
    std::uint64_t done = 0;
    if (file->ok() && lines.writeText([&](std::string_view piece) {
            done += piece.size();
            if (progress) progress(done, std::max(done, estimate));
            return file->write(piece);
        }) &&
        progress)
        progress(done, done);
    return commitTarget(*file, target);
}

WriteResult saveFileBytes(ByteSource& source, const SaveTarget& target, const Progress& progress)
{
    const auto file = openTarget(target);
    const std::uint64_t bytes = source.size();
    std::vector<char> buffer(std::size_t{1} << 16);
    std::uint64_t done = 0;
    try {
        while (file->ok() && done < bytes) {
            const std::size_t got = source.read(buffer.data(), buffer.size());
            if (got == 0) {
                WriteResult result;
                result.error = "the recording's journal is shorter";
                return result;  // the temporary file goes with `file`
            }
            file->write(std::string_view(buffer.data(), got));
            done += got;
            if (progress) progress(done, bytes);
        }
    } catch (const std::system_error& e) {
        WriteResult result;
        result.error = e.what();
        return result;
    }
    return commitTarget(*file, target);
}

WriteResult exportValues(const RecordingLines& lines, const std::filesystem::path& path,
                         std::string_view decimalSeparator, const Progress& progress)
{
    WriteResult result;
    result.path = path;
    AtomicFile file(path);
    const bool plain = decimalSeparator == "." || decimalSeparator.empty();
    std::string out;
    out.reserve(1 << 17);
    if (!plain) out = "\xEF\xBB\xBF";
    std::uint64_t done = 0;
    const std::uint64_t total = lines.lineCount();
    std::string utf8;
    if (file.ok()) {
        lines.forEachLine([&](std::string_view line) {
            if (!plain) {
                const bool ascii = std::all_of(line.begin(), line.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x80;
                });
                if (!ascii) {
                    utf8 = toUtf8(line);
                    line = utf8;
                }
                for (const char c : line) {
                    if (c == '.')
                        out.append(decimalSeparator);
                    else
                        out += c;
                }
            } else {
                out.append(line);
            }
            out += "\r\n";
            if (out.size() >= (1 << 16)) {
                if (!file.write(out)) return false;
                out.clear();
            }
            if (progress && ++done % 4096 == 0) progress(done, total);
            return true;
        });
        file.write(out);
    }
    result.ok = file.commit();
    if (!result.ok) result.error = file.error();
    if (result.ok && progress) progress(total, total);
    return result;
}

namespace {

// A value as the analysis export writes it: the shortest decimal text that reads back as the
// single-precision value kept, in fixed notation; empty for no value.
void appendValue(std::string& out, float value)
{
    if (std::isnan(value)) return;
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (written.ec == std::errc()) out.append(text, written.ptr);
}

// A decimal number of the export as an integer and the count of its decimals.
struct Decimal
{
    long long mantissa = 0;
    int decimals = 0;
    int digits = 0;  // without leading zeros
};

std::optional<Decimal> readDecimal(std::string_view text)
{
    Decimal d;
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int& digits = d.digits;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        // Leading zeros carry nothing: "0.0000123" is as exact as "123".
        if (digits > 0 || c != '0') ++digits;
        if (digits > 17) return std::nullopt;
        d.mantissa = d.mantissa * 10 + (c - '0');
        if (point) ++d.decimals;
    }
    if (negative) d.mantissa = -d.mantissa;
    return d;
}

}  // namespace

std::string decimalDifferenceInThousandths(std::string_view a, std::string_view b)
{
    const auto x = readDecimal(a);
    const auto y = readDecimal(b);
    if (a.empty() || b.empty()) return {};
    if (!x || !y) {
        // Beyond what an integer holds exactly (inf, or too many digits): as doubles.
        const double da = parseValue(a);
        const double db = parseValue(b);
        if (!std::isfinite(da) || !std::isfinite(db)) return {};
        return formatShortest((da - db) * 1000);
    }
    const int decimals = std::max(x->decimals, y->decimals);
    // The aligned and scaled integers must stay below 10^18.
    const int widest =
        std::max(x->digits + decimals - x->decimals, y->digits + decimals - y->decimals) +
        std::max(0, 3 - decimals);
    if (widest > 17) {
        const double da = parseValue(a);
        const double db = parseValue(b);
        return formatShortest((da - db) * 1000);
    }
    const auto scaled = [decimals](const Decimal& d) {
        long long m = d.mantissa;
        for (int k = d.decimals; k < decimals; ++k) m *= 10;
        return m;
    };
    long long difference = scaled(*x) - scaled(*y);
    // Times 1000: three decimals fewer, or zeros appended.
    int shown = decimals - 3;
    for (; shown < 0; ++shown) difference *= 10;
    const bool negative = difference < 0;
    std::string digits = std::to_string(negative ? -difference : difference);
    if (digits.size() <= static_cast<std::size_t>(shown))
        digits.insert(0, static_cast<std::size_t>(shown) - digits.size() + 1, '0');
    if (shown > 0) digits.insert(digits.size() - static_cast<std::size_t>(shown), 1, '.');
    return (negative ? "-" : "") + digits;
}

WriteResult exportForAnalysis(const Recording& recording, const std::filesystem::path& path,
                              const AnalysisExport& columns, const TimeZone& zone,
                              const Progress& progress)
{
    WriteResult result;
    result.path = path;
    AtomicFile file(path);
    const std::string& unit = columns.temperatureUnit;
    const std::string milli = unit == "°F" ? "m°F" : "mK";
    std::string out = "time,elapsed [s],T1 [" + unit + "],R1 [Ω],T2 [" + unit + "],R2 [Ω]";
    if (columns.temperatureDifference) out += ",T1-T2 [" + milli + "]";
    if (columns.resistanceDifference) out += ",R1-R2 [mΩ]";
    out += "\r\n";
    const HeaderSummary headers = summarizeHeaders(recording.lines());
    if (!headers.serials.empty()) {
        out += headers.serials.size() == 1 ? "# thermometer: " : "# thermometers: ";
        for (std::size_t i = 0; i < headers.serials.size(); ++i)
            out += (i > 0 ? ", " : "") + headers.serials[i];
        out += "\r\n";
    }
    // Each segment's header: when it began (as an instant of `zone`) and at which chart time.
    struct Segment
    {
        std::size_t firstSample = 0;
        std::optional<double> utc;
        PlainTime origin = 0;
    };
    std::vector<Segment> segments;
    for (const Recording::HeaderPlace& place : recording.headerPlaces()) {
        const auto header = parseSegmentHeader(recording.lines().line(place.line));
        segments.push_back(
            {place.samplesBefore, header ? zone.utcOf(header->start) : std::nullopt, place.origin});
    }
    if (!segments.empty() && segments.front().utc)
        out += "# start: " + formatIsoDateTime(*segments.front().utc, zone) + "\r\n";

    const SampleSeries& samples = recording.samples();
    const std::uint64_t total = samples.size();
    std::size_t segment = 0;  // segments [0, segment) began at or before the sample
    std::array<std::string, sampleChannels> values;
    bool ok = file.ok();
    for (std::size_t i = 0; ok && i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        while (segment < segments.size() && segments[segment].firstSample <= i) ++segment;
        if (segment > 0 && segments[segment - 1].utc)
            out += formatIsoDateTime(
                *segments[segment - 1].utc + (sample.time - segments[segment - 1].origin), zone);
        out += ',';
        out +=
            formatFixed(std::round(recording.recordingTime(sample.time) * 1000) / 1000, 3, 0, ".");
        for (std::size_t c = 0; c < sampleChannels; ++c) {
            values[c].clear();
            appendValue(values[c], sample.values[c]);
            out += ',';
            out += values[c];
        }
        if (columns.temperatureDifference)
            out += ',' + decimalDifferenceInThousandths(values[0], values[2]);
        if (columns.resistanceDifference)
            out += ',' + decimalDifferenceInThousandths(values[1], values[3]);
        out += "\r\n";
        if (out.size() >= (1 << 16)) {
            ok = file.write(out);
            out.clear();
        }
        if (progress && (i + 1) % 4096 == 0) progress(i + 1, total);
    }
    if (ok) file.write(out);
    result.ok = file.commit();
    if (!result.ok) result.error = file.error();
    if (result.ok && progress) progress(total, total);
    return result;
}

namespace {

std::string numbered(std::string stem, int attempt, std::string_view extension)
{
    if (attempt > 1) stem += "-" + std::to_string(attempt);
    return stem.append(extension);
}

}  // namespace

std::string autosaveName(PlainTime now, int attempt)
{
    return numbered("noname_" + formatPlainTime(now, "ddmmyy-hhnnss"), attempt, ".qev");
}

std::string recordingFileName(std::string_view serial, PlainTime start, int attempt)
{
    std::string name;
    for (char c : serial) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        name += plain ? c : '_';
    }
    // Never a name of its own ("." or "..") nor an empty one.
    if (name.find_first_not_of('.') == std::string::npos) name = "thermometer";
    return numbered(name + "-" + formatPlainTime(start, "yyyymmdd-hhnnss"), attempt, ".qev");
}

std::string debugTraceName(PlainTime now, int attempt)
{
    return numbered("qev " + formatPlainTime(now, "ddmmyy-hhmmss"), attempt, ".log");
}

}  // namespace core
