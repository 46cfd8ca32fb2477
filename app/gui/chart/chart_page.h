// The "Chart" page: recording (Record and Clear, the current-value labels) and the chart of
// the four channels with its value scale, time frames, trace, zoom, statistics, printing and
// copying. It owns the recording store (the chart series and the "Values" text,
// core::Recording) and installs the "Values" page (ValuesView) beside itself.
//
// A page of the main window like any other (page_host.h): it reaches the main window through
// Page_host, and the main window reaches the recording through Recording_control.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "core/data_files.h"
#include "core/plain_time.h"
#include "core/recording.h"
#include "core/settings.h"
#include "page_host.h"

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

class ChartPage final : public QWidget, public Page, public Recording_control
{
    Q_OBJECT
public:
    static constexpr int series_count = 4;

    // Installs itself into the "Chart" tab and its values view into the "Values" tab, with the
    // default settings until apply_settings. `host` must outlive the page.
    explicit ChartPage(Page_host& host, QWidget* parent = nullptr);
    ~ChartPage() override;

    Chart_plot* plot() const { return plot_; }
    ValuesView* values_view() const { return values_view_; }

    // --- Page -----------------------------------------------------------------------------

    // The chart's start-up: [Graph] colours and visibility, [Chart] MaxY, RAxis, Frame.
    void apply_settings(const core::App_settings& settings) override;
    // What the page changes: [Graph] Visible0..3, [Chart] RAxis and Frame.
    void store_settings(core::App_settings& settings) const override;
    // The chart's hint (IDS_1) and the trace menu.
    void language_changed() override;

    // --- Recording_control ------------------------------------------------------------------

    bool is_recording() const override { return recording_; }
    void toggle_recording() override { RecordBtnClick(); }
    bool can_toggle_recording() const override;
    core::Recording& recording_store() override { return store_; }
    void clear_recording() override { ClearRecording(); }
    core::Point_sink& load_sink() override;
    void finish_load() override;
    void print_chart() override { PrintActionExecute(); }
    void copy_chart() override { CopyActionExecute(); }

    // --- Recording ------------------------------------------------------------------------

    // Completion id 0 (a measurement without error): the session's last measurement.
    void OnSampleDone(int result);
    // The rest of OnSampleDone for `sample`, completed now: ignored unless recording.
    void RecordSample(const core::Measurement& sample);
    const core::Recording& recording_store() const { return store_; }
    // Adds one sample at chart time `x`: plots the finite values, updates the current-value
    // labels, appends its "Values" line (the caller adds no line) and sets `modified`.
    void AppendSample(core::Plain_time x, const core::Measurement& sample);
    // Appends ">" and the wall-clock time now to the "Values" text.
    void AddSegmentHeader();
    // Sets the time base for a new recording segment.
    void BeginSegment();
    // Empties the store and resets the chart view and the time base.
    void ClearRecording();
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

    void build_controls();
    void retranslate();
    void set_record_look();
    void request_replot();
    void set_time_range(double lower, double upper);
    bool all_series_time_span(double& smallest, double& largest) const;
    void fit_time_axis();
    void fit_value_axis();
    void zoom_changed();
    void place_zoom_button();

    Page_host& host_;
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
    QTimer* y_auto_timer_ = nullptr;
    QTimer* statistic_timer_ = nullptr;

    // State.
    bool recording_ = false;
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
