// SPDX-License-Identifier: GPL-3.0-or-later
// loadQev on arbitrary bytes: never crashes or hangs; the result is the same however the reads
// hand out the bytes; a file it accepts keeps its lines as they were (whether kept as text or
// formatted from their samples) and reads back from its own saved text with the same text and
// points.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/encoding.h"
#include "core/base/numbers.h"
#include "core/files/data_files.h"
#include "short_reads.h"

namespace {

// A fixed day, so that two reads place samples alike.
const core::ManualClock fuzzClock(1.7e9, 0);

// The values of a recording's samples that make points, and the sum of their times.
struct Points
{
    explicit Points(const core::Recording& recording)
    {
        const core::SampleSeries& samples = recording.samples();
        for (std::size_t i = 0; i < samples.size(); ++i)
            for (const float v : samples[i].values.values) {
                if (!core::isPointValue(v)) continue;
                ++points;
                sumX += samples[i].time;
            }
    }
    std::size_t points = 0;
    double sumX = 0;
};

// The text as the recording saves it: every line of `bytes` (broken at CR LF, LF or CR; a
// break at the very end adds no line) followed by CR LF, a line that is not UTF-8 read as code
// page 1251 (the previous version's files) and kept as UTF-8.
std::string savedText(std::string_view bytes)
{
    std::string text;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
        const std::string_view line = bytes.substr(start, end - start);
        if (core::isValidUtf8(line))
            text.append(line);
        else
            core::appendCp1251AsUtf8(line, text);
        text.append("\r\n");
        start = end + (bytes.substr(end).starts_with("\r\n") ? 2 : 1);
    }
    return text;
}

bool startsWithByteOrderMark(std::string_view bytes)
{
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
           bytes.starts_with("\xFE\xFF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::MemorySource source(bytes);
    core::Recording recording(fuzzClock);
    const core::RecordingLines& values = recording.lines();
    const auto result = core::loadQev(source, recording);

    ShortReads pieces = variedReads(bytes);
    core::Recording piecewise(fuzzClock);
    const auto inPieces = core::loadQev(pieces, piecewise);
    const Points whole(recording), inParts(piecewise);
    if (inPieces.status != result.status || inPieces.code != result.code ||
        inPieces.line != result.line || piecewise.lines().text() != values.text() ||
        inParts.points != whole.points || inParts.sumX != whole.sumX)
        std::abort();

    if (!result.ok()) {
        if (!values.empty()) std::abort();
        if (result.status == core::LoadStatus::LineTooLong) return 0;
        if (result.status != core::LoadStatus::FormatError) std::abort();
        if (result.code < 1 || result.code > 3) std::abort();
        return 0;
    }
    const std::string text = values.text();
    if (!startsWithByteOrderMark(bytes) && text != savedText(bytes)) std::abort();
    for (std::size_t i = 0; i < values.lineCount(); i += 97) (void)values.line(i);
    core::MemorySource againSource(text);
    core::Recording again(fuzzClock);
    const auto second = core::loadQev(againSource, again);
    const Points first(recording), reread(again);
    if (!second.ok() || again.lines().text() != text || reread.points != first.points ||
        reread.sumX != first.sumX || first.points != result.points)
        std::abort();
    return 0;
}
