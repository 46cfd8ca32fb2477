// LoadQev on arbitrary bytes: never crashes or hangs; a file it accepts reads back from its
// own saved text with the same text and points.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data_files.h"

namespace {

struct Count final : core::Point_sink
{
    std::size_t points = 0;
    double sum_x = 0;
    void add_point(int series, double x, double) override
    {
        if (series < 0 || series > 3) std::abort();
        ++points;
        sum_x += x;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::Memory_source source(bytes);
    core::Values_store values;
    Count sink;
    const auto result = core::LoadQev(source, 1.7e9, values, sink);
    if (!result.ok()) {
        if (!values.empty()) std::abort();
        if (result.status == core::Load_status::line_too_long) return 0;
        if (result.status != core::Load_status::format_error) std::abort();
        if (result.code < 1 || result.code > 3) std::abort();
        return 0;
    }
    const std::string text = values.text();
    for (std::size_t i = 0; i < values.line_count(); i += 97) (void)values.line(i);
    core::Memory_source again_source(text);
    core::Values_store again;
    Count again_sink;
    const auto second = core::LoadQev(again_source, 1.7e9, again, again_sink);
    if (!second.ok() || again.text() != text || again_sink.points != sink.points ||
        again_sink.sum_x != sink.sum_x)
        std::abort();
    return 0;
}
