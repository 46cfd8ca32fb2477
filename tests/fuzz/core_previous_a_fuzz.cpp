// SPDX-License-Identifier: GPL-3.0-or-later
// loadPreviousA on arbitrary bytes: never crashes or hangs; the result is the same however the
// reads hand out the bytes; what it loads saves as a .qev file that opens again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/files/data_files.h"
#include "previous_fuzz.h"

using previous_fuzz::fuzzClock;
using previous_fuzz::pointsOf;
using previous_fuzz::readsBackAsQev;
using previous_fuzz::sameInPieces;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::MemorySource source(bytes);
    core::Recording recording(fuzzClock());
    const auto result = core::loadPreviousA(source, recording);
    sameInPieces(bytes, result, recording,
                 [](auto& in, auto& again) { return core::loadPreviousA(in, again); });
    const core::RecordingLines& values = recording.lines();
    if (result.status == core::LoadStatus::NoHeader &&
        (!values.empty() || !recording.samples().empty()))
        std::abort();
    if (result.points != pointsOf(recording)) std::abort();
    if (result.ok()) readsBackAsQev(values);
    return 0;
}
