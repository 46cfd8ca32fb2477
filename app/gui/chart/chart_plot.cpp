#include "chart_plot.h"

#include <QApplication>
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
constexpr int min_zoom_pixels = 8;
// A click that moves less than this (Manhattan pixels) is still a click.
constexpr int click_slack = 3;

// A legend entry: check box, a short line in the series' pen, and the name in the series'
// colour; greyed while the series is hidden.
class Series_legend_item final : public QCPAbstractLegendItem
{
public:
    Series_legend_item(QCPLegend* legend, QCPGraph* graph)
        : QCPAbstractLegendItem(legend), graph_(graph)
    {
    }
    QCPGraph* graph() const { return graph_; }

protected:
    void draw(QCPPainter* painter) override
    {
        const bool shown = graph_->visible();
        const QColor grey(150, 150, 150);
        painter->setFont(mFont);
        const QFontMetrics metrics(mFont);
        const int box = box_size(metrics);
        const int cy = mRect.center().y();

        QStyleOptionButton option;
        option.rect = QRect(mRect.left(), cy - box / 2, box, box);
        option.state = QStyle::State_Enabled | (shown ? QStyle::State_On : QStyle::State_Off);
        option.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter,
                                             mParentPlot);

        const int icon_left = mRect.left() + box + spacing;
        QPen pen = graph_->pen();
        if (!shown) pen.setColor(grey);
        painter->setPen(pen);
        painter->drawLine(QPointF(icon_left, cy + 0.5), QPointF(icon_left + icon, cy + 0.5));

        painter->setPen(shown ? graph_->pen().color() : grey);
        const QRect text(icon_left + icon + spacing, mRect.top(),
                         mRect.right() - (icon_left + icon + spacing) + 1, mRect.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, graph_->name());
    }

    QSize minimumOuterSizeHint() const override
    {
        const QFontMetrics metrics(mFont);
        const int box = box_size(metrics);
        const int width =
            box + spacing + icon + spacing + metrics.horizontalAdvance(graph_->name());
        const int height = std::max(box, metrics.height());
        return {width + mMargins.left() + mMargins.right(),
                height + mMargins.top() + mMargins.bottom()};
    }

private:
    static constexpr int spacing = 5;
    static constexpr int icon = 18;
    static int box_size(const QFontMetrics& metrics) { return std::max(12, metrics.height() - 3); }

    QCPGraph* graph_;
};

// Inserts `group` between every three digits of the integer part of a formatted number.
std::string GroupDigits(const std::string& number, const std::string& decimal,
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

// Distance in pixels from `p` to the segment from `a` to `b`.
double DistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    if (length2 <= 0) return QLineF(p, a).length();
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

}  // namespace

int Value_ticker::DecimalsFor(double step)
{
    if (!(step > 0) || !std::isfinite(step)) return 0;
    for (int d = 0; d < 12; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 12;
}

double Value_ticker::getTickStep(const QCPRange& range)
{
    const double step = QCPAxisTicker::getTickStep(range);
    decimals_ = DecimalsFor(step);
    return step;
}

QString Value_ticker::getTickLabel(double tick, const QLocale& locale, QChar, int)
{
    const std::string& decimal = core::LocalFormat().decimal_separator;
    const double tiny = std::pow(10.0, -decimals_) * 1e-6;
    if (std::fabs(tick) < tiny) tick = 0;  // no "-0.00" from rounding noise
    std::string text = core::FormatFixed(tick, decimals_, 0, decimal);
    const std::string group = locale.groupSeparator().toStdString();
    if (!group.empty() && group != decimal) text = GroupDigits(text, decimal, group);
    return QString::fromStdString(text);
}

Chart_plot::Chart_plot(QWidget* parent) : QCustomPlot(parent)
{
    setAutoAddPlottableToLegend(false);
    setInteractions(QCP::Interactions());
    setPlottingHint(QCP::phFastPolylines, true);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);

    yAxis->setVisible(false);
    yAxis->grid()->setVisible(false);
    xAxis2->setVisible(false);
    yAxis2->setVisible(true);
    yAxis2->grid()->setVisible(true);
    yAxis2->setTicker(QSharedPointer<Value_ticker>::create());

    time_ticker_ = QSharedPointer<QCPAxisTickerDateTime>::create();
    time_ticker_->setDateTimeSpec(Qt::UTC);  // Plain_time has no zone: never shift it
    time_ticker_->setDateTimeFormat("h:mm:ss");
    xAxis->setTicker(time_ticker_);

    QFont legend_font = font();
    legend_font.setBold(true);
    legend->setFont(legend_font);
    legend->setVisible(true);
    legend->setSelectableParts(QCPLegend::spNone);
    legend->setBrush(QColor(255, 255, 255, 220));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);

    for (int i = 0; i < series_count; ++i) {
        QCPGraph* graph = addGraph(xAxis, yAxis2);
        auto* data = new Series_data;
        graph->setData(QSharedPointer<QCPGraphDataContainer>(data));
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setAdaptiveSampling(true);
        graph->setSelectable(QCP::stNone);
        graphs_[static_cast<std::size_t>(i)] = graph;
        data_[static_cast<std::size_t>(i)] = data;
        auto* item = new Series_legend_item(legend, graph);
        legend->addItem(item);
        item->setFont(legend_font);
        item->setSelectable(false);
    }

    setSelectionRectMode(QCP::srmZoom);
    axisRect()->setRangeZoomAxes(xAxis, yAxis2);
    selectionRect()->setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
    selectionRect()->setBrush(QColor(80, 120, 220, 40));

    hover_timer_ = new QTimer(this);
    hover_timer_->setSingleShot(true);
    hover_timer_->setInterval(40);
    connect(hover_timer_, &QTimer::timeout, this, &Chart_plot::update_hover_cursor);
}

void Chart_plot::set_series_look(int i, const QString& name, const QColor& color)
{
    QCPGraph* graph = series(i);
    graph->setName(name);
    graph->setPen(QPen(color, 2));
}

void Chart_plot::set_series_shown(int i, bool shown)
{
    series(i)->setVisible(shown);
    replot(rpQueuedReplot);
}

int Chart_plot::series_index(const QCPAbstractPlottable* plottable) const
{
    for (int i = 0; i < series_count; ++i)
        if (series(i) == plottable) return i;
    return -1;
}

std::optional<Chart_plot::Hit> Chart_plot::series_at(const QPointF& pos) const
{
    // Only the points within the tolerance's key range are looked at (binary searches), so a
    // hover over a week of data costs no more than over a few minutes.
    if (!axisRect()->rect().contains(pos.toPoint())) return std::nullopt;
    const double tolerance = selectionTolerance();
    double key_a = xAxis->pixelToCoord(pos.x() - tolerance);
    double key_b = xAxis->pixelToCoord(pos.x() + tolerance);
    if (key_a > key_b) std::swap(key_a, key_b);
    std::optional<Hit> best;
    double best_distance = tolerance;
    // The last series is drawn on top, so it wins a tie.
    for (int i = series_count - 1; i >= 0; --i) {
        const Series_data& points = data(i);
        if (!series(i)->visible() || points.isEmpty()) continue;
        const auto begin = points.findBegin(key_a, true);
        const auto end = points.findEnd(key_b, true);
        double closest_point = std::numeric_limits<double>::infinity();
        int closest_index = 0;
        double distance = closest_point;
        QPointF previous;
        for (auto it = begin; it != end; ++it) {
            const QPointF at(xAxis->coordToPixel(it->key), yAxis2->coordToPixel(it->value));
            const double to_point = QLineF(at, pos).length();
            if (to_point < closest_point) {
                closest_point = to_point;
                closest_index = int(it - points.constBegin());
            }
            distance = std::min(distance, to_point);
            if (it != begin) distance = std::min(distance, DistanceToSegment(pos, previous, at));
            previous = at;
        }
        if (distance < best_distance) {
            best_distance = distance;
            best = Hit{i, closest_index};
        }
    }
    return best;
}

int Chart_plot::legend_entry_at(const QPointF& pos) const
{
    if (!legend->realVisibility()) return -1;
    for (int i = 0; i < legend->itemCount(); ++i) {
        auto* item = dynamic_cast<Series_legend_item*>(legend->item(i));
        if (item && item->outerRect().contains(pos.toPoint())) return series_index(item->graph());
    }
    return -1;
}

void Chart_plot::undo_zoom()
{
    if (!zoomed_) return;
    xAxis->setRange(saved_time_range_);
    yAxis2->setRange(saved_value_range_);
    zoomed_ = false;
    replot(rpQueuedReplot);
    emit zoomChanged();
}

void Chart_plot::zoom_to(const QRect& rect)
{
    processRectZoom(rect, nullptr);
}

void Chart_plot::render_to(QCPPainter& painter, const QSize& size)
{
    toPainter(&painter, size.width(), size.height());
}

void Chart_plot::mousePressEvent(QMouseEvent* event)
{
    emit chartPressed();
    pressed_ = true;
    moved_ = false;
    press_pos_ = event->pos();
    press_button_ = event->button();
    hover_timer_->stop();
    // Only the left button drags a zoom rectangle; the others only click.
    if (event->button() == Qt::LeftButton)
        QCustomPlot::mousePressEvent(event);
    else
        event->accept();
}

void Chart_plot::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_) {
        if ((event->pos() - press_pos_).manhattanLength() > click_slack) moved_ = true;
        if (press_button_ == Qt::LeftButton) QCustomPlot::mouseMoveEvent(event);
        return;
    }
    hover_pos_ = event->pos();
    if (!hover_timer_->isActive()) hover_timer_->start();
    QCustomPlot::mouseMoveEvent(event);
}

void Chart_plot::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && !moved_ && event->button() == press_button_;
    if (event->button() == press_button_) pressed_ = false;
    if (event->button() == Qt::LeftButton) QCustomPlot::mouseReleaseEvent(event);
    if (!click) return;
    const QPointF pos = event->position();
    if (const int entry = legend_entry_at(pos); entry >= 0) {
        if (event->button() == Qt::LeftButton) {
            set_series_shown(entry, !series_shown(entry));
            emit legendClicked(entry);
        }
        return;
    }
    if (const auto hit = series_at(pos))
        emit seriesClicked(hit->series, hit->index, event->button());
}

void Chart_plot::mouseDoubleClickEvent(QMouseEvent* event)
{
    QCustomPlot::mouseDoubleClickEvent(event);
    pressed_ = false;  // the release that follows is not a click of its own
    undo_zoom();
}

void Chart_plot::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && zoomed_) {
        undo_zoom();
        event->accept();
        return;
    }
    QCustomPlot::keyPressEvent(event);
}

void Chart_plot::leaveEvent(QEvent* event)
{
    hover_timer_->stop();
    unsetCursor();
    QCustomPlot::leaveEvent(event);
}

void Chart_plot::processRectZoom(QRect rect, QMouseEvent* event)
{
    // Dragging from right to left undoes the zoom, as in the chart the program's users know.
    if (rect.width() < -min_zoom_pixels) {
        replot(rpQueuedReplot);
        undo_zoom();
        return;
    }
    const QRect normal = rect.normalized();
    if (normal.width() < min_zoom_pixels || normal.height() < min_zoom_pixels) {
        replot(rpQueuedReplot);  // removes the rectangle
        return;
    }
    if (!zoomed_) {
        saved_time_range_ = xAxis->range();
        saved_value_range_ = yAxis2->range();
    }
    QCustomPlot::processRectZoom(normal, event);
    if (!zoomed_) {
        zoomed_ = true;
        emit zoomChanged();
    }
}

void Chart_plot::update_hover_cursor()
{
    if (pressed_ || !underMouse()) return;
    if (legend_entry_at(hover_pos_) >= 0 || series_at(hover_pos_))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}
