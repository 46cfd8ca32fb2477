// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up scan for journals left by killed processes (findOrphanJournals) over a recovery
// folder the input fills with journals, their side files, temporary files of live and dead
// processes, other files, links, folders and FIFOs. Never crashes or hangs; finds every
// journal that is a regular file and nothing else, the most samples first; its counts agree
// with what the .qev reader loads from it; the side file's name is taken only when whole; the
// temporaries of processes that no longer run are gone and no other file is; a journal
// continued after recovery (adopt) reads back as the recording it continues.
//
// Input: entries, each a byte (kind and which name), two bytes of length, a byte of repeats
// (mostly one; so that a few bytes make a journal past the scan's 1 MiB read blocks) and the
// content.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files/journal.h"
#include "core/recording/recording.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { Journal, Side, Temporary, Other, Link, Folder, Fifo };

std::string journalName(unsigned which)
{
    return "journal-20260101-00000" + std::to_string(which % 8) + "-4242.qev";
}

// A PID beyond every kernel's pid_max: a process of it never runs.
constexpr long deadPid = (1L << 22) + 17;

struct Entry
{
    Kind kind;
    std::string bytes;
    bool stays = true;  // after the scan (a temporary of a process that no longer runs goes)
};

// The complete lines of `bytes`: everything up to the last CR or LF.
std::string_view completeLines(std::string_view bytes)
{
    const std::size_t last = bytes.find_last_of("\r\n");
    return last == std::string_view::npos ? std::string_view() : bytes.substr(0, last + 1);
}

// The name a side file gives: one line, whole, no NUL, at most 4096 bytes.
std::string sideFileName(std::string_view bytes)
{
    if (bytes.size() < 2 || bytes.size() > 4097 || bytes.back() != '\n') return {};
    bytes.remove_suffix(1);
    if (bytes.find_first_of(std::string_view("\0\n", 2)) != std::string_view::npos) return {};
    return std::string(bytes);
}

// A fixed day for the recordings read, so that every run places samples alike.
const core::ManualClock fixedClock(1.7e9, 0);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made once per process, in memory where it can be: an input costs no disk writes.
    static const TempDir dataFolder(memoryFolder());
    static const fs::path recovery = core::recoveryFolder(dataFolder.path());
    fs::remove_all(recovery);
    fs::create_directory(recovery);

    std::map<std::string, Entry> entries;
    std::size_t at = 0;
    while (at + 4 <= size && entries.size() < 24) {
        const unsigned op = data[at];
        const std::size_t length =
            std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 4);
        const unsigned repeat = data[at + 3] < 0xf0 ? 1 : (data[at + 3] - 0xef) * 32;
        std::string bytes;
        // A little past the scan's first read block at most: slow inputs hold up the search.
        for (unsigned i = 0; i < repeat && bytes.size() < (1u << 20) + (1u << 16); ++i)
            bytes.append(reinterpret_cast<const char*>(data) + at + 4, length);
        at += 4 + length;

        const unsigned which = op >> 3;
        std::string name = journalName(which);
        Entry entry{Kind::Journal, std::move(bytes)};
        switch (op & 7) {
            case 0:
            case 1:
            case 2:
                break;
            case 3:
                entry.kind = Kind::Side;
                name += ".name";
                break;
            case 4: {
                entry.kind = Kind::Temporary;
                const long owners[] = {static_cast<long>(::getpid()), 1, deadPid};
                const long owner = owners[which % 3];
                name = "." + name + "." + std::to_string(owner) + "-123456-" +
                       std::to_string(which) + ".tmp";
                entry.stays = owner != deadPid;
                break;
            }
            case 5: {
                entry.kind = Kind::Other;
                const char* names[] = {"notes.txt",      "journal-.qev",       "journal-1.QEV",
                                       "journal-1.qev~", ".journal-1.qev.tmp", "journal-1.qev.x"};
                name = names[which % 6];
                break;
            }
            case 6:
                entry.kind = Kind::Link;
                break;
            case 7:
                entry.kind = which % 2 ? Kind::Folder : Kind::Fifo;
                break;
        }
        entries[name] = std::move(entry);
    }

    for (const auto& [name, entry] : entries) {
        const fs::path path = recovery / name;
        switch (entry.kind) {
            case Kind::Link:
                fs::create_symlink(journalName(0), path);
                break;
            case Kind::Folder:
                fs::create_directory(path);
                break;
            case Kind::Fifo:
                if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
                break;
            default: {
                std::ofstream out(path, std::ios::binary);
                out << entry.bytes;
                if (!out) std::abort();
            }
        }
    }

    std::string error;
    auto orphans = core::findOrphanJournals(dataFolder.path(), &error);
    if (!error.empty()) std::abort();

    // Every journal that is a regular file, once, the most samples first.
    std::size_t journals = 0;
    for (const auto& [name, entry] : entries) journals += entry.kind == Kind::Journal;
    if (orphans.size() != journals) std::abort();
    for (std::size_t i = 0; i < orphans.size(); ++i) {
        const auto& orphan = *orphans[i];
        const auto found = entries.find(orphan.path().filename().string());
        if (found == entries.end() || found->second.kind != Kind::Journal) std::abort();
        if (i > 0 && orphans[i - 1]->samples() < orphan.samples()) std::abort();
        const std::string_view bytes = found->second.bytes;
        if (orphan.completeBytes() != completeLines(bytes).size() ||
            orphan.completeBytes() + orphan.cutBytes() != bytes.size() ||
            orphan.lastLineCut() != (orphan.cutBytes() > 0))
            std::abort();
        const auto side = entries.find(orphan.path().filename().string() + ".name");
        const std::string name = side != entries.end() && side->second.kind == Kind::Side
                                     ? sideFileName(side->second.bytes)
                                     : std::string();
        if (orphan.fileName() != name) std::abort();
    }

    // Only the temporaries of processes that no longer run are gone.
    for (const auto& [name, entry] : entries) {
        std::error_code missing;
        if (fs::exists(fs::symlink_status(recovery / name, missing)) != entry.stays) std::abort();
    }

    // The counts are those of the lines the reader loads (a file with a byte-order mark is
    // read as other text than its bytes); the start is the first header's.
    for (const auto& orphan : orphans) {
        const std::string bytes = readFile(orphan->path());
        core::Recording recording(fixedClock);
        if (!orphan->load(recording).ok()) continue;
        if (bytes.starts_with("\xEF\xBB") || bytes.starts_with("\xFF\xFE") ||
            bytes.starts_with("\xFE\xFF"))
            continue;
        const core::RecordingLines& lines = recording.lines();
        std::uint64_t samples = 0;
        std::optional<std::string> header;
        for (std::size_t i = 0; i < lines.lineCount(); ++i) {
            const std::string line = lines.line(i);
            samples += !line.empty() && !line.starts_with('>');
            if (!header && line.starts_with('>')) header = line;
        }
        if (samples != orphan->samples()) std::abort();
        if (orphan->continuable() && lines.lineCount() != orphan->lines()) std::abort();
        if (orphan->fromHeader()) {
            const auto start = header ? core::parseSegmentHeader(*header) : std::nullopt;
            if (!start || start->start != orphan->started()) std::abort();
        }
    }

    // The first one recovered and recorded on: the journal, cut line cut off, reads back as
    // the recording; the others, deleted, are gone with their side files.
    if (!orphans.empty()) {
        auto& first = *orphans.front();
        core::Recording recording(fixedClock);
        if (first.continuable() && first.load(recording).ok()) {
            const fs::path path = first.path();
            auto journal = core::Journal::adopt(first, recording.lines());
            if (!journal) std::abort();
            recording.appendLine(">14/12/2026 09:30:05 QEV00417");
            if (!journal->appendNewLines(recording.lines())) std::abort();
            journal.reset();
            const std::string text = readFile(path);
            core::MemorySource source(text);
            core::Recording again(fixedClock);
            if (!core::loadQev(source, again).ok() ||
                again.lines().text() != recording.lines().text())
                std::abort();
        }
        for (std::size_t i = 1; i < orphans.size(); ++i) {
            const fs::path path = orphans[i]->path();
            if (!orphans[i]->remove()) std::abort();
            std::error_code missing;
            if (fs::exists(fs::symlink_status(path, missing)) ||
                fs::exists(fs::symlink_status(path.string() + ".name", missing)))
                std::abort();
        }
    }
    return 0;
}
