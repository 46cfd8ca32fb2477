// What the fuzz targets of the previous version's readers share.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/data_files.h"
#include "short_reads.h"

namespace previous_fuzz {

// Counts the points; a series out of range is a failure.
struct Count final : core::PointSink
{
    std::size_t points = 0;
    void addPoint(int series, double, double) override
    {
        if (series < 0 || series > 3) std::abort();
        ++points;
    }
};

// The same bytes read again in small pieces give the same result.
template <typename Load>
void sameInPieces(std::string_view bytes, const core::LoadResult& result,
                  const core::ValuesStore& values, const Count& sink, Load load)
{
    ShortReads source = variedReads(bytes);
    core::ValuesStore again;
    Count againSink;
    const core::LoadResult second = load(source, again, againSink);
    if (second.status != result.status || second.points != result.points ||
        second.sampleLines != result.sampleLines || second.header != result.header ||
        again.text() != values.text() || againSink.points != sink.points)
        std::abort();
}

// A file the program writes opens again: the text, saved as a .qev file, reads back unchanged.
inline void readsBackAsQev(const core::ValuesStore& values)
{
    const std::string text = values.text();
    core::MemorySource source(text);
    core::ValuesStore again;
    Count sink;
    const auto result = core::loadQev(source, 1.7e9, again, sink);
    if (!result.ok() || again.text() != text) std::abort();
}

}  // namespace previous_fuzz
