// SPDX-License-Identifier: GPL-3.0-or-later
// loadPreviousB on arbitrary bytes: never crashes or hangs; reads everything but a line too
// long; the result is the same however the reads hand out the bytes; every line kept but empty
// ones gets its "1; "; what it loads saves as a .qev file that opens again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/files/data_files.h"
#include "previous_fuzz.h"

using previous_fuzz::fuzzClock;
using previous_fuzz::readsBackAsQev;
using previous_fuzz::sameInPieces;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::MemorySource source(bytes);
    core::Recording recording(fuzzClock());
    const auto result = core::loadPreviousB(source, 1.7e9, recording);
    sameInPieces(bytes, result, recording,
                 [](auto& in, auto& again) { return core::loadPreviousB(in, 1.7e9, again); });
    const core::RecordingLines& values = recording.lines();
    if (result.status == core::LoadStatus::LineTooLong) {
        if (!values.empty()) std::abort();
        return 0;
    }
    if (!result.ok() || values.empty() || !values.line(0).starts_with('>')) std::abort();
    for (std::size_t i = 1; i < values.lineCount(); ++i)
        if (!values.line(i).empty() && !values.line(i).starts_with("1; ")) std::abort();
    readsBackAsQev(values);
    return 0;
}
