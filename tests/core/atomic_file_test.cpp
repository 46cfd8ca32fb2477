// SPDX-License-Identifier: GPL-3.0-or-later
// Writing files: what a save may replace (a name from a dialog, the program's own names), new
// files that never replace anything, qev.ini, and the debug trace.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/platform.h"
#include "core/base/atomic_file.h"
#include "core/base/ini_file.h"
#include "core/base/plain_time.h"
#include "core/device/trace_file.h"
#include "core/files/data_files.h"
#include "core/recording/recording.h"
#include "ended_process.h"
#include "environment.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using core::NameOrigin;

core::FileIdentity identityOf(const fs::path& path)
{
    const auto status = core::platform::statusAt(core::currentFolder, path, false);
    return status ? status->identity : core::FileIdentity{};
}

const core::PlainTime now = core::makePlainTime(2026, 12, 14, 9, 30, 5);

// What stands at the name before the write.
enum class AtName {
    Nothing,
    File,
    WriteProtectedFile,  // chmod 444: protected even for root
    LinkToFile,
    LinkToProtectedFile,
    DanglingLink,
    Folder,
    Fifo,  // a device node stands in the same place: anything but a regular file
    LinkToFifo,
};

// Each case writes "new" to `target` in a fresh folder; the name's file (a link's target) must
// then hold `expected` ("new", or what was there: "old"; "" for none), and nothing else may be
// left in the folder.
TEST(AtomicFile, WhatASaveMayReplace)
{
    struct Case
    {
        const char* what;
        AtName atName;
        NameOrigin origin;
        bool ok;
        const char* expected;  // content at the name (through a link, its target)
    };
    const Case cases[] = {
        {"user: a new file", AtName::Nothing, NameOrigin::User, true, "new"},
        {"user: a file", AtName::File, NameOrigin::User, true, "new"},
        {"user: a write-protected file", AtName::WriteProtectedFile, NameOrigin::User, false,
         "old"},
        {"user: a folder", AtName::Folder, NameOrigin::User, false, ""},
#ifndef _WIN32  // symbolic links and FIFOs are POSIX's
        {"user: a link", AtName::LinkToFile, NameOrigin::User, true, "new"},
        {"user: a link to a protected file", AtName::LinkToProtectedFile, NameOrigin::User, false,
         "old"},
        {"user: a FIFO", AtName::Fifo, NameOrigin::User, false, ""},
        {"user: a link to a FIFO", AtName::LinkToFifo, NameOrigin::User, false, ""},
#endif
        {"program: a new file", AtName::Nothing, NameOrigin::Program, true, "new"},
        {"program: its file", AtName::File, NameOrigin::Program, true, "new"},
        {"program: a write-protected file", AtName::WriteProtectedFile, NameOrigin::Program, false,
         "old"},
        {"program: a folder", AtName::Folder, NameOrigin::Program, false, ""},
#ifndef _WIN32
        {"program: a planted link", AtName::LinkToFile, NameOrigin::Program, false, "old"},
        {"program: a dangling link", AtName::DanglingLink, NameOrigin::Program, false, ""},
        {"program: a FIFO", AtName::Fifo, NameOrigin::Program, false, ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path name = dir.path() / "run.qev";
        const fs::path elsewhere = dir.path() / "elsewhere.qev";
        switch (c.atName) {
            case AtName::Nothing:
                break;
            case AtName::File:
                writeFile(name, "old");
                break;
            case AtName::WriteProtectedFile:
                writeFile(name, "old");
                fs::permissions(
                    name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                break;
            case AtName::LinkToFile:
                writeFile(elsewhere, "old");
                fs::create_symlink(elsewhere, name);
                break;
            case AtName::LinkToProtectedFile:
                writeFile(elsewhere, "old");
                fs::permissions(elsewhere, fs::perms::owner_read);
                fs::create_symlink(elsewhere, name);
                break;
            case AtName::DanglingLink:
                fs::create_symlink(elsewhere, name);
                break;
            case AtName::Folder:
                fs::create_directory(name);
                break;
#ifndef _WIN32
            case AtName::Fifo:
                ::mkfifo(name.c_str(), 0600);
                break;
            case AtName::LinkToFifo:
                ::mkfifo(elsewhere.c_str(), 0600);
                fs::create_symlink(elsewhere, name);
                break;
#else
            case AtName::Fifo:
            case AtName::LinkToFifo:
                break;
#endif
        }
        const std::size_t entries = dir.entries();
        std::string error;
        EXPECT_EQ(core::writeFileAtomically(name, "new", &error, c.origin), c.ok) << error;
        EXPECT_EQ(error.empty(), c.ok) << error;
        const bool linked = c.atName == AtName::LinkToFile ||
                            c.atName == AtName::LinkToProtectedFile ||
                            c.atName == AtName::DanglingLink || c.atName == AtName::LinkToFifo;
        EXPECT_EQ(fs::is_symlink(name), linked);  // a link itself stays
        if (c.atName == AtName::Fifo || c.atName == AtName::LinkToFifo) {
            EXPECT_TRUE(fs::is_fifo(name));  // never replaced by a regular file
        } else {
            EXPECT_EQ(readFile(linked ? elsewhere : name), c.expected);
        }
        EXPECT_EQ(dir.entries(), std::max<std::size_t>(entries, 1));  // no temporary file left
    }
}

// An autosave file this run wrote is replaced only while it is still that file.
TEST(AtomicFile, OwnFileOnlyWhileItIsStillTheSame)
{
    TempDir dir;
    core::Recording recording;
    const core::RecordingLines& values = recording.lines();
    recording.appendLine(">14/12/2026 09:30:05");
    const auto first = core::saveValuesAsNew(values, dir.path(), now);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.path, dir.path() / "noname_141226-093005.qev");
    EXPECT_EQ(first.identity, identityOf(first.path));

    recording.appendLine("more");
    const auto second = core::saveValues(values, first.path, first.identity);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(readFile(first.path), values.text());

    // Someone else's file in its place, or a link: left alone.
    fs::remove(first.path);
    writeFile(first.path, "someone else's");
    EXPECT_FALSE(core::saveValues(values, first.path, second.identity).ok);
    EXPECT_EQ(readFile(first.path), "someone else's");
#ifndef _WIN32
    fs::remove(first.path);
    fs::create_symlink(dir.path() / "target", first.path);
    EXPECT_FALSE(core::saveValues(values, first.path, second.identity).ok);
    EXPECT_FALSE(fs::exists(dir.path() / "target"));
#endif

    // Deleted meanwhile: written again under its name.
    fs::remove(first.path);
    EXPECT_TRUE(core::saveValues(values, first.path, second.identity).ok);
    EXPECT_EQ(readFile(first.path), values.text());
    EXPECT_EQ(dir.entries(), 1u);
}

#ifndef _WIN32  // symbolic links, FIFOs or devices at a name: POSIX only
// A new autosave file never replaces one that is there: yesterday's of the same time of day,
// one of the same second, or a planted link.
TEST(AtomicFile, NewFilesNeverReplaceAnything)
{
    TempDir dir;
    const core::PlainTime yesterday = now - 86400;
    writeFile(dir.path() / core::autosaveName(yesterday), "yesterday");
    fs::create_symlink(dir.path() / "victim", dir.path() / core::autosaveName(now));
    writeFile(dir.path() / core::autosaveName(now, 2), "same second");

    core::Recording recording;
    recording.appendLine("today");
    const core::RecordingLines& values = recording.lines();
    const auto result = core::saveValuesAsNew(values, dir.path(), now);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path, dir.path() / "noname_141226-093005-3.qev");
    EXPECT_EQ(readFile(result.path), "today\r\n");
    EXPECT_EQ(readFile(dir.path() / core::autosaveName(yesterday)), "yesterday");
    EXPECT_EQ(readFile(dir.path() / core::autosaveName(now, 2)), "same second");
    EXPECT_TRUE(fs::is_symlink(dir.path() / core::autosaveName(now)));
    EXPECT_FALSE(fs::exists(dir.path() / "victim"));
    EXPECT_EQ(dir.entries(), 4u);

    // A folder that cannot take files: a failure, nothing left behind.
    EXPECT_FALSE(core::saveValuesAsNew(values, dir.path() / "missing", now).ok);
}
#endif

// Temporary files that killed processes left go with the next write into their folder (and
// the next journal start or recovery there); those of running processes, locked ones (a
// process of another PID namespace), links, folders and other names stay.
TEST(AtomicFile, TemporariesOfEndedProcessesGoWithTheNextWrite)
{
    TempDir dir;
    const std::string ended = std::to_string(endedProcess());
    const std::string self = std::to_string(thisProcessId());
    const std::string running = std::to_string(otherRunningProcessId());
    enum class Kind { File, LockedFile, Link, Folder };
    struct Entry
    {
        std::string name;
        Kind kind;
        bool stays;
    };
    const Entry entries[] = {
        {".run.qev." + ended + "-123456-0.tmp", Kind::File, false},  // a killed save
        {".qev.ini." + ended + "-1-7.tmp", Kind::File, false},
        {".journal." + ended + "-99-3.tmp", Kind::File, false},
        {".a.b.qev." + ended + "-0-0.tmp", Kind::File, false},
        {".run.qev." + self + "-123456-1.tmp", Kind::File, true},  // this process's own
        {".run.qev." + running + "-5-0.tmp", Kind::File, true},    // a running process's
        {".run.qev." + ended + "-2-0.tmp", Kind::LockedFile, true},
#ifndef _WIN32
        {".link.qev." + ended + "-3-0.tmp", Kind::Link, true},
#endif
        {".folder." + ended + "-4-0.tmp", Kind::Folder, true},
        {".run.qev." + ended + "-x-0.tmp", Kind::File, true},  // not the form
        {".run.qev." + ended + "-5.tmp", Kind::File, true},
        {"run.qev." + ended + "-5-0.tmp", Kind::File, true},
        {".." + ended + "-5-0.tmp", Kind::File, true},
        {".run.qev." + ended + "-5-0.part", Kind::File, true},
    };
    std::vector<int> locks;
    writeFile(dir.path() / "target", "target");
    for (const Entry& e : entries) {
        const fs::path path = dir.path() / e.name;
        if (e.kind == Kind::Link) {
            fs::create_symlink(dir.path() / "target", path);
        } else if (e.kind == Kind::Folder) {
            fs::create_directory(path);
        } else {
            writeFile(path, "partial");
        }
        if (e.kind == Kind::LockedFile) {
            // Another open file description, as another process's would be.
            const int fd =
                core::platform::openAt(core::currentFolder, path, core::platform::ReadOnly);
            ASSERT_EQ(core::platform::tryLockExclusive(fd), 0);
            locks.push_back(fd);
        }
    }

    std::string error;
    ASSERT_TRUE(core::writeFileAtomically(dir.path() / "run.qev", "new", &error)) << error;
    for (const Entry& e : entries)
        EXPECT_EQ(fs::symlink_status(dir.path() / e.name).type() != fs::file_type::not_found,
                  e.stays)
            << e.name;
    EXPECT_EQ(readFile(dir.path() / "target"), "target");
    EXPECT_EQ(readFile(dir.path() / "run.qev"), "new");
    EXPECT_EQ(core::removeStaleTemporaries(dir.path()), 0u);

    // Unlocked once its holder is gone: the next look removes it.
    for (const int fd : locks) core::platform::close(fd);
    EXPECT_EQ(core::removeStaleTemporaries(dir.path()), 1u);
    EXPECT_FALSE(fs::exists(dir.path() / (".run.qev." + ended + "-2-0.tmp")));
}

// The bytes of a journal as a save reads them: the first `size` of `text`, while the source
// claims `claimed` (more when the file was cut after the source was opened).
class JournalBytes final : public core::ByteSource
{
public:
    JournalBytes(std::string_view text, std::size_t size, std::uint64_t claimed)
        : bytes_(text.substr(0, size)), claimed_(claimed)
    {
    }
    std::size_t read(char* buffer, std::size_t capacity) override
    {
        return bytes_.read(buffer, capacity);
    }
    std::uint64_t size() const override { return claimed_; }
    void rewind() override { bytes_.rewind(); }

private:
    core::MemorySource bytes_;
    std::uint64_t claimed_;
};

#ifndef _WIN32  // symbolic links, FIFOs or devices at a name: POSIX only
// A save copied from a file already on disk (the journal): its complete lines only, to each
// kind of target with the same rules as saveValues, with progress in bytes; a source that ends
// before its size fails and replaces nothing.
TEST(AtomicFile, SaveFileBytesCopiesTheSourceWithTheSameRules)
{
    TempDir dir;
    const std::string text = ">14/12/2026 09:30:05\r\n1;00:00:01; 1; 2; 3; 4\r\n";
    const auto complete = [&] { return JournalBytes(text, text.size(), text.size()); };

    core::SaveTarget fresh{dir.path(), std::nullopt, true, now};
    JournalBytes whole = complete();
    std::uint64_t done = 0, total = 0;
    const auto created = core::saveFileBytes(whole, fresh, [&](std::uint64_t d, std::uint64_t t) {
        done = d;
        total = t;
    });
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_EQ(created.path, dir.path() / core::autosaveName(now));
    EXPECT_EQ(readFile(created.path), text);
    EXPECT_EQ(done, text.size());
    EXPECT_EQ(total, text.size());

    core::SaveTarget own{created.path, created.identity, false, 0};
    JournalBytes header(text, 22, 22);
    const auto again = core::saveFileBytes(header, own);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(readFile(created.path), text.substr(0, 22));
    fs::remove(created.path);
    fs::create_symlink(dir.path() / "victim", created.path);
    own.owned = again.identity;
    JournalBytes toLink = complete();
    EXPECT_FALSE(core::saveFileBytes(toLink, own).ok);
    EXPECT_FALSE(fs::exists(dir.path() / "victim"));

    const fs::path chosen = dir.path() / "run.qev";
    const core::SaveTarget users{chosen, std::nullopt, false, 0};
    writeFile(chosen, "before");
    JournalBytes toUsers = complete();
    EXPECT_TRUE(core::saveFileBytes(toUsers, users).ok);
    EXPECT_EQ(readFile(chosen), text);
    JournalBytes cut(text, text.size(), 1 << 20);
    const auto shorter = core::saveFileBytes(cut, users);
    EXPECT_FALSE(shorter.ok);
    EXPECT_FALSE(shorter.error.empty());
    EXPECT_EQ(readFile(chosen), text);
    EXPECT_EQ(dir.entries(), 2u);  // the link and run.qev: no temporary file left
}
#endif

#ifndef _WIN32  // symbolic links, FIFOs or devices at a name: POSIX only
TEST(IniFile, SaveNeverGoesThroughALinkOrOverAProtectedFile)
{
    TempDir dir;
    const fs::path ini = dir.path() / "qev.ini";
    const fs::path elsewhere = dir.path() / "shadow";
    writeFile(elsewhere, "[App]\r\nEn=1\r\n");
    fs::create_symlink(elsewhere, ini);
    core::IniFile settings = core::IniFile::parse("[App]\r\nEn=0\r\n");
    std::string error;
    EXPECT_FALSE(settings.save(ini, &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(readFile(elsewhere), "[App]\r\nEn=1\r\n");

    fs::remove(ini);
    writeFile(ini, "[App]\r\nEn=1\r\n");
    fs::permissions(ini, fs::perms::owner_read);
    EXPECT_FALSE(settings.save(ini, &error));
    EXPECT_EQ(readFile(ini), "[App]\r\nEn=1\r\n");
    EXPECT_EQ(dir.entries(), 2u);
}
#endif

#ifndef _WIN32  // symbolic links, FIFOs or devices at a name: POSIX only
TEST(TraceFile, NewFileWithTheDevicesControlCharactersEscaped)
{
    TempDir dir;
    // The first name is taken by a planted link: the trace goes to the next name.
    const fs::path planted = dir.path() / core::debugTraceName(now);
    fs::create_symlink(dir.path() / "victim", planted);
    {
        core::TraceFile trace;
        EXPECT_FALSE(trace.isOpen());
        trace << "dropped";
        std::string error;
        ASSERT_TRUE(trace.open(dir.path(), now, &error)) << error;
        EXPECT_EQ(trace.path(), dir.path() / "qev 141226-093005-2.log");
        trace << "\nrecv: '"
              << "21.5\x1b[2J\x07\\\xff\tok" << '\'';
    }
    EXPECT_EQ(readFile(dir.path() / "qev 141226-093005-2.log"),
              "\nrecv: '21.5\\x1b[2J\\x07\\\\\\xff\tok'");
    EXPECT_FALSE(fs::exists(dir.path() / "victim"));
    EXPECT_EQ(core::escapeTraceText("a\rb\x7f"), "a\\x0db\\x7f");

    // The program's own lines: readable in Russian too, control characters (C1 included) and
    // bytes that are not UTF-8 escaped.
    {
        core::TraceFile trace;
        ASSERT_TRUE(trace.open(dir.path(), now + 1));
        trace << "recv: 'ok'";
        trace.note("Запись в /data/\x1b[2Jx\xc2\x9b\xff.qev");
    }
    EXPECT_EQ(readFile(dir.path() / "qev 141226-093006.log"),
              "\nЗапись в /data/\\x1b[2Jx\\xc2\\x9b\\xff.qev\nrecv: 'ok'");

    // A folder where nothing can be created: not open, and says why.
    core::TraceFile nowhere;
    std::string error;
    EXPECT_FALSE(nowhere.open(dir.path() / "missing", now, &error));
    EXPECT_FALSE(error.empty());
    nowhere << "dropped";
}
#endif

}  // namespace
