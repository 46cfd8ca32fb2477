// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/log_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using core::Measurement;
using core::PlainTime;

TEST(LogStep, WholeNumbersLimitedOthersTen)
{
    const struct
    {
        const char* text;
        int step;
    } cases[] = {
        {"10", 10},     {"1", 1},       {" 25\t", 25},
        {"+7", 7},      {"0", 1},       {"-3", 1},
        {"3600", 3600}, {"5000", 3600}, {"99999999999999999999", 3600},
        {"abc", 10},    {"", 10},       {"2.5", 10},
        {"2,5", 10},    {"1e3", 10},    {"-", 10},
        {"12 3", 10},
    };
    for (const auto& c : cases) EXPECT_EQ(core::logStep(c.text), c.step) << '"' << c.text << '"';
}

TEST(LogStep, DevicePeriodOnlyWhenItIsAStep)
{
    const struct
    {
        const char* period;
        std::optional<int> step;
    } cases[] = {
        {"60", 60},
        {"1", 1},
        {"3600", 3600},
        {" 15 ", 15},
        {"0060", 60},
        {"0", std::nullopt},
        {"3601", std::nullopt},
        {"99999", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"6 0", std::nullopt},
        {"60s", std::nullopt},
        {"error: busy", std::nullopt},
        {"ok", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::deviceLogStep(c.period), c.step) << '"' << c.period << '"';
}

struct Converted
{
    std::vector<PlainTime> x;
    std::vector<Measurement> samples;
    core::ManualClock clock{core::makePlainTime(2026, 12, 14, 9, 30, 5), 1000};
    core::Recording recording{clock};
    std::size_t count = 0;

    Converted(std::string_view log, int step)
    {
        count = core::putLogOnRecording(recording, log, step,
                                        [this](PlainTime at, const Measurement& m) {
                                            x.push_back(at);
                                            samples.push_back(m);
                                        });
    }
};

TEST(PutLogOnRecording, ThreeRecordsStepApartFromTheOrigin)
{
    const Converted c("21.500 22.500\r\n21.250 inf\r\n21.000 23.000\r\n", 10);
    ASSERT_EQ(c.count, 3u);
    const PlainTime origin = core::makePlainTime(2026, 12, 1, 0, 0, 0);
    EXPECT_EQ(c.recording.timeOrigin(), origin);
    EXPECT_EQ(c.x, (std::vector<PlainTime>{origin, origin + 10, origin + 20}));
    EXPECT_EQ(c.samples[0][0], 21.5f);
    EXPECT_EQ(c.samples[0][2], 22.5f) << "the line's CR is no part of the number";
    EXPECT_TRUE(std::isinf(c.samples[1][2]));
    EXPECT_EQ(c.samples[2][2], 23.0f);
    for (const auto& m : c.samples) {
        EXPECT_TRUE(std::isnan(m[1]));
        EXPECT_TRUE(std::isnan(m[3]));
    }
    const auto& values = c.recording.lines();
    ASSERT_EQ(values.lineCount(), 4u);
    EXPECT_EQ(values.line(0), ">14/12/2026 09:30:05");
    EXPECT_EQ(values.line(1), "1;00:00:00;   21.5000;       nan;   22.5000;       nan");
    EXPECT_EQ(values.line(3), "1;00:00:20;   21.0000;       nan;   23.0000;       nan");
    // The samples are the recording's, each line formatted from its own.
    EXPECT_EQ(c.recording.samples().size(), 3u);
    EXPECT_EQ(values.sampleLineCount(), 3u);
    EXPECT_EQ(c.recording.samples()[2].time, origin + 20);
}

TEST(PutLogOnRecording, IncompleteLastRecordAndOddShapes)
{
    EXPECT_EQ(Converted("1 2\n3 4\n5\n", 10).count, 2u) << "the cut record adds nothing";
    EXPECT_EQ(Converted("1 2\n3 4 5 6\n", 10).count, 3u) << "line breaks are only white space";

    const Converted empty("", 10);
    ASSERT_EQ(empty.count, 1u) << "the empty first line is one sample without values";
    EXPECT_TRUE(std::isnan(empty.samples[0][0]));
    EXPECT_EQ(empty.recording.lines().lineCount(), 2u);

    // No number on the first line: a group of none would never end the rest.
    EXPECT_EQ(Converted("\n1 2\n3 4\n", 10).count, 1u);

    const Converted one("7\n8\n9\n", 10);
    ASSERT_EQ(one.count, 3u);
    EXPECT_EQ(one.samples[2][0], 9.0f);
    EXPECT_TRUE(std::isnan(one.samples[2][2]));

    const Converted three("1 2 3\n4 5 6\n", 10);
    ASSERT_EQ(three.count, 2u);
    EXPECT_EQ(three.samples[1][0], 4.0f);
    EXPECT_EQ(three.samples[1][2], 5.0f);

    const Converted bad("x 2\n3,5 4\n", 10);
    EXPECT_TRUE(std::isnan(bad.samples[0][0]));
    EXPECT_TRUE(std::isnan(bad.samples[1][0])) << "a decimal comma is no number";
    EXPECT_EQ(bad.samples[1][2], 4.0f);
}

TEST(PutLogOnRecording, StepIsLimitedAndClearsWhatWasThere)
{
    Converted c("1 2\n3 4\n", 5000);
    EXPECT_EQ(c.x[1] - c.x[0], 3600);
    c.recording.appendSample(c.x[1] + 1, Measurement{});
    core::putLogOnRecording(c.recording, "1 2\n", 0);
    EXPECT_EQ(c.recording.lines().lineCount(), 2u);
    EXPECT_EQ(c.recording.samples().size(), 1u);
}

}  // namespace
