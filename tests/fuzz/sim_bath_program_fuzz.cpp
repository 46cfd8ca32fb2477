// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's bath program (QEV_SIM_BATH, parseBathProgram) on arbitrary text: never
// crashes or hangs; a program it takes keeps its limits and, written back in the same form,
// reads as the same program; the bath never leaves the range between where it starts and its
// set points, and holds the last one at the end; a thermometer in it reads temperatures.
//
// Input: the text up to the first line break is the program; each further byte is a moment
// to look at the bath, as a fraction of the program's length.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/thermometer.h"

namespace {

std::string shortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool same(const sim::BathProgram& a, const sim::BathProgram& b)
{
    return a.steps == b.steps && a.hold == b.hold && a.timeConstant == b.timeConstant &&
           a.start == b.start && a.initial == b.initial && a.noise == b.noise;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = std::min(input.find('\n'), input.size());
    const auto program = sim::parseBathProgram(input.substr(0, end));
    if (!program) return 0;

    const auto& steps = program->steps;
    if (steps.empty() || steps.size() > 1000 || !(program->hold >= 1) ||
        !(program->timeConstant >= 0) || !std::isfinite(program->hold) ||
        !std::isfinite(program->timeConstant))
        std::abort();
    for (const double step : steps)
        if (!(step >= -200 && step <= 850)) std::abort();

    std::string text;
    for (const double step : steps) text += (text.empty() ? "" : ",") + shortest(step);
    text += "/" + shortest(program->hold) + "/" + shortest(program->timeConstant);
    const auto again = sim::parseBathProgram(text);
    if (!again || !same(*again, *program)) std::abort();

    // Between the start and the set points, whenever it is looked at.
    const double low = std::min(program->initial, *std::min_element(steps.begin(), steps.end()));
    const double high = std::max(program->initial, *std::max_element(steps.begin(), steps.end()));
    const double length = program->hold * static_cast<double>(steps.size());
    for (std::size_t i = end + 1; i < size; ++i) {
        const double seconds = program->start + length * (data[i] - 64) / 128.0;
        const double t = sim::bathTemperature(*program, seconds);
        if (!(t >= low - 1e-9 && t <= high + 1e-9)) std::abort();
    }
    // Long after the program, the last set point (once the approach has had its time).
    if (program->timeConstant * 40 < 1e9) {
        const double last = sim::bathTemperature(*program, program->start + length + 1e9);
        if (std::fabs(last - steps.back()) > 1e-6) std::abort();
    }

    // A thermometer in the bath reads it, now and a program's length later.
    auto clock = sim::ManualClock::create();
    sim::ThermometerOptions options;
    options.clock = clock->source();
    options.bath = *program;
    options.logCapacity = 1;  // the log is not looked at: no catching up with a long one
    sim::Thermometer device(options);
    for (int i = 0; i < 2; ++i) {
        const auto answers = device.execute("tr");
        if (answers.size() != 1 || answers[0].find("inf") != std::string::npos) std::abort();
        clock->advance(std::min(length, 1e7));
    }
    return 0;
}
