// LoadPreviousA on arbitrary bytes: never crashes or hangs.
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
    const auto result = core::LoadPreviousA(source, values, sink);
    if (result.status == core::Load_status::no_header && (!values.empty() || sink.points != 0))
        std::abort();
    if (result.points != sink.points) std::abort();
    (void)values.text();
    return 0;
}
