// The chart widget of the "Chart" page: QCustomPlot with four line series on the right value
// axis and the bottom date-time axis, a legend with a check box per series, rectangle zoom
// with undo, and click signals that do not depend on QCustomPlot's selection machinery (which
// the rectangle zoom switches off).
#pragma once

#include <qcustomplot.h>

#include <array>
#include <optional>

#include "series_data.h"

class QTimer;

// Tick labels of the value axis: the user's decimal separator, digit grouping, and as many
// decimals as the tick step needs (none for whole steps).
class ValueTicker final : public QCPAxisTicker
{
public:
    // Decimals needed to write multiples of `step` exactly (0..12).
    static int decimalsFor(double step);

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

private:
    int decimals_ = 0;
};

class ChartPlot final : public QCustomPlot
{
    Q_OBJECT
public:
    static constexpr int seriesCount = 4;

    explicit ChartPlot(QWidget* parent = nullptr);

    QCPAxis* timeAxis() const { return xAxis; }
    QCPAxis* valueAxis() const { return yAxis2; }
    QCPGraph* series(int i) const { return graphs_[static_cast<std::size_t>(i)]; }
    SeriesData& data(int i) const { return *data_[static_cast<std::size_t>(i)]; }
    // Series i draws `data` (the recorder's, shared), instead of the empty series it had.
    void showSeriesData(int i, const QSharedPointer<SeriesData>& data);
    QSharedPointer<QCPAxisTickerDateTime> timeTicker() const { return timeTicker_; }

    // Sets series i's name and colour (line, legend text and check box).
    void setSeriesLook(int i, const QString& name, const QColor& color);
    // Shows or hides series i (the legend entry stays, greyed).
    void setSeriesShown(int i, bool shown);
    bool seriesShown(int i) const { return series(i)->visible(); }
    // Index of `plottable` among the four series, or -1.
    int seriesIndex(const QCPAbstractPlottable* plottable) const;

    // The user's rectangle zoom: while it is on, the view belongs to the user.
    bool zoomed() const { return zoomed_; }
    // Undoes the rectangle zoom: the ranges from before it return.
    void undoZoom();
    // Drops the zoom without restoring the ranges (the data it showed are gone).
    void forgetZoom() { zoomed_ = false; }
    // The time range from before the zoom.
    QCPRange savedTimeRange() const { return savedTimeRange_; }
    // Zooms to a rectangle of widget pixels as a drag would.
    void zoomTo(const QRect& rect);

    // The series under `pos` (widget pixels) and the index of its point nearest to it.
    struct Hit
    {
        int series = -1;
        int index = 0;
    };
    std::optional<Hit> seriesAt(const QPointF& pos) const;
    // The series whose legend entry is under `pos`, or -1.
    int legendEntryAt(const QPointF& pos) const;

    // The chart drawn for printing or copying, `size` in device-independent pixels.
    void renderTo(QCPPainter& painter, const QSize& size);

signals:
    // A click (press and release without a drag) on a series point.
    void seriesClicked(int series, int index, Qt::MouseButton button);
    // A click on a legend entry: its check box has been toggled already.
    void legendClicked(int series);
    // Any mouse press on the chart.
    void chartPressed();
    // The zoom state changed (zoomed() tells which way).
    void zoomChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void processRectZoom(QRect rect, QMouseEvent* event) override;

private:
    void updateHoverCursor();

    std::array<QCPGraph*, seriesCount> graphs_{};
    std::array<SeriesData*, seriesCount> data_{};
    QSharedPointer<QCPAxisTickerDateTime> timeTicker_;
    bool zoomed_ = false;
    QCPRange savedTimeRange_;
    QCPRange savedValueRange_;
    bool pressed_ = false;
    bool moved_ = false;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    QPoint pressPos_;
    QTimer* hoverTimer_ = nullptr;
    QPoint hoverPos_;
};
