// Writing files: what a save may replace (a name from a dialog, the program's own names), new
// files that never replace anything, qev.ini, and the debug trace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/atomic_file.h"
#include "core/data_files.h"
#include "core/ini_file.h"
#include "core/plain_time.h"
#include "core/trace_file.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using core::Name_origin;

core::File_identity identity_of(const fs::path& path)
{
    struct stat info
    {
    };
    ::lstat(path.c_str(), &info);
    return {info.st_dev, info.st_ino, info.st_size,
            info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

const core::Plain_time now = core::MakePlainTime(2026, 12, 14, 9, 30, 5);

// What stands at the name before the write.
enum class At_name {
    nothing,
    file,
    write_protected_file,  // chmod 444: protected even for root
    link_to_file,
    link_to_protected_file,
    dangling_link,
    folder,
};

// Each case writes "new" to `target` in a fresh folder; the name's file (a link's target) must
// then hold `expected` ("new", or what was there: "old"; "" for none), and nothing else may be
// left in the folder.
TEST(AtomicFile, WhatASaveMayReplace)
{
    struct Case
    {
        const char* what;
        At_name at_name;
        Name_origin origin;
        bool ok;
        const char* expected;  // content at the name (through a link, its target)
    };
    const Case cases[] = {
        {"user: a new file", At_name::nothing, Name_origin::user, true, "new"},
        {"user: a file", At_name::file, Name_origin::user, true, "new"},
        {"user: a write-protected file", At_name::write_protected_file, Name_origin::user, false,
         "old"},
        {"user: a link", At_name::link_to_file, Name_origin::user, true, "new"},
        {"user: a link to a protected file", At_name::link_to_protected_file, Name_origin::user,
         false, "old"},
        {"user: a folder", At_name::folder, Name_origin::user, false, ""},
        {"program: a new file", At_name::nothing, Name_origin::program, true, "new"},
        {"program: its file", At_name::file, Name_origin::program, true, "new"},
        {"program: a write-protected file", At_name::write_protected_file, Name_origin::program,
         false, "old"},
        {"program: a planted link", At_name::link_to_file, Name_origin::program, false, "old"},
        {"program: a dangling link", At_name::dangling_link, Name_origin::program, false, ""},
        {"program: a folder", At_name::folder, Name_origin::program, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_dir dir;
        const fs::path name = dir.path() / "run.qev";
        const fs::path elsewhere = dir.path() / "elsewhere.qev";
        switch (c.at_name) {
            case At_name::nothing:
                break;
            case At_name::file:
                write_file(name, "old");
                break;
            case At_name::write_protected_file:
                write_file(name, "old");
                fs::permissions(
                    name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                break;
            case At_name::link_to_file:
                write_file(elsewhere, "old");
                fs::create_symlink(elsewhere, name);
                break;
            case At_name::link_to_protected_file:
                write_file(elsewhere, "old");
                fs::permissions(elsewhere, fs::perms::owner_read);
                fs::create_symlink(elsewhere, name);
                break;
            case At_name::dangling_link:
                fs::create_symlink(elsewhere, name);
                break;
            case At_name::folder:
                fs::create_directory(name);
                break;
        }
        const std::size_t entries = dir.entries();
        std::string error;
        EXPECT_EQ(core::WriteFileAtomically(name, "new", &error, c.origin), c.ok) << error;
        EXPECT_EQ(error.empty(), c.ok) << error;
        const bool linked = c.at_name == At_name::link_to_file ||
                            c.at_name == At_name::link_to_protected_file ||
                            c.at_name == At_name::dangling_link;
        EXPECT_EQ(fs::is_symlink(name), linked);  // a link itself stays
        EXPECT_EQ(read_file(linked ? elsewhere : name), c.expected);
        EXPECT_EQ(dir.entries(), std::max<std::size_t>(entries, 1));  // no temporary file left
    }
}

// An autosave file this run wrote is replaced only while it is still that file.
TEST(AtomicFile, OwnFileOnlyWhileItIsStillTheSame)
{
    Temp_dir dir;
    core::Values_store values;
    values.append_line(">14/12/2026 09:30:05");
    const auto first = core::SaveValuesAsNew(values, dir.path(), now);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.path, dir.path() / "noname_141226-093005.qev");
    EXPECT_EQ(first.identity, identity_of(first.path));

    values.append_line("more");
    const auto second = core::SaveValues(values, first.path, first.identity);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(read_file(first.path), values.text());

    // Someone else's file in its place, or a link: left alone.
    fs::remove(first.path);
    write_file(first.path, "someone else's");
    EXPECT_FALSE(core::SaveValues(values, first.path, second.identity).ok);
    EXPECT_EQ(read_file(first.path), "someone else's");
    fs::remove(first.path);
    fs::create_symlink(dir.path() / "target", first.path);
    EXPECT_FALSE(core::SaveValues(values, first.path, second.identity).ok);
    EXPECT_FALSE(fs::exists(dir.path() / "target"));

    // Deleted meanwhile: written again under its name.
    fs::remove(first.path);
    EXPECT_TRUE(core::SaveValues(values, first.path, second.identity).ok);
    EXPECT_EQ(read_file(first.path), values.text());
    EXPECT_EQ(dir.entries(), 1u);
}

// A new autosave file never replaces one that is there: yesterday's of the same time of day,
// one of the same second, or a planted link.
TEST(AtomicFile, NewFilesNeverReplaceAnything)
{
    Temp_dir dir;
    const core::Plain_time yesterday = now - 86400;
    write_file(dir.path() / core::AutosaveName(yesterday), "yesterday");
    fs::create_symlink(dir.path() / "victim", dir.path() / core::AutosaveName(now));
    write_file(dir.path() / core::AutosaveName(now, 2), "same second");

    core::Values_store values;
    values.append_line("today");
    const auto result = core::SaveValuesAsNew(values, dir.path(), now);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path, dir.path() / "noname_141226-093005-3.qev");
    EXPECT_EQ(read_file(result.path), "today\r\n");
    EXPECT_EQ(read_file(dir.path() / core::AutosaveName(yesterday)), "yesterday");
    EXPECT_EQ(read_file(dir.path() / core::AutosaveName(now, 2)), "same second");
    EXPECT_TRUE(fs::is_symlink(dir.path() / core::AutosaveName(now)));
    EXPECT_FALSE(fs::exists(dir.path() / "victim"));
    EXPECT_EQ(dir.entries(), 4u);

    // A folder that cannot take files: a failure, nothing left behind.
    EXPECT_FALSE(core::SaveValuesAsNew(values, dir.path() / "missing", now).ok);
}

TEST(IniFile, SaveNeverGoesThroughALinkOrOverAProtectedFile)
{
    Temp_dir dir;
    const fs::path ini = dir.path() / "qev.ini";
    const fs::path elsewhere = dir.path() / "shadow";
    write_file(elsewhere, "[App]\r\nEn=1\r\n");
    fs::create_symlink(elsewhere, ini);
    core::Ini_file settings = core::Ini_file::Parse("[App]\r\nEn=0\r\n");
    std::string error;
    EXPECT_FALSE(settings.save(ini, &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(read_file(elsewhere), "[App]\r\nEn=1\r\n");

    fs::remove(ini);
    write_file(ini, "[App]\r\nEn=1\r\n");
    fs::permissions(ini, fs::perms::owner_read);
    EXPECT_FALSE(settings.save(ini, &error));
    EXPECT_EQ(read_file(ini), "[App]\r\nEn=1\r\n");
    EXPECT_EQ(dir.entries(), 2u);
}

TEST(TraceFile, NewFileWithTheDevicesControlCharactersEscaped)
{
    Temp_dir dir;
    // The first name is taken by a planted link: the trace goes to the next name.
    const fs::path planted = dir.path() / core::DebugTraceName(now);
    fs::create_symlink(dir.path() / "victim", planted);
    {
        core::Trace_file trace;
        EXPECT_FALSE(trace.is_open());
        trace << "dropped";
        std::string error;
        ASSERT_TRUE(trace.open(dir.path(), now, &error)) << error;
        EXPECT_EQ(trace.path(), dir.path() / "qev 141226-093005-2.log");
        trace << "\nrecv: '"
              << "21.5\x1b[2J\x07\\\xff\tok" << '\'';
    }
    EXPECT_EQ(read_file(dir.path() / "qev 141226-093005-2.log"),
              "\nrecv: '21.5\\x1b[2J\\x07\\\\\\xff\tok'");
    EXPECT_FALSE(fs::exists(dir.path() / "victim"));
    EXPECT_EQ(core::EscapeTraceText("a\rb\x7f"), "a\\x0db\\x7f");

    // A folder where nothing can be created: not open, and says why.
    core::Trace_file nowhere;
    std::string error;
    EXPECT_FALSE(nowhere.open(dir.path() / "missing", now, &error));
    EXPECT_FALSE(error.empty());
    nowhere << "dropped";
}

}  // namespace
