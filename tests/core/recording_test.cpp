#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/recording.h"
#include "core/statistics.h"
#include "core/values_store.h"

namespace {

using core::MakePlainTime;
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
    for (const auto& c : cases) EXPECT_EQ(core::FormatSampleLine(c.time, c.sample), c.line);
}

TEST(SampleLine, CurrentValueLabels)
{
    EXPECT_EQ(core::FormatCurrentValue(0, 21.5432f), "  21.543");
    EXPECT_EQ(core::FormatCurrentValue(1, 108.41234f), "108.412");
    EXPECT_EQ(core::FormatCurrentValue(2, -5.0f), "  -5.000");
    EXPECT_EQ(core::FormatCurrentValue(3, nan), "     ---");
    EXPECT_EQ(core::FormatCurrentValue(0, inf), "     ---");
}

class Recording_test : public ::testing::Test
{
protected:
    core::Manual_clock clock{MakePlainTime(2026, 12, 14, 9, 30, 5), 1000.0};
    core::Recording recording{clock};

    // What the main window does for a completed measurement.
    core::Plain_time sample(double after_seconds, const Measurement& m = example)
    {
        clock.advance(after_seconds);
        const core::Plain_time x = recording.sample_time();
        recording.append_sample(x, m);
        return x;
    }
    std::string last_line() const
    {
        return recording.values().line(recording.values().line_count() - 1);
    }
};

TEST_F(Recording_test, NewRecordingStartsOnDayOneOfTheMonth)
{
    EXPECT_EQ(recording.time_origin(), MakePlainTime(2026, 12, 1));
    EXPECT_TRUE(recording.begin_segment(false, 0));
    recording.add_segment_header();
    EXPECT_EQ(recording.values().line(0), ">14/12/2026 09:30:05");
    const auto x = sample(1.0);
    EXPECT_EQ(x, MakePlainTime(2026, 12, 1, 0, 0, 1));
    EXPECT_EQ(last_line(), "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567");
    sample(86400.0);
    EXPECT_EQ(last_line().substr(0, 11), "2;00:00:01;");
}

TEST_F(Recording_test, RestartContinuesFromTheLastPoint)
{
    recording.begin_segment(false, 0);
    recording.add_segment_header();
    sample(1.0);
    const auto last = sample(1.0);
    clock.advance(600);  // ten minutes stopped
    EXPECT_FALSE(recording.begin_segment(true, last));
    recording.add_segment_header();
    EXPECT_EQ(last_line(), ">14/12/2026 09:40:07");
    EXPECT_EQ(sample(1.0), last + 1.0);
    EXPECT_EQ(last_line().substr(0, 11), "1;00:00:03;");
}

TEST_F(Recording_test, WallClockChangesDoNotBendTheTimeAxis)
{
    recording.begin_segment(false, 0);
    sample(1.0);
    clock.set_wall(MakePlainTime(2026, 12, 14, 8, 0, 0));  // clock set back an hour and more
    EXPECT_EQ(sample(1.0), recording.time_origin() + 2.0);
    recording.add_segment_header();
    EXPECT_EQ(last_line(), ">14/12/2026 08:00:01");
}

TEST_F(Recording_test, NoPointsInSeriesZeroStartsAgainAtDayOne)
{
    recording.begin_segment(false, 0);
    sample(5.0, {{nan, 108.0f, 21.0f, 108.0f}});
    clock.advance(30 * 86400.0);  // into the next month
    EXPECT_TRUE(recording.begin_segment(false, recording.time_origin() + 5.0));
    EXPECT_EQ(recording.time_origin(), MakePlainTime(2027, 1, 1));
    EXPECT_EQ(recording.values().line(0).substr(0, 11), "1;00:00:05;");  // earlier lines unchanged
    sample(2.0);
    EXPECT_EQ(last_line().substr(0, 11), "1;00:00:02;");
}

TEST_F(Recording_test, RecordingPastTheMonthEndKeepsCountingDays)
{
    recording.begin_segment(false, 0);
    sample(31 * 86400.0 + 2.0);  // December has 31 days
    EXPECT_EQ(last_line().substr(0, 12), "32;00:00:02;");
}

TEST_F(Recording_test, ClearEmptiesAndStartsANewSegment)
{
    recording.begin_segment(false, 0);
    recording.add_segment_header();
    sample(1.0);
    recording.clear();
    EXPECT_TRUE(recording.values().empty());
    recording.add_segment_header();
    EXPECT_EQ(recording.values().line(0), ">14/12/2026 09:30:06");
    recording.set_time_base(MakePlainTime(2012, 12, 1), MakePlainTime(2012, 12, 14, 10, 20, 30));
    EXPECT_EQ(recording.day_origin(), MakePlainTime(2012, 12, 1));
    EXPECT_EQ(recording.recording_time(MakePlainTime(2012, 12, 2, 0, 0, 1)), 86401.0);
}

TEST(ValuesStore, MixedLinesReadBackExactly)
{
    core::Values_store store;
    std::vector<std::string> expected;
    const std::string long_line(200000, 'x');  // spans several arena chunks
    const auto add_text = [&](const std::string& line) {
        store.append_line(line);
        expected.push_back(line);
    };
    add_text(">14/12/2026 09:30:05");
    for (int i = 1; i <= 5000; ++i) {
        const Measurement m{{21.5f + static_cast<float>(i) * 0.001f, 108.0f, nan, 100.0f}};
        store.append_sample(i, m);
        expected.push_back(core::FormatSampleLine(i, m));
    }
    add_text("");
    add_text(long_line);
    add_text("caf\xE9 \xD0\x9F");
    store.append_sample(9, example);
    expected.push_back(core::FormatSampleLine(9, example));

    ASSERT_EQ(store.line_count(), expected.size());
    std::string joined;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(store.line(i), expected[i]) << i;
        joined += expected[i] + "\r\n";
    }
    EXPECT_EQ(store.text(), joined);
    std::size_t index = 0;
    store.for_each_line([&](std::string_view line) {
        EXPECT_EQ(line, expected[index++]);
        return true;
    });
    EXPECT_EQ(index, expected.size());
    std::string written;
    EXPECT_TRUE(store.write_text([&](std::string_view piece) {
        EXPECT_LE(piece.size(), 65536u);
        written.append(piece);
        return true;
    }));
    EXPECT_EQ(written, joined);
    EXPECT_FALSE(store.write_text([](std::string_view) { return false; }));
    EXPECT_EQ(store.line(expected.size()), "");  // beyond the end: empty

    core::Values_store moved = std::move(store);
    EXPECT_EQ(moved.line_count(), expected.size());
    EXPECT_TRUE(store.empty());  // NOLINT(bugprone-use-after-move): moved-from stays usable
    store.append_line("again");
    EXPECT_EQ(store.text(), "again\r\n");
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.text(), "");
    EXPECT_LT(moved.memory_bytes(), 1024u);
}

TEST(Statistics, VisibleRangeUsesFirstPointsAtOrAfterEachEnd)
{
    std::vector<double> x(1000), y(1000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 1000.0 + static_cast<double>(i);
        y[i] = 20.0 + std::sin(static_cast<double>(i)) * 0.01;
    }
    // The view shows points 500..699 and ends between points 699 and 700.
    const auto s = core::ComputeSeriesStatistics(x, y, 1499.5, 1699.5);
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
    EXPECT_EQ(s.first_x, 1500.0);
    EXPECT_EQ(s.last_x, 1700.0);

    const auto all = core::ComputeSeriesStatistics(x, y, -1e9, 1e9);
    EXPECT_EQ(all.first, 0u);
    EXPECT_EQ(all.last, 999u);

    struct Case
    {
        double lo, hi;
    };
    // Fewer than three points in view, or none at all.
    for (const Case c : {Case{1500, 1501}, Case{1500.5, 1501.5}, Case{3000, 4000}, Case{0, 500},
                         Case{1699.5, 1699.6}}) {
        const auto none = core::ComputeSeriesStatistics(x, y, c.lo, c.hi);
        EXPECT_FALSE(none.valid) << c.lo << ".." << c.hi;
        EXPECT_TRUE(std::isnan(none.mean));
        EXPECT_EQ(core::FormatStatistics(none, ","), ":  M = -   RMS = -");
    }
    EXPECT_FALSE(core::ComputeSeriesStatistics({}, {}, 0, 1).valid);
}

TEST(Statistics, Texts)
{
    core::Series_statistics s;
    s.valid = true;
    s.mean = 21.5;
    s.rms = 0.0012346;
    s.first_x = MakePlainTime(2026, 12, 1, 0, 8, 20);
    s.last_x = MakePlainTime(2026, 12, 2, 13, 11, 40);
    EXPECT_EQ(core::FormatStatistics(s, ","),
              ":  M = 21,50000    RMS = 1,2346E-003    [0:08:20, 13:11:40]");
    EXPECT_EQ(core::FormatMean(21.5, ","), "21,50000");
    EXPECT_EQ(core::FormatMean(-0.000004, "."), "-0.00000");

    const double t0 = MakePlainTime(2026, 12, 1);
    EXPECT_EQ(core::ChooseTimeAxisFormat(t0, t0 + 26 * 3600.0),
              core::Time_axis_format::day_and_time);
    EXPECT_EQ(core::ChooseTimeAxisFormat(t0, t0 + 86400.0), core::Time_axis_format::time_of_day);
    EXPECT_EQ(core::TimeAxisPattern(core::Time_axis_format::day_and_time), " d h:nn:ss");
    EXPECT_EQ(core::TimeAxisPattern(core::Time_axis_format::time_of_day), "h:nn:ss");
}

}  // namespace
