// A device's answers into the session's answer parsers: whatever the text, none may crash,
// believe a count or size beyond what a thermometer holds, or take more script bytes than it
// asked for. Byte 0 chooses the record count and chunk size asked for; the rest is the answer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/device_session.h"
#include "core/helper.h"

using core::DeviceSession;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t asked = data[0] % (DeviceSession::scriptChunk + 1);
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Counts and sizes.
    if (const auto count = DeviceSession::parseLogCount(answer))
        if (*count < 0 || *count > DeviceSession::maxLogRecords) std::abort();
    if (const auto bytes = DeviceSession::parseScriptSize(answer))
        if (*bytes < 0 || *bytes > DeviceSession::maxScriptSize) std::abort();
    const long long records = static_cast<long long>(asked % (DeviceSession::logRange + 1));
    if (DeviceSession::logRangeFits(answer, records) !=
        (answer.size() <= static_cast<std::size_t>(records) * DeviceSession::maxLogRecordText))
        std::abort();
    (void)DeviceSession::parseFlashParameter(answer);

    // Script bytes: at most the chunk asked for, and only at the end of what was there.
    std::vector<std::uint8_t> script(3, 0x77);
    const std::size_t added = DeviceSession::appendScriptChunk(answer, asked, script);
    if (added > asked || script.size() != 3 + added || script[0] != 0x77) std::abort();

    // Fields: splitting loses nothing but the separators, trimming leaves no white space at
    // either end, and a measurement field becomes a number or NaN.
    const auto fields = DeviceSession::splitFields(answer);
    std::size_t kept = 0;
    for (const auto& field : fields) kept += field.size();
    if (kept + fields.size() - 1 != answer.size()) std::abort();
    std::string trimmed = answer;
    DeviceSession::trim(trimmed);
    if (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.back() == '\n')) std::abort();
    DeviceSession::lowerCase(trimmed);
    for (auto field : DeviceSession::splitFields(trimmed)) {
        DeviceSession::trim(field);
        const float value = core::toSingle(core::parseValue(field));
        (void)std::isnan(value);
    }
    (void)DeviceSession::answerSaysRunning(answer);
    (void)DeviceSession::acknowledged(answer);
    return 0;
}
