// SPDX-License-Identifier: GPL-3.0-or-later
// A device's answers into every parser of the protocol: whatever the text, none may crash,
// believe a count or size beyond what a thermometer holds, take more script bytes than it
// asked for, or make up fields. Byte 0 chooses the record count and chunk size asked for; the
// rest is the answer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/device/protocol.h"

namespace protocol = core::protocol;

namespace {

// No white space at either end.
bool isTrimmed(const std::string& text)
{
    return text.empty() || (!core::isSpace(text.front()) && !core::isSpace(text.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t asked = data[0] % (protocol::scriptChunk + 1);
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Counts and sizes.
    if (const auto count = protocol::parseLogCount(answer))
        if (*count < 0 || *count > protocol::maxLogRecords) std::abort();
    if (const auto bytes = protocol::parseScriptSize(answer))
        if (*bytes < 0 || *bytes > protocol::maxScriptSize) std::abort();
    const long long records = static_cast<long long>(asked % (protocol::logRange + 1));
    if (protocol::logRangeFits(answer, records) !=
        (answer.size() <= static_cast<std::size_t>(records) * protocol::maxLogRecordText))
        std::abort();
    if (protocol::logRangeText(answer).size() + 1 < answer.size()) std::abort();
    (void)protocol::parseFlashParameter(answer);

    // A refusal's words: one trimmed line of the answer, bounded, or nothing.
    const std::string refusal = protocol::deviceErrorText(answer);
    if (refusal.size() > protocol::maxDeviceErrorText || !isTrimmed(refusal) ||
        refusal.find_first_of("\r\n") != std::string::npos ||
        answer.find(refusal) == std::string::npos ||
        (!refusal.empty() && !core::equalsIgnoringCase(refusal.substr(0, 5), "error")))
        std::abort();

    // Script bytes: at most the chunk asked for, and only at the end of what was there.
    std::vector<std::uint8_t> script(3, 0x77);
    const std::size_t added = protocol::appendScriptChunk(answer, asked, script);
    if (added > asked || script.size() != 3 + added || script[0] != 0x77) std::abort();

    // Fields: splitting loses nothing but the separators, and every record is made of trimmed
    // fields of the answer.
    const auto fields = core::splitFields(answer);
    std::size_t kept = 0;
    for (const auto& field : fields) kept += field.size();
    if (kept + fields.size() - 1 != answer.size()) std::abort();
    if (!isTrimmed(std::string(core::trimmed(answer)))) std::abort();

    const auto measured = protocol::parseMeasurement(answer);
    if (measured.tokens.size() > 4) std::abort();
    for (std::size_t i = measured.tokens.size(); i < 4; ++i)
        if (!std::isnan(measured.values[i])) std::abort();
    const auto factors = protocol::parseChannelFactors(answer);
    for (const auto* field : {&factors.r0, &factors.a, &factors.b, &factors.c})
        if (!isTrimmed(*field) || field->size() > answer.size()) std::abort();
    if (const auto filter = protocol::parseChannelFilter(answer))
        if (!isTrimmed(filter->length) || !isTrimmed(filter->threshold)) std::abort();
    if (!isTrimmed(protocol::parseSetting(answer))) std::abort();
    const auto correction = protocol::parseRrefCorrection(answer);
    if (!isTrimmed(correction.k) || !isTrimmed(correction.b)) std::abort();
    if (const auto info = protocol::parseScriptInfo(answer))
        if (info->size.size() + info->running.size() + info->errorCode.size() > answer.size())
            std::abort();
    (void)protocol::answerSaysRunning(answer);
    if (protocol::acknowledged(answer) && !protocol::scriptRunAcknowledged(answer)) std::abort();
    return 0;
}
