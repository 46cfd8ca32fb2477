// SPDX-License-Identifier: GPL-3.0-or-later
// The "Chart" page: the view of the recording (Record and Clear, the current-value labels) and
// the chart of the four channels with its value scale, time frames, trace, zoom, statistics,
// printing and copying, and the "Values" page (ValuesView) the shell puts beside it. It owns
// no data: the recording document does, and the page follows it (core::RecordingObserver) and
// the acquisition's Record state.
//
// A page of the main window like any other (page.h): it reaches the shell only through
// DeviceAccess (the Record button is a device control) and StatusLine (the statistics).
#pragma once

#include <QWidget>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/measurement.h"
#include "core/files/data_files.h"
#include "core/files/recording_document.h"
#include "core/files/settings.h"
#include "core/recording/time_window.h"
#include "page.h"
#include "statistics_strip.h"

class QAction;
class QCPPainter;
class QPaintDevice;
class QActionGroup;
class QLabel;
class QMenu;
class QPrinter;
class QTimer;
class QToolButton;

namespace Ui {
class ChartPage;
}

class ChartPlot;
class Acquisition;
class StandardsRegister;
class StretchesPanel;
class ValuesView;
class CalibrationPointsTarget;

// A row of the value scale: the right axis spans [-MaxY, MaxY] / divisor.
struct ScaleRow
{
    double divisor;
    const char* label;
};
inline constexpr std::array<ScaleRow, 12> scaleRows{{
    {1, "1000"},
    {5, "200"},
    {20, "50"},
    {100, "10"},
    {500, "2"},
    {2000, "0.5"},
    {10000, "0.1"},
    {50000, "0.02"},
    {200000, "0.005"},
    {1000000, "0.001"},
    {10000000, "0.0001"},
    {100000000, "0.00001"},
}};

// The time frames of the sliding view.
inline constexpr std::array<int, 5> frameSeconds{300, 900, 1800, 3600, 7200};

class ChartPage final : public QWidget, public Page, private core::RecordingObserver
{
    Q_OBJECT
public:
    // T1, R1, T2, R2 and the difference between the two channels (ChartPlot's series).
    static constexpr int seriesCount = 5;
    static constexpr int differenceSeries = 4;

    // Shows the document `acquisition` records into, with the default settings until
    // applySettings. `acquisition` (and its document), `device` and `status` must outlive the
    // page.
    ChartPage(Acquisition& acquisition, DeviceAccess& device, StatusLine& status,
              QWidget* parent = nullptr);
    ~ChartPage() override;

    ChartPlot* plot() const { return plot_; }
    // The stable stretches beside the chart (shown with the Stretches button).
    StretchesPanel* stretchesPanel() const { return stretches_; }
    // The live statistics under the chart (StatisticsAction).
    StatisticsStrip* statisticsStrip() const { return strip_; }
    // View -> Cursors and View -> Statistics strip, for the shell's menu.
    QAction* cursorsAction() const;
    QAction* statisticsAction() const;
    // Each shown channel's change from cursor A to cursor B (the values of the points nearest
    // to them; NaN where there is none), with the series it belongs to.
    struct CursorChange
    {
        int series = 0;
        double from = 0;
        double to = 0;
        double change() const { return to - from; }
    };
    std::vector<CursorChange> cursorChanges() const;
    // Where the stretches' "Send to calculator" puts its points (asked when sending).
    void setCalibrationTarget(std::function<CalibrationPointsTarget*()> target);
    // The register of reference standards the stable stretches choose from.
    void setStandards(StandardsRegister* standards);
    // The "Values" page, for the shell to put into its tab.
    ValuesView* valuesView() const { return valuesView_; }

    // --- Page -----------------------------------------------------------------------------

    // The chart's start-up: [Graph] colours and visibility, [Chart] MaxY, RAxis, Frame, and the
    // options of applyChartOptions.
    void applySettings(const core::AppSettings& settings) override;
    // What the page changes: [Graph] Visible0..4, [Chart] RAxis and Frame.
    void storeSettings(core::AppSettings& settings) const override;
    // The chart's hint (IDS_1) and the trace menu.
    void languageChanged() override;
    // Another thermometer: its temperature unit is not known yet (°C, as the device starts).
    void selectionChanged(QevHandle previous, QevHandle current) override;

    // The options of the "App settings" dialog, also after it was closed with OK: one value
    // axis or two, the colour set, which difference the fifth series shows.
    void applyChartOptions(const core::AppSettings& settings);
    // The unit the selected thermometer reports temperatures in ("°C" or "°F"), for the labels
    // and axes.
    void setTemperatureUnit(const QString& unit);
    const QString& temperatureUnit() const { return temperatureUnit_; }
    // The chart channel the difference series shows (core::temperatureDifference or
    // core::resistanceDifference), and its name ("T1 − T2") and unit ("mK").
    std::size_t differenceChannel() const;
    QString differenceName() const;
    QString differenceUnit() const;
    // The name and unit of series i ("T1", "°C").
    QString seriesName(int series) const;
    void showValueToolTip(int series);
    QString seriesUnit(int series) const;
    // The colour series i is drawn in (the chosen set, readable on the chart's background).
    QColor seriesColor(int series) const;

    // The Record button is enabled (Ctrl+R acts only then).
    bool canToggleRecording() const;
    // The Print and Copy actions: the chart on the printer (after the print set-up prompt) and
    // on the clipboard.
    void printChart();
    void copyChart();
    // "Save chart as...": a PNG, SVG or PDF file (by the name's suffix; PNG for any other) of
    // the size asked for, with the printout's title line above the chart, on the chart's own
    // background. saveChartTo does it without asking; false, with `error`, when it failed.
    void saveChartImage();
    bool saveChartTo(const QString& path, const QSize& size, QString* error = nullptr);
    QAction* saveChartAction() const;
    // The columns "Export for analysis" writes: the difference the chart shows, if it shows
    // one, and the thermometer's temperature unit.
    core::AnalysisExport analysisColumns() const;
    // The view after a bulk load: last frame or whole plot, trace off, "Whole plot" and
    // "Auto" checked.
    void fitViewToData();
    // Marks the current value of series `series` (0..3) as in alarm (`why` in its tool tip and
    // accessible name), or no longer. A Clear or an open takes every mark away.
    void setChannelAlarm(int series, bool alarmed, const QString& why = {});
    bool channelAlarmed(int series) const;

    // --- View state -------------------------------------------------------------------------

    int traceChannel() const { return traceChannel_; }
    int frameIndex() const { return frameIndex_; }
    double frameWidth() const { return timeWindow_.frameWidth(); }
    // The time axis' policy: what it shows of the recording and where the scroll bar stands.
    const core::TimeWindow& timeWindow() const { return timeWindow_; }
    const QString& statText() const { return statText_; }
    // Smallest and largest chart time over the shown series (false when they hold no point).
    bool dataTimeSpan(double& smallest, double& largest) const;

public slots:
    // Recording.
    void onRecordClicked();
    void onClearClicked();
    void onRecordingChanged();
    // The current-value labels show `sample` (and the difference of its channels).
    void showCurrentValues(const core::Measurement& sample);
    // Value scale.
    void onScaleChanged(int position);
    void applyValueAuto(bool fromUser);
    void onValueAutoTimeout();
    // Time axis.
    void onWholePlotClicked();
    void onScrollChanged(int position);
    void onFrameClicked();
    void onFrameChosen(int index);
    void updateTimeFormat();
    // Trace.
    void onTraceClicked();
    void onTraceChosen(int tag);
    void stopTrace();
    void buildTraceMenu();
    // Keeps the traced value and, while the view follows, the newest data in view.
    void followTrace();
    // Mouse on the chart.
    void onChartPressed();
    void onLegendClicked(int series);
    void onSeriesClicked(int series, std::size_t sample, Qt::MouseButton button);
    void onStatisticTimeout();
    void resetZoom();
    // View -> Cursors, View -> Statistics strip.
    void setCursorsShown(bool shown);
    void setStatisticsShown(bool shown);

public:
    // Draws the chart on `printer` filling its page under the title line; false when the
    // printer cannot be opened.
    bool printTo(QPrinter& printer);
    // The printout's title line: the file name (or "unsaved"), the thermometers the headers
    // name, when the recording began and the date of printing.
    QString printTitle() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The title line and under it the chart, filling `size` of `device`.
    void paintTitledChart(QCPPainter& painter, const QSize& size, QPaintDevice& device,
                          const QColor& titleColor);

    // --- core::RecordingObserver ---
    void onSampleAppended(const core::Sample& sample, bool live) override;
    void onLinesAppended(std::size_t first, std::size_t count) override;
    void onSegmentBegun(bool monthStartOrigin) override;
    void onCleared() override;
    void onLoaded() override;
    void onCurrentValuesShown(const core::Measurement& values) override;

    void buildControls();
    void connectControls();
    void retranslate();
    void announceValue(int series);
    // The series' names, colours, captions and axes from the options and the palette.
    void showSeriesLooks();
    void setRecordLook();
    void requestReplot();
    // The time extent of the shown series' points, as the time window takes it.
    std::optional<core::TimeSpan> dataExtent() const;
    // The time axis and the scroll bar as the time window answers; true when the axis moved.
    bool showTimeWindow();
    // A time axis set from outside the page (a program, a test) is where the view is now.
    void takeOutsideView();
    void fitValueAxis();
    // With two axes, each fitted to its shown series' values within the shown time range;
    // with one, fitValueAxis while "Auto" fits all.
    void fitValueAxes();
    // The chart channel series i shows.
    std::size_t channelOf(int series) const;
    void zoomChanged();
    void placeZoomButton();
    // The cursors' readout, and the strip's figures out of date.
    void showCursors();
    void requestStatistics();
    // What the strip summarises: the shown channels over the view, or between the cursors.
    StatisticsStrip::Request statisticsRequest() const;
    // A recording time as the chart shows it ("d h:nn:ss" with the recording's day).
    QString chartTime(double time) const;
    // The decimals of series i's values as the strip and the cursors show them.
    int decimalsOf(int series) const;

    Acquisition& acquisition_;
    core::RecordingDocument& document_;
    const core::Recording& recording_;
    StatusLine& status_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<Ui::ChartPage> ui_;

    // Widgets made in code: the chart and its parts, the pages beside it, the menus.
    ChartPlot* plot_ = nullptr;
    ValuesView* valuesView_ = nullptr;
    StretchesPanel* stretches_ = nullptr;
    StatisticsStrip* strip_ = nullptr;
    std::array<QLabel*, seriesCount> valueLabels_{};
    std::array<QString, seriesCount> alarms_{};  // why each series is in alarm; empty: it is not
    std::array<QLabel*, seriesCount> nameLabels_{};
    QMenu* frameMenu_ = nullptr;
    QActionGroup* frameGroup_ = nullptr;
    QMenu* traceMenu_ = nullptr;
    QToolButton* zoomButton_ = nullptr;
    QTimer* valueAutoTimer_ = nullptr;
    QTimer* statisticTimer_ = nullptr;

    // State.
    core::TimeWindow timeWindow_;
    double maxY_ = 2000;
    double minY_ = -2000;
    int frameIndex_ = 1;
    int traceChannel_ = 0;  // 0: none, 1..5: series index + 1
    QString statText_;
    bool valueAuto_ = false;  // the value axis fits all shown series
    // The options (applyChartOptions) and the colours of the settings file.
    std::array<QColor, seriesCount> configuredColors_;
    core::ChartPalette palette_ = core::ChartPalette::Configured;
    core::DifferenceQuantity difference_ = core::DifferenceQuantity::Temperature;
    bool twoAxes_ = false;
    QString temperatureUnit_ = QStringLiteral("°C");
    // What the current-value labels show (no value at first).
    core::Measurement shownValues_{{NAN, NAN, NAN, NAN}};
};
