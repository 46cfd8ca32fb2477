// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets of the previous version's readers share.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/files/data_files.h"
#include "short_reads.h"

namespace previous_fuzz {

// The clock of the recordings read: a fixed day, so that two reads place samples alike.
inline const core::Clock& fuzzClock()
{
    static const core::ManualClock clock(1.7e9, 0);
    return clock;
}

// The values of a recording's samples that make points.
inline std::size_t pointsOf(const core::Recording& recording)
{
    std::size_t points = 0;
    const core::SampleSeries& samples = recording.samples();
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (const float v : samples[i].values.values) points += core::isPointValue(v) ? 1 : 0;
    return points;
}

// The same bytes read again in small pieces give the same result.
template <typename Load>
void sameInPieces(std::string_view bytes, const core::LoadResult& result,
                  const core::Recording& recording, Load load)
{
    ShortReads source = variedReads(bytes);
    core::Recording again(fuzzClock());
    const core::LoadResult second = load(source, again);
    if (second.status != result.status || second.points != result.points ||
        second.sampleLines != result.sampleLines || second.header != result.header ||
        again.lines().text() != recording.lines().text() || pointsOf(again) != pointsOf(recording))
        std::abort();
}

// A file the program writes opens again: the text, saved as a .qev file, reads back unchanged.
inline void readsBackAsQev(const core::RecordingLines& lines)
{
    const std::string text = lines.text();
    core::MemorySource source(text);
    core::Recording again(fuzzClock());
    const auto result = core::loadQev(source, again);
    if (!result.ok() || again.lines().text() != text) std::abort();
}

}  // namespace previous_fuzz
