#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ini_file.h"
#include "core/settings.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using core::Ini_file;

TEST(IniFile, ReadsHandWrittenFileLiterally)
{
    const Ini_file ini = Ini_file::Parse(
        "; written by hand\r\n"
        "[App]\r\n"
        "PollTime = 100,5\r\n"
        "en=0\r\n"
        "Name=  two words  \r\n"
        "[chart]\n"
        "MAXY=500\n"
        "RAxis=abc\n"
        "Frame=-3\n"
        "Big=99999999999\n");
    EXPECT_EQ(ini.read_string("app", "polltime"), "100,5");
    EXPECT_EQ(ini.read_integer("APP", "PollTime", 7), 100);
    EXPECT_FALSE(ini.read_bool("App", "En", true));
    EXPECT_EQ(ini.read_string("App", "Name"), "two words");
    EXPECT_EQ(ini.read_integer("Chart", "MaxY", 2000), 500);
    EXPECT_EQ(ini.read_integer("Chart", "RAxis", 4), 4);  // no number: the default
    EXPECT_EQ(ini.read_integer("Chart", "Frame", 1), -3);
    EXPECT_EQ(ini.read_integer("Chart", "Big", 8), 8);
    EXPECT_EQ(ini.read_integer("Chart", "Missing", 9), 9);
    EXPECT_EQ(ini.read_string("Nope", "Key", "dflt"), "dflt");
    EXPECT_FALSE(ini.find("App", "written by hand"));
}

TEST(IniFile, WritesInPlaceAndKeepsEverythingElse)
{
    Ini_file ini = Ini_file::Parse(
        "; comment\n"
        "[App]\n"
        "pollTIME=3\n"
        "Unknown=keep me\n"
        "\n"
        "[Other]\n"
        "x=1\n");
    ini.write_integer("APP", "PollTime", 5);
    ini.write_bool("App", "Autosave", true);
    ini.write_string("RRef", "1", "100.02\r\nevil=1");
    EXPECT_EQ(ini.text(),
              "; comment\r\n"
              "[App]\r\n"
              "pollTIME=5\r\n"
              "Unknown=keep me\r\n"
              "Autosave=1\r\n"
              "\r\n"
              "[Other]\r\n"
              "x=1\r\n"
              "\r\n"
              "[RRef]\r\n"
              "1=100.02  evil=1\r\n");
    EXPECT_FALSE(Ini_file::Parse(ini.text()).find("RRef", "evil"));
}

TEST(IniFile, SaveAndLoadRoundTrip)
{
    Temp_dir dir;
    const fs::path path = dir.path() / "qev.ini";
    EXPECT_FALSE(Ini_file::Load(path).find("App", "En"));  // missing file: empty
    Ini_file ini;
    ini.write_string("RRef", "2", "100,5");
    ini.write_integer("App", "PollTime", 60);
    std::string error;
    ASSERT_TRUE(ini.save(path, &error)) << error;
    const Ini_file again = Ini_file::Load(path);
    EXPECT_EQ(again.read_string("rref", "2"), "100,5");
    EXPECT_EQ(again.read_integer("App", "PollTime", 1), 60);
    EXPECT_EQ(read_file(path), ini.text());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
    EXPECT_FALSE(ini.save(dir.path() / "missing" / "qev.ini", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(AppSettings, DefaultsWithoutFile)
{
    const core::App_settings s = core::ReadAppSettings(Ini_file{});
    EXPECT_TRUE(s.english);
    EXPECT_EQ(s.poll_time, 1);
    EXPECT_FALSE(s.autosave);
    EXPECT_EQ(s.save_time, 10);
    EXPECT_EQ(s.frame, 1);
    EXPECT_EQ(s.r_axis, 0);
    EXPECT_EQ(s.max_y, 2000);
    EXPECT_EQ(s.colors, (std::array<int, 4>{16711680, 255, 36608, 0}));
    EXPECT_EQ(s.visible, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_FALSE(s.debug_trace);
    EXPECT_FALSE(s.rref_visible);
    EXPECT_EQ(s.rref1, "");
}

TEST(AppSettings, RangeRules)
{
    struct Case
    {
        const char* text;
        int poll, save, frame, r_axis;
    };
    const Case cases[] = {
        {"[App]\nPollTime=0\nSaveTime=90\n[Chart]\nFrame=5\nRAxis=12\n", 1, 10, 1, 11},
        {"[App]\nPollTime=5000\nSaveTime=0\n[Chart]\nFrame=-1\nRAxis=-4\n", 1, 10, 1, 0},
        {"[App]\nPollTime=3600\nSaveTime=60\n[Chart]\nFrame=4\nRAxis=11\n", 3600, 60, 4, 11},
        {"[App]\nPollTime=1\nSaveTime=1\n[Chart]\nFrame=0\nRAxis=0\n", 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const auto s = core::ReadAppSettings(Ini_file::Parse(c.text));
        EXPECT_EQ(s.poll_time, c.poll) << c.text;
        EXPECT_EQ(s.save_time, c.save) << c.text;
        EXPECT_EQ(s.frame, c.frame) << c.text;
        EXPECT_EQ(s.r_axis, c.r_axis) << c.text;
    }
    const auto s = core::ReadAppSettings(Ini_file::Parse(
        "[Log]\nDBG=1\n[RRef]\nV=2\n1=100,02\n[Graph]\nColor2=123\nVisible3=0\n[App]\nEn=0\n"));
    EXPECT_TRUE(s.debug_trace);
    EXPECT_TRUE(s.rref_visible);
    EXPECT_EQ(s.rref1, "100,02");
    EXPECT_EQ(s.colors[2], 123);
    EXPECT_FALSE(s.visible[3]);
    EXPECT_TRUE(s.visible[2]);
    EXPECT_FALSE(s.english);
}

TEST(AppSettings, WrittenInOrderAfterPlacement)
{
    Ini_file ini;
    core::WritePlacement(ini, "MainFrm", {800, 600, 10, 20, false});
    core::App_settings s;
    s.rref1 = "99.99";
    core::WriteAppSettings(ini, s);
    EXPECT_EQ(ini.text(),
              "[MainFrm]\r\nmaximized=0\r\nwidth=800\r\nheight=600\r\nleft=10\r\ntop=20\r\n\r\n"
              "[App]\r\nPollTime=1\r\nSaveTime=10\r\nAutosave=0\r\nEn=1\r\n\r\n"
              "[Chart]\r\nRAxis=0\r\nFrame=1\r\nMaxY=2000\r\n\r\n"
              "[Graph]\r\nColor0=16711680\r\nVisible0=1\r\nColor1=255\r\nVisible1=1\r\n"
              "Color2=36608\r\nVisible2=1\r\nColor3=0\r\nVisible3=1\r\n\r\n"
              "[RRef]\r\n1=99.99\r\n2=\r\n");
    // DBG and V set by hand survive a write.
    Ini_file by_hand = Ini_file::Parse("[Log]\r\nDBG=1\r\n[RRef]\r\nV=1\r\n");
    core::WriteAppSettings(by_hand, core::ReadAppSettings(by_hand));
    const auto again = core::ReadAppSettings(by_hand);
    EXPECT_TRUE(again.debug_trace);
    EXPECT_TRUE(again.rref_visible);
}

TEST(Placement, MaximisedKeepsTheLastNormalGeometry)
{
    Ini_file ini;
    const core::Placement design{640, 480, 0, 0, false};
    EXPECT_EQ(core::ReadPlacement(ini, "CalcFrm", design).width, 640);
    core::WritePlacement(ini, "MainFrm", {900, 700, 30, 40, false});
    core::WritePlacement(ini, "MainFrm", {1920, 1080, 0, 0, true});
    const auto p = core::ReadPlacement(ini, "mainfrm", design);
    EXPECT_TRUE(p.maximized);
    EXPECT_EQ(p.width, 900);
    EXPECT_EQ(p.height, 700);
    EXPECT_EQ(p.left, 30);
    EXPECT_EQ(p.top, 40);
}

TEST(SettingsDialog, ClampsToTheNearestBound)
{
    struct Case
    {
        const char* text;
        int poll, save;
    };
    const Case cases[] = {
        {"", 1, 1},   {"0", 1, 1},         {"5000", 3600, 60}, {"90", 90, 60},
        {"-3", 1, 1}, {"12", 12, 12},      {"abc", 1, 1},      {"99999999999", 3600, 60},
        {"7x", 7, 7}, {" 3600", 3600, 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::DialogPollTime(c.text), c.poll) << c.text;
        EXPECT_EQ(core::DialogSaveTime(c.text), c.save) << c.text;
    }
}

TEST(AppFolders, ProgramFolderOrXdgFallback)
{
    Temp_dir dir;
    const auto here = core::ChooseAppFolders(dir.path());
    EXPECT_FALSE(here.fallback);
    EXPECT_EQ(here.settings_file, dir.path() / "qev.ini");
    EXPECT_EQ(here.settings_read, here.settings_file);
    EXPECT_EQ(here.data_folder, dir.path());

    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string saved_config = old_config ? old_config : "";
    const std::string saved_data = old_data ? old_data : "";
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    // No file can be created in /proc, not even by root.
    const auto there = core::ChooseAppFolders("/proc");
    EXPECT_TRUE(there.fallback);
    EXPECT_EQ(there.settings_file, dir.path() / "config" / "QevGraph" / "qev.ini");
    EXPECT_EQ(there.data_folder, dir.path() / "data" / "QevGraph");
    EXPECT_TRUE(fs::is_directory(there.data_folder));
    EXPECT_TRUE(fs::is_directory(there.settings_file.parent_path()));
    EXPECT_EQ(there.settings_read, there.settings_file);

    // An installed program's qev.ini (read-only folder) is read until the user has one.
    const fs::path installed = dir.path() / "installed";
    fs::create_directory(installed);
    std::ofstream(installed / "qev.ini") << "[App]\nEn=0\n";
    const auto first_start = core::ChooseAppFolders(installed, false);
    EXPECT_TRUE(first_start.fallback);
    EXPECT_EQ(first_start.settings_read, installed / "qev.ini");
    EXPECT_EQ(first_start.settings_file, there.settings_file);
    std::ofstream(there.settings_file) << "[App]\nEn=1\n";
    EXPECT_EQ(core::ChooseAppFolders(installed, false).settings_read, there.settings_file);
    EXPECT_EQ(core::ChooseAppFolders(installed, true).settings_read, installed / "qev.ini");
    // A bin folder is an installed program's (/usr/bin): never used, even when writable.
    fs::create_directory(dir.path() / "bin");
    const auto bin = core::ChooseAppFolders(dir.path() / "bin");
    EXPECT_TRUE(bin.fallback);
    EXPECT_EQ(bin.settings_file, there.settings_file);
    EXPECT_EQ(bin.data_folder, there.data_folder);

    old_config ? setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    old_data ? setenv("XDG_DATA_HOME", saved_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

}  // namespace
