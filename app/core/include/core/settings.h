// The program's settings in qev.ini: the key table with its defaults and range rules, window
// placement, the settings dialog's clamping, and where the settings and data files live.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/ini_file.h"

namespace core {

// Series colours as stored: 0x00BBGGRR.
inline constexpr std::array<int, 4> default_series_colors{16711680, 255, 36608, 0};

// Every setting of qev.ini except window placement, with its default.
struct App_settings
{
    bool english = true;                                  // [App] En
    int poll_time = 1;                                    // [App] PollTime, seconds 1..3600
    bool autosave = false;                                // [App] Autosave
    int save_time = 10;                                   // [App] SaveTime, minutes 1..60
    bool debug_trace = false;                             // [Log] DBG (read only)
    bool rref_visible = false;                            // [RRef] V (read only)
    std::string rref1;                                    // [RRef] 1
    std::string rref2;                                    // [RRef] 2
    std::array<int, 4> colors = default_series_colors;    // [Graph] Color0..Color3
    std::array<bool, 4> visible{true, true, true, true};  // [Graph] Visible0..Visible3
    int max_y = 2000;                                     // [Chart] MaxY
    int r_axis = 0;                                       // [Chart] RAxis, 0..11
    int frame = 1;                                        // [Chart] Frame, 0..4
};

// Reads the settings; missing keys give the defaults. PollTime outside 1..3600 reads as 1,
// SaveTime outside 1..60 as 10, Frame outside 0..4 as 1; RAxis is clamped to 0..11.
App_settings ReadAppSettings(const Ini_file& ini);

// Writes the settings in this order: [App] PollTime, SaveTime, Autosave, En; [Chart] RAxis,
// Frame, MaxY; [Graph] Color0, Visible0, ... Color3, Visible3; [RRef] 1, 2. DBG and V are
// never written. At exit the main window's placement is written first (WritePlacement).
void WriteAppSettings(Ini_file& ini, const App_settings& settings);

// A window's size and position (pixels) and whether it is maximised.
struct Placement
{
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    bool maximized = false;
};

// RestorePlacement: width, height, left, top and maximized of [section] ("MainFrm",
// "CalcFrm"), each defaulting to the value in `design`.
Placement ReadPlacement(const Ini_file& ini, std::string_view section, const Placement& design);

// SavePlacement: writes `maximized`, then, only when the window is not maximised, width,
// height, left, top (so the normal size from before maximising survives). `current` holds the
// window's present normal geometry.
void WritePlacement(Ini_file& ini, std::string_view section, const Placement& current);

// The settings dialog's values: the text of a field as an integer (leading number; empty or
// no number gives 0), then clamped: polling period p <= 0 -> 1, p > 3600 -> 3600; autosave
// period s <= 0 -> 1, s > 60 -> 60.
int DialogPollTime(std::string_view text);
int DialogSaveTime(std::string_view text);

// Where the program keeps its files.
struct App_folders
{
    std::filesystem::path settings_file;  // qev.ini: written at exit
    std::filesystem::path settings_read;  // the qev.ini read at start-up
    std::filesystem::path data_folder;    // autosave files and the debug trace
    bool fallback = false;                // the program's folder was not writable
};

// qev.ini, autosave files and the debug trace live in the program's folder when a file can be
// created there and the folder is not a `bin` folder (an installed program); otherwise qev.ini
// goes to $XDG_CONFIG_HOME/QevGraph (default ~/.config/QevGraph) and the data files to
// $XDG_DATA_HOME/QevGraph (default ~/.local/share/QevGraph); these folders are created. Then,
// until the per-user qev.ini exists, the settings are read from the qev.ini beside the program
// (an installed program's defaults), and written to the per-user file.
App_folders ChooseAppFolders(const std::filesystem::path& program_folder);
// The same, told whether the program's folder is writable.
App_folders ChooseAppFolders(const std::filesystem::path& program_folder,
                             bool program_folder_writable);

}  // namespace core
