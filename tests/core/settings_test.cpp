// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "environment.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/ini_file.h"
#include "core/files/settings.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using core::IniFile;

TEST(IniFile, ReadsHandWrittenFileLiterally)
{
    const IniFile ini = IniFile::parse(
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
    EXPECT_EQ(ini.readString("app", "polltime"), "100,5");
    EXPECT_EQ(ini.readInteger("APP", "PollTime", 7), 100);
    EXPECT_FALSE(ini.readBool("App", "En", true));
    EXPECT_EQ(ini.readString("App", "Name"), "two words");
    EXPECT_EQ(ini.readInteger("Chart", "MaxY", 2000), 500);
    EXPECT_EQ(ini.readInteger("Chart", "RAxis", 4), 4);  // no number: the default
    EXPECT_EQ(ini.readInteger("Chart", "Frame", 1), -3);
    EXPECT_EQ(ini.readInteger("Chart", "Big", 8), 8);
    EXPECT_EQ(ini.readInteger("Chart", "Missing", 9), 9);
    EXPECT_EQ(ini.readString("Nope", "Key", "dflt"), "dflt");
    EXPECT_FALSE(ini.find("App", "written by hand"));
}

TEST(IniFile, WritesInPlaceAndKeepsEverythingElse)
{
    IniFile ini = IniFile::parse(
        "; comment\n"
        "[App]\n"
        "pollTIME=3\n"
        "Unknown=keep me\n"
        "\n"
        "[Other]\n"
        "x=1\n");
    ini.writeInteger("APP", "PollTime", 5);
    ini.writeBool("App", "Autosave", true);
    ini.writeString("RRef", "1", "100.02\r\nevil=1");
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
    EXPECT_FALSE(IniFile::parse(ini.text()).find("RRef", "evil"));
}

TEST(IniFile, SaveAndLoadRoundTrip)
{
    TempDir dir;
    const fs::path path = dir.path() / "qev.ini";
    EXPECT_FALSE(IniFile::load(path).find("App", "En"));  // missing file: empty
    IniFile ini;
    ini.writeString("RRef", "2", "100,5");
    ini.writeInteger("App", "PollTime", 60);
    std::string error;
    ASSERT_TRUE(ini.save(path, &error)) << error;
    const IniFile again = IniFile::load(path);
    EXPECT_EQ(again.readString("rref", "2"), "100,5");
    EXPECT_EQ(again.readInteger("App", "PollTime", 1), 60);
    EXPECT_EQ(readFile(path), ini.text());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
    EXPECT_FALSE(ini.save(dir.path() / "missing" / "qev.ini", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(AppSettings, DefaultsWithoutFile)
{
    const core::AppSettings s = core::readAppSettings(IniFile{});
    EXPECT_EQ(s.language, "");  // none named: the environment decides
    EXPECT_EQ(s.pollTime, 1);
    EXPECT_FALSE(s.autosave);
    EXPECT_EQ(s.saveTime, 10);
    EXPECT_EQ(s.frame, 1);
    EXPECT_EQ(s.rAxis, 0);
    EXPECT_EQ(s.maxY, 2000);
    EXPECT_EQ(s.colors, (std::array<int, 4>{16711680, 255, 36608, 0}));
    EXPECT_EQ(s.visible, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_FALSE(s.debugTrace);
    EXPECT_FALSE(s.rrefVisible);
    EXPECT_EQ(s.rref1, "");
}

TEST(AppSettings, RangeRules)
{
    struct Case
    {
        const char* text;
        int poll, save, frame, rAxis;
    };
    const Case cases[] = {
        {"[App]\nPollTime=0\nSaveTime=90\n[Chart]\nFrame=5\nRAxis=12\n", 1, 10, 1, 11},
        {"[App]\nPollTime=5000\nSaveTime=0\n[Chart]\nFrame=-1\nRAxis=-4\n", 1, 10, 1, 0},
        {"[App]\nPollTime=3600\nSaveTime=60\n[Chart]\nFrame=4\nRAxis=11\n", 3600, 60, 4, 11},
        {"[App]\nPollTime=1\nSaveTime=1\n[Chart]\nFrame=0\nRAxis=0\n", 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const auto s = core::readAppSettings(IniFile::parse(c.text));
        EXPECT_EQ(s.pollTime, c.poll) << c.text;
        EXPECT_EQ(s.saveTime, c.save) << c.text;
        EXPECT_EQ(s.frame, c.frame) << c.text;
        EXPECT_EQ(s.rAxis, c.rAxis) << c.text;
    }
    const auto s = core::readAppSettings(IniFile::parse(
        "[Log]\nDBG=1\n[RRef]\nV=2\n1=100,02\n[Graph]\nColor2=123\nVisible3=0\n[App]\nEn=0\n"));
    EXPECT_TRUE(s.debugTrace);
    EXPECT_TRUE(s.rrefVisible);
    EXPECT_EQ(s.rref1, "100,02");
    EXPECT_EQ(s.colors[2], 123);
    EXPECT_FALSE(s.visible[3]);
    EXPECT_TRUE(s.visible[2]);
    EXPECT_EQ(s.language, "ru");
}

TEST(AppSettings, WrittenInOrderAfterPlacement)
{
    IniFile ini;
    core::writePlacement(ini, "MainFrm", {800, 600, 10, 20, false});
    core::AppSettings s;
    s.rref1 = "99.99";
    core::writeAppSettings(ini, s);
    EXPECT_EQ(ini.text(),
              "[MainFrm]\r\nmaximized=0\r\nwidth=800\r\nheight=600\r\nleft=10\r\ntop=20\r\n\r\n"
              "[App]\r\nPollTime=1\r\nSaveTime=10\r\nAutosave=0\r\nEn=1\r\n\r\n"
              "[Chart]\r\nRAxis=0\r\nFrame=1\r\nMaxY=2000\r\n\r\n"
              "[Graph]\r\nColor0=16711680\r\nVisible0=1\r\nColor1=255\r\nVisible1=1\r\n"
              "Color2=36608\r\nVisible2=1\r\nColor3=0\r\nVisible3=1\r\n\r\n"
              "[RRef]\r\n1=99.99\r\n2=\r\n");
    // DBG and V set by hand survive a write.
    IniFile byHand = IniFile::parse("[Log]\r\nDBG=1\r\n[RRef]\r\nV=1\r\n");
    core::writeAppSettings(byHand, core::readAppSettings(byHand));
    const auto again = core::readAppSettings(byHand);
    EXPECT_TRUE(again.debugTrace);
    EXPECT_TRUE(again.rrefVisible);
}

// [MQTT] appears once a broker was set, reads back whole, and never holds a password.
TEST(AppSettings, BrokerSection)
{
    IniFile ini;
    core::AppSettings s;
    core::writeAppSettings(ini, s);
    EXPECT_FALSE(ini.find("MQTT", "URL")) << "a qev.ini without a broker stays as it was";
    s.broker = {true,
                "mqtts://broker.lab:8883",
                "bath3",
                "lab/bath3",
                "/etc/lab/ca.pem",
                "/etc/lab/client.pem",
                "/etc/lab/client.key",
                "recorder"};
    core::writeAppSettings(ini, s);
    EXPECT_NE(ini.text().find("[MQTT]\r\nPublish=1\r\nURL=mqtts://broker.lab:8883\r\n"
                              "ClientID=bath3\r\nPrefix=lab/bath3\r\n"),
              std::string::npos)
        << ini.text();
    EXPECT_EQ(core::readAppSettings(ini).broker, s.broker);
    EXPECT_EQ(ini.text().find("assword"), std::string::npos);
    // Switched off again, the section keeps its place and says so.
    s.broker = {};
    core::writeAppSettings(ini, s);
    EXPECT_EQ(ini.readString("MQTT", "Publish"), "0");
}

// English and Russian stay En=1 and En=0 alone; another language is En=1 with Language, so that
// a program that knows only En shows English, and En=0 written by one (Russian) wins.
TEST(AppSettings, LanguageKeys)
{
    struct Case
    {
        const char* file;
        const char* language;  // read
        const char* en;        // written back: [App] En,
        const char* named;     // and [App] Language ("" when the key is gone)
    };
    const Case cases[] = {
        {"", "", "1", ""},
        {"[App]\nEn=1\n", "en", "1", ""},
        {"[App]\nEn=0\n", "ru", "0", ""},
        {"[App]\nEn=1\nLanguage=de\n", "de", "1", "de"},
        {"[App]\nEn=0\nLanguage=de\n", "ru", "0", ""},
        {"[App]\nLanguage=pt_BR\n", "pt_BR", "1", "pt_BR"},
        {"[App]\nEn=1\nLanguage=ru\n", "en", "1", ""},
        {"[App]\nEn=1\nLanguage=../x\n", "en", "1", ""},
        {"[App]\nEn=1\nLanguage=en\n", "en", "1", ""},
    };
    for (const auto& c : cases) {
        IniFile ini = IniFile::parse(c.file);
        const core::AppSettings s = core::readAppSettings(ini);
        EXPECT_EQ(s.language, c.language) << c.file;
        core::writeAppSettings(ini, s);
        EXPECT_EQ(ini.readString("App", "En"), c.en) << c.file;
        EXPECT_EQ(ini.find("App", "Language").value_or(""), c.named) << c.file;
        EXPECT_EQ(core::readAppSettings(ini).language, *c.language ? c.language : "en") << c.file;
    }
}

TEST(AppSettings, PreferredLanguagesFromTheEnvironment)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        std::vector<std::string> languages;
    };
    const Case cases[] = {
        {{}, {}},
        {{{"LANG", "C"}}, {}},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE", "de"}},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_AT.UTF-8@euro"}}, {"de_AT", "de"}},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LC_ALL", "POSIX"}}, {}},
        {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "pt_BR:de::en"}},
         {"pt_BR", "pt", "de", "en", "ru_RU", "ru"}},
        {{{"LANG", "de"}, {"LANGUAGE", "DE_de"}}, {"DE_de", "DE"}},
        {{{"LANG", "x/../y"}}, {}},
    };
    for (const auto& c : cases) {
        const auto variable = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(core::preferredLanguages(variable), c.languages)
            << (c.environment.empty() ? "" : c.environment.begin()->second);
    }
}

TEST(Placement, MaximisedKeepsTheLastNormalGeometry)
{
    IniFile ini;
    const core::Placement design{640, 480, 0, 0, false};
    EXPECT_EQ(core::readPlacement(ini, "CalcFrm", design).width, 640);
    core::writePlacement(ini, "MainFrm", {900, 700, 30, 40, false});
    core::writePlacement(ini, "MainFrm", {1920, 1080, 0, 0, true});
    const auto p = core::readPlacement(ini, "mainfrm", design);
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
        EXPECT_EQ(core::dialogPollTime(c.text), c.poll) << c.text;
        EXPECT_EQ(core::dialogSaveTime(c.text), c.save) << c.text;
    }
}

TEST(AppFolders, ProgramFolderOrXdgFallback)
{
    TempDir dir;
    const auto here = core::chooseAppFolders(dir.path());
    EXPECT_FALSE(here.fallback);
    EXPECT_EQ(here.settingsFile, dir.path() / "qev.ini");
    EXPECT_EQ(here.settingsRead, here.settingsFile);
    EXPECT_EQ(here.dataFolder, dir.path());

    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    const std::string savedData = oldData ? oldData : "";
    setEnvironment("XDG_CONFIG_HOME", (dir.path() / "config").string());
    setEnvironment("XDG_DATA_HOME", (dir.path() / "data").string());
    // No file can be created in /proc, not even by root.
    const auto there = core::chooseAppFolders("/proc");
    EXPECT_TRUE(there.fallback);
    EXPECT_EQ(there.settingsFile, dir.path() / "config" / "QevGraph" / "qev.ini");
    EXPECT_EQ(there.dataFolder, dir.path() / "data" / "QevGraph");
    EXPECT_TRUE(fs::is_directory(there.dataFolder));
    EXPECT_TRUE(fs::is_directory(there.settingsFile.parent_path()));
    EXPECT_EQ(there.settingsRead, there.settingsFile);

    // An installed program's qev.ini (read-only folder) is read until the user has one.
    const fs::path installed = dir.path() / "installed";
    fs::create_directory(installed);
    std::ofstream(installed / "qev.ini") << "[App]\nEn=0\n";
    const auto firstStart = core::chooseAppFolders(installed, false);
    EXPECT_TRUE(firstStart.fallback);
    EXPECT_EQ(firstStart.settingsRead, installed / "qev.ini");
    EXPECT_EQ(firstStart.settingsFile, there.settingsFile);
    std::ofstream(there.settingsFile) << "[App]\nEn=1\n";
    EXPECT_EQ(core::chooseAppFolders(installed, false).settingsRead, there.settingsFile);
    EXPECT_EQ(core::chooseAppFolders(installed, true).settingsRead, installed / "qev.ini");
    // A bin folder is an installed program's (/usr/bin): never used, even when writable.
    fs::create_directory(dir.path() / "bin");
    const auto bin = core::chooseAppFolders(dir.path() / "bin");
    EXPECT_TRUE(bin.fallback);
    EXPECT_EQ(bin.settingsFile, there.settingsFile);
    EXPECT_EQ(bin.dataFolder, there.dataFolder);

    oldConfig ? setEnvironment("XDG_CONFIG_HOME", savedConfig.c_str())
              : unsetEnvironment("XDG_CONFIG_HOME");
    oldData ? setEnvironment("XDG_DATA_HOME", savedData.c_str())
            : unsetEnvironment("XDG_DATA_HOME");
}

}  // namespace

// The chart's options beyond the program's forms are written only when they are on (or not
// their default), so that qev.ini stays as it was with them off; out-of-range values read as
// the defaults.
TEST(AppSettings, ChartOptionsOnlyWhenChanged)
{
    core::AppSettings s;
    s.twoAxes = true;
    s.statisticsStrip = true;
    s.differenceVisible = true;
    s.differenceColor = 255;
    s.palette = core::ChartPalette::ColourBlindSafe;
    s.difference = core::DifferenceQuantity::Resistance;
    IniFile ini;
    core::writeAppSettings(ini, s);
    const std::string text = ini.text();
    EXPECT_NE(text.find("MaxY=2000\r\nTwoAxes=1\r\nStatistics=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Visible3=1\r\nColor4=255\r\nVisible4=1\r\nPalette=1\r\nDifference=1\r\n"),
              std::string::npos)
        << text;
    const core::AppSettings back = core::readAppSettings(ini);
    EXPECT_TRUE(back.twoAxes);
    EXPECT_TRUE(back.statisticsStrip);
    EXPECT_TRUE(back.differenceVisible);
    EXPECT_EQ(back.differenceColor, 255);
    EXPECT_EQ(back.palette, core::ChartPalette::ColourBlindSafe);
    EXPECT_EQ(back.difference, core::DifferenceQuantity::Resistance);

    // Back to the defaults: the keys go.
    core::writeAppSettings(ini, core::AppSettings{});
    for (const char* key : {"TwoAxes", "Statistics", "Color4", "Visible4", "Palette", "Difference"})
        EXPECT_EQ(ini.text().find(key), std::string::npos) << key;

    const core::AppSettings odd =
        core::readAppSettings(IniFile::parse("[Graph]\nPalette=7\nDifference=-1\n"));
    EXPECT_EQ(odd.palette, core::ChartPalette::Configured);
    EXPECT_EQ(odd.difference, core::DifferenceQuantity::Temperature);
}
