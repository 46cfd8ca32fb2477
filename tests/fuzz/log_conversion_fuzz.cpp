// SPDX-License-Identifier: GPL-3.0-or-later
// The device log put on a recording ("See on chart", `qevctl log read --qev`) on arbitrary
// text: never crashes or hangs; the step typed and the device's logging period agree on what a
// step is; every record becomes one sample, a step apart, with T1 and T2 of the record; and
// the recording saved as a .qev file opens again with the same points at the same times.
//
// Input: the first line is the step as the user types it and, as well, the device's answer
// to "time log"; the rest is the log text the device sent.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/files/data_files.h"
#include "core/files/log_conversion.h"
#include "core/recording/lod_index.h"

namespace {

struct Plotted
{
    core::PlainTime x;
    core::Measurement sample;
};

// The number of white-space separated pieces.
std::size_t pieceCount(std::string_view text)
{
    std::size_t count = 0;
    bool inPiece = false;
    for (const char c : text) {
        const bool blank = core::isSpace(c);
        if (!blank && !inPiece) ++count;
        inPiece = !blank;
    }
    return count;
}

void checkStep(std::string_view text)
{
    const int step = core::logStep(text);
    if (step < core::minLogStep || step > core::maxLogStep) std::abort();
    if (core::logStep(std::to_string(step)) != step) std::abort();
    // A period the device reports is the step the user would get by typing it.
    if (const auto period = core::deviceLogStep(text))
        if (*period != core::logStep(core::trimmed(text))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const std::string_view stepText = input.substr(0, lineEnd);
    const std::string_view log = input.substr(std::min(lineEnd + 1, input.size()));
    checkStep(stepText);
    const int step = core::logStep(stepText);

    core::ManualClock clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 1000);
    core::Recording recording(clock);
    std::vector<Plotted> plotted;
    const std::size_t appended =
        core::putLogOnRecording(recording, log, step, [&](core::PlainTime x, const auto& sample) {
            plotted.push_back({x, sample});
        });

    // One sample for the first line, then one for every whole group of its piece count.
    const std::size_t firstLineEnd = std::min(log.find('\n'), log.size());
    const std::size_t k = pieceCount(log.substr(0, firstLineEnd));
    const std::size_t rest = pieceCount(log.substr(std::min(firstLineEnd + 1, log.size())));
    if (appended != (k == 0 ? 1 : 1 + rest / k) || plotted.size() != appended) std::abort();
    if (recording.lines().lineCount() != appended + 1 ||
        !recording.lines().line(0).starts_with('>') || recording.samples().size() != appended)
        std::abort();
    for (std::size_t i = 0; i < plotted.size(); ++i) {
        if (plotted[i].x != recording.timeOrigin() + static_cast<double>(i) * step) std::abort();
        if (!std::isnan(plotted[i].sample[1]) || !std::isnan(plotted[i].sample[3])) std::abort();
        if (k < 2 && !std::isnan(plotted[i].sample[2])) std::abort();
    }

    // Saved and opened again: every sample with a point at the same time, each value as the
    // sample line rounds it, a value that makes no point still none. (A sample without a point
    // whose line does not read back byte for byte, -inf read as inf, is kept as text alone.)
    const std::string text = recording.lines().text();
    core::MemorySource source(text);
    core::Recording again(clock);
    const auto result = core::loadQev(source, again);
    if (!result.ok() || again.lines().text() != text) std::abort();
    const auto hasPoint = [](const core::Measurement& values) {
        return std::any_of(values.values.begin(), values.values.end(), core::isPointValue);
    };
    std::size_t next = 0;
    for (const Plotted& sample : plotted) {
        if (!hasPoint(sample.sample)) continue;
        while (next < again.samples().size() && !hasPoint(again.samples()[next].values)) ++next;
        if (next == again.samples().size()) std::abort();
        const core::Sample loaded = again.samples()[next++];
        if (loaded.time != sample.x) std::abort();
        for (std::size_t channel = 0; channel < 4; ++channel) {
            const float value = sample.sample[channel];
            const float read = loaded.values[channel];
            if (core::isPointValue(value) != core::isPointValue(read)) std::abort();
            if (core::isPointValue(value) &&
                std::fabs(read - value) > 0.5e-4 + std::fabs(value) * 1.2e-7)
                std::abort();
        }
    }
    while (next < again.samples().size())
        if (hasPoint(again.samples()[next++].values)) std::abort();
    return 0;
}
