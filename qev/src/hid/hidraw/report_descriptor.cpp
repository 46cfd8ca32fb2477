// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/hidraw/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace hid::hidraw {

namespace {

// The kernel's limits (hid-core): a descriptor beyond them never gets a hidraw node, so
// anything beyond them here is garbage.
constexpr std::uint32_t maxReportSizeBits = 256;
constexpr std::uint32_t maxReportCount = 12288;
constexpr std::uint32_t maxReportBits = (16384 - 1) * 8;
constexpr std::size_t globalStackDepth = 4;

enum ItemType : std::uint8_t { MainItem = 0, GlobalItem = 1, LocalItem = 2 };

enum MainTag : std::uint8_t {
    InputTag = 0x8,
    OutputTag = 0x9,
    CollectionTag = 0xA,
    FeatureTag = 0xB,
    EndCollectionTag = 0xC,
};

enum GlobalTag : std::uint8_t {
    ReportSizeTag = 0x7,
    ReportIdTag = 0x8,
    ReportCountTag = 0x9,
    PushTag = 0xA,
    PopTag = 0xB,
};

struct Globals
{
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

// Bits per report id, for one kind of report.
using ReportBits = std::array<std::uint32_t, 256>;

std::uint16_t lengthOf(const ReportBits& bits)
{
    const std::uint32_t longest = *std::max_element(bits.begin(), bits.end());
    const std::uint32_t bytes = (longest + 7) / 8;
    return static_cast<std::uint16_t>(bytes == 0 ? 0 : bytes + 1);
}

}  // namespace

std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor)
{
    if (descriptor.empty()) return std::nullopt;

    ReportBits input{};
    ReportBits output{};
    ReportBits feature{};
    Globals globals;
    std::array<Globals, globalStackDepth> stack{};
    std::size_t stackUsed = 0;
    std::size_t collectionDepth = 0;
    bool numbered = false;

    std::size_t pos = 0;
    const std::size_t end = descriptor.size();
    while (pos < end) {
        const std::uint8_t prefix = descriptor[pos++];

        if (prefix == 0xFE) {  // long item: size byte, tag byte, data; none is defined
            if (end - pos < 2) return std::nullopt;
            const std::size_t dataSize = descriptor[pos];
            pos += 2;
            if (end - pos < dataSize) return std::nullopt;
            pos += dataSize;
            continue;
        }

        static constexpr std::array<std::size_t, 4> dataSizes{0, 1, 2, 4};
        const std::size_t dataSize = dataSizes[prefix & 0x3];
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x3);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        if (end - pos < dataSize) return std::nullopt;
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < dataSize; ++i)
            data |= static_cast<std::uint32_t>(descriptor[pos + i]) << (8 * i);
        pos += dataSize;

        if (type == MainItem) {
            ReportBits* kind = nullptr;
            switch (tag) {
                case InputTag:
                    kind = &input;
                    break;
                case OutputTag:
                    kind = &output;
                    break;
                case FeatureTag:
                    kind = &feature;
                    break;
                case CollectionTag:
                    ++collectionDepth;
                    break;
                case EndCollectionTag:
                    if (collectionDepth == 0) return std::nullopt;
                    --collectionDepth;
                    break;
                default:
                    break;  // reserved main items are skipped, as the kernel does
            }
            if (kind != nullptr) {
                std::uint32_t& bits = (*kind)[globals.reportId];
                bits += globals.reportSize * globals.reportCount;  // at most 3 Mbit: no overflow
                if (bits > maxReportBits) return std::nullopt;
            }
        } else if (type == GlobalItem) {
            switch (tag) {
                case ReportSizeTag:
                    if (data > maxReportSizeBits) return std::nullopt;
                    globals.reportSize = data;
                    break;
                case ReportIdTag:
                    if (data == 0 || data > 255) return std::nullopt;
                    globals.reportId = data;
                    numbered = true;
                    break;
                case ReportCountTag:
                    if (data > maxReportCount) return std::nullopt;
                    globals.reportCount = data;
                    break;
                case PushTag:
                    if (stackUsed == stack.size()) return std::nullopt;
                    stack[stackUsed++] = globals;
                    break;
                case PopTag:
                    if (stackUsed == 0) return std::nullopt;
                    globals = stack[--stackUsed];
                    break;
                default:
                    // Usage page, logical and physical extents, unit exponent, unit: not needed.
                    if (tag > PopTag) return std::nullopt;
                    break;
            }
        }
        // Local items (usages, designators, strings, delimiters) and reserved items carry
        // nothing about report lengths.
    }
    if (collectionDepth != 0) return std::nullopt;

    ReportLayout layout;
    layout.numbered = numbered;
    layout.input = lengthOf(input);
    layout.output = lengthOf(output);
    layout.feature = lengthOf(feature);
    return layout;
}

}  // namespace hid::hidraw
