// SPDX-License-Identifier: GPL-3.0-or-later
// What a virtual thermometer answers to one command line, asked directly (not through the
// library): the tests look at the device's state with it, before and after the page's work.
#pragma once

#include <string>

#include "sim/thermometer.h"

namespace gui_test {

// The first answer to `line`, without its line end; empty when there is none.
inline std::string deviceAnswer(sim::PluggedThermometer& thermometer, const std::string& line)
{
    const auto answers = thermometer.model().execute(line);
    if (answers.empty()) return {};
    std::string answer = answers.front();
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    return answer;
}

}  // namespace gui_test
