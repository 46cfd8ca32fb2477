// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/settings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/platform.h"
#include "core/base/atomic_file.h"
#include "core/base/file_names.h"
#include "core/base/text.h"

namespace core {

namespace {

std::string indexed(std::string_view key, std::size_t i)
{
    return std::string(key) + std::to_string(i);
}

int clampDialogValue(std::string_view text, int upper)
{
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    int value = 0;
    if (const auto number = leadingInteger(text)) {
        value = *number;
    } else if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = INT_MAX;  // a run of digits too long for an int is above every bound
    }
    return value <= 0 ? 1 : std::min(value, upper);
}

// True when a file can be created in `folder`.
bool canCreateFilesIn(const std::filesystem::path& folder)
{
    std::filesystem::path probe;
    const int fd = openNewFile(
        currentFolder,
        [&](int) { return pathText(folder / pathFromUtf8(temporaryName("qevgraph-write-test"))); },
        100, 0600, probe);
    if (fd < 0) return false;
    platform::close(fd);
    platform::removeAt(currentFolder, probe);
    return true;
}

std::filesystem::path homeFolder()
{
    auto home = platform::homeFolder();
    return home.empty() ? std::filesystem::temp_directory_path() : home;
}

std::filesystem::path xdgFolder(const char* variable, const char* fallback)
{
    if (const char* value = std::getenv(variable);
        value && std::filesystem::path(value).is_absolute())
        return value;
    return homeFolder() / fallback;
}

}  // namespace

AppSettings readAppSettings(const IniFile& ini)
{
    AppSettings s;
    const auto stored = ini.find("App", "En");
    const std::string named = ini.readString("App", "Language");
    const bool namedValid = isLanguageCode(named);
    if (stored) {
        const bool english = ini.readBool("App", "En", true);
        s.language = !english                                         ? "ru"
                     : namedValid && !equalsIgnoringCase(named, "ru") ? named
                                                                      : "en";
    } else if (namedValid) {
        s.language = named;
    }
    s.pollTime = ini.readInteger("App", "PollTime", 1);
    if (s.pollTime < 1 || s.pollTime > 3600) s.pollTime = 1;
    s.autosave = ini.readBool("App", "Autosave", false);
    s.saveTime = ini.readInteger("App", "SaveTime", 10);
    if (s.saveTime < 1 || s.saveTime > 60) s.saveTime = 10;
    s.debugTrace = ini.readBool("Log", "DBG", false);
    s.rrefVisible = ini.readBool("RRef", "V", false);
    s.rref1 = ini.readString("RRef", "1");
    s.rref2 = ini.readString("RRef", "2");
    for (std::size_t i = 0; i < 4; ++i) {
        s.colors[i] = ini.readInteger("Graph", indexed("Color", i), defaultSeriesColors[i]);
        s.visible[i] = ini.readBool("Graph", indexed("Visible", i), true);
    }
    s.maxY = ini.readInteger("Chart", "MaxY", 2000);
    s.rAxis = std::clamp(ini.readInteger("Chart", "RAxis", 0), 0, 11);
    s.frame = ini.readInteger("Chart", "Frame", 1);
    if (s.frame < 0 || s.frame > 4) s.frame = 1;
    s.differenceColor = ini.readInteger("Graph", "Color4", defaultDifferenceColor);
    s.differenceVisible = ini.readBool("Graph", "Visible4", false);
    const int palette = ini.readInteger("Graph", "Palette", 0);
    s.palette = palette == 1 ? ChartPalette::ColourBlindSafe : ChartPalette::Configured;
    const int difference = ini.readInteger("Graph", "Difference", 0);
    s.difference =
        difference == 1 ? DifferenceQuantity::Resistance : DifferenceQuantity::Temperature;
    s.twoAxes = ini.readBool("Chart", "TwoAxes", false);
    s.statisticsStrip = ini.readBool("Chart", "Statistics", false);
    s.broker.publish = ini.readBool("MQTT", "Publish", false);
    s.broker.url = ini.readString("MQTT", "URL");
    s.broker.clientId = ini.readString("MQTT", "ClientID");
    s.broker.prefix = ini.readString("MQTT", "Prefix");
    s.broker.caFile = ini.readString("MQTT", "CAFile");
    s.broker.certFile = ini.readString("MQTT", "CertFile");
    s.broker.keyFile = ini.readString("MQTT", "KeyFile");
    s.broker.user = ini.readString("MQTT", "User");
    return s;
}

void writeAppSettings(IniFile& ini, const AppSettings& s)
{
    ini.writeInteger("App", "PollTime", s.pollTime);
    ini.writeInteger("App", "SaveTime", s.saveTime);
    ini.writeBool("App", "Autosave", s.autosave);
    ini.writeBool("App", "En", !equalsIgnoringCase(s.language, "ru"));
    if (s.language.empty() || equalsIgnoringCase(s.language, "en") ||
        equalsIgnoringCase(s.language, "ru"))
        ini.removeKey("App", "Language");
    else
        ini.writeString("App", "Language", s.language);
    ini.writeInteger("Chart", "RAxis", s.rAxis);
    ini.writeInteger("Chart", "Frame", s.frame);
    ini.writeInteger("Chart", "MaxY", s.maxY);
    const auto writeUnlessDefault = [&](std::string_view section, std::string_view key, int value,
                                        int byDefault) {
        if (value == byDefault)
            ini.removeKey(section, key);
        else
            ini.writeInteger(section, key, value);
    };
    writeUnlessDefault("Chart", "TwoAxes", s.twoAxes ? 1 : 0, 0);
    writeUnlessDefault("Chart", "Statistics", s.statisticsStrip ? 1 : 0, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        ini.writeInteger("Graph", indexed("Color", i), s.colors[i]);
        ini.writeBool("Graph", indexed("Visible", i), s.visible[i]);
    }
    writeUnlessDefault("Graph", "Color4", s.differenceColor, defaultDifferenceColor);
    writeUnlessDefault("Graph", "Visible4", s.differenceVisible ? 1 : 0, 0);
    writeUnlessDefault("Graph", "Palette", static_cast<int>(s.palette), 0);
    writeUnlessDefault("Graph", "Difference", static_cast<int>(s.difference), 0);
    ini.writeString("RRef", "1", s.rref1);
    ini.writeString("RRef", "2", s.rref2);
    if (s.broker != BrokerSettings{} || ini.find("MQTT", "URL")) {
        ini.writeBool("MQTT", "Publish", s.broker.publish);
        ini.writeString("MQTT", "URL", s.broker.url);
        ini.writeString("MQTT", "ClientID", s.broker.clientId);
        ini.writeString("MQTT", "Prefix", s.broker.prefix);
        ini.writeString("MQTT", "CAFile", s.broker.caFile);
        ini.writeString("MQTT", "CertFile", s.broker.certFile);
        ini.writeString("MQTT", "KeyFile", s.broker.keyFile);
        ini.writeString("MQTT", "User", s.broker.user);
    }
}

bool isLanguageCode(std::string_view code)
{
    if (code.empty() || code.size() > 16) return false;
    for (const char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

std::vector<std::string> preferredLanguages(const std::function<const char*(const char*)>& variable)
{
    auto value = [&](const char* name) -> std::string_view {
        const char* text = variable(name);
        return text ? std::string_view(text) : std::string_view();
    };
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (!(locale = value(name)).empty()) break;
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return {};

    std::vector<std::string> codes;
    auto add = [&codes](std::string_view entry) {
        // language[_territory][.codeset][@modifier]
        entry = entry.substr(0, entry.find_first_of(".@"));
        if (!isLanguageCode(entry)) return;
        for (const std::string_view code : {entry, entry.substr(0, entry.find('_'))}) {
            bool seen = false;
            for (const auto& known : codes) seen = seen || equalsIgnoringCase(known, code);
            if (!seen) codes.emplace_back(code);
        }
    };
    std::string_view list = value("LANGUAGE");
    while (!list.empty()) {
        const auto colon = list.find(':');
        add(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    add(locale);
    return codes;
}

Placement readPlacement(const IniFile& ini, std::string_view section, const Placement& design)
{
    Placement p;
    p.width = ini.readInteger(section, "width", design.width);
    p.height = ini.readInteger(section, "height", design.height);
    p.left = ini.readInteger(section, "left", design.left);
    p.top = ini.readInteger(section, "top", design.top);
    p.maximized = ini.readBool(section, "maximized", false);
    return p;
}

void writePlacement(IniFile& ini, std::string_view section, const Placement& current)
{
    ini.writeBool(section, "maximized", current.maximized);
    if (current.maximized) return;
    ini.writeInteger(section, "width", current.width);
    ini.writeInteger(section, "height", current.height);
    ini.writeInteger(section, "left", current.left);
    ini.writeInteger(section, "top", current.top);
}

int dialogPollTime(std::string_view text)
{
    return clampDialogValue(text, 3600);
}

int dialogSaveTime(std::string_view text)
{
    return clampDialogValue(text, 60);
}

AppFolders chooseAppFolders(const std::filesystem::path& programFolder)
{
    // A bin folder (/usr/bin, /usr/local/bin, ~/.local/bin) belongs to every installed program,
    // never to this one, even when it is writable (root): it is not even probed.
    const bool installed = programFolder.filename() == "bin";
    return chooseAppFolders(programFolder, !installed && canCreateFilesIn(programFolder));
}

AppFolders chooseAppFolders(const std::filesystem::path& programFolder, bool programFolderWritable)
{
    AppFolders folders;
    if (programFolderWritable) {
        folders.settingsFile = folders.settingsRead = programFolder / "qev.ini";
        folders.dataFolder = programFolder;
        return folders;
    }
    folders.fallback = true;
    const auto config = xdgFolder("XDG_CONFIG_HOME", ".config") / "QevGraph";
    const auto data = xdgFolder("XDG_DATA_HOME", ".local/share") / "QevGraph";
    std::error_code ec;
    std::filesystem::create_directories(config, ec);
    std::filesystem::create_directories(data, ec);
    folders.settingsFile = folders.settingsRead = config / "qev.ini";
    folders.dataFolder = data;
    const auto besideProgram = programFolder / "qev.ini";
    if (!std::filesystem::exists(folders.settingsFile, ec) &&
        std::filesystem::is_regular_file(besideProgram, ec))
        folders.settingsRead = besideProgram;
    return folders;
}

}  // namespace core
