#include "hid/hidraw/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace hid::hidraw {

namespace {

// The kernel's limits (hid-core): a descriptor beyond them never gets a hidraw node, so
// anything beyond them here is garbage.
constexpr std::uint32_t max_report_size_bits = 256;
constexpr std::uint32_t max_report_count = 12288;
constexpr std::uint32_t max_report_bits = (16384 - 1) * 8;
constexpr std::size_t global_stack_depth = 4;

enum Item_type : std::uint8_t { main_item = 0, global_item = 1, local_item = 2 };

enum Main_tag : std::uint8_t {
    input_tag = 0x8,
    output_tag = 0x9,
    collection_tag = 0xA,
    feature_tag = 0xB,
    end_collection_tag = 0xC,
};

enum Global_tag : std::uint8_t {
    report_size_tag = 0x7,
    report_id_tag = 0x8,
    report_count_tag = 0x9,
    push_tag = 0xA,
    pop_tag = 0xB,
};

struct Globals
{
    std::uint32_t report_size = 0;
    std::uint32_t report_count = 0;
    std::uint32_t report_id = 0;
};

// Bits per report id, for one kind of report.
using Report_bits = std::array<std::uint32_t, 256>;

std::uint16_t length_of(const Report_bits& bits)
{
    const std::uint32_t longest = *std::max_element(bits.begin(), bits.end());
    const std::uint32_t bytes = (longest + 7) / 8;
    return static_cast<std::uint16_t>(bytes == 0 ? 0 : bytes + 1);
}

}  // namespace

std::optional<Report_layout> parse_report_descriptor(std::span<const std::uint8_t> descriptor)
{
    if (descriptor.empty()) return std::nullopt;

    Report_bits input{};
    Report_bits output{};
    Report_bits feature{};
    Globals globals;
    std::array<Globals, global_stack_depth> stack{};
    std::size_t stack_used = 0;
    std::size_t collection_depth = 0;
    bool numbered = false;

    std::size_t pos = 0;
    const std::size_t end = descriptor.size();
    while (pos < end) {
        const std::uint8_t prefix = descriptor[pos++];

        if (prefix == 0xFE) {  // long item: size byte, tag byte, data; none is defined
            if (end - pos < 2) return std::nullopt;
            const std::size_t data_size = descriptor[pos];
            pos += 2;
            if (end - pos < data_size) return std::nullopt;
            pos += data_size;
            continue;
        }

        static constexpr std::array<std::size_t, 4> data_sizes{0, 1, 2, 4};
        const std::size_t data_size = data_sizes[prefix & 0x3];
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x3);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        if (end - pos < data_size) return std::nullopt;
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < data_size; ++i)
            data |= static_cast<std::uint32_t>(descriptor[pos + i]) << (8 * i);
        pos += data_size;

        if (type == main_item) {
            Report_bits* kind = nullptr;
            switch (tag) {
                case input_tag:
                    kind = &input;
                    break;
                case output_tag:
                    kind = &output;
                    break;
                case feature_tag:
                    kind = &feature;
                    break;
                case collection_tag:
                    ++collection_depth;
                    break;
                case end_collection_tag:
                    if (collection_depth == 0) return std::nullopt;
                    --collection_depth;
                    break;
                default:
                    break;  // reserved main items are skipped, as the kernel does
            }
            if (kind != nullptr) {
                std::uint32_t& bits = (*kind)[globals.report_id];
                bits += globals.report_size * globals.report_count;  // at most 3 Mbit: no overflow
                if (bits > max_report_bits) return std::nullopt;
            }
        } else if (type == global_item) {
            switch (tag) {
                case report_size_tag:
                    if (data > max_report_size_bits) return std::nullopt;
                    globals.report_size = data;
                    break;
                case report_id_tag:
                    if (data == 0 || data > 255) return std::nullopt;
                    globals.report_id = data;
                    numbered = true;
                    break;
                case report_count_tag:
                    if (data > max_report_count) return std::nullopt;
                    globals.report_count = data;
                    break;
                case push_tag:
                    if (stack_used == stack.size()) return std::nullopt;
                    stack[stack_used++] = globals;
                    break;
                case pop_tag:
                    if (stack_used == 0) return std::nullopt;
                    globals = stack[--stack_used];
                    break;
                default:
                    // Usage page, logical and physical extents, unit exponent, unit: not needed.
                    if (tag > pop_tag) return std::nullopt;
                    break;
            }
        }
        // Local items (usages, designators, strings, delimiters) and reserved items carry
        // nothing about report lengths.
    }
    if (collection_depth != 0) return std::nullopt;

    Report_layout layout;
    layout.numbered = numbered;
    layout.input = length_of(input);
    layout.output = length_of(output);
    layout.feature = length_of(feature);
    return layout;
}

}  // namespace hid::hidraw
