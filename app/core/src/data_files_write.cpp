// The writers of core/data_files.h: saving the "Values" text, autosave files, the CSV export
// and the names the program makes up. Every write goes through AtomicFile.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/data_files.h"
#include "core/helper.h"
#include "core/recording.h"
#include "core/text.h"
#include "platform.h"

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
