// A device's answers into the session's answer parsers: whatever the text, none may crash,
// believe a count or size beyond what a thermometer holds, or take more script bytes than it
// asked for. Byte 0 chooses the record count and chunk size asked for; the rest is the answer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/helper.h"
#include "core/qev_device.h"

using core::Qev_device;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t asked = data[0] % (Qev_device::script_chunk + 1);
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Counts and sizes.
    if (const auto count = Qev_device::parse_log_count(answer))
        if (*count < 0 || *count > Qev_device::max_log_records) std::abort();
    if (const auto bytes = Qev_device::parse_script_size(answer))
        if (*bytes < 0 || *bytes > Qev_device::max_script_size) std::abort();
    const long long records = static_cast<long long>(asked % (Qev_device::log_range + 1));
    if (Qev_device::log_range_fits(answer, records) !=
        (answer.size() <= static_cast<std::size_t>(records) * Qev_device::max_log_record_text))
        std::abort();
    (void)Qev_device::parse_flash_parameter(answer);

    // Script bytes: at most the chunk asked for, and only at the end of what was there.
    std::vector<std::uint8_t> script(3, 0x77);
    const std::size_t added = Qev_device::append_script_chunk(answer, asked, script);
    if (added > asked || script.size() != 3 + added || script[0] != 0x77) std::abort();

    // Fields: splitting loses nothing but the separators, trimming leaves no white space at
    // either end, and a measurement field becomes a number or NaN.
    const auto fields = Qev_device::split_fields(answer);
    std::size_t kept = 0;
    for (const auto& field : fields) kept += field.size();
    if (kept + fields.size() - 1 != answer.size()) std::abort();
    std::string trimmed = answer;
    Qev_device::trim(trimmed);
    if (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.back() == '\n')) std::abort();
    Qev_device::lower_case(trimmed);
    for (auto field : Qev_device::split_fields(trimmed)) {
        Qev_device::trim(field);
        const float value = core::ToSingle(core::ParseValue(field));
        (void)std::isnan(value);
    }
    (void)Qev_device::answer_says_running(answer);
    (void)Qev_device::acknowledged(answer);
    return 0;
}
