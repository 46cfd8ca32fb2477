// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recording/time_window.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// The share of the frame a following view moves by when a sample lies beyond it.
constexpr double followStep = 0.1;
// The last frame ends this share of the frame after the newest point.
constexpr double endMargin = 1.0 / 60;

bool finiteSpan(const TimeSpan& span)
{
    return std::isfinite(span.lower) && std::isfinite(span.upper) && span.upper >= span.lower;
}

}  // namespace

TimeWindow::TimeWindow(double frameWidth) : frame_(frameWidth)
{
    restart(frameWidth);
}

void TimeWindow::restart(double frameWidth)
{
    if (frameWidth > 0 && std::isfinite(frameWidth)) frame_ = frameWidth;
    const double end = frame_ * endMargin;
    view_ = {end - frame_, end};
    zoom_.reset();
    extent_.reset();
    following_ = true;
    update();
}

void TimeWindow::recordingBegunAt(PlainTime origin)
{
    if (!std::isfinite(origin)) return;
    view_ = {origin - frame_, origin};
    following_ = true;
    update();
}

void TimeWindow::dataExtentChanged(std::optional<TimeSpan> extent, bool live)
{
    extent_ = extent && finiteSpan(*extent) ? extent : std::nullopt;
    if (live) keepNewestInView();
    update();
}

void TimeWindow::loaded(std::optional<TimeSpan> extent)
{
    extent_ = extent && finiteSpan(*extent) ? extent : std::nullopt;
    zoom_.reset();
    following_ = true;
    if (extent_) view_ = {extent_->upper - frame_, extent_->upper};
    update();
}

void TimeWindow::zoomed(TimeSpan range)
{
    if (!finiteSpan(range) || !(range.size() > 0)) return;
    zoom_ = range;
    update();
}

void TimeWindow::zoomUndone()
{
    if (!zoom_) return;
    zoom_.reset();
    // The data went on while the user looked closer: a view that followed them shows the
    // newest frame again.
    if (following_ && !wholePlot_ && extent_ && extent_->upper > view_.upper) showLastFrame();
    update();
}

bool TimeWindow::scrollTravel(double width, double& lastEnd, double& span) const
{
    if (!extent_) return false;
    lastEnd = extent_->upper + width * endMargin;
    span = extent_->size();
    return span > 0;
}

void TimeWindow::scrolled(int position)
{
    if (wholePlot_) return;
    const double width = shown_.size();
    double lastEnd = 0, span = 0;
    if (!scrollTravel(width, lastEnd, span)) return;  // nothing to scroll through: at its end
    position = std::clamp(position, 0, scrollMaximum);
    following_ = position == scrollMaximum;
    const double end = lastEnd - double(scrollMaximum - position) / scrollMaximum * span;
    (zoom_ ? *zoom_ : view_) = {end - width, end};
    update();
}

void TimeWindow::panned(double fraction)
{
    if (wholePlot_ || !std::isfinite(fraction)) return;
    const double width = shown_.size();
    TimeSpan moved{shown_.lower + fraction * width, shown_.upper + fraction * width};
    double lastEnd = 0, span = 0;
    const bool travel = scrollTravel(width, lastEnd, span);
    if (travel && moved.upper >= lastEnd) {
        moved = {lastEnd - width, lastEnd};
        following_ = true;
    } else if (fraction < 0) {
        following_ = false;
    }
    (zoom_ ? *zoom_ : view_) = moved;
    update();
}

void TimeWindow::frameChosen(double width)
{
    if (!(width > 0) || !std::isfinite(width)) return;
    frame_ = width;
    following_ = true;
    if (wholePlot_) return;  // the width of the view that returns with the whole plot unticked
    zoom_.reset();
    showLastFrame();
    update();
}

void TimeWindow::wholePlotChosen(bool on)
{
    zoom_.reset();
    if (on == wholePlot_) {
        update();
        return;
    }
    wholePlot_ = on;
    if (!on) {
        // The view kept beside the whole plot, with the frame's width; a view that followed
        // data that have grown past it becomes the last frame.
        double end = view_.upper;
        if (following_ && extent_ && view_.upper <= extent_->upper)
            end = extent_->upper + frame_ * endMargin;
        view_ = {end - frame_, end};
    }
    update();
}

void TimeWindow::followNewest()
{
    following_ = true;
    keepNewestInView();
    update();
}

void TimeWindow::viewMoved(TimeSpan range)
{
    if (zoom_ || wholePlot_ || !finiteSpan(range) || range == view_) return;
    view_ = range;
    update();
}

void TimeWindow::showLastFrame()
{
    following_ = true;
    const double end = extent_ ? extent_->upper + frame_ * endMargin : view_.upper;
    view_ = {end - frame_, end};
}

void TimeWindow::keepNewestInView()
{
    if (zoom_ || wholePlot_ || !following_ || !extent_ || extent_->upper <= view_.upper) return;
    const double step = frame_ * followStep;
    if (extent_->upper > view_.upper + step) {
        // A poll period longer than a tenth of the frame, or data come after a pause.
        showLastFrame();
        return;
    }
    view_ = {view_.lower + step, view_.upper + step};
}

int TimeWindow::scrollPosition() const
{
    double lastEnd = 0, span = 0;
    if (wholePlot_ || following_ || !scrollTravel(shown_.size(), lastEnd, span))
        return scrollMaximum;
    // Steps behind the end; a view ahead of it counts as none. Off its end while the view does
    // not follow, however little it lags.
    const double behind =
        std::clamp((lastEnd - shown_.upper) / span * scrollMaximum, 0.0, double(scrollMaximum));
    return std::clamp(scrollMaximum - static_cast<int>(std::lround(behind)), 0, scrollMaximum - 1);
}

void TimeWindow::update()
{
    if (zoom_) {
        shown_ = *zoom_;
    } else if (!wholePlot_) {
        shown_ = view_;
    } else if (extent_) {
        // A single instant keeps the span shown, centred on it.
        if (extent_->size() > 0) {
            shown_ = *extent_;
        } else {
            const double half = shown_.size() / 2;
            shown_ = {extent_->lower - half, extent_->lower + half};
        }
    }
    // The whole plot of no data keeps what was shown.
}

}  // namespace core
