// SPDX-License-Identifier: GPL-3.0-or-later
// The chart widget of the "Chart" page: QCustomPlot with the four channels of the recording's
// samples on the right value axis and the bottom date-time axis (drawn from their
// level-of-detail index, lod_graph.h), a legend with a check box per series, rectangle zoom
// with undo, and click signals that do not depend on QCustomPlot's selection machinery (which
// the rectangle zoom switches off). Replots asked for are merged to the screen's frame rate.
#pragma once

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QPointer>
#include <array>
#include <optional>
#include <vector>

#include "core/recording/sample_series.h"
#include "core/recording/statistics.h"
#include "lod_graph.h"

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

// Labels of the time axis: chart times are zone-less (their time of day shown as UTC), and
// the day before the time counts the recording's days from its day origin, as the sample
// lines do, so that it goes on past a month's end instead of starting again at 1. Formats the
// labels itself rather than through the local time zone, which costs a look at the zone files
// for every label of every replot; QCPAxisTickerDateTime still chooses the tick steps.
class TimeTicker final : public QCPAxisTickerDateTime
{
public:
    TimeTicker();

    // The time of day alone, or the recording's day (day 1 on the day of `dayOrigin`) first.
    void setTimeFormat(core::TimeAxisFormat format, core::PlainTime dayOrigin);
    core::TimeAxisFormat timeFormat() const { return format_; }
    core::PlainTime dayOrigin() const { return dayOrigin_; }

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

private:
    core::TimeAxisFormat format_ = core::TimeAxisFormat::TimeOfDay;
    core::PlainTime dayOrigin_ = 0;
};

class ChartPlot final : public QCustomPlot
{
    Q_OBJECT
public:
    // T1, R1, T2, R2 and the difference between the two channels (T1 - T2 or R1 - R2).
    static constexpr int seriesCount = 5;
    static constexpr int differenceSeries = 4;

    // Draws the channels of `samples`, which must outlive the plot.
    explicit ChartPlot(const core::SampleSeries& samples, QWidget* parent = nullptr);

    QCPAxis* timeAxis() const { return xAxis; }
    // The right value axis: all series with one axis; the resistances with two.
    QCPAxis* valueAxis() const { return yAxis2; }
    // The axis series i is plotted against.
    QCPAxis* valueAxisOf(int i) const { return series(i)->valueAxis(); }
    // The value axes series are plotted against now (the right one first).
    QList<QCPAxis*> valueAxes() const;
    LodGraph* series(int i) const { return graphs_[static_cast<std::size_t>(i)]; }

    // One value axis for all series (the default), or temperatures on a left axis,
    // resistances on the right one and the difference on an axis of its own beside the
    // quantity it is of; each axis then carries its `labels` (temperature, resistance,
    // difference).
    struct AxisLabels
    {
        QString temperature;
        QString resistance;
        QString difference;
    };
    void setTwoAxes(bool on, const AxisLabels& labels);
    bool twoAxes() const { return twoAxes_; }
    // The chart channel of the difference series (core::temperatureDifference or
    // core::resistanceDifference).
    void setDifferenceChannel(std::size_t channel);
    // Background, axes, grid and legend from `palette` (the application's, light or dark).
    void applyPalette(const QPalette& palette);
    const core::SampleSeries& samples() const { return view_.samples(); }
    // Points (finite values) of series i.
    std::size_t pointCount(int i) const { return samples().extent(std::size_t(i)).points; }
    QSharedPointer<TimeTicker> timeTicker() const { return timeTicker_; }

    // A replot at the next frame: however many are asked for, at most one per frame of the
    // screen, and the first after a pause at once (from the event loop).
    void requestReplot();

    // Sets series i's name and colour (line, legend text and check box).
    void setSeriesLook(int i, const QString& name, const QColor& color);
    // Shows or hides series i (the legend entry stays, greyed).
    void setSeriesShown(int i, bool shown);
    bool seriesShown(int i) const { return series(i)->visible(); }
    // Index of `plottable` among the four series, or -1.
    int seriesIndex(const QCPAbstractPlottable* plottable) const;

    // The user's zoom (a rectangle, the wheel, the keys): while it is on, the view belongs to
    // the user. timeZoomed: it changed the time axis too (Ctrl+wheel and the Up and Down keys
    // change only the values, and the time axis goes on following the data).
    bool zoomed() const { return zoomed_; }
    bool timeZoomed() const { return zoomed_ && timeZoomed_; }
    // Undoes the rectangle zoom: the ranges from before it return.
    void undoZoom();
    // Drops the zoom without restoring the ranges (the data it showed are gone).
    void forgetZoom() { zoomed_ = timeZoomed_ = false; }
    // Zooms the time axis by `factor` (below 1: in) around chart time `centre`, or the value
    // axes around the values at widget row `row`, as the wheel does.
    void zoomTime(double factor, double centre);
    void zoomValues(double factor, double row);

    // Two vertical cursors, A (0) and B (1), at chart times; dragged with the mouse.
    void setTimeCursorsShown(bool shown);
    bool timeCursorsShown() const;
    double timeCursor(int index) const;
    void setTimeCursor(int index, double time);
    // The cursor within a few pixels of widget column `x`, or -1.
    int timeCursorAt(double x) const;
    // Zooms to a rectangle of widget pixels as a drag would.
    void zoomTo(const QRect& rect);

    // The series under `pos` (widget pixels) and the sample of its point nearest to it.
    struct Hit
    {
        int series = -1;
        std::size_t sample = 0;
    };
    std::optional<Hit> seriesAt(const QPointF& pos) const;
    // The series under `pos`, or -1: the hover's test, which needs no point.
    int seriesUnder(const QPointF& pos) const;
    // The series whose legend entry is under `pos`, or -1.
    int legendEntryAt(const QPointF& pos) const;

    // The chart drawn for printing or copying, `size` in device-independent pixels.
    void renderTo(QCPPainter& painter, const QSize& size);

    // Time ranges shaded behind the series (the stable stretches); `ticked` ones stronger.
    struct ShadedRange
    {
        double from = 0;
        double to = 0;
        bool ticked = false;
    };
    void setShadedRanges(std::vector<ShadedRange> ranges);
    const std::vector<ShadedRange>& shadedRanges() const;

    // Alarms at their times (a recording's alarms file, or raised while recording): a line
    // over the whole height in the colour of its series (dark red for the run's alarms, series
    // -1), solid where an alarm was raised with its text at the top, dotted where it cleared.
    struct AlarmMark
    {
        double time = 0;
        int series = -1;
        bool raised = true;
        QString text;
    };
    void setAlarmMarks(std::vector<AlarmMark> marks);
    void addAlarmMark(AlarmMark mark);
    const std::vector<AlarmMark>& alarmMarks() const;

signals:
    // A click (press and release without a drag) on a series: the sample of its point.
    void seriesClicked(int series, std::size_t sample, Qt::MouseButton button);
    // A click on a legend entry: its check box has been toggled already.
    void legendClicked(int series);
    // Any mouse press on the chart.
    void chartPressed();
    // The user zoomed (again), or the zoom was undone: zoomed() tells which.
    void zoomChanged();
    // A time range was dragged out with Shift held (no zoom): [from, to] in chart time.
    void rangeChosen(double from, double to);
    // A cursor was dragged (or set).
    void timeCursorsMoved();
    // The keys asked to move the time axis by `fraction` of its width (Left, Right), or to its
    // start (Home: position 0) or the newest data (End: position 100), as the scroll bar does.
    void panRequested(double fraction);
    void scrollRequested(int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void processRectZoom(QRect rect, QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateHoverCursor();
    // The series' axes and the query's channels after a change of axes, channel or visibility.
    void placeSeries();
    // The ranges of the time axis and every value axis, before a zoom.
    void saveRanges();
    // The distance from `pos` to the nearest shown series within the tolerance (-1: none).
    double nearestSeries(const QPointF& pos, int& series) const;

    SampleView view_;
    std::array<LodGraph*, seriesCount> graphs_{};
    class RangeShading;
    RangeShading* shading_ = nullptr;
    class AlarmMarks;
    AlarmMarks* marks_ = nullptr;
    class CursorLines;
    CursorLines* cursors_ = nullptr;
    int draggedCursor_ = -1;
    // A zoom step began: the ranges before the first are kept, and the time axis' part noted.
    void beginZoom(bool time);
    QSharedPointer<TimeTicker> timeTicker_;
    bool zoomed_ = false;
    bool timeZoomed_ = false;
    bool twoAxes_ = false;
    // The differences' own axes with two axes: beside the temperatures (left) or the
    // resistances (right).
    QCPAxis* leftDifferenceAxis_ = nullptr;
    QCPAxis* rightDifferenceAxis_ = nullptr;
    QCPRange savedTimeRange_;
    QList<QPair<QPointer<QCPAxis>, QCPRange>> savedValueRanges_;
    bool pressed_ = false;
    bool moved_ = false;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    QPoint pressPos_;
    QTimer* hoverTimer_ = nullptr;
    QPoint hoverPos_;
    QTimer* replotTimer_ = nullptr;
    QElapsedTimer sinceReplot_;
};
