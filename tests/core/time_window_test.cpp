// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's time axis as a policy: start-up and frames, following the newest data, the whole
// plot and the view it gives back, the scroll bar, zoom and its undo, loads and Clear.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/recording/time_window.h"

namespace {

using core::TimeSpan;
using core::TimeWindow;

constexpr int end = TimeWindow::scrollMaximum;
// Chart times of a recording lie far from zero: day 1 of a month.
const double origin = core::makePlainTime(2026, 12, 1);

void expectRange(const TimeWindow& window, double lower, double upper, const std::string& what = {})
{
    const double tolerance = 1e-9 * std::max(1.0, upper - lower);
    EXPECT_NEAR(window.range().lower, lower, tolerance) << what;
    EXPECT_NEAR(window.range().upper, upper, tolerance) << what;
}

// The data of a recording from origin + first to origin + last.
std::optional<TimeSpan> data(double first, double last)
{
    return TimeSpan{origin + first, origin + last};
}

// A window that has followed a live recording of `seconds` samples, one a second.
TimeWindow recorded(double frame, int seconds)
{
    TimeWindow window(frame);
    window.recordingBegunAt(origin);
    for (int i = 1; i <= seconds; ++i) window.dataExtentChanged(data(1, i), true);
    return window;
}

}  // namespace

TEST(TimeWindow, StartsWithTheFrameEndingASixtiethOfItAfterZero)
{
    for (const double frame : {300.0, 900.0, 1800.0, 3600.0, 7200.0}) {
        TimeWindow window(frame);
        expectRange(window, frame / 60 - frame, frame / 60, std::to_string(frame));
        EXPECT_TRUE(window.following());
        EXPECT_FALSE(window.zoomed());
        EXPECT_EQ(window.scrollPosition(), end);
        EXPECT_TRUE(window.scrollEnabled());
    }
    // A recording from nothing: the frame ends at its origin.
    TimeWindow window;
    window.recordingBegunAt(origin);
    expectRange(window, origin - 900, origin);
}

// Part of the frame's rule: a following view moves only when the newest point lies beyond its
// end, by a tenth of the frame, or straight to the last frame when that is not enough.
TEST(TimeWindow, LiveSamplesKeepTheNewestInView)
{
    const struct
    {
        double newest;  // seconds after the origin; the view is [origin - 900, origin]
        double lower, upper;
    } cases[] = {
        {-10, -900, 0},                // inside: nothing moves
        {0, -900, 0},                  // on the end: nothing moves
        {1, -810, 90},                 // beyond: a tenth of the frame
        {90, -810, 90},                // exactly a tenth beyond
        {91, 91 + 15 - 900, 91 + 15},  // further: the last frame
        {3600, 3600 + 15 - 900, 3600 + 15},
    };
    for (const auto& c : cases) {
        TimeWindow window;
        window.recordingBegunAt(origin);
        window.dataExtentChanged(data(-2000, c.newest), true);
        expectRange(window, origin + c.lower, origin + c.upper, std::to_string(c.newest));
        EXPECT_EQ(window.scrollPosition(), end);
    }
    // A sample appended by hand, or a channel shown, moves nothing.
    TimeWindow window;
    window.recordingBegunAt(origin);
    window.dataExtentChanged(data(1, 500), false);
    expectRange(window, origin - 900, origin);
}

TEST(TimeWindow, AnyPollPeriodKeepsTheNewestSampleInSight)
{
    for (const double period : {1.0, 60.0, 250.0, 3600.0}) {
        TimeWindow window(300);
        window.recordingBegunAt(origin);
        for (int i = 1; i <= 50; ++i) {
            const double newest = origin + i * period;
            window.dataExtentChanged(TimeSpan{origin + period, newest}, true);
            ASSERT_LE(window.range().lower, newest) << period;
            ASSERT_GE(window.range().upper, newest) << period;
            ASSERT_DOUBLE_EQ(window.range().size(), 300);
        }
    }
}

TEST(TimeWindow, WholePlotShowsAllDataAndGivesTheViewBack)
{
    TimeWindow window(300);
    window.recordingBegunAt(origin + 100);  // a view beyond the data
    window.dataExtentChanged(data(1, 10), false);
    const TimeSpan manual = window.range();
    expectRange(window, origin - 200, origin + 100);
    window.wholePlotChosen(true);
    expectRange(window, origin + 1, origin + 10);
    EXPECT_FALSE(window.scrollEnabled());
    EXPECT_EQ(window.scrollPosition(), end);
    // It follows the data, and a single instant keeps the span shown, centred on it.
    window.dataExtentChanged(data(1, 1000), true);
    expectRange(window, origin + 1, origin + 1000);
    window.dataExtentChanged(data(500, 500), false);
    expectRange(window, origin + 500 - 499.5, origin + 500 + 499.5);
    window.dataExtentChanged(std::nullopt, false);
    expectRange(window, origin + 500 - 499.5, origin + 500 + 499.5);

    // No new data beyond the view: the remembered view returns.
    window.dataExtentChanged(data(1, 10), false);
    window.wholePlotChosen(false);
    expectRange(window, manual.lower, manual.upper);
    EXPECT_TRUE(window.scrollEnabled());

    // The data grew past a following view meanwhile: the last frame, a sixtieth after them.
    window.wholePlotChosen(true);
    window.dataExtentChanged(data(1, 1000), true);
    // Another frame while the whole plot shows changes only the width used later.
    window.frameChosen(7200);
    expectRange(window, origin + 1, origin + 1000);
    window.wholePlotChosen(false);
    expectRange(window, origin + 1000 + 120 - 7200, origin + 1000 + 120);
}

// A week, the scroll bar at its left, Frame -> 5 minutes, Whole plot on and off: the view it
// replaced comes back, the scroll bar where it was.
TEST(TimeWindow, WholePlotOnAndOffKeepsTheUsersPlace)
{
    const double week = 7 * 86400.0;
    TimeWindow window(900);
    window.loaded(data(60, week));
    window.wholePlotChosen(true);
    window.wholePlotChosen(false);
    expectRange(window, origin + week + 15 - 900, origin + week + 15);

    window.scrolled(0);
    expectRange(window, origin + 60 + 15 - 900, origin + 60 + 15);
    window.frameChosen(300);  // the last frame again
    expectRange(window, origin + week + 5 - 300, origin + week + 5);
    EXPECT_EQ(window.scrollPosition(), end);

    window.scrolled(30);
    const TimeSpan back = window.range();
    EXPECT_EQ(window.scrollPosition(), 30);
    window.wholePlotChosen(true);
    window.wholePlotChosen(false);
    expectRange(window, back.lower, back.upper);
    EXPECT_EQ(window.scrollPosition(), 30);
    EXPECT_FALSE(window.following());

    // Live samples while the whole plot shows do not shift the view it gives back.
    window.wholePlotChosen(true);
    for (int i = 1; i <= 100; ++i) window.dataExtentChanged(data(60, week + 60 * i), true);
    window.wholePlotChosen(false);
    expectRange(window, back.lower, back.upper);
}

// The scroll bar's end is the last frame; each step back a hundredth of the data's span.
TEST(TimeWindow, ScrollBarStandsWhereTheViewEnds)
{
    TimeWindow window(300);
    window.loaded(data(0, 10000));
    window.scrolled(end);
    expectRange(window, origin + 10000 + 5 - 300, origin + 10000 + 5);
    EXPECT_TRUE(window.following());
    for (const int position : {0, 1, 50, 90, 99}) {
        window.scrolled(position);
        const double viewEnd = origin + 10000 + 5 - (end - position) * 100.0;
        expectRange(window, viewEnd - 300, viewEnd, std::to_string(position));
        EXPECT_EQ(window.scrollPosition(), position);
        EXPECT_FALSE(window.following());
    }
    // Off its end while the view does not follow, however little it lags.
    window.scrolled(end);
    window.panned(-0.0001);
    EXPECT_EQ(window.scrollPosition(), end - 1);

    // Nothing to scroll through: the bar stays at its end and the view where it is.
    TimeWindow empty(300);
    const TimeSpan before = empty.range();
    empty.scrolled(0);
    EXPECT_EQ(empty.range(), before);
    EXPECT_EQ(empty.scrollPosition(), end);
    empty.dataExtentChanged(data(5, 5), false);
    empty.scrolled(0);
    EXPECT_EQ(empty.range(), before);
    EXPECT_EQ(empty.scrollPosition(), end);
}

// Scrolled back (or panned) during a recording, the view stays while samples come; the scroll
// bar's end, Trace or a frame make it follow the newest data again.
TEST(TimeWindow, LookingBackWhileRecording)
{
    const struct
    {
        const char* way;
        std::function<void(TimeWindow&)> follow;
    } ways[] = {
        {"scroll bar at its end", [](TimeWindow& w) { w.scrolled(end); }},
        {"Trace", [](TimeWindow& w) { w.followNewest(); }},
        {"Frame", [](TimeWindow& w) { w.frameChosen(300); }},
        {"panned to the end", [](TimeWindow& w) { w.panned(1000); }},
    };
    for (const auto& w : ways) {
        for (const bool byKeys : {false, true}) {
            TimeWindow window = recorded(300, 1800);
            if (byKeys)
                window.panned(-3);
            else
                window.scrolled(50);
            const TimeSpan back = window.range();
            ASSERT_LT(back.upper, origin + 1800 - 600) << w.way;
            double newest = 1800;
            for (int i = 0; i < 5; ++i) window.dataExtentChanged(data(1, newest += 60), true);
            expectRange(window, back.lower, back.upper, w.way);
            EXPECT_LT(window.scrollPosition(), byKeys ? end : 50) << w.way;

            w.follow(window);
            expectRange(window, origin + newest + 5 - 300, origin + newest + 5, w.way);
            EXPECT_EQ(window.scrollPosition(), end) << w.way;
            for (int i = 0; i < 40; ++i) window.dataExtentChanged(data(1, ++newest), true);
            EXPECT_GE(window.range().upper, origin + newest) << w.way;
            EXPECT_GT(window.range().lower, origin + newest - 300) << w.way;
        }
    }
}

TEST(TimeWindow, ZoomHoldsTheViewUntilUndone)
{
    TimeWindow window = recorded(900, 20);
    const TimeSpan before = window.range();
    const TimeSpan close{origin + 5, origin + 10};
    window.zoomed(close);
    EXPECT_TRUE(window.zoomed());
    EXPECT_EQ(window.range(), close);
    // Neither samples nor the trace move it.
    window.dataExtentChanged(data(1, 220), true);
    window.followNewest();
    EXPECT_EQ(window.range(), close);
    // A further zoom replaces it; the view beneath stays.
    window.zoomed({origin + 6, origin + 7});
    expectRange(window, origin + 6, origin + 7);
    EXPECT_EQ(window.view(), before);

    // Undone: the view that followed the data shows their newest frame.
    window.zoomUndone();
    EXPECT_FALSE(window.zoomed());
    expectRange(window, origin + 220 + 15 - 900, origin + 220 + 15);

    // Scrolled while zoomed, the zoomed range moves; undone, the view from before returns.
    TimeWindow back(300);
    back.loaded(data(0, 10000));
    back.scrolled(40);
    const TimeSpan view = back.range();
    back.zoomed({view.lower + 100, view.lower + 200});
    back.scrolled(60);
    expectRange(back, origin + 10000 + 100.0 / 60 - 4000 - 100, origin + 10000 + 100.0 / 60 - 4000);
    back.zoomUndone();
    expectRange(back, view.lower, view.upper);

    // The whole plot and a frame take the place of a zoom.
    window.zoomed(close);
    window.wholePlotChosen(true);
    EXPECT_FALSE(window.zoomed());
    expectRange(window, origin + 1, origin + 220);
    window.zoomed(close);
    window.zoomUndone();
    expectRange(window, origin + 1, origin + 220);
    window.wholePlotChosen(false);
    window.zoomed(close);
    window.frameChosen(300);
    EXPECT_FALSE(window.zoomed());
    expectRange(window, origin + 220 + 5 - 300, origin + 220 + 5);
    // An empty or reversed range is no zoom.
    window.zoomed({origin + 3, origin + 3});
    window.zoomed({origin + 4, origin + 3});
    EXPECT_FALSE(window.zoomed());
}

TEST(TimeWindow, LoadAndClearStartAgain)
{
    TimeWindow window = recorded(900, 20);
    window.scrolled(10);
    window.zoomed({origin + 5, origin + 10});
    window.loaded(data(1, 86400 + 6 * 3600));
    EXPECT_FALSE(window.zoomed());
    EXPECT_TRUE(window.following());
    expectRange(window, origin + 86400 + 6 * 3600 - 900, origin + 86400 + 6 * 3600);
    window.wholePlotChosen(true);
    expectRange(window, origin + 1, origin + 86400 + 6 * 3600);

    // Clear: the first view again (the whole plot stays ticked, showing nothing new).
    window.wholePlotChosen(false);
    window.scrolled(0);
    window.zoomed({origin + 5, origin + 10});
    window.restart();
    EXPECT_FALSE(window.zoomed());
    EXPECT_TRUE(window.following());
    EXPECT_FALSE(window.dataExtent().has_value());
    expectRange(window, 15 - 900, 15);
    EXPECT_EQ(window.scrollPosition(), end);
}

TEST(TimeWindow, PanningMovesTheShownRange)
{
    TimeWindow window(300);
    window.loaded(data(0, 10000));
    const TimeSpan last = window.range();
    window.panned(-0.5);
    expectRange(window, last.lower - 150, last.upper - 150);
    EXPECT_FALSE(window.following());
    window.panned(0.25);
    expectRange(window, last.lower - 75, last.upper - 75);
    EXPECT_FALSE(window.following());
    // Past the last frame's end it stops there and follows.
    window.panned(0.5);
    expectRange(window, origin + 10000 + 5 - 300, origin + 10000 + 5);
    EXPECT_TRUE(window.following());
    // The whole plot has nothing to pan.
    window.wholePlotChosen(true);
    window.panned(-0.5);
    expectRange(window, origin, origin + 10000);
}

// A view put somewhere by a program is the view from then on; a zoom or the whole plot keep
// theirs.
TEST(TimeWindow, ViewMovedFromOutside)
{
    TimeWindow window(300);
    window.loaded(data(0, 1000));
    window.viewMoved({origin - 200, origin + 100});
    expectRange(window, origin - 200, origin + 100);
    EXPECT_TRUE(window.following());
    window.wholePlotChosen(true);
    window.viewMoved({origin, origin + 1});
    expectRange(window, origin, origin + 1000);
    window.wholePlotChosen(false);
    expectRange(window, origin + 1000 + 5 - 300, origin + 1000 + 5);
    window.zoomed({origin + 10, origin + 20});
    window.viewMoved({origin, origin + 1});
    expectRange(window, origin + 10, origin + 20);
    window.zoomUndone();
    expectRange(window, origin + 1000 + 5 - 300, origin + 1000 + 5);
}
