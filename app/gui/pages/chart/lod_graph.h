// SPDX-License-Identifier: GPL-3.0-or-later
// One channel of the recording on the chart, drawn from the samples' level-of-detail index
// (core::SampleSeries): a replot costs in proportion to the chart's pixel columns, whatever
// the number of samples, and still draws exactly. Every column shows the true smallest and
// largest value of the channel's points under it, lines join the columns as they join the
// points, and a point without neighbours in its run shows as a dot.
#pragma once

#include <qcustomplot.h>

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "core/recording/sample_series.h"

// The samples as one replot sees them: the four channels share one query of the index.
class SampleView
{
public:
    explicit SampleView(const core::SampleSeries& samples) : samples_(samples) {}

    const core::SampleSeries& samples() const { return samples_; }
    // The chart channels the replot draws (only they are queried).
    void setChannels(const std::bitset<core::chartChannels>& channels);
    // The view of `grid`; queried again when the grid, the channels or the published samples
    // changed, or after invalidate() (the samples may have been replaced by as many others).
    const core::LodView& at(const core::LodGrid& grid);
    void invalidate() { valid_ = false; }

private:
    const core::SampleSeries& samples_;
    std::bitset<core::chartChannels> channels_ = core::SampleSeries::allChartChannels;
    core::LodView view_;
    bool valid_ = false;
};

class LodGraph final : public QCPAbstractPlottable
{
    Q_OBJECT
public:
    // Draws `channel` of `view`'s samples against the two axes; the plot of keyAxis owns it.
    LodGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, SampleView& view, std::size_t channel);

    std::size_t channel() const { return channel_; }
    // Draws chart channel `channel` from now on (the difference series: T1 - T2 or R1 - R2).
    void setChannel(std::size_t channel) { channel_ = channel; }
    // Plots against `axis` (of the same plot) from now on.
    void moveToValueAxis(QCPAxis* axis)
    {
        setValueAxis(axis);
        valuesAxis_ = axis;
    }
    const core::SampleSeries& samples() const { return view_.samples(); }

    // The chart's pixel columns over the key axis' range (as many as the axis rect has device
    // pixels across).
    core::LodGrid pixelGrid() const;
    // The polylines, in widget pixels, that draw the channel over `view` (one point: a dot).
    void polylines(const core::LodView& view, std::vector<QPolygonF>& out) const;

    // What the columns of `view` hold of the channel in widget pixels: the smallest and
    // largest pixel row of its points under each (low <= high), before the lines between the
    // columns are added. For checking the drawing against the points.
    struct ColumnSpan
    {
        std::uint32_t column = 0;
        double low = 0;
        double high = 0;
    };
    std::vector<ColumnSpan> envelope(const core::LodView& view) const;

    // Distance in pixels from `pos` to the line drawn, or -1 when it is farther than
    // `tolerance`. Costs in proportion to the tolerance, not to the samples.
    double distanceTo(const QPointF& pos, double tolerance) const;
    // The sample whose point is nearest to `pos` on the screen among those within `tolerance`
    // pixels across (the nearest in time when none is or there are too many to look at), or
    // nothing when the channel has no point.
    std::optional<std::size_t> nearestSample(const QPointF& pos, double tolerance) const;

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    // A vertical extent in pixels (empty: low > high).
    struct Span
    {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        void add(double y)
        {
            low = std::min(low, y);
            high = std::max(high, y);
        }
    };
    // Chart coordinates to widget pixels as the axes stand (both are linear), kept within
    // pixelLimit of the plot: made once per replot or hit test.
    struct PixelMap
    {
        struct Linear
        {
            double origin = 0, atOrigin = 0, scale = 0;
            double operator()(double v) const { return atOrigin + (v - origin) * scale; }
        };
        Linear time, value;
        double left = 0, right = 0, top = 0, bottom = 0;
        double x(double t) const { return std::clamp(time(t), left, right); }
        double y(double v) const { return std::clamp(value(v), top, bottom); }
        QPointF at(const core::LodPoint& p) const { return {x(p.time), y(p.value)}; }
    };

    PixelMap pixelMap() const;
    // The chart times `pixels` to either side of `pos`, in order.
    std::pair<double, double> timesAround(const QPointF& pos, double pixels) const;
    // The channel over `view`: as polylines (printing, SVG), or as pixel columns and lines
    // between them (the screen); a point alone shows as a dot.
    void drawExactly(QCPPainter* painter, const core::LodView& view) const;
    void drawOnScreen(QCPPainter* painter, const core::LodView& view) const;
    void drawDot(QCPPainter* painter, const QPointF& at) const;

    // The plot deletes its plottables before its axes.
    QCPAxis* timeAxis_;
    QCPAxis* valuesAxis_;
    SampleView& view_;
    std::size_t channel_;
    // Scratch storage, kept so that drawing allocates nothing once it has grown.
    mutable std::vector<core::LodPoint> line_;
    mutable std::vector<QPolygonF> polylines_;
    mutable std::vector<QLineF> segments_;
    mutable std::vector<Span> spans_;
    mutable std::vector<QRect> rects_;
    mutable core::LodView probe_;
};
