// SPDX-License-Identifier: GPL-3.0-or-later
// The qev.ini parser on arbitrary bytes: never crashes or hangs; its text reads back the same;
// a value written reads back (trimmed, line breaks as spaces); the settings read, written and
// read again are stable.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/ini_file.h"
#include "core/base/text.h"
#include "core/files/settings.h"

namespace {

// A value as qev.ini keeps it: line breaks become spaces, blanks around it go.
std::string stored(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return std::string(core::trimmed(text, core::isBlank));
}

bool same(const core::AppSettings& a, const core::AppSettings& b)
{
    return a.language == b.language && a.pollTime == b.pollTime && a.autosave == b.autosave &&
           a.saveTime == b.saveTime && a.debugTrace == b.debugTrace &&
           a.rrefVisible == b.rrefVisible && a.rref1 == b.rref1 && a.rref2 == b.rref2 &&
           a.colors == b.colors && a.visible == b.visible && a.maxY == b.maxY &&
           a.rAxis == b.rAxis && a.frame == b.frame && a.broker == b.broker;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::IniFile ini = core::IniFile::parse(bytes);

    // The text of a parsed file parses to the same text and values.
    const std::string text = ini.text();
    const core::IniFile again = core::IniFile::parse(text);
    if (again.text() != text) std::abort();
    for (const char* key : {"En", "PollTime", "1", "Color0", "width", "maximized"})
        for (const char* section : {"App", "RRef", "Graph", "MainFrm"})
            if (ini.find(section, key) != again.find(section, key)) std::abort();

    // Reading the settings and the placement never fails; written and read again, they stay.
    core::AppSettings first = core::readAppSettings(ini);
    const core::Placement placement = core::readPlacement(ini, "MainFrm", {800, 600, 1, 2, false});
    core::writePlacement(ini, "MainFrm", placement);
    core::writeAppSettings(ini, first);
    const core::AppSettings second = core::readAppSettings(ini);
    core::writeAppSettings(ini, second);
    if (!same(core::readAppSettings(ini), second)) std::abort();
    if (placement.maximized != core::readPlacement(ini, "MainFrm", {}).maximized) std::abort();

    // A value written under a plain section and key reads back, whatever the value.
    const std::string value(bytes.substr(0, 64));
    ini.writeString("App", "Note", value);
    if (ini.readString("App", "Note") != stored(value)) std::abort();
    (void)ini.readInteger("App", "Note", 7);
    (void)core::leadingInteger(bytes);
    return 0;
}
