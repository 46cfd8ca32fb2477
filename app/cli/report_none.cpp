// SPDX-License-Identifier: GPL-3.0-or-later
// A qevctl without the Qt program has no reports (report.h).
#include "report.h"

namespace cli {

bool reportAvailable()
{
    return false;
}

bool writeReport(const core::ReportContent&, const std::string&, bool, std::string& error)
{
    error = "this qevctl was built without reports";
    return false;
}

}  // namespace cli
