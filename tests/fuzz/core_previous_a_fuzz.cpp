// loadPreviousA on arbitrary bytes: never crashes or hangs; the result is the same however the
// reads hand out the bytes; what it loads saves as a .qev file that opens again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data_files.h"
#include "previous_fuzz.h"

using previous_fuzz::Count;
using previous_fuzz::readsBackAsQev;
using previous_fuzz::sameInPieces;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::MemorySource source(bytes);
    core::ValuesStore values;
    Count sink;
    const auto result = core::loadPreviousA(source, values, sink);
    sameInPieces(bytes, result, values, sink, [](auto& in, auto& store, auto& points) {
        return core::loadPreviousA(in, store, points);
    });
    if (result.status == core::LoadStatus::NoHeader && (!values.empty() || sink.points != 0))
        std::abort();
    // (A failure later in the file leaves the points given so far for the caller to drop.)
    if (result.ok() && result.points != sink.points) std::abort();
    if (result.ok()) readsBackAsQev(values);
    return 0;
}
