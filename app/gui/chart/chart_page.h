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
#include <functional>
#include <memory>

#include "core/measurement.h"
#include "core/recording_document.h"
#include "core/settings.h"
#include "page.h"

class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;
class QVBoxLayout;
class QToolButton;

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
    static constexpr int seriesCount = 4;

    // Shows the document `acquisition` records into, with the default settings until
    // applySettings. `acquisition` (and its document), `device` and `status` must outlive the
    // page.
    ChartPage(Acquisition& acquisition, DeviceAccess& device, StatusLine& status,
              QWidget* parent = nullptr);
    ~ChartPage() override;

    ChartPlot* plot() const { return plot_; }
    // The stable stretches beside the chart (shown with the Stretches button).
    StretchesPanel* stretchesPanel() const { return stretches_; }
    // Where the stretches' "Send to calculator" puts its points (asked when sending).
    void setCalibrationTarget(std::function<CalibrationPointsTarget*()> target);
    // The register of reference standards the stable stretches choose from.
    void setStandards(StandardsRegister* standards);
    // The "Values" page, for the shell to put into its tab.
    ValuesView* valuesView() const { return valuesView_; }

    // --- Page -----------------------------------------------------------------------------

    // The chart's start-up: [Graph] colours and visibility, [Chart] MaxY, RAxis, Frame.
    void applySettings(const core::AppSettings& settings) override;
    // What the page changes: [Graph] Visible0..3, [Chart] RAxis and Frame.
    void storeSettings(core::AppSettings& settings) const override;
    // The chart's hint (IDS_1) and the trace menu.
    void languageChanged() override;

    // The Record button is enabled (Ctrl+R acts only then).
    bool canToggleRecording() const;
    // The Print and Copy actions: the chart on the printer (after the print set-up prompt) and
    // on the clipboard.
    void printChart();
    void copyChart();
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
    double frameWidth() const { return frameWidth_; }
    const QString& statText() const { return statText_; }
    // Smallest and largest chart time over the shown series (false when they hold no point).
    bool dataTimeSpan(double& smallest, double& largest) const;

public slots:
    // Recording.
    void onRecordClicked();
    void onClearClicked();
    void onRecordingChanged();
    // The four current-value labels show `sample`.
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
    void followTrace();
    // Mouse on the chart.
    void onChartPressed();
    void onLegendClicked(int series);
    void onSeriesClicked(int series, std::size_t sample, Qt::MouseButton button);
    void onStatisticTimeout();
    void resetZoom();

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
    // --- core::RecordingObserver ---
    void sampleAppended(const core::Sample& sample, bool live) override;
    void linesAppended(std::size_t first, std::size_t count) override;
    void segmentBegun(bool monthStartOrigin) override;
    void cleared() override;
    void loaded() override;
    void currentValuesShown(const core::Measurement& values) override;

    void buildControls();
    QVBoxLayout* buildLeftColumn();
    QVBoxLayout* buildRightColumn();
    void connectControls();
    void retranslate();
    void announceValue(int series);
    void setRecordLook();
    void requestReplot();
    void setTimeRange(double lower, double upper);
    // The time axis' rules (chart_page.cpp, "Time axis"): the last frame, following the newest
    // data, the scroll bar from the view, and the scroll bar's travel: the end of the last
    // frame and the recording's span (false when there is nothing to scroll through).
    void showLastFrame();
    void followNewest();
    void syncScrollBar();
    bool scrollSpan(double& lastEnd, double& span) const;
    void fitTimeAxis();
    void fitValueAxis();
    void zoomChanged();
    void placeZoomButton();

    Acquisition& acquisition_;
    core::RecordingDocument& document_;
    const core::Recording& recording_;
    StatusLine& status_;
    std::unique_ptr<QPrinter> printer_;

    // Widgets.
    ChartPlot* plot_ = nullptr;
    ValuesView* valuesView_ = nullptr;
    StretchesPanel* stretches_ = nullptr;
    QPushButton* stretchesButton_ = nullptr;
    std::array<QLabel*, seriesCount> valueLabels_{};
    std::array<QString, seriesCount> alarms_{};  // why each series is in alarm; empty: it is not
    QPushButton* recordButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* scaleLabel_ = nullptr;
    QSlider* scaleSlider_ = nullptr;
    QCheckBox* valueAutoCheck_ = nullptr;
    QPushButton* frameButton_ = nullptr;
    QMenu* frameMenu_ = nullptr;
    QActionGroup* frameGroup_ = nullptr;
    QPushButton* traceButton_ = nullptr;
    QLabel* traceLabel_ = nullptr;
    QMenu* traceMenu_ = nullptr;
    QCheckBox* wholePlotCheck_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QToolButton* zoomButton_ = nullptr;
    QTimer* valueAutoTimer_ = nullptr;
    QTimer* statisticTimer_ = nullptr;

    // State.
    double maxY_ = 2000;
    double minY_ = -2000;
    int frameIndex_ = 1;
    double frameWidth_ = 900;  // seconds
    double viewStart_ = 0;     // the manual view, remembered while the whole plot shows
    double viewEnd_ = 0;
    bool following_ = true;  // the manual view follows the newest data
    int traceChannel_ = 0;   // 0: none, 1..4: series index + 1
    QString statText_;
    bool timeAuto_ = false;   // "Whole plot": the time axis shows all data
    bool valueAuto_ = false;  // the value axis fits all shown series
};
