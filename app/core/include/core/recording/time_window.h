// SPDX-License-Identifier: GPL-3.0-or-later
// What part of a recording the chart shows along its time axis, as a policy without widgets:
// the chart page tells it what happened (the data's extent changed, the user zoomed, scrolled,
// chose a frame, ticked "Whole plot", asked to follow the newest data again) and shows what it
// answers (the time axis' range, the scroll bar's position). So every rule of the time axis
// lives here, once, and is tested without a window.
//
// The rules:
// - A view is a frame of the chosen width (300 s to 7200 s). At start-up and after a Clear it
//   ends a sixtieth of the frame after time 0; a recording from nothing shows the frame ending
//   at its origin; after a load, the last frame of the data.
// - The view follows the newest data or stays where the user put it. While it follows, a live
//   sample beyond its end moves it forward by a tenth of the frame, or straight to the last
//   frame (ending a sixtieth of the frame after the newest point) when that is not enough, so
//   the newest data stay in sight. Samples never move a view the user scrolled back or zoomed
//   into; the scroll bar at its end, Trace (followNewest), a frame chosen, a load and a Clear
//   make it follow again.
// - "Whole plot" shows all data. The view beside it is kept as it was and returns when it is
//   unticked, as the last frame instead when it followed data that have grown past it. A frame
//   chosen meanwhile changes only the width of the view that returns.
// - A zoom (a rectangle dragged, the wheel, the keys) shows its own range over the view or the
//   whole plot until it is undone; then the view returns, as the last frame when it followed
//   data that have grown past it. Scrolling while zoomed moves the zoomed range.
// - The scroll bar (0..scrollMaximum) stands where the shown range ends: at its end the last
//   frame, each step before it a hundredth of the data's time span back. It stands at its end
//   while the view follows, and is disabled while the whole plot shows.
//
// Times are chart times (PlainTime seconds); widths are seconds. Not thread-safe: the window's
// thread owns it.
#pragma once

#include <optional>

#include "core/base/plain_time.h"

namespace core {

// A closed range of chart times.
struct TimeSpan
{
    PlainTime lower = 0;
    PlainTime upper = 0;

    double size() const { return upper - lower; }
    bool operator==(const TimeSpan&) const = default;
};

class TimeWindow
{
public:
    static constexpr int scrollMaximum = 100;
    // The frame width of a first start (15 minutes).
    static constexpr double defaultFrame = 900;

    explicit TimeWindow(double frameWidth = defaultFrame);

    // --- What the window is told ---

    // Start-up and Clear: the frame `frameWidth` ending a sixtieth of it after time 0,
    // following, no zoom, no data. "Whole plot" stays as it is.
    void restart(double frameWidth);
    void restart() { restart(frame_); }
    // A recording from nothing begins at `origin`: the frame ends there and follows.
    void recordingBegunAt(PlainTime origin);
    // The time extent of the shown channels' points changed (a sample appended by hand, a
    // channel shown or hidden); nothing when they hold no point. `live`: a sample recorded just
    // now, which a following view keeps in sight.
    void dataExtentChanged(std::optional<TimeSpan> extent, bool live);
    // A load ended with the data `extent`: the last frame of it, following, no zoom.
    void loaded(std::optional<TimeSpan> extent);
    // The user zoomed to `range` (again or further: the view beneath stays until undone).
    void zoomed(TimeSpan range);
    void zoomUndone();
    // The user moved the scroll bar to `position` (0..scrollMaximum).
    void scrolled(int position);
    // The user moved the shown range by `fraction` of its width (negative: back in time). At
    // or past the last frame's end it stops there and follows.
    void panned(double fraction);
    // A frame of `width` seconds was chosen: the last frame, following (while the whole plot
    // shows, only the width of the view that returns).
    void frameChosen(double width);
    // "Whole plot" ticked or unticked. A zoom gives way to it either way.
    void wholePlotChosen(bool on);
    // Keep the newest data in view again (Trace).
    void followNewest();
    // The axis was set to `range` by something else than this window (a program putting the
    // view somewhere): while neither a zoom nor the whole plot shows, that is the view now,
    // following or not as before. Otherwise nothing.
    void viewMoved(TimeSpan range);

    // --- What it answers ---

    // The time axis' range.
    TimeSpan range() const { return shown_; }
    // The scroll bar's position, and whether it may be moved.
    int scrollPosition() const;
    bool scrollEnabled() const { return !wholePlot_; }

    bool following() const { return following_; }
    bool zoomed() const { return zoom_.has_value(); }
    bool wholePlot() const { return wholePlot_; }
    double frameWidth() const { return frame_; }
    // The view beside the whole plot and beneath a zoom.
    TimeSpan view() const { return view_; }
    const std::optional<TimeSpan>& dataExtent() const { return extent_; }

private:
    // The last frame of the data (or, without data, the frame ending where the view ends),
    // following.
    void showLastFrame();
    // A following view moved so that the newest point is in sight.
    void keepNewestInView();
    // The scroll bar's travel: the end of the last frame for a range of `width`, and the data's
    // span (false when there is nothing to scroll through).
    bool scrollTravel(double width, double& lastEnd, double& span) const;
    // shown_ from the state.
    void update();

    double frame_;
    TimeSpan view_;
    std::optional<TimeSpan> zoom_;
    std::optional<TimeSpan> extent_;
    TimeSpan shown_;
    bool following_ = true;
    bool wholePlot_ = false;
};

}  // namespace core
