// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/recording/recording.h"
#include "core/recording/sample_series.h"
#include "core/recording/statistics.h"

namespace {

using core::makePlainTime;
using core::Measurement;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

const Measurement example{{21.5432f, 108.41234f, 21.6001f, 108.43567f}};

TEST(SampleLine, Table)
{
    struct Case
    {
        double time;
        Measurement sample;
        const char* line;
    };
    const Case cases[] = {
        {1.0, example, "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567"},
        {5.0,
         {{21.5f, 100.0f, nan, nan}},
         "1;00:00:05;   21.5000; 100.00000;       nan;       nan"},
        {7.0, {{inf, -inf, 0.0f, -0.0f}}, "1;00:00:07;       inf;      -inf;    0.0000;  -0.00000"},
        {86400 + 3661, example, "2;01:01:01;   21.5432; 108.41234;   21.6001; 108.43567"},
        {31 * 86400.0 + 1, example, "32;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567"},
        {0.9996, example, "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567"},
        {59.9994, example, "1;00:00:59;   21.5432; 108.41234;   21.6001; 108.43567"},
        {3.0,
         {{-200.1234f, 1234.56789f, -1e6f, 3e10f}},
         "1;00:00:03; -200.1234; 1234.56787; -1000000.0000; 30000001024.00000"},
        {std::numeric_limits<double>::quiet_NaN(),
         {{1, 2, 3, 4}},
         "1;00:00:00;    1.0000;   2.00000;    3.0000;   4.00000"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::formatSampleLine(c.time, c.sample), c.line);
}

// The quick reader takes the lines the program writes, and only lines that the record it
// gives writes back unchanged; its values are parseValue's.
TEST(SampleLine, ReadBackAsWritten)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> exponent(-20, 24);
    std::uniform_real_distribution<float> mantissa(-2.0f, 2.0f);
    const float specials[] = {nan, inf, 0.0f, -0.0f, 1.0f / 32, 1024.03125f, 8191.9995f};
    core::SampleLineFields fields;
    for (int i = 0; i < 100000; ++i) {
        Measurement m;
        for (std::size_t j = 0; j < 4; ++j)
            m[j] = i % 10 == 0 ? specials[(i / 10 + j) % 7]
                               : std::ldexp(mantissa(random), exponent(random));
        const double time = (i % 9'999'999) * 86400.0 + i % 86400;
        const std::string line = core::formatSampleLine(time, m);
        SCOPED_TRACE(line);
        ASSERT_TRUE(core::readSampleLine(line, fields));
        EXPECT_EQ(fields.recordingTime(), time);
        EXPECT_EQ(core::formatSampleLine(fields.recordingTime(), fields.sample), line);
        std::size_t start = line.find(';', line.find(';') + 1) + 1;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t end = line.find(';', start);
            const double expected = core::parseValue(line.substr(start, end - start));
            EXPECT_TRUE(fields.values[j] == expected ||
                        (std::isnan(fields.values[j]) && std::isnan(expected)));
            start = end + 1;
        }
    }
    // Written by formatSampleLineTo, but left to the general reader.
    for (const double time : {-86400.0, 9'999'999 * 86400.0})
        EXPECT_FALSE(core::readSampleLine(core::formatSampleLine(time, example), fields));
    EXPECT_FALSE(core::readSampleLine(core::formatSampleLine(1, {{1, -inf, 3e10f, 4}}), fields));
}

TEST(SampleLine, CurrentValueLabels)
{
    EXPECT_EQ(core::formatCurrentValue(0, 21.5432f), "  21.543");
    EXPECT_EQ(core::formatCurrentValue(1, 108.41234f), "108.412");
    EXPECT_EQ(core::formatCurrentValue(2, -5.0f), "  -5.000");
    EXPECT_EQ(core::formatCurrentValue(3, nan), "     ---");
    EXPECT_EQ(core::formatCurrentValue(0, inf), "     ---");
}

class RecordingTest : public ::testing::Test
{
protected:
    core::ManualClock clock_{makePlainTime(2026, 12, 14, 9, 30, 5), 1000.0};
    core::Recording recording_{clock_};

    // What the main window does for a completed measurement.
    core::PlainTime sample(double afterSeconds, const Measurement& m = example)
    {
        clock_.advance(afterSeconds);
        const core::PlainTime x = recording_.sampleTime();
        recording_.appendSample(x, m);
        return x;
    }
    std::string lastLine() const
    {
        return recording_.lines().line(recording_.lines().lineCount() - 1);
    }
};

TEST_F(RecordingTest, NewRecordingStartsOnDayOneOfTheMonth)
{
    EXPECT_EQ(recording_.timeOrigin(), makePlainTime(2026, 12, 1));
    EXPECT_TRUE(recording_.beginSegment());
    recording_.addSegmentHeader();
    EXPECT_EQ(recording_.lines().line(0), ">14/12/2026 09:30:05");
    const auto x = sample(1.0);
    EXPECT_EQ(x, makePlainTime(2026, 12, 1, 0, 0, 1));
    EXPECT_EQ(lastLine(), "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567");
    sample(86400.0);
    EXPECT_EQ(lastLine().substr(0, 11), "2;00:00:01;");
}

TEST_F(RecordingTest, RestartContinuesFromTheLastPoint)
{
    recording_.beginSegment();
    recording_.addSegmentHeader();
    sample(1.0);
    const auto last = sample(1.0);
    clock_.advance(600);  // ten minutes stopped
    EXPECT_FALSE(recording_.beginSegment());
    recording_.addSegmentHeader();
    EXPECT_EQ(lastLine(), ">14/12/2026 09:40:07");
    EXPECT_EQ(sample(1.0), last + 1.0);
    EXPECT_EQ(lastLine().substr(0, 11), "1;00:00:03;");
}

TEST_F(RecordingTest, WallClockChangesDoNotBendTheTimeAxis)
{
    recording_.beginSegment();
    sample(1.0);
    clock_.setWall(makePlainTime(2026, 12, 14, 8, 0, 0));  // clock set back an hour and more
    EXPECT_EQ(sample(1.0), recording_.timeOrigin() + 2.0);
    recording_.addSegmentHeader();
    EXPECT_EQ(lastLine(), ">14/12/2026 08:00:01");
}

TEST_F(RecordingTest, NoPointsInSeriesZeroStartsAgainAtDayOne)
{
    recording_.beginSegment();
    sample(5.0, {{nan, 108.0f, 21.0f, 108.0f}});
    clock_.advance(30 * 86400.0);            // into the next month
    EXPECT_TRUE(recording_.beginSegment());  // T1 has no point
    EXPECT_EQ(recording_.timeOrigin(), makePlainTime(2027, 1, 1));
    EXPECT_EQ(recording_.lines().line(0).substr(0, 11), "1;00:00:05;");  // earlier lines unchanged
    sample(2.0);
    EXPECT_EQ(lastLine().substr(0, 11), "1;00:00:02;");
}

TEST_F(RecordingTest, RecordingPastTheMonthEndKeepsCountingDays)
{
    recording_.beginSegment();
    sample(31 * 86400.0 + 2.0);  // December has 31 days
    EXPECT_EQ(lastLine().substr(0, 12), "32;00:00:02;");
}

TEST_F(RecordingTest, ClearEmptiesAndStartsANewSegment)
{
    recording_.beginSegment();
    recording_.addSegmentHeader();
    sample(1.0);
    recording_.clear();
    EXPECT_TRUE(recording_.lines().empty());
    recording_.addSegmentHeader();
    EXPECT_EQ(recording_.lines().line(0), ">14/12/2026 09:30:06");
    recording_.setTimeBase(makePlainTime(2012, 12, 1), makePlainTime(2012, 12, 14, 10, 20, 30));
    EXPECT_EQ(recording_.dayOrigin(), makePlainTime(2012, 12, 1));
    EXPECT_EQ(recording_.recordingTime(makePlainTime(2012, 12, 2, 0, 0, 1)), 86401.0);
}

// A header names the thermometer after its date and time; every reader of header lines takes
// the date and time and the serial back, and nothing but a date and a time of day before it.
TEST_F(RecordingTest, HeadersNameTheThermometer)
{
    recording_.addSegmentHeader("QEV00417");
    EXPECT_EQ(lastLine(), ">14/12/2026 09:30:05 QEV00417");
    // A serial is one field of ASCII, whatever the device reports.
    recording_.addSegmentHeader("A;b\tc\xD0\x9F");
    EXPECT_EQ(lastLine(), ">14/12/2026 09:30:05 A?b?c??");
    recording_.addSegmentHeader();
    EXPECT_EQ(lastLine(), ">14/12/2026 09:30:05");

    const struct
    {
        const char* line;
        std::optional<core::PlainTime> start;
        const char* serial;
    } cases[] = {
        {">14/12/2026 09:30:05 QEV00417", makePlainTime(2026, 12, 14, 9, 30, 5), "QEV00417"},
        {">14/12/2026 09:30:05", makePlainTime(2026, 12, 14, 9, 30, 5), ""},
        {"> 1/2/13 5:06  QEV 7 ", makePlainTime(2013, 2, 1, 5, 6), "QEV 7"},
        {">14/12/2026", makePlainTime(2026, 12, 14), ""},
        {">14/12/2026 10/20/30", std::nullopt, ""},
        {">14/12/2026 QEV00417", std::nullopt, ""},
        {">31/02/2026 09:30:05 QEV00417", std::nullopt, ""},
        {"14/12/2026 09:30:05", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto header = core::parseSegmentHeader(c.line);
        ASSERT_EQ(header.has_value(), c.start.has_value()) << c.line;
        if (!header) continue;
        EXPECT_EQ(header->start, *c.start) << c.line;
        EXPECT_EQ(header->serial, c.serial) << c.line;
    }

    // The summary for a printout: the first header's time, each thermometer once.
    recording_.addSegmentHeader("QEV00532");
    recording_.addSegmentHeader("QEV00417");
    sample(1.0);
    const core::HeaderSummary summary = core::summarizeHeaders(recording_.lines());
    EXPECT_EQ(summary.firstStart, makePlainTime(2026, 12, 14, 9, 30, 5));
    EXPECT_EQ(summary.serials, (std::vector<std::string>{"QEV00417", "A?b?c??", "QEV00532"}));
    EXPECT_FALSE(core::summarizeHeaders(core::Recording{clock_}.lines()).firstStart);
}

// The chart counts the recording's days, as the sample lines do: on past the month's end.
TEST(PlainTime, RecordingDays)
{
    const double origin = makePlainTime(2026, 12, 1);
    const struct
    {
        double time;
        long long day;
        const char* text;
    } cases[] = {
        {makePlainTime(2026, 12, 1, 0, 0, 1), 1, " 1 0:00:01"},
        {makePlainTime(2026, 12, 31, 23, 59, 59), 31, " 31 23:59:59"},
        {makePlainTime(2027, 1, 1), 32, " 32 0:00:00"},
        {makePlainTime(2027, 2, 3, 4, 5, 6), 65, " 65 4:05:06"},
        {makePlainTime(2026, 11, 30, 12), 0, " 0 12:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::recordingDay(c.time, origin), c.day) << c.text;
        EXPECT_EQ(core::formatRecordingTime(c.time, origin, " d h:nn:ss"), c.text);
    }
}

// The lines of a recording: a sample line formatted from its sample, every other line as it
// was given, read back one by one, as a whole and in pieces.
TEST_F(RecordingTest, MixedLinesReadBackExactly)
{
    std::vector<std::string> expected;
    const std::string longLine(200000, 'x');  // spans several arena chunks
    const auto addText = [&](const std::string& line) {
        recording_.appendLine(line);
        expected.push_back(line);
    };
    const auto addSample = [&](double recordingTime, const Measurement& m) {
        recording_.appendSample(recording_.dayOrigin() + recordingTime, m);
        expected.push_back(core::formatSampleLine(recordingTime, m));
    };
    addText(">14/12/2026 09:30:05");
    for (int i = 1; i <= 5000; ++i)
        addSample(i, {{21.5f + static_cast<float>(i) * 0.001f, 108.0f, nan, 100.0f}});
    addText("");
    addText(longLine);
    addText("caf\xE9 \xD0\x9F");
    addSample(9, example);
    // A time that cannot be placed on the chart keeps its line, as text.
    recording_.appendSample(std::numeric_limits<double>::infinity(), example);
    expected.push_back(core::formatSampleLine(0, example));
    const core::RecordingLines& lines = recording_.lines();

    ASSERT_EQ(lines.lineCount(), expected.size());
    EXPECT_EQ(lines.sampleLineCount(), 5001u);
    EXPECT_EQ(recording_.samples().size(), 5001u);
    std::string joined;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(lines.line(i), expected[i]) << i;
        joined += expected[i] + "\r\n";
    }
    EXPECT_EQ(lines.text(), joined);
    std::size_t index = 0;
    lines.forEachLine([&](std::string_view line) {
        EXPECT_EQ(line, expected[index++]);
        return true;
    });
    EXPECT_EQ(index, expected.size());
    std::string written;
    EXPECT_TRUE(lines.writeText([&](std::string_view piece) {
        EXPECT_LE(piece.size(), 65536u);
        written.append(piece);
        return true;
    }));
    EXPECT_EQ(written, joined);
    EXPECT_FALSE(lines.writeText([](std::string_view) { return false; }));
    EXPECT_EQ(lines.line(expected.size()), "");  // beyond the end: empty

    recording_.clear();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(lines.text(), "");
    EXPECT_LT(recording_.memoryBytes(), 1024u);
    recording_.appendLine("again");
    EXPECT_EQ(lines.text(), "again\r\n");
}

// Each sample line counts its days from the day origin it was appended under: a later
// segment that starts again at day 1 of another month leaves the earlier lines as they were.
TEST_F(RecordingTest, SampleLinesKeepTheirDayOrigin)
{
    recording_.setTimeBase(makePlainTime(2026, 11, 1), makePlainTime(2026, 11, 30, 23, 0, 0));
    recording_.appendSample(makePlainTime(2026, 11, 30, 23, 0, 1), example);
    recording_.appendLine(">01/12/2026 00:00:00");
    recording_.setTimeBase(makePlainTime(2026, 12, 1), makePlainTime(2026, 12, 1));
    recording_.appendSample(makePlainTime(2026, 12, 1, 0, 0, 1), example);
    EXPECT_EQ(recording_.lines().line(0).substr(0, 12), "30;23:00:01;");
    EXPECT_EQ(recording_.lines().line(2).substr(0, 11), "1;00:00:01;");
    EXPECT_EQ(recording_.lines().sampleLineCount(), 2u);
}

TEST(Statistics, VisibleRangeUsesFirstPointsAtOrAfterEachEnd)
{
    std::vector<double> x(1000), y(1000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 1000.0 + static_cast<double>(i);
        y[i] = 20.0 + std::sin(static_cast<double>(i)) * 0.01;
    }
    // The view shows points 500..699 and ends between points 699 and 700.
    const auto s = core::computeSeriesStatistics(x, y, 1499.5, 1699.5);
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.first, 500u);
    EXPECT_EQ(s.last, 700u);
    EXPECT_EQ(s.last - s.first + 1, 201u);
    double sum = 0;
    for (std::size_t i = 500; i <= 700; ++i) sum += y[i];
    const double mean = sum / 201;
    double squares = 0;
    for (std::size_t i = 500; i <= 700; ++i) squares += (y[i] - mean) * (y[i] - mean);
    EXPECT_NEAR(s.mean, mean, 1e-12);
    EXPECT_NEAR(s.rms, std::sqrt(squares / 200), 1e-12);
    EXPECT_EQ(s.firstX, 1500.0);
    EXPECT_EQ(s.lastX, 1700.0);

    const auto all = core::computeSeriesStatistics(x, y, -1e9, 1e9);
    EXPECT_EQ(all.first, 0u);
    EXPECT_EQ(all.last, 999u);

    struct Case
    {
        double lo, hi;
    };
    // Fewer than three points in view, or none at all.
    for (const Case c : {Case{1500, 1501}, Case{1500.5, 1501.5}, Case{3000, 4000}, Case{0, 500},
                         Case{1699.5, 1699.6}}) {
        const auto none = core::computeSeriesStatistics(x, y, c.lo, c.hi);
        EXPECT_FALSE(none.valid) << c.lo << ".." << c.hi;
        EXPECT_TRUE(std::isnan(none.mean));
        EXPECT_EQ(core::formatStatistics(none, ",", 0), ":  M = -   RMS = -");
    }
    EXPECT_FALSE(core::computeSeriesStatistics({}, {}, 0, 1).valid);
}

// The chart keeps a channel's points among the samples of all four; its statistics must be
// those of the channel's points alone, taken by the rule above.
TEST(Statistics, OfAChannelAmongTheSamplesAsOfItsPointsAlone)
{
    core::SampleSeries samples;
    std::vector<double> x, y;
    for (int i = 0; i < 3000; ++i) {
        const float value = 20.0f + 0.01f * float(std::sin(i * 0.37));
        const bool point = i % 7 != 3 && (i < 1200 || i > 1260);  // gaps, and a long one
        const float nan = std::numeric_limits<float>::quiet_NaN();
        samples.append(1000.0 + i, {{nan, point ? value : nan, nan, nan}});
        if (point) {
            x.push_back(1000.0 + i);
            y.push_back(value);
        }
    }
    struct View
    {
        double lo, hi;
    };
    for (const View v :
         {View{-1e9, 1e9}, View{1499.5, 1699.5}, View{2203, 2250.2}, View{2190, 2270},
          View{3000, 3500}, View{1500, 1501}, View{3998, 5000}, View{0, 999}}) {
        const auto expected = core::computeSeriesStatistics(x, y, v.lo, v.hi);
        const auto actual = core::computeChannelStatistics(samples, 1, v.lo, v.hi);
        ASSERT_EQ(actual.valid, expected.valid) << v.lo << ".." << v.hi;
        if (!expected.valid) continue;
        EXPECT_EQ(actual.mean, expected.mean);
        EXPECT_EQ(actual.rms, expected.rms);
        EXPECT_EQ(actual.firstX, expected.firstX);
        EXPECT_EQ(actual.lastX, expected.lastX);
        EXPECT_EQ(samples[actual.first].time, x[expected.first]);
        EXPECT_EQ(samples[actual.last].time, x[expected.last]);
    }
    EXPECT_FALSE(core::computeChannelStatistics(samples, 0, -1e9, 1e9).valid);  // no point

    // A segment that starts again at an earlier time is a run of its own: each run gives its
    // points in view.
    core::SampleSeries twoRuns;
    for (int i = 0; i < 10; ++i) twoRuns.append(100.0 + i, {{1, 1, 1, 1}});
    for (int i = 0; i < 10; ++i) twoRuns.append(103.5 + i, {{3, 3, 3, 3}});
    const auto both = core::computeChannelStatistics(twoRuns, 0, 104, 108);
    ASSERT_TRUE(both.valid);
    EXPECT_DOUBLE_EQ(both.mean, (5 * 1.0 + 5 * 3.0) / 10);  // 104..108 and 104.5..108.5
    EXPECT_EQ(both.firstX, 104.0);
    EXPECT_EQ(both.lastX, 108.5);
}

TEST(Statistics, Texts)
{
    core::SeriesStatistics s;
    s.valid = true;
    s.mean = 21.5;
    s.rms = 0.0012346;
    // The range's times carry the recording's day once they lie on different days (or the
    // axis shows days), counted on past the month's end.
    const double origin = makePlainTime(2026, 12, 1);
    const struct
    {
        double first, last;
        bool axisDays;
        const char* range;
    } cases[] = {
        {makePlainTime(2026, 12, 1, 0, 8, 20), makePlainTime(2026, 12, 1, 13, 11, 40), false,
         "[0:08:20, 13:11:40]"},
        {makePlainTime(2026, 12, 1, 0, 8, 20), makePlainTime(2026, 12, 2, 13, 11, 40), false,
         "[1 0:08:20, 2 13:11:40]"},
        {makePlainTime(2026, 12, 1, 0, 0, 1), makePlainTime(2026, 12, 8), false,
         "[1 0:00:01, 8 0:00:00]"},
        {makePlainTime(2026, 12, 30, 23, 0), makePlainTime(2027, 1, 2, 1, 0), false,
         "[30 23:00:00, 33 1:00:00]"},
        {makePlainTime(2026, 12, 5, 9), makePlainTime(2026, 12, 5, 10), true,
         "[5 9:00:00, 5 10:00:00]"},
    };
    for (const auto& c : cases) {
        s.firstX = c.first;
        s.lastX = c.last;
        EXPECT_EQ(core::formatStatistics(s, ",", origin, c.axisDays),
                  std::string(":  M = 21,50000    RMS = 1,2346E-003    ") + c.range);
    }
    EXPECT_EQ(core::formatMean(21.5, ","), "21,50000");
    EXPECT_EQ(core::formatMean(-0.000004, "."), "-0.00000");

    const double t0 = makePlainTime(2026, 12, 1);
    EXPECT_EQ(core::chooseTimeAxisFormat(t0, t0 + 26 * 3600.0), core::TimeAxisFormat::DayAndTime);
    EXPECT_EQ(core::chooseTimeAxisFormat(t0, t0 + 86400.0), core::TimeAxisFormat::TimeOfDay);
    EXPECT_EQ(core::timeAxisPattern(core::TimeAxisFormat::DayAndTime), " d h:nn:ss");
    EXPECT_EQ(core::timeAxisPattern(core::TimeAxisFormat::TimeOfDay), "h:nn:ss");
}

}  // namespace
