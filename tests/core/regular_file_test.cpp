// SPDX-License-Identifier: GPL-3.0-or-later
// Files the program reads: only regular files, and no more of one than its kind can hold; a
// FIFO never blocks the reader, a device is never read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/base/ini_file.h"
#include "core/base/regular_file.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// What stands at the name: each kind of file a user may name by mistake or on purpose.
enum class Kind { Regular, LinkToRegular, Sparse, Fifo, LinkToZero, Folder, Missing };

// Makes a `kind` at dir/name; `bytes` for a regular file.
fs::path make(const TempDir& dir, Kind kind, const std::string& bytes)
{
    const fs::path name = dir.path() / "input";
    switch (kind) {
        case Kind::Regular:
            writeFile(name, bytes);
            break;
        case Kind::LinkToRegular:
            writeFile(dir.path() / "target", bytes);
            fs::create_symlink(dir.path() / "target", name);
            break;
        case Kind::Sparse:
            // Larger than any limit below; sparse, so nothing is written to the disk.
            writeFile(name, bytes);
            fs::resize_file(name, 2 << 20);
            break;
#ifdef _WIN32
        case Kind::Fifo:
        case Kind::LinkToZero:
            return "NUL";  // Windows has no FIFO at a name; its devices are names of their own
#else
        case Kind::Fifo:
            ::mkfifo(name.c_str(), 0600);
            break;
        case Kind::LinkToZero:
            fs::create_symlink("/dev/zero", name);
            break;
#endif
        case Kind::Folder:
            fs::create_directory(name);
            break;
        case Kind::Missing:
            break;
    }
    return name;
}

struct Case
{
    const char* what;
    Kind kind;
    int errorNumber;  // 0: read
    const char* reason;
};
const Case cases[] = {
    {"a regular file", Kind::Regular, 0, ""},
#ifndef _WIN32  // (symbolic links are POSIX's)
    {"a link to one", Kind::LinkToRegular, 0, ""},
#endif
    {"a file too large", Kind::Sparse, EFBIG, "(larger than 1048576 bytes)"},
    {"a FIFO", Kind::Fifo, EINVAL, "(not a regular file)"},
    {"a link to /dev/zero", Kind::LinkToZero, EINVAL, "(not a regular file)"},
    {"a folder", Kind::Folder, EISDIR, "Is a directory"},
    {"nothing", Kind::Missing, ENOENT, "No such file or directory"},
};

TEST(RegularFile, OnlyRegularFilesUpToTheirSize)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path name = make(dir, c.kind, "[App]\r\nPollTime=5\r\n");
        core::FileError error;
        const auto bytes = core::readRegularFile(name, core::maxSettingsFileBytes, error);
        EXPECT_EQ(bytes.has_value(), c.errorNumber == 0);
        EXPECT_EQ(error.errorNumber, c.errorNumber);
        if (bytes) {
            EXPECT_EQ(*bytes, "[App]\r\nPollTime=5\r\n");
        }
        EXPECT_NE(error.message().find(c.reason), std::string::npos) << error.message();
        if (c.errorNumber != 0) {
            EXPECT_EQ(error.message().find("Cannot "), 0u) << error.message();
        }
    }
    // Exactly at the limit is still the file; one byte more is not.
    TempDir dir;
    writeFile(dir.path() / "limit", std::string(16, 'x'));
    core::FileError error;
    EXPECT_TRUE(core::readRegularFile(dir.path() / "limit", 16, error).has_value());
    EXPECT_FALSE(core::readRegularFile(dir.path() / "limit", 15, error).has_value());
    EXPECT_EQ(error.errorNumber, EFBIG);
}

// A qev.ini that is no such file: the defaults (an empty file) with the reason, and never a
// wait or a read of gigabytes.
TEST(RegularFile, SettingsFile)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path name = make(dir, c.kind, "[App]\r\nPollTime=5\r\n");
        std::string error;
        const core::IniFile ini = core::IniFile::load(name, &error);
        const bool read = c.errorNumber == 0;
        EXPECT_EQ(ini.readInteger("App", "PollTime", 1), read ? 5 : 1);
        // A missing qev.ini is the first start, no error.
        EXPECT_EQ(error.empty(), read || c.kind == Kind::Missing) << error;
        if (!read && c.kind != Kind::Missing) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

}  // namespace
