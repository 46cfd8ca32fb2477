// LoadPreviousA on arbitrary bytes: never crashes or hangs; what it loads saves as a .qev file
// that opens again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/data_files.h"

namespace {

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
void ReadsBackAsQev(const core::Values_store& values)
{
    const std::string text = values.text();
    core::Memory_source source(text);
    core::Values_store again;
    Count sink;
    const auto result = core::LoadQev(source, 1.7e9, again, sink);
    if (!result.ok() || again.text() != text) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::Memory_source source(std::string_view(reinterpret_cast<const char*>(data), size));
    core::Values_store values;
    Count sink;
    const auto result = core::LoadPreviousA(source, values, sink);
    if (result.status == core::Load_status::no_header && (!values.empty() || sink.points != 0))
        std::abort();
    if (result.points != sink.points) std::abort();
    if (result.ok()) ReadsBackAsQev(values);
    return 0;
}
