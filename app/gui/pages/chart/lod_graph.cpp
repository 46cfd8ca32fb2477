// SPDX-License-Identifier: GPL-3.0-or-later
#include "lod_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Pixel coordinates are kept within this distance of the plot: a value far off the scale
// (the scale zoomed to mK under a wild reading) must not reach the raster engine as a huge
// number. The visible part of a line does not move by a pixel.
constexpr double pixelLimit = 1e6;
// Beyond this many samples within the click tolerance, only the pixel column under the
// cursor is searched for the nearest point.
constexpr std::size_t clickScanLimit = std::size_t{1} << 18;

// The nearest whole pixel (halves away from zero) of a coordinate within pixelLimit, without
// the library call std::lround makes on every column of every replot.
int nearestPixel(double coordinate)
{
    return static_cast<int>(coordinate < 0 ? coordinate - 0.5 : coordinate + 0.5);
}

// Distance in pixels from `p` to the segment from `a` to `b`.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    if (length2 <= 0) return QLineF(p, a).length();
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

}  // namespace

void SampleView::setChannels(const std::bitset<core::chartChannels>& channels)
{
    if (channels_ == channels) return;
    channels_ = channels;
    valid_ = false;
}

const core::LodView& SampleView::at(const core::LodGrid& grid)
{
    const core::LodGrid& was = view_.grid;
    if (!valid_ || was.t0 != grid.t0 || was.t1 != grid.t1 || was.count != grid.count ||
        view_.samples != samples_.size()) {
        samples_.query(grid, view_, channels_);
        valid_ = true;
    }
    return view_;
}

LodGraph::LodGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, SampleView& view, std::size_t channel)
    : QCPAbstractPlottable(keyAxis, valueAxis),
      timeAxis_(keyAxis),
      valuesAxis_(valueAxis),
      view_(view),
      channel_(channel)
{
}

core::LodGrid LodGraph::pixelGrid() const
{
    const QCPRange range = timeAxis_->range();
    const double width = timeAxis_->axisRect()->width() * mParentPlot->bufferDevicePixelRatio();
    return {range.lower, range.upper, static_cast<std::uint32_t>(std::max(0.0, std::ceil(width)))};
}

void LodGraph::polylines(const core::LodView& view, std::vector<QPolygonF>& out) const
{
    const PixelMap map = pixelMap();
    std::size_t used = 0;
    for (const core::LodStroke& stroke : view.strokes[channel_]) {
        core::strokePolyline(view, channel_, stroke, line_);
        if (line_.empty()) continue;
        if (used == out.size()) out.emplace_back();
        QPolygonF& polyline = out[used++];
        polyline.resize(static_cast<qsizetype>(line_.size()));
        for (std::size_t i = 0; i < line_.size(); ++i)
            polyline[static_cast<qsizetype>(i)] = map.at(line_[i]);
    }
    out.resize(used);
}

void LodGraph::draw(QCPPainter* painter)
{
    const core::LodGrid grid = pixelGrid();
    if (!grid.valid()) return;
    const core::LodView& view = view_.at(grid);

    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    const bool vector = painter->modes().testFlag(QCPPainter::pmVectorized) ||
                        painter->modes().testFlag(QCPPainter::pmNoCaching) ||
                        mPen.style() != Qt::SolidLine;
    if (vector)
        drawExactly(painter, view);
    else
        drawOnScreen(painter, view);
}

void LodGraph::drawDot(QCPPainter* painter, const QPointF& at) const
{
    const double radius = std::max(1.5, mPen.widthF());
    painter->setBrush(mPen.color());
    painter->setPen(Qt::NoPen);
    painter->drawEllipse(at, radius, radius);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
}

void LodGraph::drawExactly(QCPPainter* painter, const core::LodView& view) const
{
    polylines(view, polylines_);
    for (const QPolygonF& polyline : polylines_) {
        if (polyline.size() == 1)
            drawDot(painter, polyline.front());
        else
            painter->drawPolyline(polyline);
    }
}

LodGraph::PixelMap LodGraph::pixelMap() const
{
    // Both axes are linear: the ends of each range give the whole mapping. Coordinates are
    // taken relative to the lower end, as chart times are large numbers.
    const auto linear = [](const QCPAxis* axis, PixelMap::Linear& out) {
        const QCPRange range = axis->range();
        out.origin = range.lower;
        out.atOrigin = axis->coordToPixel(range.lower);
        out.scale =
            range.size() > 0 ? (axis->coordToPixel(range.upper) - out.atOrigin) / range.size() : 0;
    };
    PixelMap map;
    linear(timeAxis_, map.time);
    linear(valuesAxis_, map.value);
    const QRect rect = timeAxis_->axisRect()->rect();
    map.left = rect.left() - pixelLimit;
    map.right = rect.right() + pixelLimit;
    map.top = rect.top() - pixelLimit;
    map.bottom = rect.bottom() + pixelLimit;
    return map;
}

std::vector<LodGraph::ColumnSpan> LodGraph::envelope(const core::LodView& view) const
{
    const PixelMap map = pixelMap();
    std::vector<ColumnSpan> out;
    for (const core::LodColumn& column : view.columns[channel_]) {
        const double a = map.y(column.min);
        const double b = map.y(column.max);
        out.push_back({column.column, std::min(a, b), std::max(a, b)});
    }
    return out;
}

void LodGraph::drawOnScreen(QCPPainter* painter, const core::LodView& view) const
{
    // Stroking wide lines dominates a replot: a whole plot has thousands of segments, nearly
    // all within a pixel column (the extremes under it) or to the next column. So every
    // column becomes one vertical span of the pen's width from its smallest to its largest
    // value, the step to a neighbouring column is split between the two spans, and only
    // lines between columns farther apart (and to the points outside the view) are stroked.
    const PixelMap map = pixelMap();
    const std::vector<core::LodColumn>& columns = view.columns[channel_];
    spans_.resize(columns.size());
    segments_.clear();
    const auto pointAt = [&](const core::LodPoint& p) { return map.at(p); };
    for (const core::LodStroke& stroke : view.strokes[channel_]) {
        if (stroke.begin == stroke.end) {
            if (stroke.before && stroke.after)
                segments_.emplace_back(pointAt(*stroke.before), pointAt(*stroke.after));
            continue;
        }
        const core::LodColumn& first = columns[stroke.begin];
        if (stroke.end - stroke.begin == 1 && !stroke.before && !stroke.after &&
            first.min == first.max) {
            drawDot(painter, pointAt(first.first));
            spans_[stroke.begin] = Span{};
            continue;
        }
        if (stroke.before) segments_.emplace_back(pointAt(*stroke.before), pointAt(first.first));
        for (std::size_t i = stroke.begin; i < stroke.end; ++i) {
            const core::LodColumn& column = columns[i];
            Span& span = spans_[i];
            span = Span{};
            span.add(map.y(column.min));
            span.add(map.y(column.max));
            if (i == stroke.begin) continue;
            const core::LodColumn& previous = columns[i - 1];
            if (previous.column + 1 == column.column) {
                const double from = map.y(previous.last.value);
                const double to = map.y(column.first.value);
                const double middle = (from + to) / 2;
                spans_[i - 1].add(middle);
                span.add(middle);
            } else {
                segments_.emplace_back(pointAt(previous.last), pointAt(column.first));
            }
        }
        if (stroke.after)
            segments_.emplace_back(pointAt(columns[stroke.end - 1].last), pointAt(*stroke.after));
    }
    if (!segments_.empty())
        painter->drawLines(segments_.data(), static_cast<int>(segments_.size()));

    // Whole pixels: the raster engine fills integer rectangles row by row without its
    // rasterizer, several times faster than rectangles at fractions of a pixel.
    const QRect area = timeAxis_->axisRect()->rect();
    const double columnWidth = area.width() / double(view.grid.count);
    rects_.clear();
    const int width = std::max(1, static_cast<int>(std::lround(mPen.widthF())));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Span& span = spans_[i];
        if (span.low > span.high) continue;
        const double centre = area.left() + (columns[i].column + 0.5) * columnWidth;
        const int x = nearestPixel(centre - width / 2.0);
        const int top = nearestPixel(span.low - width / 2.0);
        const int bottom = std::max(top + width, nearestPixel(span.high + width / 2.0));
        rects_.emplace_back(x, top, width, bottom - top);
    }
    if (rects_.empty()) return;
    painter->setAntialiasing(false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(mPen.color());
    painter->drawRects(rects_.data(), static_cast<int>(rects_.size()));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(mPen);
    applyDefaultAntialiasingHint(painter);
}

void LodGraph::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

std::pair<double, double> LodGraph::timesAround(const QPointF& pos, double pixels) const
{
    const double a = timeAxis_->pixelToCoord(pos.x() - pixels);
    const double b = timeAxis_->pixelToCoord(pos.x() + pixels);
    return std::minmax(a, b);
}

double LodGraph::distanceTo(const QPointF& pos, double tolerance) const
{
    const auto [keyA, keyB] = timesAround(pos, tolerance);
    const auto columns = static_cast<std::uint32_t>(std::max(1.0, std::ceil(2 * tolerance)));
    // Its own channel only: the hover's test runs for each shown series.
    samples().query({keyA, keyB, columns}, probe_,
                    std::bitset<core::chartChannels>().set(channel_));
    polylines(probe_, polylines_);
    double best = std::numeric_limits<double>::infinity();
    for (const QPolygonF& polyline : polylines_) {
        if (polyline.size() == 1) best = std::min(best, QLineF(pos, polyline.front()).length());
        for (qsizetype i = 1; i < polyline.size(); ++i)
            best = std::min(best, distanceToSegment(pos, polyline[i - 1], polyline[i]));
    }
    return best <= tolerance ? best : -1;
}

std::optional<std::size_t> LodGraph::nearestSample(const QPointF& pos, double tolerance) const
{
    const core::SampleSeries& series = samples();
    const auto ranges = [&](double pixels) {
        const auto [a, b] = timesAround(pos, pixels);
        std::vector<core::SampleSeries::Run> out;
        std::size_t count = 0;
        for (std::size_t r = 0; r < series.runCount(); ++r) {
            const core::SampleSeries::Run range = series.within(series.run(r), a, b);
            if (range.begin == range.end) continue;
            out.push_back(range);
            count += range.end - range.begin;
        }
        return std::pair{out, count};
    };
    auto [candidates, count] = ranges(tolerance);
    if (count > clickScanLimit) std::tie(candidates, count) = ranges(0.5);

    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    if (count <= clickScanLimit) {
        const PixelMap map = pixelMap();
        for (const core::SampleSeries::Run& range : candidates) {
            std::size_t index = range.begin;
            series.forEachPiece(
                range.begin, range.end, [&](const core::Sample* piece, std::size_t n) {
                    for (std::size_t i = 0; i < n; ++i, ++index) {
                        const float value = core::channelValue(piece[i].values, channel_);
                        if (!core::isPointValue(value)) continue;
                        const double distance =
                            QLineF(pos, map.at({piece[i].time, value})).length();
                        // Of equally near points the later one: it is drawn on top.
                        if (distance <= bestDistance) {
                            bestDistance = distance;
                            best = index;
                        }
                    }
                    return true;
                });
        }
    }
    if (best) return best;
    return series.nearest(channel_, timeAxis_->pixelToCoord(pos.x()));
}

double LodGraph::selectTest(const QPointF& pos, bool onlySelectable, QVariant*) const
{
    if (onlySelectable && mSelectable == QCP::stNone) return -1;
    if (!timeAxis_->axisRect()->rect().contains(pos.toPoint())) return -1;
    return distanceTo(pos, mParentPlot->selectionTolerance());
}

namespace {

// QCustomPlot's rule for a range found in a sign domain: all of it within the domain.
bool withinDomain(const QCPRange& range, QCP::SignDomain domain)
{
    return domain == QCP::sdBoth || (domain == QCP::sdPositive && range.lower > 0) ||
           (domain == QCP::sdNegative && range.upper < 0);
}

}  // namespace

QCPRange LodGraph::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const
{
    const core::SeriesExtent extent = samples().extent(channel_);
    const QCPRange range(extent.timeMin, extent.timeMax);
    foundRange = extent.points > 0 && withinDomain(range, inSignDomain);
    return foundRange ? range : QCPRange();
}

QCPRange LodGraph::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                 const QCPRange& inKeyRange) const
{
    const bool wholeKeyRange = inKeyRange == QCPRange();
    const core::ValueRange values =
        wholeKeyRange ? samples().extent(channel_).values
                      : samples().valueRange(channel_, inKeyRange.lower, inKeyRange.upper);
    const QCPRange range(values.min, values.max);
    foundRange = !values.empty() && withinDomain(range, inSignDomain);
    return foundRange ? range : QCPRange();
}
