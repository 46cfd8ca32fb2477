// SPDX-License-Identifier: GPL-3.0-or-later
// The program's settings in qev.ini: the key table with its defaults and range rules, window
// placement, the settings dialog's clamping, and where the settings and data files live.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/ini_file.h"

namespace core {

// Series colours as stored: 0x00BBGGRR.
inline constexpr std::array<int, 4> defaultSeriesColors{16711680, 255, 36608, 0};
// The difference series' colour: purple (128, 0, 160).
inline constexpr int defaultDifferenceColor = 10485888;

// The chart's colour sets: the colours of [Graph] Color0..4 (the program's own blue, red, green,
// black and purple unless changed), or a set that colour-blind users tell apart (Okabe and Ito).
// On a dark palette either is lightened where it would not stand out from the background.
enum class ChartPalette { Configured = 0, ColourBlindSafe = 1 };

// What the difference series shows: T1 - T2 in mK or R1 - R2 in mΩ.
enum class DifferenceQuantity { Temperature = 0, Resistance = 1 };

// [MQTT]: the broker the window publishes every recorded sample to, and how to reach it. The
// password is never here (the desktop's secret store keeps it).
struct BrokerSettings
{
    bool publish = false;  // Publish
    std::string url;       // URL: mqtt://HOST[:PORT] or mqtts://...; a path there is the prefix
    std::string clientId;  // ClientID (each thermometer's connection adds its serial)
    std::string prefix;    // Prefix: topics PREFIX/SERIAL/...; empty: the URL's path, or "qev"
    std::string caFile;    // CAFile (TLS; empty: the system's CAs)
    std::string certFile;  // CertFile and KeyFile: a client certificate (TLS)
    std::string keyFile;
    std::string user;  // User
    bool operator==(const BrokerSettings&) const = default;
};

// Every setting of qev.ini except window placement, with its default.
struct AppSettings
{
    // The interface language's code as the translations name it ("en", "ru", "de"): [App] En
    // (1 English, 0 Russian, as before), and for another language En=1 with [App] Language
    // naming it, so that a program that knows only En shows English. Empty when qev.ini names
    // no language (the first start, which follows the environment).
    std::string language;
    int pollTime = 1;                                     // [App] PollTime, seconds 1..3600
    bool autosave = false;                                // [App] Autosave
    int saveTime = 10;                                    // [App] SaveTime, minutes 1..60
    bool debugTrace = false;                              // [Log] DBG (read only)
    bool rrefVisible = false;                             // [RRef] V (read only)
    std::string rref1;                                    // [RRef] 1
    std::string rref2;                                    // [RRef] 2
    std::array<int, 4> colors = defaultSeriesColors;      // [Graph] Color0..Color3
    std::array<bool, 4> visible{true, true, true, true};  // [Graph] Visible0..Visible3
    int maxY = 2000;                                      // [Chart] MaxY
    int rAxis = 0;                                        // [Chart] RAxis, 0..11
    int frame = 1;                                        // [Chart] Frame, 0..4
    // Beside the keys of the program's forms, written only when they differ from their default
    // (so that with these options off qev.ini holds what it always held):
    int differenceColor = defaultDifferenceColor;                     // [Graph] Color4
    bool differenceVisible = false;                                   // [Graph] Visible4
    ChartPalette palette = ChartPalette::Configured;                  // [Graph] Palette, 0..1
    DifferenceQuantity difference = DifferenceQuantity::Temperature;  // [Graph] Difference, 0..1
    bool twoAxes = false;          // [Chart] TwoAxes: temperatures left, resistances right
    bool statisticsStrip = false;  // [Chart] Statistics: the strip under the chart
    BrokerSettings broker;         // [MQTT]
};

// Reads the settings; missing keys give the defaults. [App] Language counts only with En=1
// (or without En): a program that knows only En and switched to Russian wrote En=0. PollTime
// outside 1..3600 reads as 1, SaveTime outside 1..60 as 10, Frame outside 0..4 as 1; RAxis is
// clamped to 0..11; Palette and Difference outside 0..1 read as 0.
AppSettings readAppSettings(const IniFile& ini);

// Writes the settings in this order: [App] PollTime, SaveTime, Autosave, En (0 for Russian, 1
// otherwise), Language (only for a language other than English and Russian; removed for those
// two, so that their qev.ini stays as it always was); [Chart] RAxis,
// Frame, MaxY, TwoAxes, Statistics; [Graph] Color0, Visible0, ... Color3, Visible3, Color4,
// Visible4, Palette, Difference; [RRef] 1, 2; [MQTT] Publish, URL, ClientID, Prefix, CAFile,
// CertFile, KeyFile, User (only once set: a qev.ini that never had a broker stays as it was).
// The keys after MaxY and Visible3 only when they differ from their default (removed
// otherwise). DBG and V are never written. At exit the main window's placement is written first
// (writePlacement).
void writeAppSettings(IniFile& ini, const AppSettings& settings);

// A window's size and position (pixels) and whether it is maximised.
struct Placement
{
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    bool maximized = false;
};

// restorePlacement: width, height, left, top and maximized of [section] ("MainFrm",
// "CalcFrm"), each defaulting to the value in `design`.
Placement readPlacement(const IniFile& ini, std::string_view section, const Placement& design);

// savePlacement: writes `maximized`, then, only when the window is not maximised, width,
// height, left, top (so the normal size from before maximising survives). `current` holds the
// window's present normal geometry.
void writePlacement(IniFile& ini, std::string_view section, const Placement& current);

// The settings dialog's values: the text of a field as an integer (leading number; empty or
// no number gives 0), then clamped: polling period p <= 0 -> 1, p > 3600 -> 3600; autosave
// period s <= 0 -> 1, s > 60 -> 60.
int dialogPollTime(std::string_view text);
int dialogSaveTime(std::string_view text);

// A language code as qev.ini and the translations' file names hold it: ASCII letters, digits
// and '_' ("de", "pt_BR"), at most 16 characters. Codes compare ignoring letter case.
bool isLanguageCode(std::string_view code);

// The interface languages the user's environment asks for, most wanted first, as gettext
// reads it: the locale of messages is the first set of LC_ALL, LC_MESSAGES and LANG; when it
// is "C" or "POSIX" (or none is set) no language is asked for. Otherwise the colon-separated
// list of LANGUAGE comes first, then that locale. Each entry gives its code with the region,
// then without ("de_AT.UTF-8@euro" gives "de_AT", "de"), in the letter case given; duplicates
// (ignoring case) are dropped. `variable`
// reads the environment (std::getenv unless a test gives its own).
std::vector<std::string> preferredLanguages(
    const std::function<const char*(const char*)>& variable = [](const char* name) {
        return static_cast<const char*>(std::getenv(name));
    });

// Where the program keeps its files.
struct AppFolders
{
    std::filesystem::path settingsFile;  // qev.ini: written at exit
    std::filesystem::path settingsRead;  // the qev.ini read at start-up
    std::filesystem::path dataFolder;    // autosave files and the debug trace
    bool fallback = false;               // the program's folder was not writable
};

// qev.ini, autosave files and the debug trace live in the program's folder when a file can be
// created there and the folder is not a `bin` folder (an installed program); otherwise qev.ini
// goes to $XDG_CONFIG_HOME/QevGraph (default ~/.config/QevGraph) and the data files to
// $XDG_DATA_HOME/QevGraph (default ~/.local/share/QevGraph); these folders are created. Then,
// until the per-user qev.ini exists, the settings are read from the qev.ini beside the program
// (an installed program's defaults), and written to the per-user file.
AppFolders chooseAppFolders(const std::filesystem::path& programFolder);
// The same, told whether the program's folder is writable.
AppFolders chooseAppFolders(const std::filesystem::path& programFolder, bool programFolderWritable);

}  // namespace core
