// loadPreviousB on arbitrary bytes: never crashes or hangs; every line kept but empty ones gets
// its "1; "; what it loads saves as a .qev file that opens again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data_files.h"
#include "previous_fuzz.h"

using previous_fuzz::fuzzClock;
using previous_fuzz::readsBackAsQev;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    core::Recording recording(fuzzClock());
    const auto result = core::loadPreviousB(source, 1.7e9, recording);
    const core::RecordingLines& values = recording.lines();
    if (!result.ok() || values.empty() || !values.line(0).starts_with('>')) std::abort();
    for (std::size_t i = 1; i < values.lineCount(); ++i)
        if (!values.line(i).empty() && !values.line(i).starts_with("1; ")) std::abort();
    readsBackAsQev(values);
    return 0;
}
