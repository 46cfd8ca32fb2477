// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "environment.h"

#include <cstdlib>
#include <ctime>

#include "core/base/plain_time.h"

namespace {

using core::formatPlainTime;
using core::makePlainTime;

TEST(PlainTime, CalendarRoundTrip)
{
    EXPECT_EQ(makePlainTime(1970, 1, 1), 0.0);
    EXPECT_EQ(makePlainTime(2000, 3, 1) - makePlainTime(2000, 2, 28), 2 * core::secondsPerDay);
    EXPECT_EQ(makePlainTime(1900, 3, 1) - makePlainTime(1900, 2, 28), core::secondsPerDay);
    for (const double t :
         {makePlainTime(2026, 12, 14, 9, 30, 5.25), makePlainTime(1969, 12, 31, 23, 59, 59),
          makePlainTime(2024, 2, 29, 12)}) {
        const auto c = core::splitPlainTime(t);
        EXPECT_EQ(makePlainTime(c.year, c.month, c.day, c.hour, c.minute,
                                c.second + c.millisecond / 1000.0),
                  t);
    }
    // Rounded to the millisecond before cutting to seconds.
    EXPECT_EQ(core::splitPlainTime(makePlainTime(2026, 1, 31, 23, 59, 59.9996)).month, 2);
    EXPECT_EQ(core::startOfMonth(makePlainTime(2024, 2, 29, 17, 3, 1)), makePlainTime(2024, 2, 1));
    EXPECT_EQ(core::splitPlainTime(std::numeric_limits<double>::quiet_NaN()).year, 1970);
}

TEST(PlainTime, Formats)
{
    const double t = makePlainTime(2026, 12, 4, 9, 3, 5);
    struct Case
    {
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {"dd/mm/yyyy hh:nn:ss", "04/12/2026 09:03:05"},
        {"hhnnss", "090305"},
        {"ddmmyy-hhmmss", "041226-090305"},
        {"h:nn:ss", "9:03:05"},
        {" d h:nn:ss", " 4 9:03:05"},
        {"d h:nn:ss", "4 9:03:05"},
        {"d;hh:nn:ss", "4;09:03:05"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatPlainTime(t, c.pattern), c.expected) << c.pattern;
    core::FormatSettings dots;
    dots.dateSeparator = ".";
    EXPECT_EQ(formatPlainTime(t, "dd/mm/yyyy", dots), "04.12.2026");
}

TEST(PlainTime, ParseTimeOfDay)
{
    EXPECT_EQ(core::parseTimeOfDay("00:00:01"), 1.0);
    EXPECT_EQ(core::parseTimeOfDay(" 23:59:59 "), 86399.0);
    EXPECT_EQ(core::parseTimeOfDay("1:2:3"), 3723.0);
    EXPECT_EQ(core::parseTimeOfDay("10:20"), 37200.0);
    for (const char* bad : {"", "x", "24:00:00", "10:60:00", "10:00:60", "10:00:00x", "10.00.00",
                            "100:00:00", "10::00", "-1:00:00", "10:00:"})
        EXPECT_FALSE(core::parseTimeOfDay(bad)) << bad;
}

TEST(PlainTime, ParseDateTime)
{
    EXPECT_EQ(core::parseDateTime(" 14/12/2012 10:20:30"), makePlainTime(2012, 12, 14, 10, 20, 30));
    EXPECT_EQ(core::parseDateTime("1/2/2012"), makePlainTime(2012, 2, 1));
    EXPECT_EQ(core::parseDateTime("29/02/24 1:02"), makePlainTime(2024, 2, 29, 1, 2));
    for (const char* bad :
         {"", "14/12", "14.12.2012", "31/04/2012", "29/02/2023", "14/13/2012",
          "14/12/2012 25:00:00", "14/12/201210:20:30", "14/12/2012 10:20:30 x", "00/12/2012"})
        EXPECT_FALSE(core::parseDateTime(bad)) << bad;
}

TEST(PlainTime, LocalWallClockIsTakenAsItReads)
{
    const char* saved = std::getenv("TZ");
    const std::string old = saved ? saved : "";
    setEnvironment("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    // 2026-07-01 10:00:00 UTC is 12:00 summer time in Central Europe.
    EXPECT_EQ(core::localPlainTime(1782900000, 500000000), makePlainTime(2026, 7, 1, 12, 0, 0.5));
    if (saved)
        setEnvironment("TZ", old.c_str());
    else
        unsetEnvironment("TZ");
    tzset();
}

TEST(PlainTime, ManualClockMovesOnlyWhenTold)
{
    core::ManualClock clock(makePlainTime(2026, 1, 1), 100);
    clock.advance(1.5);
    EXPECT_EQ(clock.wallNow(), makePlainTime(2026, 1, 1, 0, 0, 1.5));
    EXPECT_EQ(clock.monotonicNow(), 101.5);
    clock.setWall(0);
    EXPECT_EQ(clock.monotonicNow(), 101.5);
    const double before = core::systemClock().monotonicNow();
    EXPECT_GE(core::systemClock().monotonicNow(), before);
}

}  // namespace
