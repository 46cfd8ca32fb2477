// loadQev on arbitrary bytes: never crashes or hangs; a file it accepts reads back from its
// own saved text with the same text and points.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data_files.h"

namespace {

struct Count final : core::PointSink
{
    std::size_t points = 0;
    // Adding the x values in the same order gives exactly the same double, so a reload that shifts
    // a point shows up even when the count agrees.
    double sumX = 0;
    void addPoint(int series, double x, double) override
    {
        if (series < 0 || series > 3) std::abort();
        ++points;
        sumX += x;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::MemorySource source(bytes);
    core::ValuesStore values;
    Count sink;
    const auto result = core::loadQev(source, 1.7e9, values, sink);
    if (!result.ok()) {
        // A refused file must leave the store empty, with no lines of a partial load. The code, 1
        // to 3, is checked only for a format error.
        if (!values.empty()) std::abort();
        if (result.status == core::LoadStatus::LineTooLong) return 0;
        if (result.status != core::LoadStatus::FormatError) std::abort();
        if (result.code < 1 || result.code > 3) std::abort();
        return 0;
    }
    const std::string text = values.text();
    // The lines are fetched only to exercise the lookup across the text; every 97th keeps large
    // inputs quick.
    for (std::size_t i = 0; i < values.lineCount(); i += 97) (void)values.line(i);
    core::MemorySource againSource(text);
    core::ValuesStore again;
    Count againSink;
    const auto second = core::loadQev(againSource, 1.7e9, again, againSink);
    if (!second.ok() || again.text() != text || againSink.points != sink.points ||
        againSink.sumX != sink.sumX)
        std::abort();
    return 0;
}
