// LoadPreviousA on arbitrary bytes: never crashes or hangs; what it loads saves as a .qev file
// that opens again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data_files.h"
#include "previous_fuzz.h"

using previous_fuzz::Count;
using previous_fuzz::ReadsBackAsQev;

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
