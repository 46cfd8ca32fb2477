// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms file's lines and the alarm rules as qevctl's --alarm and qev.ini take them, on
// arbitrary bytes: never crashes or hangs; a line read writes back as a line that reads the
// same; a rule applied leaves settings that qev.ini keeps and gives back as they were.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/ini_file.h"
#include "core/files/alarm_log.h"
#include "core/recording/alarms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (const auto event = core::parseAlarmLine(line)) {
            const std::string written = core::formatAlarmLine(*event);
            const auto again = core::parseAlarmLine(written);
            if (!again || core::formatAlarmLine(*again) != written) std::abort();
            (void)core::describeAlarm(*event);
        }
        core::AlarmSettings settings;
        if (!core::applyAlarmSpec(line, settings)) {
            if (core::checkAlarmSettings(settings)) std::abort();
            core::IniFile ini;
            core::writeAlarmSettings(ini, settings);
            if (!(core::readAlarmSettings(core::IniFile::parse(ini.text())) == settings))
                std::abort();
        }
    }
    return 0;
}
