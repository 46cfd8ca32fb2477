// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_plot.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>
#include <string>

#include "core/base/numbers.h"

namespace {

// Below this many pixels in either direction a drag is taken for a slip, not a zoom.
constexpr int minZoomPixels = 8;
// A click that moves less than this (Manhattan pixels) is still a click.
constexpr int clickSlack = 3;
// A press within this many pixels of a cursor drags it.
constexpr double cursorGrip = 5;
// One notch of the wheel, or a key, zooms by this factor (in) or its inverse (out).
constexpr double zoomStep = 0.8;
// The Left and Right keys move the time axis, and Up and Down the values, by this share of
// the shown range.
constexpr double panStep = 0.1;
// The frame rate replots are merged to when the screen does not tell its own.
constexpr double defaultFrameRate = 60;

// A legend entry: check box, a short line in the series' pen, and the name in the series'
// colour; greyed while the series is hidden.
class SeriesLegendItem final : public QCPAbstractLegendItem
{
public:
    SeriesLegendItem(QCPLegend* legend, QCPAbstractPlottable* graph)
        : QCPAbstractLegendItem(legend), graph_(graph)
    {
    }
    QCPAbstractPlottable* graph() const { return graph_; }

protected:
    void draw(QCPPainter* painter) override
    {
        if (painter->modes().testFlag(QCPPainter::pmVectorized) ||
            painter->modes().testFlag(QCPPainter::pmNoCaching)) {
            drawContent(painter, mRect);
            return;
        }
        // Every replot draws the legend; its style-drawn check boxes and text cost more than
        // the lines do, so the screen gets a picture made when the entry last changed.
        const Look look{graph_->visible(), graph_->name(),
                        graph_->pen(),     mFont,
                        mRect.size(),      mParentPlot->bufferDevicePixelRatio()};
        if (!(look == look_)) {
            look_ = look;
            picture_ = QPixmap(mRect.size() * look.ratio);
            picture_.setDevicePixelRatio(look.ratio);
            picture_.fill(Qt::transparent);
            QCPPainter picturePainter(&picture_);
            picturePainter.setRenderHints(painter->renderHints());
            drawContent(&picturePainter, QRect(QPoint(0, 0), mRect.size()));
        }
        painter->drawPixmap(mRect.topLeft(), picture_);
    }

    void drawContent(QCPPainter* painter, const QRect& rect) const
    {
        const bool shown = graph_->visible();
        const QColor grey(150, 150, 150);
        painter->setFont(mFont);
        const QFontMetrics metrics(mFont);
        const int box = boxSize(metrics);
        const int cy = rect.center().y();

        QStyleOptionButton option;
        option.rect = QRect(rect.left(), cy - box / 2, box, box);
        option.state = QStyle::State_Enabled | (shown ? QStyle::State_On : QStyle::State_Off);
        option.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter,
                                             mParentPlot);

        const int iconLeft = rect.left() + box + spacing;
        QPen pen = graph_->pen();
        if (!shown) pen.setColor(grey);
        painter->setPen(pen);
        painter->drawLine(QPointF(iconLeft, cy + 0.5), QPointF(iconLeft + icon, cy + 0.5));

        painter->setPen(shown ? graph_->pen().color() : grey);
        const QRect text(iconLeft + icon + spacing, rect.top(),
                         rect.right() - (iconLeft + icon + spacing) + 1, rect.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, graph_->name());
    }

    QSize minimumOuterSizeHint() const override
    {
        const QFontMetrics metrics(mFont);
        const int box = boxSize(metrics);
        const int width =
            box + spacing + icon + spacing + metrics.horizontalAdvance(graph_->name());
        const int height = std::max(box, metrics.height());
        return {width + mMargins.left() + mMargins.right(),
                height + mMargins.top() + mMargins.bottom()};
    }

private:
    static constexpr int spacing = 5;
    static constexpr int icon = 18;
    static int boxSize(const QFontMetrics& metrics) { return std::max(12, metrics.height() - 3); }

    // What the picture shows.
    struct Look
    {
        bool shown = false;
        QString name;
        QPen pen;
        QFont font;
        QSize size;
        double ratio = 0;
        bool operator==(const Look&) const = default;
    };

    QCPAbstractPlottable* graph_;
    Look look_;
    QPixmap picture_;
};

// Inserts `group` between every three digits of the integer part of a formatted number.
std::string groupDigits(const std::string& number, const std::string& decimal,
                        const std::string& group)
{
    std::size_t begin = number.empty() || number[0] != '-' ? 0 : 1;
    std::size_t end = number.find(decimal);
    if (end == std::string::npos) end = number.size();
    std::string out = number.substr(0, begin);
    for (std::size_t i = begin; i < end; ++i) {
        out += number[i];
        const std::size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0) out += group;
    }
    out += number.substr(end);
    return out;
}

}  // namespace

int ValueTicker::decimalsFor(double step)
{
    if (!(step > 0) || !std::isfinite(step)) return 0;
    for (int d = 0; d < 12; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 12;
}

double ValueTicker::getTickStep(const QCPRange& range)
{
    const double step = QCPAxisTicker::getTickStep(range);
    decimals_ = decimalsFor(step);
    return step;
}

QString ValueTicker::getTickLabel(double tick, const QLocale& locale, QChar, int)
{
    const std::string& decimal = core::localFormat().decimalSeparator;
    const double tiny = std::pow(10.0, -decimals_) * 1e-6;
    if (std::fabs(tick) < tiny) tick = 0;  // no "-0.00" from rounding noise
    std::string text = core::formatFixed(tick, decimals_, 0, decimal);
    const std::string group = locale.groupSeparator().toStdString();
    if (!group.empty() && group != decimal) text = groupDigits(text, decimal, group);
    return QString::fromStdString(text);
}

namespace {

// What the chart draws over its axis rect itself, on one of its layers, without antialiasing:
// a layerable with the plot it draws on.
class PlotLayer : public QCPLayerable
{
public:
    PlotLayer(ChartPlot* plot, const QString& layer) : QCPLayerable(plot, layer), plot_(plot)
    {
        setAntialiased(false);
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override
    {
        applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
    }

    ChartPlot* plot_;
};

}  // namespace

// Time ranges as bands over the whole height of the axis rect, on the grid's layer: behind
// the series and in front of the background.
class ChartPlot::RangeShading final : public PlotLayer
{
public:
    explicit RangeShading(ChartPlot* plot) : PlotLayer(plot, QStringLiteral("grid")) {}
    std::vector<ShadedRange> ranges;

protected:
    void draw(QCPPainter* painter) override
    {
        const QRect area = plot_->axisRect()->rect();
        painter->setPen(Qt::NoPen);
        for (const ShadedRange& range : ranges) {
            double left = plot_->timeAxis()->coordToPixel(range.from);
            double right = plot_->timeAxis()->coordToPixel(range.to);
            if (left > right) std::swap(left, right);
            left = std::max(left, double(area.left()));
            right = std::min(right, double(area.right() + 1));
            if (right < left) continue;
            // At least two pixels: a stretch of a week-long plot still shows.
            if (right - left < 2) right = left + 2;
            painter->setBrush(range.ticked ? QColor(255, 190, 0, 70) : QColor(128, 128, 128, 45));
            painter->drawRect(QRectF(left, area.top(), right - left, area.height()));
        }
    }
};

// Alarm marks over the series, on the main layer after them.
class ChartPlot::AlarmMarks final : public PlotLayer
{
public:
    explicit AlarmMarks(ChartPlot* plot) : PlotLayer(plot, QStringLiteral("main")) {}
    std::vector<AlarmMark> marks;

protected:
    void draw(QCPPainter* painter) override
    {
        const QRect area = plot_->axisRect()->rect();
        const QFontMetrics metrics(plot_->font());
        for (const AlarmMark& mark : marks) {
            const double x = plot_->timeAxis()->coordToPixel(mark.time);
            if (x < area.left() || x > area.right()) continue;
            const QColor colour = mark.series >= 0 && mark.series < seriesCount
                                      ? plot_->series(mark.series)->pen().color()
                                      : QColor(160, 0, 0);
            painter->setPen(QPen(colour, 1, mark.raised ? Qt::SolidLine : Qt::DotLine));
            painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
            if (!mark.raised || mark.text.isEmpty()) continue;
            painter->setFont(plot_->font());
            painter->drawText(QPointF(x + 3, area.top() + metrics.ascent() + 2), mark.text);
        }
    }
};

// The two cursors: dashed vertical lines over the series, each named at its top.
class ChartPlot::CursorLines final : public QCPLayerable
{
public:
    explicit CursorLines(ChartPlot* plot) : QCPLayerable(plot, QStringLiteral("main")), plot_(plot)
    {
        setVisible(false);
    }
    std::array<double, 2> times{0, 0};

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override
    {
        applyAntialiasingHint(painter, false, QCP::aeOther);
    }
    void draw(QCPPainter* painter) override
    {
        const QRect area = plot_->axisRect()->rect();
        const QColor text = plot_->palette().color(QPalette::Text);
        painter->setFont(plot_->font());
        const QFontMetrics metrics(plot_->font());
        for (std::size_t i = 0; i < times.size(); ++i) {
            const double x = plot_->timeAxis()->coordToPixel(times[i]);
            if (!(x >= area.left() && x <= area.right())) continue;
            painter->setPen(QPen(text, 1, Qt::DashLine));
            painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
            const QString name = i == 0 ? QStringLiteral("A") : QStringLiteral("B");
            const QRectF box(x + 3, area.top() + 2, metrics.horizontalAdvance(name) + 4,
                             metrics.height());
            painter->setPen(text);
            painter->drawText(box, Qt::AlignCenter, name);
        }
    }

private:
    ChartPlot* plot_;
};

TimeTicker::TimeTicker()
{
    setDateTimeSpec(Qt::UTC);  // PlainTime has no zone: never shift it
}

void TimeTicker::setTimeFormat(core::TimeAxisFormat format, core::PlainTime dayOrigin)
{
    format_ = format;
    dayOrigin_ = dayOrigin;
}

QString TimeTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    return QString::fromStdString(
        core::formatRecordingTime(tick, dayOrigin_, core::timeAxisPattern(format_)));
}

ChartPlot::ChartPlot(const core::SampleSeries& samples, QWidget* parent)
    : QCustomPlot(parent), view_(samples)
{
    setAutoAddPlottableToLegend(false);
    setInteractions(QCP::Interactions());
    setPlottingHint(QCP::phFastPolylines, true);
    // One paint buffer: a second one for the zoom rectangle's layer would be cleared and
    // blended over the chart on every repaint, mostly empty. The rectangle replots the chart
    // while it is dragged instead.
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent covers every pixel: nothing beneath the chart is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);

    yAxis->setVisible(false);
    yAxis->grid()->setVisible(false);
    yAxis->setTicker(QSharedPointer<ValueTicker>::create());
    xAxis2->setVisible(false);
    yAxis2->setVisible(true);
    yAxis2->grid()->setVisible(true);
    yAxis2->setTicker(QSharedPointer<ValueTicker>::create());
    leftDifferenceAxis_ = axisRect()->addAxis(QCPAxis::atLeft);
    rightDifferenceAxis_ = axisRect()->addAxis(QCPAxis::atRight);
    for (QCPAxis* axis : {leftDifferenceAxis_, rightDifferenceAxis_}) {
        axis->setVisible(false);
        axis->grid()->setVisible(false);
        axis->setTicker(QSharedPointer<ValueTicker>::create());
    }

    timeTicker_ = QSharedPointer<TimeTicker>::create();
    xAxis->setTicker(timeTicker_);

    QFont legendFont = font();
    legendFont.setBold(true);
    legend->setFont(legendFont);
    legend->setVisible(true);
    legend->setSelectableParts(QCPLegend::spNone);
    legend->setBrush(QColor(255, 255, 255, 220));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    for (int i = 0; i < seriesCount; ++i) {
        const auto channel =
            i == differenceSeries ? core::temperatureDifference : static_cast<std::size_t>(i);
        auto* graph = new LodGraph(xAxis, yAxis2, view_, channel);
        graph->setSelectable(QCP::stNone);
        graphs_[static_cast<std::size_t>(i)] = graph;
        auto* item = new SeriesLegendItem(legend, graph);
        legend->addItem(item);
        item->setFont(legendFont);
        item->setSelectable(false);
    }

    setSelectionRectMode(QCP::srmZoom);
    axisRect()->setRangeZoomAxes(xAxis, yAxis2);
    selectionRect()->setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
    selectionRect()->setBrush(QColor(80, 120, 220, 40));

    hoverTimer_ = new QTimer(this);
    hoverTimer_->setSingleShot(true);
    hoverTimer_->setInterval(40);
    connect(hoverTimer_, &QTimer::timeout, this, &ChartPlot::updateHoverCursor);

    shading_ = new RangeShading(this);
    marks_ = new AlarmMarks(this);
    cursors_ = new CursorLines(this);

    replotTimer_ = new QTimer(this);
    replotTimer_->setSingleShot(true);
    replotTimer_->setTimerType(Qt::PreciseTimer);
    connect(replotTimer_, &QTimer::timeout, this, [this] { replot(rpRefreshHint); });
    // Every replot queries the samples afresh (once for the four series): they may have been
    // replaced since by as many others over the same times.
    connect(this, &QCustomPlot::beforeReplot, this, [this] { view_.invalidate(); });
    connect(this, &QCustomPlot::afterReplot, this, [this] { sinceReplot_.start(); });
    applyPalette(palette());
    placeSeries();
}

void ChartPlot::requestReplot()
{
    if (replotTimer_->isActive()) return;
    const QScreen* shown = screen();
    const double rate =
        shown && shown->refreshRate() >= 20 ? shown->refreshRate() : defaultFrameRate;
    const auto frame = static_cast<qint64>(1000 / rate);
    const qint64 since = sinceReplot_.isValid() ? sinceReplot_.elapsed() : frame;
    replotTimer_->start(static_cast<int>(std::max<qint64>(0, frame - since)));
}

void ChartPlot::setSeriesLook(int i, const QString& name, const QColor& color)
{
    LodGraph* graph = series(i);
    graph->setName(name);
    graph->setPen(QPen(color, 2));
}

void ChartPlot::setShadedRanges(std::vector<ShadedRange> ranges)
{
    shading_->ranges = std::move(ranges);
    requestReplot();
}

const std::vector<ChartPlot::ShadedRange>& ChartPlot::shadedRanges() const
{
    return shading_->ranges;
}

void ChartPlot::setAlarmMarks(std::vector<AlarmMark> marks)
{
    marks_->marks = std::move(marks);
    requestReplot();
}

void ChartPlot::addAlarmMark(AlarmMark mark)
{
    marks_->marks.push_back(std::move(mark));
    requestReplot();
}

const std::vector<ChartPlot::AlarmMark>& ChartPlot::alarmMarks() const
{
    return marks_->marks;
}

void ChartPlot::setSeriesShown(int i, bool shown)
{
    series(i)->setVisible(shown);
    placeSeries();
    requestReplot();
}

void ChartPlot::setTwoAxes(bool on, const AxisLabels& labels)
{
    twoAxes_ = on;
    yAxis->setLabel(on ? labels.temperature : QString());
    yAxis2->setLabel(on ? labels.resistance : QString());
    leftDifferenceAxis_->setLabel(labels.difference);
    rightDifferenceAxis_->setLabel(labels.difference);
    placeSeries();
    requestReplot();
}

void ChartPlot::setDifferenceChannel(std::size_t channel)
{
    series(differenceSeries)->setChannel(channel);
    placeSeries();
    requestReplot();
}

void ChartPlot::placeSeries()
{
    LodGraph* difference = series(differenceSeries);
    const bool resistance = difference->channel() == core::resistanceDifference;
    QCPAxis* differenceAxis = !twoAxes_    ? yAxis2
                              : resistance ? rightDifferenceAxis_
                                           : leftDifferenceAxis_;
    std::bitset<core::chartChannels> channels;
    for (int i = 0; i < seriesCount; ++i) {
        LodGraph* graph = series(i);
        QCPAxis* axis = i == differenceSeries    ? differenceAxis
                        : twoAxes_ && i % 2 == 0 ? yAxis
                                                 : yAxis2;
        if (graph->valueAxis() != axis) graph->moveToValueAxis(axis);
        if (graph->visible()) channels.set(graph->channel());
    }
    view_.setChannels(channels);
    yAxis->setVisible(twoAxes_);
    leftDifferenceAxis_->setVisible(twoAxes_ && !resistance && difference->visible());
    rightDifferenceAxis_->setVisible(twoAxes_ && resistance && difference->visible());
    axisRect()->setRangeZoomAxes({xAxis}, valueAxes());
}

QList<QCPAxis*> ChartPlot::valueAxes() const
{
    QList<QCPAxis*> axes{yAxis2};
    if (!twoAxes_) return axes;
    axes << yAxis;
    for (QCPAxis* axis : {leftDifferenceAxis_, rightDifferenceAxis_})
        if (axis->visible()) axes << axis;
    return axes;
}

void ChartPlot::applyPalette(const QPalette& colours)
{
    const QColor base = colours.color(QPalette::Base);
    const QColor text = colours.color(QPalette::Text);
    setBackground(base);
    // The grid a little of the way from the background to the text: the light grey (200) the
    // chart always had on white, as faint on a dark background.
    const auto towardsText = [&](int from, int to) { return from + (to - from) * 55 / 255; };
    const QColor grid(towardsText(base.red(), text.red()), towardsText(base.green(), text.green()),
                      towardsText(base.blue(), text.blue()));
    for (QCPAxis* axis : axisRect()->axes()) {
        axis->setBasePen(QPen(text, 0));
        axis->setTickPen(QPen(text, 0));
        axis->setSubTickPen(QPen(text, 0));
        axis->setTickLabelColor(text);
        axis->setLabelColor(text);
        axis->grid()->setPen(QPen(grid, 0, Qt::DotLine));
        axis->grid()->setZeroLinePen(QPen(grid, 0, Qt::SolidLine));
    }
    QColor legendBackground = base;
    legendBackground.setAlpha(220);
    legend->setBrush(legendBackground);
    legend->setBorderPen(QPen(text, 0));
    requestReplot();
}

void ChartPlot::changeEvent(QEvent* event)
{
    QCustomPlot::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyPalette(palette());
}

int ChartPlot::seriesIndex(const QCPAbstractPlottable* plottable) const
{
    for (int i = 0; i < seriesCount; ++i)
        if (series(i) == plottable) return i;
    return -1;
}

double ChartPlot::nearestSeries(const QPointF& pos, int& series) const
{
    series = -1;
    if (!axisRect()->rect().contains(pos.toPoint())) return -1;
    const double tolerance = selectionTolerance();
    double best = -1;
    // The last series is drawn on top, so it wins a tie.
    for (int i = seriesCount - 1; i >= 0; --i) {
        if (!seriesShown(i)) continue;
        const double distance = graphs_[static_cast<std::size_t>(i)]->distanceTo(pos, tolerance);
        if (distance >= 0 && (best < 0 || distance < best)) {
            best = distance;
            series = i;
        }
    }
    return best;
}

int ChartPlot::seriesUnder(const QPointF& pos) const
{
    int series = -1;
    nearestSeries(pos, series);
    return series;
}

std::optional<ChartPlot::Hit> ChartPlot::seriesAt(const QPointF& pos) const
{
    int series = -1;
    if (nearestSeries(pos, series) < 0) return std::nullopt;
    const auto sample =
        graphs_[static_cast<std::size_t>(series)]->nearestSample(pos, selectionTolerance());
    if (!sample) return std::nullopt;
    return Hit{series, *sample};
}

int ChartPlot::legendEntryAt(const QPointF& pos) const
{
    if (!legend->realVisibility()) return -1;
    for (int i = 0; i < legend->itemCount(); ++i) {
        auto* item = dynamic_cast<SeriesLegendItem*>(legend->item(i));
        if (item && item->outerRect().contains(pos.toPoint())) return seriesIndex(item->graph());
    }
    return -1;
}

void ChartPlot::undoZoom()
{
    if (!zoomed_) return;
    xAxis->setRange(savedTimeRange_);
    for (const auto& [axis, range] : savedValueRanges_)
        if (axis) axis->setRange(range);
    zoomed_ = timeZoomed_ = false;
    requestReplot();
    emit zoomChanged();
}

void ChartPlot::beginZoom(bool time)
{
    if (!zoomed_) {
        saveRanges();
        timeZoomed_ = false;
    }
    zoomed_ = true;
    timeZoomed_ = timeZoomed_ || time;
}

void ChartPlot::zoomTime(double factor, double centre)
{
    if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(centre)) return;
    const QCPRange range = xAxis->range();
    const QCPRange zoomed(centre - (centre - range.lower) * factor,
                          centre + (range.upper - centre) * factor);
    if (!(zoomed.size() > 0)) return;
    beginZoom(true);
    xAxis->setRange(zoomed);
    requestReplot();
    emit zoomChanged();
}

void ChartPlot::zoomValues(double factor, double row)
{
    if (!(factor > 0) || !std::isfinite(factor)) return;
    beginZoom(false);
    for (QCPAxis* axis : valueAxes()) axis->scaleRange(factor, axis->pixelToCoord(row));
    requestReplot();
    emit zoomChanged();
}

void ChartPlot::setTimeCursorsShown(bool shown)
{
    if (shown && !cursors_->visible()) {
        // Where the user will look first: a third and two thirds of the way through the view.
        const QCPRange range = xAxis->range();
        cursors_->times = {range.lower + range.size() / 3, range.lower + range.size() * 2 / 3};
    }
    cursors_->setVisible(shown);
    requestReplot();
    emit timeCursorsMoved();
}

bool ChartPlot::timeCursorsShown() const
{
    return cursors_->visible();
}

double ChartPlot::timeCursor(int index) const
{
    return cursors_->times[static_cast<std::size_t>(std::clamp(index, 0, 1))];
}

void ChartPlot::setTimeCursor(int index, double time)
{
    if (!std::isfinite(time)) return;
    cursors_->times[static_cast<std::size_t>(std::clamp(index, 0, 1))] = time;
    requestReplot();
    emit timeCursorsMoved();
}

int ChartPlot::timeCursorAt(double x) const
{
    if (!cursors_->visible()) return -1;
    int found = -1;
    double best = cursorGrip + 1;
    for (int i = 0; i < 2; ++i) {
        const double distance = std::fabs(xAxis->coordToPixel(timeCursor(i)) - x);
        if (distance <= cursorGrip && distance < best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

void ChartPlot::saveRanges()
{
    savedTimeRange_ = xAxis->range();
    savedValueRanges_.clear();
    for (QCPAxis* axis : axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight))
        savedValueRanges_.append({axis, axis->range()});
}

void ChartPlot::zoomTo(const QRect& rect)
{
    processRectZoom(rect, nullptr);
}

void ChartPlot::renderTo(QCPPainter& painter, const QSize& size)
{
    toPainter(&painter, size.width(), size.height());
}

void ChartPlot::mousePressEvent(QMouseEvent* event)
{
    emit chartPressed();
    pressed_ = true;
    moved_ = false;
    pressPos_ = event->pos();
    pressButton_ = event->button();
    hoverTimer_->stop();
    // A cursor is dragged, not zoomed over.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        draggedCursor_ = timeCursorAt(event->position().x());
    if (draggedCursor_ >= 0) {
        event->accept();
        return;
    }
    // Only the left button drags a zoom rectangle; the others only click.
    if (event->button() == Qt::LeftButton)
        QCustomPlot::mousePressEvent(event);
    else
        event->accept();
}

void ChartPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_ && draggedCursor_ >= 0) {
        moved_ = true;
        setTimeCursor(draggedCursor_, xAxis->pixelToCoord(event->position().x()));
        return;
    }
    if (pressed_) {
        if ((event->pos() - pressPos_).manhattanLength() > clickSlack) moved_ = true;
        if (pressButton_ == Qt::LeftButton) QCustomPlot::mouseMoveEvent(event);
        return;
    }
    hoverPos_ = event->pos();
    if (!hoverTimer_->isActive()) hoverTimer_->start();
    QCustomPlot::mouseMoveEvent(event);
}

void ChartPlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (draggedCursor_ >= 0) {
        if (event->button() == pressButton_) {
            pressed_ = false;
            draggedCursor_ = -1;
        }
        return;
    }
    const bool click = pressed_ && !moved_ && event->button() == pressButton_;
    if (event->button() == pressButton_) pressed_ = false;
    if (event->button() == Qt::LeftButton) QCustomPlot::mouseReleaseEvent(event);
    if (!click) return;
    const QPointF pos = event->position();
    if (const int entry = legendEntryAt(pos); entry >= 0) {
        if (event->button() == Qt::LeftButton) {
            setSeriesShown(entry, !seriesShown(entry));
            emit legendClicked(entry);
        }
        return;
    }
    if (const auto hit = seriesAt(pos))
        emit seriesClicked(hit->series, hit->sample, event->button());
}

void ChartPlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    QCustomPlot::mouseDoubleClickEvent(event);
    pressed_ = false;  // the release that follows is not a click of its own
    undoZoom();
}

void ChartPlot::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || !axisRect()->rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    const double factor = std::pow(zoomStep, notches);
    // The time around the pointer; with Ctrl the values around it.
    if (event->modifiers().testFlag(Qt::ControlModifier))
        zoomValues(factor, event->position().y());
    else
        zoomTime(factor, xAxis->pixelToCoord(event->position().x()));
}

void ChartPlot::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const QRect area = axisRect()->rect();
    switch (event->key()) {
        case Qt::Key_Escape:
            if (!zoomed_) break;
            undoZoom();
            return event->accept();
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Minus: {
            const double factor = event->key() == Qt::Key_Minus ? 1 / zoomStep : zoomStep;
            if (control)
                zoomValues(factor, area.center().y());
            else
                zoomTime(factor, xAxis->range().center());
            return event->accept();
        }
        case Qt::Key_Left:
        case Qt::Key_Right:
            emit panRequested(event->key() == Qt::Key_Left ? -panStep : panStep);
            return event->accept();
        case Qt::Key_Home:
        case Qt::Key_End:
            emit scrollRequested(event->key() == Qt::Key_Home ? 0 : 100);
            return event->accept();
        case Qt::Key_Up:
        case Qt::Key_Down: {
            beginZoom(false);
            const double sign = event->key() == Qt::Key_Up ? 1 : -1;
            for (QCPAxis* axis : valueAxes())
                axis->moveRange(sign * panStep * axis->range().size());
            requestReplot();
            emit zoomChanged();
            return event->accept();
        }
        default:
            break;
    }
    QCustomPlot::keyPressEvent(event);
}

void ChartPlot::leaveEvent(QEvent* event)
{
    hoverTimer_->stop();
    unsetCursor();
    QCustomPlot::leaveEvent(event);
}

void ChartPlot::processRectZoom(QRect rect, QMouseEvent* event)
{
    // With Shift the drag chooses a time range (a stable stretch by hand) instead of zooming.
    if (event && event->modifiers().testFlag(Qt::ShiftModifier)) {
        requestReplot();  // removes the rectangle
        const QRect normal = rect.normalized();
        if (normal.width() >= minZoomPixels) {
            const double a = xAxis->pixelToCoord(normal.left());
            const double b = xAxis->pixelToCoord(normal.right());
            emit rangeChosen(std::min(a, b), std::max(a, b));
        }
        return;
    }
    // Dragging from right to left undoes the zoom, as in the chart the program's users know.
    if (rect.width() < -minZoomPixels) {
        requestReplot();
        undoZoom();
        return;
    }
    const QRect normal = rect.normalized();
    if (normal.width() < minZoomPixels || normal.height() < minZoomPixels) {
        requestReplot();  // removes the rectangle
        return;
    }
    beginZoom(true);
    QCustomPlot::processRectZoom(normal, event);
    // Every zoom step: the time axis' policy takes each range the user chose.
    emit zoomChanged();
}

void ChartPlot::paintEvent(QPaintEvent*)
{
    // As QCustomPlot paints, over an opaque background (the widget is marked opaque).
    QCPPainter painter(this);
    if (!painter.isActive()) return;
    painter.fillRect(rect(), mBackgroundBrush.isOpaque() ? mBackgroundBrush
                                                         : QBrush(palette().color(QPalette::Base)));
    drawBackground(&painter);
    for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers)
        buffer->draw(&painter);
}

void ChartPlot::updateHoverCursor()
{
    if (pressed_ || !underMouse()) return;
    if (timeCursorAt(hoverPos_.x()) >= 0 && axisRect()->rect().contains(hoverPos_))
        setCursor(Qt::SizeHorCursor);
    else if (legendEntryAt(hoverPos_) >= 0 || seriesUnder(hoverPos_) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}
