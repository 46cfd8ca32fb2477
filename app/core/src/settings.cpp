#include "core/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace core {

namespace {

std::string indexed(std::string_view key, std::size_t i)
{
    return std::string(key) + std::to_string(i);
}

int clamp_dialog_value(std::string_view text, int upper)
{
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    int value = 0;
    if (const auto number = LeadingInteger(text)) {
        value = *number;
    } else if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = INT_MAX;  // a run of digits too long for an int is above every bound
    }
    return value <= 0 ? 1 : std::min(value, upper);
}

// True when a file can be created in `folder`.
bool can_create_files_in(const std::filesystem::path& folder)
{
    std::string probe = (folder / ".qevgraph-write-test-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::filesystem::path home_folder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return std::filesystem::temp_directory_path();
}

std::filesystem::path xdg_folder(const char* variable, const char* fallback)
{
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    return home_folder() / fallback;
}

}  // namespace

App_settings ReadAppSettings(const Ini_file& ini)
{
    App_settings s;
    s.english = ini.read_bool("App", "En", true);
    s.poll_time = ini.read_integer("App", "PollTime", 1);
    if (s.poll_time < 1 || s.poll_time > 3600) s.poll_time = 1;
    s.autosave = ini.read_bool("App", "Autosave", false);
    s.save_time = ini.read_integer("App", "SaveTime", 10);
    if (s.save_time < 1 || s.save_time > 60) s.save_time = 10;
    s.debug_trace = ini.read_bool("Log", "DBG", false);
    s.rref_visible = ini.read_bool("RRef", "V", false);
    s.rref1 = ini.read_string("RRef", "1");
    s.rref2 = ini.read_string("RRef", "2");
    for (std::size_t i = 0; i < 4; ++i) {
        s.colors[i] = ini.read_integer("Graph", indexed("Color", i), default_series_colors[i]);
        s.visible[i] = ini.read_bool("Graph", indexed("Visible", i), true);
    }
    s.max_y = ini.read_integer("Chart", "MaxY", 2000);
    s.r_axis = std::clamp(ini.read_integer("Chart", "RAxis", 0), 0, 11);
    s.frame = ini.read_integer("Chart", "Frame", 1);
    if (s.frame < 0 || s.frame > 4) s.frame = 1;
    return s;
}

void WriteAppSettings(Ini_file& ini, const App_settings& s)
{
    ini.write_integer("App", "PollTime", s.poll_time);
    ini.write_integer("App", "SaveTime", s.save_time);
    ini.write_bool("App", "Autosave", s.autosave);
    ini.write_bool("App", "En", s.english);
    ini.write_integer("Chart", "RAxis", s.r_axis);
    ini.write_integer("Chart", "Frame", s.frame);
    ini.write_integer("Chart", "MaxY", s.max_y);
    for (std::size_t i = 0; i < 4; ++i) {
        ini.write_integer("Graph", indexed("Color", i), s.colors[i]);
        ini.write_bool("Graph", indexed("Visible", i), s.visible[i]);
    }
    ini.write_string("RRef", "1", s.rref1);
    ini.write_string("RRef", "2", s.rref2);
}

Placement ReadPlacement(const Ini_file& ini, std::string_view section, const Placement& design)
{
    Placement p;
    p.width = ini.read_integer(section, "width", design.width);
    p.height = ini.read_integer(section, "height", design.height);
    p.left = ini.read_integer(section, "left", design.left);
    p.top = ini.read_integer(section, "top", design.top);
    p.maximized = ini.read_bool(section, "maximized", false);
    return p;
}

void WritePlacement(Ini_file& ini, std::string_view section, const Placement& current)
{
    ini.write_bool(section, "maximized", current.maximized);
    if (current.maximized) return;
    ini.write_integer(section, "width", current.width);
    ini.write_integer(section, "height", current.height);
    ini.write_integer(section, "left", current.left);
    ini.write_integer(section, "top", current.top);
}

int DialogPollTime(std::string_view text)
{
    return clamp_dialog_value(text, 3600);
}

int DialogSaveTime(std::string_view text)
{
    return clamp_dialog_value(text, 60);
}

App_folders ChooseAppFolders(const std::filesystem::path& program_folder)
{
    // A bin folder (/usr/bin, /usr/local/bin, ~/.local/bin) belongs to every installed program,
    // never to this one, even when it is writable (root): it is not even probed.
    const bool installed = program_folder.filename() == "bin";
    return ChooseAppFolders(program_folder, !installed && can_create_files_in(program_folder));
}

App_folders ChooseAppFolders(const std::filesystem::path& program_folder,
                             bool program_folder_writable)
{
    App_folders folders;
    if (program_folder_writable) {
        folders.settings_file = folders.settings_read = program_folder / "qev.ini";
        folders.data_folder = program_folder;
        return folders;
    }
    folders.fallback = true;
    const auto config = xdg_folder("XDG_CONFIG_HOME", ".config") / "QevGraph";
    const auto data = xdg_folder("XDG_DATA_HOME", ".local/share") / "QevGraph";
    std::error_code ec;
    std::filesystem::create_directories(config, ec);
    std::filesystem::create_directories(data, ec);
    folders.settings_file = folders.settings_read = config / "qev.ini";
    folders.data_folder = data;
    const auto beside_program = program_folder / "qev.ini";
    if (!std::filesystem::exists(folders.settings_file, ec) &&
        std::filesystem::is_regular_file(beside_program, ec))
        folders.settings_read = beside_program;
    return folders;
}

}  // namespace core
