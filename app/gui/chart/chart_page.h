// The "Chart" page: recording (poll timer, Record and Clear, the current-value labels) and the
// chart of the four channels with its value scale, time frames, trace, zoom, statistics,
// printing and copying. It owns the recording store (the chart series and the "Values" text,
// core::Recording) and builds the "Values" page (ValuesView) into the container it is given.
//
// The main window reaches the page through the public operations below and implements
// Chart_host for what the page needs from it; README.md lists both sides.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "chart_host.h"
#include "core/data_files.h"
#include "core/plain_time.h"
#include "core/recording.h"
#include "core/settings.h"

class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;
class QToolButton;

namespace gui {

class Chart_plot;
class ValuesView;

// A row of the value scale: the right axis spans [-MaxY, MaxY] / divisor.
struct Scale_row
{
    double divisor;
    const char* label;
};
inline constexpr std::array<Scale_row, 12> scale_rows{{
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
inline constexpr std::array<int, 5> frame_seconds{300, 900, 1800, 3600, 7200};

// Shows a QPrintDialog for `printer`; true when the user confirmed. The plain implementation of
// Chart_host::print_setup.
bool RunPrintDialog(QPrinter& printer, QWidget* parent);

class ChartPage final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int series_count = 4;

    // Builds the page from the settings ([Graph] colours and visibility, [Chart] MaxY, RAxis,
    // Frame) and the "Values" view inside `values_parent` (its layout, or a new one).
    // `host` and `clock` must outlive the page.
    ChartPage(Chart_host& host, const core::App_settings& settings, QWidget* values_parent,
              const core::Clock& clock = core::SystemClock(), QWidget* parent = nullptr);
    ~ChartPage() override;

    Chart_plot* plot() const { return plot_; }
    ValuesView* values_view() const { return values_view_; }

    // --- Called by the main window ---------------------------------------------------------

    // Completion id 0 (a measurement without error).
    void OnSampleDone(int result);
    bool recording() const { return recording_; }
    // RecordBtn is enabled (a thermometer is selected); Ctrl+R acts only then.
    bool record_enabled() const;
    // ShowDeviceSelected / ShowNoDevice: RecordBtn enabled or disabled; the latter also
    // stops a recording as the Record button would.
    void ShowDeviceSelected();
    void ShowNoDevice();
    // ApplyPollTime: DataTimer's interval = `seconds` (1..3600) x 1000 ms.
    void ApplyPollTime(int seconds);
    // The settings dialog stops DataTimer while it is shown (true) and restores it (false).
    void SuspendPolling(bool suspend);
    // What the page changes in the settings: [Graph] Visible0..3, [Chart] RAxis and Frame.
    void SaveSettings(core::App_settings& settings) const;

    // --- The recording store, also for the data files and the log page ---------------------

    core::Recording& recording_store() { return store_; }
    const core::Recording& recording_store() const { return store_; }
    // The chart side of a bulk load (core::LoadDataFile): points go straight to the series.
    core::Point_sink& point_sink();
    // Adds one sample at chart time `x`: plots the finite values, updates the current-value
    // labels, appends its "Values" line (the caller adds no line) and sets `modified`.
    void AppendSample(core::Plain_time x, const core::Measurement& sample);
    // Appends ">" and the wall-clock time now to the "Values" text.
    void AddSegmentHeader();
    // Sets the time base for a new recording segment.
    void BeginSegment();
    // Empties the store and resets the chart view and the time base.
    void ClearRecording();
    // The "Values" text was filled as a whole (a loaded file): the view starts again.
    void ValuesChanged();
    // The view after a bulk load: last frame or whole plot, trace off, "Whole plot" and
    // "Auto" checked.
    void FitViewToData();

    // Heap bytes of the chart series and the "Values" store.
    std::size_t memory_bytes() const;

    // --- View state -------------------------------------------------------------------------

    int trace_channel() const { return trace_channel_; }
    int frame_index() const { return frame_index_; }
    double frame_width() const { return frame_width_; }
    const QString& stat_text() const { return stat_text_; }
    // Smallest and largest chart time over the shown series (false when they hold no point).
    bool data_time_span(double& smallest, double& largest) const;

public slots:
    // Recording.
    void RecordBtnClick();
    void ClearBtnClick();
    void DataTimerTimer();
    // Value scale.
    void TrackBarChange(int position);
    void cbYAutoClick(bool from_user);
    void YAutoTimerTimer();
    // Time axis.
    void cbXAutoClick();
    void ScrollBarChange(int position);
    void FrameBtnClick();
    void FramePopupItemClick(int index);
    void UpdateTimeFormat();
    // Trace.
    void CatchBtnClick();
    void TraceItemClick(int tag);
    void TraceOff();
    void BuildTraceMenu();
    void FollowTrace();
    // Mouse on the chart.
    void ChartClick();
    void ChartClickLegend(int series);
    void SeriesClick(int series, int index, Qt::MouseButton button);
    void StatisticTimerTimer();
    void ResetZoom();
    // Printing and copying (the main window's PrintAction and CopyAction).
    void PrintActionExecute();
    void CopyActionExecute();

public:
    // Draws the chart on `printer` filling its page; false when the printer cannot be opened.
    bool PrintTo(QPrinter& printer);

protected:
    void changeEvent(QEvent* event) override;

private:
    class Chart_sink;

    void build_controls(QWidget* values_parent);
    void start_up(const core::App_settings& settings);
    void retranslate();
    void set_record_look();
    void request_replot();
    void set_time_range(double lower, double upper);
    bool all_series_time_span(double& smallest, double& largest) const;
    void fit_time_axis();
    void fit_value_axis();
    void zoom_changed();
    void place_zoom_button();

    Chart_host& host_;
    core::Recording store_;
    std::unique_ptr<Chart_sink> sink_;
    std::unique_ptr<QPrinter> printer_;

    // Widgets.
    Chart_plot* plot_ = nullptr;
    ValuesView* values_view_ = nullptr;
    std::array<QLabel*, series_count> value_labels_{};
    QPushButton* record_btn_ = nullptr;
    QPushButton* clear_btn_ = nullptr;
    QLabel* st_y_scale_ = nullptr;
    QSlider* track_bar_ = nullptr;
    QCheckBox* cb_y_auto_ = nullptr;
    QPushButton* frame_btn_ = nullptr;
    QMenu* frame_popup_ = nullptr;
    QActionGroup* frame_group_ = nullptr;
    QPushButton* catch_btn_ = nullptr;
    QLabel* catch_pnl_ = nullptr;
    QMenu* catch_popup_ = nullptr;
    QCheckBox* cb_x_auto_ = nullptr;
    QScrollBar* scroll_bar_ = nullptr;
    QToolButton* zoom_btn_ = nullptr;
    QTimer* data_timer_ = nullptr;
    QTimer* y_auto_timer_ = nullptr;
    QTimer* statistic_timer_ = nullptr;

    // State.
    bool recording_ = false;
    bool polling_suspended_ = false;
    double max_y_ = 2000;
    double min_y_ = -2000;
    int frame_index_ = 1;
    double frame_width_ = 900;  // seconds
    double view_start_ = 0;
    double view_end_ = 0;
    int last_scroll_pos_ = 100;
    int trace_channel_ = 0;  // 0: none, 1..4: series index + 1
    QString stat_text_;
    bool time_auto_ = false;   // "Whole plot": the time axis shows all data
    bool value_auto_ = false;  // the value axis fits all shown series
    bool follow_after_zoom_ = false;
};

}  // namespace gui
