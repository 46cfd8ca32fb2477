// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF report of `qevctl fit --report`: the window's report (app/gui/report), drawn
// without a window. A qevctl built without the Qt program (QEV_BUILD_GUI=OFF) has none.
#pragma once

#include <string>

#include "core/calibration/calibration_lab.h"

namespace cli {

bool reportAvailable();

// Writes the report to `path` (through a temporary file), in English or Russian. False with
// the reason in `error`.
bool writeReport(const core::ReportContent& content, const std::string& path, bool english,
                 std::string& error);

}  // namespace cli
