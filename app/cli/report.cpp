// SPDX-License-Identifier: GPL-3.0-or-later
// The report of `qevctl fit --report`: the window's own (calibration_report.h), drawn on
// Qt's offscreen platform, so that it needs no display.
#include "report.h"

#include "calibration_report.h"

namespace cli {

bool reportAvailable()
{
    return true;
}

bool writeReport(const core::ReportContent& content, const std::string& path, bool english,
                 std::string& error)
{
    reportApplication(english);
    return saveCalibrationReport(content, path, error);
}

}  // namespace cli
