#include "chart_plot.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/helper.h"

namespace {

// Below this many pixels in either direction a drag is taken for a slip, not a zoom.
constexpr int minZoomPixels = 8;
// A click that moves less than this (Manhattan pixels) is still a click.
constexpr int clickSlack = 3;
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

    // Has to add up the same pieces as draw(), or names are clipped: a box of 12 and a name of 60
    // pixels need 12 + 5 + 18 + 5 + 60 = 100, plus margins.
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
    // A leading minus is stepped over, so it is never counted as a digit.
    std::size_t begin = number.empty() || number[0] != '-' ? 0 : 1;
    std::size_t end = number.find(decimal);
    if (end == std::string::npos) end = number.size();
    std::string out = number.substr(0, begin);
    for (std::size_t i = begin; i < end; ++i) {
        out += number[i];
        // Counts the integer digits still to come, so groups are measured from the right: in
        // "-1234567.50" six are left after the 1 and three after the 4, giving "-1,234,567.50"
        // with a comma as group.
        const std::size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0) out += group;
    }
    out += number.substr(end);
    return out;
}

}  // namespace

// Tries powers of ten until the step becomes whole: 0.25 gives 0.25, 2.5, then 25, so two
// decimals.
int ValueTicker::decimalsFor(double step)
{
    // Written as a negation so that NaN is caught along with zero and negative steps.
    if (!(step > 0) || !std::isfinite(step)) return 0;
    for (int d = 0; d < 12; ++d) {
        const double scaled = step * std::pow(10.0, d);
        // Binary fractions rarely scale to an exact integer (0.07 * 100 is slightly above 7), so a
        // small error is allowed, relative to the value once it exceeds 1.
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 12;
}

double ValueTicker::getTickStep(const QCPRange& range)
{
    const double step = QCPAxisTicker::getTickStep(range);
    // QCPAxisTicker asks for the step before it builds the labels, so getTickLabel() finds the
    // decimals of the current range here.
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
    // Grouping with the decimal separator itself would make the number ambiguous: 1234.5 would
    // read "1.234.5".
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
    xAxis2->setVisible(false);
    yAxis2->setVisible(true);
    yAxis2->grid()->setVisible(true);
    yAxis2->setTicker(QSharedPointer<ValueTicker>::create());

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
        auto* graph = new LodGraph(xAxis, yAxis2, view_, static_cast<std::size_t>(i));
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

    replotTimer_ = new QTimer(this);
    replotTimer_->setSingleShot(true);
    replotTimer_->setTimerType(Qt::PreciseTimer);
    connect(replotTimer_, &QTimer::timeout, this, [this] { replot(rpRefreshHint); });
    // Every replot queries the samples afresh (once for the four series): they may have been
    // replaced since by as many others over the same times.
    connect(this, &QCustomPlot::beforeReplot, this, [this] { view_.invalidate(); });
    connect(this, &QCustomPlot::afterReplot, this, [this] { sinceReplot_.start(); });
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
    requestReplot();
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
    yAxis2->setRange(savedValueRange_);
    zoomed_ = false;
    requestReplot();
    emit zoomChanged();
}

// The rectangle keeps its direction, so one with a clearly negative width undoes the zoom just as
// a drag to the left does.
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
    // Only the left button drags a zoom rectangle; the others only click.
    if (event->button() == Qt::LeftButton)
        QCustomPlot::mousePressEvent(event);
    else
        event->accept();
}

void ChartPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_) {
        // Once set, moved_ stays set until the next press, so returning to the start does not make
        // a click. A move of (2,1) is 3 and still a click; (2,2) is 4 and a drag.
        if ((event->pos() - pressPos_).manhattanLength() > clickSlack) moved_ = true;
        if (pressButton_ == Qt::LeftButton) QCustomPlot::mouseMoveEvent(event);
        return;
    }
    hoverPos_ = event->pos();
    // A running timer is not restarted: steady movement still gets a hit test about every 40 ms,
    // using the newest hoverPos_.
    if (!hoverTimer_->isActive()) hoverTimer_->start();
    QCustomPlot::mouseMoveEvent(event);
}

void ChartPlot::mouseReleaseEvent(QMouseEvent* event)
{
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
    // The first press and release of the pair have already been handled as an ordinary click.
    undoZoom();
}

void ChartPlot::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only while there is a zoom to undo; otherwise it goes on to the base class.
    if (event->key() == Qt::Key_Escape && zoomed_) {
        undoZoom();
        event->accept();
        return;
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
    if (!zoomed_) {
        savedTimeRange_ = xAxis->range();
        savedValueRange_ = yAxis2->range();
    }
    QCustomPlot::processRectZoom(normal, event);
    if (!zoomed_) {
        zoomed_ = true;
        emit zoomChanged();
    }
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
    if (legendEntryAt(hoverPos_) >= 0 || seriesUnder(hoverPos_) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}
