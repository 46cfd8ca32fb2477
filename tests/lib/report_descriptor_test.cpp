// SPDX-License-Identifier: GPL-3.0-or-later
#include "hid/hidraw/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using hid::hidraw::parseReportDescriptor;
using hid::hidraw::ReportLayout;
using Bytes = std::vector<std::uint8_t>;

// Appends byte by byte: GCC 12 at -O3 takes vector::insert of a short list for a write past
// the end of the storage it has just grown (a false -Warray-bounds).
void append(Bytes& d, std::initializer_list<std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes) d.push_back(byte);
}

// One vendor-defined 64-byte input and output report; `id` adds a Report ID item.
Bytes vendor64(std::optional<std::uint8_t> id = std::nullopt, Bytes extra = {})
{
    Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    if (id) append(d, {0x85, *id});
    for (const std::uint8_t byte : extra) d.push_back(byte);
    append(d, {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09,
               0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0});
    return d;
}

// The boot keyboard of the HID specification: 8 input bytes, 1 output byte (LEDs).
const Bytes bootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

// Mouse (id 1, 4 bytes), consumer control (id 2, 2 bytes), and a vendor collection: id 3 with
// 32 input bytes, then a pushed state for the 8-byte feature report 4, popped again so that
// the output report of id 3 takes the restored count of 32.
const Bytes composite = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00,  // mouse
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75,
    0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01,  // 3 buttons, 5 bits padding
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75,
    0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0,                                      // x, y, wheel
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x03,  // consumer
    0x19, 0x00, 0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0, 0x06,
    0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03,  // vendor
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x20, 0x09, 0x01, 0x81, 0x02,
    0xA4,                                            // push
    0x85, 0x04, 0x95, 0x08, 0x09, 0x02, 0xB1, 0x02,  // feature 4: 8 bytes
    0xB4,                                            // pop
    0x09, 0x03, 0x91, 0x02, 0xC0,                    // output 3: 32 bytes
};

ReportLayout layout(bool numbered, std::uint16_t input, std::uint16_t output,
                    std::uint16_t feature = 0)
{
    return {numbered, input, output, feature};
}

struct Case
{
    std::string name;
    Bytes descriptor;
    std::optional<ReportLayout> expected;  // nullopt: rejected
};

TEST(ReportDescriptor, LengthsOfRealDescriptorsAndRejectionOfBrokenOnes)
{
    const std::vector<Case> cases = {
        {"vendor 64 bytes, no ids", vendor64(), layout(false, 65, 65)},
        {"vendor 64 bytes, id 1", vendor64(1), layout(true, 65, 65)},
        {"long item skipped", vendor64(std::nullopt, {0xFE, 0x02, 0x10, 0xAA, 0xBB}),
         layout(false, 65, 65)},
        {"boot keyboard", bootKeyboard, layout(false, 9, 2)},
        {"composite with ids and push/pop", composite, layout(true, 33, 33, 9)},
        {"collection only", {0xA1, 0x01, 0xC0}, layout(false, 0, 0)},

        {"empty", {}, std::nullopt},
        {"truncated data", {0x05, 0x01, 0x26, 0xFF}, std::nullopt},
        {"truncated long item", {0xFE, 0x05, 0x10, 0x01}, std::nullopt},
        {"unbalanced collection", {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, std::nullopt},
        {"end collection without collection", {0xC0}, std::nullopt},
        {"pop without push", {0xB4}, std::nullopt},
        {"push overflow", {0xA4, 0xA4, 0xA4, 0xA4, 0xA4}, std::nullopt},
        {"report id 0", vendor64(0), std::nullopt},
        {"report size 257 bits", {0x76, 0x01, 0x01}, std::nullopt},
        {"report count 12289", {0x96, 0x01, 0x30}, std::nullopt},
        {"report too long", {0x75, 0x80, 0x96, 0x00, 0x30, 0x81, 0x02}, std::nullopt},
        {"unknown global item", {0xC4}, std::nullopt},
        {"garbage", {0xFF, 0x13, 0x37, 0x00, 0xB5, 0x42}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseReportDescriptor(c.descriptor);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->numbered, c.expected->numbered);
        EXPECT_EQ(parsed->input, c.expected->input);
        EXPECT_EQ(parsed->output, c.expected->output);
        EXPECT_EQ(parsed->feature, c.expected->feature);
    }
}

// The longest report the kernel accepts (16383 bytes) still fits with its id byte.
TEST(ReportDescriptor, LongestReportFitsWithItsIdByte)
{
    // 16383 bytes = 511 items of 32 bytes (size 8, count 32) + one of 31 bytes.
    Bytes d = {0x75, 0x08, 0x95, 0x20};
    for (int i = 0; i < 511; ++i) append(d, {0x81, 0x02});
    append(d, {0x95, 0x1F, 0x81, 0x02});
    const auto parsed = parseReportDescriptor(d);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->input, 16384);

    append(d, {0x95, 0x01, 0x81, 0x02});  // one byte more
    EXPECT_FALSE(parseReportDescriptor(d));
}

}  // namespace
