// The qev.ini parser on arbitrary bytes: never crashes or hangs; its text reads back the same;
// a value written reads back (trimmed, line breaks as spaces); the settings read, written and
// read again are stable.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ini_file.h"
#include "core/settings.h"

namespace {

std::string trimmed(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool same(const core::App_settings& a, const core::App_settings& b)
{
    return a.english == b.english && a.poll_time == b.poll_time && a.autosave == b.autosave &&
           a.save_time == b.save_time && a.debug_trace == b.debug_trace &&
           a.rref_visible == b.rref_visible && a.rref1 == b.rref1 && a.rref2 == b.rref2 &&
           a.colors == b.colors && a.visible == b.visible && a.max_y == b.max_y &&
           a.r_axis == b.r_axis && a.frame == b.frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::Ini_file ini = core::Ini_file::Parse(bytes);

    // The text of a parsed file parses to the same text and values.
    const std::string text = ini.text();
    const core::Ini_file again = core::Ini_file::Parse(text);
    if (again.text() != text) std::abort();
    for (const char* key : {"En", "PollTime", "1", "Color0", "width", "maximized"})
        for (const char* section : {"App", "RRef", "Graph", "MainFrm"})
            if (ini.find(section, key) != again.find(section, key)) std::abort();

    // Reading the settings and the placement never fails; written and read again, they stay.
    core::App_settings first = core::ReadAppSettings(ini);
    const core::Placement placement = core::ReadPlacement(ini, "MainFrm", {800, 600, 1, 2, false});
    core::WritePlacement(ini, "MainFrm", placement);
    core::WriteAppSettings(ini, first);
    const core::App_settings second = core::ReadAppSettings(ini);
    core::WriteAppSettings(ini, second);
    if (!same(core::ReadAppSettings(ini), second)) std::abort();
    if (placement.maximized != core::ReadPlacement(ini, "MainFrm", {}).maximized) std::abort();

    // A value written under a plain section and key reads back, whatever the value.
    const std::string value(bytes.substr(0, 64));
    ini.write_string("App", "Note", value);
    if (ini.read_string("App", "Note") != trimmed(value)) std::abort();
    (void)ini.read_integer("App", "Note", 7);
    (void)core::LeadingInteger(bytes);
    return 0;
}
