// SPDX-License-Identifier: GPL-3.0-or-later
// What qevctl's calibration commands (fit, standard, its90) share: where the register of
// standards and the settings live, and the reading of their numbers and ranges.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/calibration/reference_standards.h"
#include "core/files/settings.h"

namespace cli {

// The folders QevGraph would choose if it lay where qevctl lies (an installed qevctl: the
// per-user XDG folders), so that both find the same register, history and laboratory; or,
// with --data-folder DIR, that folder for all of them (qev.ini included), as a program folder
// holds them.
core::AppFolders labFolders(const std::string& dataFolder);

// The register of standards: `registerFile` when given, else standards.ini in the data
// folder.
std::filesystem::path standardsPath(const std::string& registerFile, const std::string& dataFolder);

// A number with a decimal point (a comma too, as the calculator takes them); nothing when the
// text is not a finite one.
std::optional<double> numberOption(std::string_view text);

// "LOW..HIGH" in °C.
struct Range
{
    double low = 0;
    double high = 0;
};
std::optional<Range> rangeOption(std::string_view text);

// The standard as one JSON object.
std::string standardJson(const core::ReferenceStandard& standard);

}  // namespace cli
