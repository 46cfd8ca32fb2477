// loadPreviousA on arbitrary bytes: never crashes or hangs; what it loads saves as a .qev file
// that opens again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data_files.h"
#include "previous_fuzz.h"

using previous_fuzz::Count;
using previous_fuzz::readsBackAsQev;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    core::ValuesStore values;
    Count sink;
    const auto result = core::loadPreviousA(source, values, sink);
    if (result.status == core::LoadStatus::NoHeader && (!values.empty() || sink.points != 0))
        std::abort();
    if (result.points != sink.points) std::abort();
    if (result.ok()) readsBackAsQev(values);
    return 0;
}
