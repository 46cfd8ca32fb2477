// loadPreviousA on arbitrary bytes: never crashes or hangs; what it loads saves as a .qev file
// that opens again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data_files.h"
#include "previous_fuzz.h"

using previous_fuzz::fuzzClock;
using previous_fuzz::pointsOf;
using previous_fuzz::readsBackAsQev;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    core::Recording recording(fuzzClock());
    const auto result = core::loadPreviousA(source, recording);
    const core::RecordingLines& values = recording.lines();
    if (result.status == core::LoadStatus::NoHeader &&
        (!values.empty() || !recording.samples().empty()))
        std::abort();
    if (result.points != pointsOf(recording)) std::abort();
    if (result.ok()) readsBackAsQev(values);
    return 0;
}
