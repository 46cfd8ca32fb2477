// What the fuzz targets of the previous version's readers share.
#pragma once

#include <cstdlib>
#include <string>

#include "core/data_files.h"

namespace previous_fuzz {

// Counts the points; a series out of range is a failure.
struct Count final : core::Point_sink
{
    std::size_t points = 0;
    void add_point(int series, double, double) override
    {
        if (series < 0 || series > 3) std::abort();
        ++points;
    }
};

// A file the program writes opens again: the text, saved as a .qev file, reads back unchanged.
inline void ReadsBackAsQev(const core::Values_store& values)
{
    const std::string text = values.text();
    core::Memory_source source(text);
    core::Values_store again;
    Count sink;
    const auto result = core::LoadQev(source, 1.7e9, again, sink);
    if (!result.ok() || again.text() != text) std::abort();
}

}  // namespace previous_fuzz
