// LoadPreviousB on arbitrary bytes: never crashes or hangs; every line gets its "1; ".
#include <cstdint>
#include <cstdlib>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::Memory_source source(std::string_view(reinterpret_cast<const char*>(data), size));
    core::Values_store values;
    Count sink;
    const auto result = core::LoadPreviousB(source, 1.7e9, values, sink);
    if (!result.ok() || values.empty() || !values.line(0).starts_with('>')) std::abort();
    for (std::size_t i = 1; i < values.line_count(); ++i)
        if (!values.line(i).starts_with("1; ")) std::abort();
    return 0;
}
