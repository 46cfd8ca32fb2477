#include "chart_page.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart_plot.h"
#include "core/helper.h"
#include "core/qev_device.h"
#include "core/statistics.h"
#include "messages.h"
#include "prompts.h"
#include "values_view.h"

namespace {

const char* const series_names[ChartPage::series_count] = {"T1", "R1", "T2", "R2"};
const char* const value_label_names[ChartPage::series_count] = {"T1CurValue", "R1CurValue",
                                                                "T2CurValue", "R2CurValue"};
const char* const frame_item_names[frame_seconds.size()] = {"FramePopupItem", "N151", "N301", "N11",
                                                            "N21"};
const char* const frame_captions[frame_seconds.size()] = {
    QT_TRANSLATE_NOOP("ChartPage", "5 minutes"),  QT_TRANSLATE_NOOP("ChartPage", "15 minutes"),
    QT_TRANSLATE_NOOP("ChartPage", "30 minutes"), QT_TRANSLATE_NOOP("ChartPage", "1 hour"),
    QT_TRANSLATE_NOOP("ChartPage", "2 hours"),
};

constexpr int y_auto_interval_ms = 3000;
constexpr int statistic_delay_ms = 250;
// The automatic value scale leaves this share of the span free above and below the data.
constexpr double value_fit_margin = 0.02;

// A colour as the settings file stores it: 0x00BBGGRR.
QColor SettingsColor(int bgr)
{
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

// The Record button's images: 0 a red dot (record), 1 a dark square (stop).
QIcon RecordIcon(int index)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (index == 0) {
        painter.setPen(QPen(QColor(120, 0, 0), 2));
        painter.setBrush(QColor(220, 30, 30));
        painter.drawEllipse(QRectF(5, 5, 22, 22));
    } else {
        painter.setPen(QPen(QColor(20, 20, 20), 2));
        painter.setBrush(QColor(70, 70, 70));
        painter.drawRect(QRectF(7, 7, 18, 18));
    }
    return QIcon(pixmap);
}

// Sets `axis` to [lower, upper]; an empty span keeps the axis' span, centred on the value.
void SetRange(QCPAxis* axis, double lower, double upper)
{
    if (!std::isfinite(lower) || !std::isfinite(upper)) return;
    if (!(upper > lower)) {
        const double span = axis->range().size();
        const double centre = lower;
        lower = centre - span / 2;
        upper = centre + span / 2;
    }
    axis->setRange(lower, upper);
}

}  // namespace

// The points of a bulk load, collected per series and handed to the chart at once
// (finish_load): one sort at most, and no replot per point.
class ChartPage::Chart_sink final : public core::Point_sink
{
public:
    void add_point(int series, double x, double y) override
    {
        if (series < 0 || series >= series_count || !std::isfinite(x) || !std::isfinite(y)) return;
        points_[static_cast<std::size_t>(series)].append(QCPGraphData(x, y));
    }
    void reserve(std::size_t points_per_series) override
    {
        // A little above the estimate, so that a file a bit denser than assumed does not
        // grow every series once more at the end.
        const auto extra = static_cast<qsizetype>(
            std::min<std::size_t>(points_per_series + points_per_series / 16, 1u << 28));
        for (auto& points : points_) points.reserve(points.size() + extra);
    }
    // Moves the collected points into the chart's series.
    void move_to(Chart_plot& plot)
    {
        for (int i = 0; i < series_count; ++i)
            plot.data(i).add_bulk(std::move(points_[static_cast<std::size_t>(i)]));
        clear();
    }
    void clear()
    {
        for (auto& points : points_) points = QVector<QCPGraphData>();
    }

private:
    std::array<QVector<QCPGraphData>, series_count> points_;
};

ChartPage::ChartPage(Page_host& host, QWidget* parent)
    : QWidget(parent),
      host_(host),
      store_(host.clock()),
      sink_(std::make_unique<Chart_sink>()),
      printer_(std::make_unique<QPrinter>())
{
    setObjectName("ChartPage");
    build_controls();
    printer_->setPageOrientation(QPageLayout::Landscape);
    retranslate();
    apply_settings(core::App_settings{});
    language_changed();

    host.install_page(GraphTab, this);
    host.install_page(ValuesTab, values_view_);
    host.add_device_control(record_btn_);
    host.set_recording_control(this);
    host.set_completion_handler(core::cmpl_measure, [this](int result) { OnSampleDone(result); });
}

// The page goes with the main window's widgets, after the window itself: it must not call
// the host any more.
ChartPage::~ChartPage() = default;

void ChartPage::build_controls()
{
    plot_ = new Chart_plot(this);
    plot_->setObjectName("Chart");
    plot_->setMinimumSize(300, 200);

    // The "Values" page; the main window puts it into its tab.
    values_view_ = new ValuesView(store_.values(), this);

    // Left: the current values and the recording buttons.
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    QFont value_font = font();
    value_font.setPixelSize(16);
    value_font.setBold(true);
    for (int i = 0; i < series_count; ++i) {
        auto* label = new QLabel("     ---", this);
        label->setObjectName(value_label_names[i]);
        label->setFont(value_font);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(QFontMetrics(value_font).horizontalAdvance("-0000.000") + 8);
        label->setToolTip(series_names[i]);
        value_labels_[static_cast<std::size_t>(i)] = label;
        left->addWidget(label);
    }
    left->addStretch(1);
    record_btn_ = new QPushButton(this);
    record_btn_->setObjectName("RecordBtn");
    record_btn_->setIconSize(QSize(16, 16));
    record_btn_->setEnabled(false);
    clear_btn_ = new QPushButton(this);
    clear_btn_->setObjectName("ClearBtn");
    left->addWidget(record_btn_);
    left->addWidget(clear_btn_);

    // Bottom: "Whole plot" and the scroll bar.
    auto* bottom = new QHBoxLayout;
    cb_x_auto_ = new QCheckBox(this);
    cb_x_auto_->setObjectName("cbXAuto");
    scroll_bar_ = new QScrollBar(Qt::Horizontal, this);
    scroll_bar_->setObjectName("ScrollBar");
    scroll_bar_->setRange(0, 100);
    scroll_bar_->setPageStep(10);
    scroll_bar_->setValue(100);
    bottom->addWidget(cb_x_auto_);
    bottom->addWidget(scroll_bar_, 1);

    auto* centre = new QVBoxLayout;
    centre->addWidget(plot_, 1);
    centre->addLayout(bottom);

    // Right: value scale, time frame, trace.
    auto* right = new QVBoxLayout;
    st_y_scale_ = new QLabel(this);
    st_y_scale_->setObjectName("stYScale");
    st_y_scale_->setAlignment(Qt::AlignCenter);
    st_y_scale_->setFrameShape(QFrame::StyledPanel);
    st_y_scale_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance("0.00001") + 12);
    track_bar_ = new QSlider(Qt::Vertical, this);
    track_bar_->setObjectName("TrackBar");
    track_bar_->setRange(0, static_cast<int>(scale_rows.size()) - 1);
    track_bar_->setPageStep(1);
    track_bar_->setTickInterval(1);
    track_bar_->setTickPosition(QSlider::TicksBothSides);
    // Position 0 (the widest scale) at the top, and the Up key moves the handle up.
    track_bar_->setInvertedAppearance(true);
    track_bar_->setInvertedControls(true);
    cb_y_auto_ = new QCheckBox(this);
    cb_y_auto_->setObjectName("cbYAuto");
    frame_btn_ = new QPushButton(this);
    frame_btn_->setObjectName("FrameBtn");
    frame_popup_ = new QMenu(this);
    frame_popup_->setObjectName("FramePopup");
    frame_group_ = new QActionGroup(this);
    frame_group_->setExclusive(true);
    for (int i = 0; i < int(frame_seconds.size()); ++i) {
        QAction* item = frame_popup_->addAction(QString());
        item->setObjectName(frame_item_names[i]);
        item->setCheckable(true);
        item->setData(i);
        frame_group_->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { FramePopupItemClick(i); });
    }
    catch_btn_ = new QPushButton(this);
    catch_btn_->setObjectName("CatchBtn");
    catch_pnl_ = new QLabel(this);
    catch_pnl_->setObjectName("CatchPnl");
    catch_pnl_->setAlignment(Qt::AlignCenter);
    catch_pnl_->setFrameShape(QFrame::Panel);
    catch_pnl_->setFrameShadow(QFrame::Sunken);
    catch_popup_ = new QMenu(this);
    catch_popup_->setObjectName("CatchPopup");
    right->addWidget(st_y_scale_);
    right->addWidget(track_bar_, 1, Qt::AlignHCenter);
    right->addWidget(cb_y_auto_);
    right->addSpacing(12);
    right->addWidget(frame_btn_);
    right->addSpacing(12);
    right->addWidget(catch_btn_);
    right->addWidget(catch_pnl_);

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addLayout(left);
    page->addLayout(centre, 1);
    page->addLayout(right);

    // Over the chart while it is zoomed: the way back.
    zoom_btn_ = new QToolButton(plot_);
    zoom_btn_->setObjectName("ResetZoomBtn");
    zoom_btn_->setAutoRaise(false);
    zoom_btn_->hide();

    y_auto_timer_ = new QTimer(this);
    y_auto_timer_->setObjectName("YAutoTimer");
    y_auto_timer_->setInterval(y_auto_interval_ms);
    statistic_timer_ = new QTimer(this);
    statistic_timer_->setObjectName("StatisticTimer");
    statistic_timer_->setInterval(statistic_delay_ms);
    statistic_timer_->setSingleShot(true);

    connect(record_btn_, &QPushButton::clicked, this, &ChartPage::RecordBtnClick);
    connect(clear_btn_, &QPushButton::clicked, this, &ChartPage::ClearBtnClick);
    connect(y_auto_timer_, &QTimer::timeout, this, &ChartPage::YAutoTimerTimer);
    connect(statistic_timer_, &QTimer::timeout, this, &ChartPage::StatisticTimerTimer);
    connect(track_bar_, &QSlider::valueChanged, this, &ChartPage::TrackBarChange);
    connect(cb_y_auto_, &QCheckBox::toggled, this, [this] { cbYAutoClick(true); });
    connect(cb_x_auto_, &QCheckBox::toggled, this, &ChartPage::cbXAutoClick);
    connect(scroll_bar_, &QScrollBar::valueChanged, this, &ChartPage::ScrollBarChange);
    connect(frame_btn_, &QPushButton::clicked, this, &ChartPage::FrameBtnClick);
    connect(catch_btn_, &QPushButton::clicked, this, &ChartPage::CatchBtnClick);
    connect(zoom_btn_, &QToolButton::clicked, this, &ChartPage::ResetZoom);
    connect(plot_, &Chart_plot::chartPressed, this, &ChartPage::ChartClick);
    connect(plot_, &Chart_plot::legendClicked, this, &ChartPage::ChartClickLegend);
    connect(plot_, &Chart_plot::seriesClicked, this, &ChartPage::SeriesClick);
    connect(plot_, &Chart_plot::zoomChanged, this, &ChartPage::zoom_changed);
    connect(plot_, &QCustomPlot::afterLayout, this, &ChartPage::place_zoom_button);
}

void ChartPage::apply_settings(const core::App_settings& settings)
{
    for (int i = 0; i < series_count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const QColor color = SettingsColor(settings.colors[index]);
        plot_->set_series_look(i, series_names[i], color);
        QPalette palette = value_labels_[index]->palette();
        palette.setColor(QPalette::WindowText, color);
        value_labels_[index]->setPalette(palette);
        plot_->set_series_shown(i, settings.visible[index]);
        value_labels_[index]->setVisible(settings.visible[index]);
    }

    // A scale of zero or below means nothing; the default stands in for it.
    max_y_ = settings.max_y > 0 ? settings.max_y : core::App_settings{}.max_y;
    min_y_ = -max_y_;
    const int last_row = static_cast<int>(scale_rows.size()) - 1;
    {
        const QSignalBlocker block(track_bar_);
        track_bar_->setValue(std::clamp(settings.r_axis, 0, last_row));
    }
    plot_->value_axis()->setRange(min_y_, max_y_);
    TrackBarChange(track_bar_->value());

    frame_index_ =
        settings.frame >= 0 && settings.frame < int(frame_seconds.size()) ? settings.frame : 1;
    frame_group_->actions().at(frame_index_)->setChecked(true);
    frame_width_ = frame_seconds[static_cast<std::size_t>(frame_index_)];

    view_end_ = frame_width_ / 60;
    view_start_ = view_end_ - frame_width_;
    set_time_range(view_start_, view_end_);

    UpdateTimeFormat();
    last_scroll_pos_ = scroll_bar_->value();
    TraceOff();
    BuildTraceMenu();
}

void ChartPage::store_settings(core::App_settings& settings) const
{
    for (int i = 0; i < series_count; ++i)
        settings.visible[static_cast<std::size_t>(i)] = plot_->series_shown(i);
    settings.r_axis = track_bar_->value();
    settings.frame = frame_index_;
}

void ChartPage::language_changed()
{
    plot_->setToolTip(
        Ids(1) + tr("\n - drag a rectangle to zoom in; double-click or Esc to undo the zoom."));
    BuildTraceMenu();
}

void ChartPage::retranslate()
{
    set_record_look();
    record_btn_->setToolTip(tr("Start/Stop record (Ctrl+R)"));
    clear_btn_->setText(tr("Clear"));
    clear_btn_->setToolTip(tr("Delete all recorded data"));
    st_y_scale_->setToolTip(tr("Scale factor"));
    cb_y_auto_->setText(tr("Auto"));
    cb_y_auto_->setToolTip(tr("Auto scaling"));
    track_bar_->setToolTip(tr("Scale"));
    frame_btn_->setText(tr("Frame"));
    frame_btn_->setToolTip(tr("Width of the time frame"));
    const auto items = frame_group_->actions();
    for (int i = 0; i < items.size(); ++i) items[i]->setText(tr(frame_captions[i]));
    catch_btn_->setText(tr("Trace"));
    catch_btn_->setToolTip(tr("Keep a channel in view"));
    cb_x_auto_->setText(tr("Whole plot"));
    cb_x_auto_->setToolTip(tr("View whole plot"));
    scroll_bar_->setToolTip(tr("Scroll through the recording"));
    zoom_btn_->setText(tr("Reset zoom"));
    zoom_btn_->setToolTip(tr("Back to the view before the zoom (double-click, Esc)"));
    if (trace_channel_ == 0) catch_pnl_->setText(Ids(10));
}

void ChartPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void ChartPage::set_record_look()
{
    record_btn_->setText(recording_ ? Ids(6) : Ids(5));
    record_btn_->setIcon(RecordIcon(recording_ ? 1 : 0));
}

void ChartPage::request_replot()
{
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartPage::set_time_range(double lower, double upper)
{
    plot_->time_axis()->setRange(lower, upper);
    request_replot();
}

core::Point_sink& ChartPage::load_sink()
{
    return *sink_;
}

void ChartPage::finish_load()
{
    sink_->move_to(*plot_);
    values_view_->reset();
    FitViewToData();
}

std::size_t ChartPage::memory_bytes() const
{
    std::size_t bytes = store_.values().memory_bytes();
    for (int i = 0; i < series_count; ++i) bytes += plot_->data(i).memory_bytes();
    return bytes;
}

bool ChartPage::data_time_span(double& smallest, double& largest) const
{
    bool found = false;
    for (int i = 0; i < series_count; ++i) {
        const Series_data& data = plot_->data(i);
        if (!plot_->series_shown(i) || data.isEmpty()) continue;
        smallest = found ? std::min(smallest, data.x_min()) : data.x_min();
        largest = found ? std::max(largest, data.x_max()) : data.x_max();
        found = true;
    }
    return found;
}

bool ChartPage::all_series_time_span(double& smallest, double& largest) const
{
    bool found = false;
    for (int i = 0; i < series_count; ++i) {
        const Series_data& data = plot_->data(i);
        if (data.isEmpty()) continue;
        smallest = found ? std::min(smallest, data.x_min()) : data.x_min();
        largest = found ? std::max(largest, data.x_max()) : data.x_max();
        found = true;
    }
    return found;
}

void ChartPage::fit_time_axis()
{
    double smallest = 0, largest = 0;
    if (plot_->zoomed() || !data_time_span(smallest, largest)) return;
    SetRange(plot_->time_axis(), smallest, largest);
    request_replot();
}

void ChartPage::fit_value_axis()
{
    if (plot_->zoomed()) return;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (int i = 0; i < series_count; ++i) {
        const Series_data& data = plot_->data(i);
        if (!plot_->series_shown(i) || data.isEmpty()) continue;
        lowest = std::min(lowest, data.y_min());
        highest = std::max(highest, data.y_max());
    }
    if (!(highest >= lowest)) return;
    const double margin = (highest - lowest) * value_fit_margin;
    SetRange(plot_->value_axis(), lowest - margin, highest + margin);
    request_replot();
}

// ---- Recording --------------------------------------------------------------------------

bool ChartPage::can_toggle_recording() const
{
    return record_btn_->isEnabled();
}

void ChartPage::RecordBtnClick()
{
    if (!recording_) {
        host_.set_open_enabled(false);
        recording_ = true;
        set_record_look();
        BeginSegment();
        AddSegmentHeader();
    } else {
        host_.set_open_enabled(true);
        recording_ = false;
        set_record_look();
    }
    host_.set_recording_timers(recording_);
}

void ChartPage::OnSampleDone(int)
{
    RecordSample(host_.session().last_measurement());
}

void ChartPage::RecordSample(const core::Measurement& sample)
{
    // A measurement queued before Stop may complete after it; a stopped recording takes no
    // more samples (and a cleared one must not start with a sample but with a header).
    if (!recording_) return;
    AppendSample(store_.sample_time(), sample);
    FollowTrace();
    UpdateTimeFormat();
    host_.mark_caption_changed();
}

void ChartPage::AppendSample(core::Plain_time x, const core::Measurement& sample)
{
    for (int i = 0; i < series_count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const float value = sample[index];
        if (core::IsFiniteValue(value)) plot_->data(i).append(x, value);
        value_labels_[index]->setText(
            QString::fromStdString(core::FormatCurrentValue(index, value)));
    }
    store_.append_sample(x, sample);
    values_view_->lines_appended();
    host_.set_modified(true);
    if (time_auto_) fit_time_axis();
    if (value_auto_) fit_value_axis();
    request_replot();
}

void ChartPage::AddSegmentHeader()
{
    store_.add_segment_header();
    values_view_->lines_appended();
}

void ChartPage::BeginSegment()
{
    double smallest = 0, largest = 0;
    // The largest time of all data, hidden series included, so that a new segment never
    // lands on top of data that is merely hidden.
    const bool has_data = all_series_time_span(smallest, largest);
    const bool new_origin = store_.begin_segment(!plot_->data(0).isEmpty() && has_data, largest);
    if (new_origin && !cb_x_auto_->isChecked())
        set_time_range(store_.time_origin() - frame_width_, store_.time_origin());
}

void ChartPage::ClearRecording()
{
    for (int i = 0; i < series_count; ++i) plot_->data(i).reset();
    sink_->clear();
    store_.clear();
    values_view_->reset();
    plot_->forget_zoom();
    zoom_btn_->hide();
    view_end_ = frame_width_ / 60;
    view_start_ = view_end_ - frame_width_;
    if (!cb_x_auto_->isChecked()) set_time_range(view_start_, view_end_);
    last_scroll_pos_ = 100;
    scroll_bar_->setValue(100);
    cbYAutoClick(true);
    BeginSegment();
    UpdateTimeFormat();
    request_replot();
}

void ChartPage::ClearBtnClick()
{
    if (CurrentPrompts().ask(this, QMessageBox::Warning, Ids(9),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    ClearRecording();
    host_.set_modified(false);
    host_.forget_file_name();
    if (recording_) AddSegmentHeader();
}

// ---- Value scale ------------------------------------------------------------------------

void ChartPage::TrackBarChange(int position)
{
    const int last_row = static_cast<int>(scale_rows.size()) - 1;
    const Scale_row& row = scale_rows[static_cast<std::size_t>(std::clamp(position, 0, last_row))];
    st_y_scale_->setText(row.label);
    value_auto_ = false;
    plot_->value_axis()->setRange(min_y_ / row.divisor, max_y_ / row.divisor);
    request_replot();
    FollowTrace();
}

void ChartPage::cbYAutoClick(bool from_user)
{
    if (cb_y_auto_->isChecked()) {
        track_bar_->setEnabled(false);
        if (trace_channel_ > 0) {
            const Series_data& data = plot_->data(trace_channel_ - 1);
            if (data.size() > 2) {
                value_auto_ = false;
                SetRange(plot_->value_axis(), data.y_min(), data.y_max());
                request_replot();
            }
        } else {
            value_auto_ = true;
            fit_value_axis();
        }
        if (from_user) y_auto_timer_->start();
    } else {
        track_bar_->setEnabled(true);
        value_auto_ = false;
        TrackBarChange(track_bar_->value());
        y_auto_timer_->stop();
    }
}

void ChartPage::YAutoTimerTimer()
{
    if (!plot_->zoomed()) cbYAutoClick(false);
}

// ---- Time axis --------------------------------------------------------------------------

void ChartPage::cbXAutoClick()
{
    if (cb_x_auto_->isChecked()) {
        scroll_bar_->setValue(scroll_bar_->maximum());
        scroll_bar_->setEnabled(false);
        view_start_ = plot_->time_axis()->range().lower;
        view_end_ = plot_->time_axis()->range().upper;
        time_auto_ = true;
        fit_time_axis();
    } else {
        scroll_bar_->setEnabled(true);
        time_auto_ = false;
        double smallest = 0, largest = 0;
        if (data_time_span(smallest, largest) && view_end_ <= largest)
            view_end_ = largest + frame_width_ / 60;
        set_time_range(view_end_ - frame_width_, view_end_);
    }
    UpdateTimeFormat();
}

void ChartPage::ScrollBarChange(int position)
{
    double smallest = 0, largest = 0;
    if (data_time_span(smallest, largest)) {
        const double offset = (last_scroll_pos_ - position) * (smallest - largest) /
                              (scroll_bar_->maximum() - scroll_bar_->minimum());
        plot_->time_axis()->moveRange(offset);
        request_replot();
    }
    last_scroll_pos_ = position;
}

void ChartPage::FrameBtnClick()
{
    frame_popup_->popup(frame_btn_->mapToGlobal(QPoint(0, frame_btn_->height())));
}

void ChartPage::FramePopupItemClick(int index)
{
    if (index < 0 || index >= int(frame_seconds.size())) return;
    frame_group_->actions().at(index)->setChecked(true);
    frame_index_ = index;
    frame_width_ = frame_seconds[static_cast<std::size_t>(index)];
    if (time_auto_) return;
    double smallest = 0, largest = 0;
    if (data_time_span(smallest, largest) && view_end_ <= largest)
        view_end_ = largest + frame_width_ / 60;
    set_time_range(view_end_ - frame_width_, view_end_);
}

void ChartPage::UpdateTimeFormat()
{
    double smallest = 0, largest = 0;
    if (!data_time_span(smallest, largest)) smallest = largest = 0;
    const QString pattern =
        core::ChooseTimeAxisFormat(smallest, largest) == core::Time_axis_format::day_and_time
            ? QStringLiteral(" d h:mm:ss")
            : QStringLiteral("h:mm:ss");
    if (plot_->time_ticker()->dateTimeFormat() != pattern) {
        plot_->time_ticker()->setDateTimeFormat(pattern);
        request_replot();
    }
}

// ---- Trace ------------------------------------------------------------------------------

void ChartPage::CatchBtnClick()
{
    catch_popup_->popup(catch_btn_->mapToGlobal(QPoint(0, catch_btn_->height())));
}

void ChartPage::BuildTraceMenu()
{
    catch_popup_->clear();
    auto* group = new QActionGroup(catch_popup_);
    group->setExclusive(true);
    QAction* none = catch_popup_->addAction(Ids(10));
    none->setCheckable(true);
    none->setChecked(true);
    none->setData(0);
    group->addAction(none);
    connect(none, &QAction::triggered, this, [this] { TraceItemClick(0); });
    for (int i = 0; i < series_count; ++i) {
        const QString name = plot_->series(i)->name();
        QAction* item = catch_popup_->addAction(name.isEmpty() ? Ids(13) : name);
        item->setCheckable(true);
        item->setData(i + 1);
        item->setEnabled(plot_->series_shown(i));
        group->addAction(item);
        if (i + 1 == trace_channel_) {
            item->setChecked(true);
            catch_pnl_->setText(item->text());
        }
        connect(item, &QAction::triggered, this, [this, i] { TraceItemClick(i + 1); });
    }
}

void ChartPage::TraceItemClick(int tag)
{
    if (tag < 0 || tag > series_count) return;
    const auto items = catch_popup_->actions();
    if (tag < items.size()) items[tag]->setChecked(true);
    trace_channel_ = tag;
    if (tag > 0) {
        catch_pnl_->setText(tag < items.size() ? items[tag]->text()
                                               : plot_->series(tag - 1)->name());
        FollowTrace();
    } else {
        catch_pnl_->setText(Ids(10));
    }
}

void ChartPage::TraceOff()
{
    trace_channel_ = 0;
    catch_pnl_->setText(Ids(10));
}

void ChartPage::FollowTrace()
{
    if (plot_->zoomed()) return;
    if (trace_channel_ > 0) {
        const Series_data& data = plot_->data(trace_channel_ - 1);
        if (!data.isEmpty()) {
            const double y = data.last().value;
            const QCPRange range = plot_->value_axis()->range();
            if (y > range.upper || y < range.lower) {
                const double span = range.size();
                plot_->value_axis()->setRange(y - span * 0.5, y + span * 0.5);
                request_replot();
            }
        }
    }
    if (!time_auto_) {
        double smallest = 0, largest = 0;
        if (data_time_span(smallest, largest) && largest > plot_->time_axis()->range().upper) {
            plot_->time_axis()->moveRange(frame_width_ * 0.1);
            request_replot();
        }
    }
}

// ---- Mouse on the chart -----------------------------------------------------------------

void ChartPage::ChartClick()
{
    // Arrow keys and the wheel should stop changing the scale once the user works on the
    // chart.
    if (track_bar_->hasFocus()) frame_btn_->setFocus();
}

void ChartPage::ChartClickLegend(int series)
{
    if (series < 0 || series >= series_count) return;
    const bool shown = plot_->series_shown(series);
    value_labels_[static_cast<std::size_t>(series)]->setVisible(shown);
    if (trace_channel_ == series + 1 && !shown) TraceOff();
    BuildTraceMenu();
    if (time_auto_) fit_time_axis();
    if (value_auto_) fit_value_axis();
    UpdateTimeFormat();
    request_replot();
}

void ChartPage::SeriesClick(int series, int index, Qt::MouseButton button)
{
    host_.set_status_text(2, QString());
    if (series < 0 || series >= series_count) return;
    const Series_data& data = plot_->data(series);
    const std::string& separator = core::LocalFormat().decimal_separator;
    if (button == Qt::LeftButton && index >= 0 && index < data.size()) {
        const QCPGraphData& point = data.point(index);
        stat_text_ = QString::fromStdString(
            "X = " + core::FormatPlainTime(point.key, "d h:nn:ss", core::LocalFormat()) + ", " +
            "Y = " + core::FormatGeneral(point.value, 7, separator));
    } else if (button == Qt::RightButton) {
        const QCPGraphData* points = data.isEmpty() ? nullptr : &*data.constBegin();
        const QCPRange view = plot_->time_axis()->range();
        const core::Series_statistics statistics = core::ComputeSeriesStatistics(
            static_cast<std::size_t>(data.size()),
            [points](std::size_t i) { return points[i].key; },
            [points](std::size_t i) { return points[i].value; }, view.lower, view.upper);
        stat_text_ = plot_->series(series)->name() +
                     QString::fromStdString(core::FormatStatistics(statistics, separator));
        if (statistics.valid && std::isfinite(statistics.mean)) {
            stat_text_ += Ids(14);
            QApplication::clipboard()->setText(
                QString::fromStdString(core::FormatMean(statistics.mean, separator)));
        }
    }
    statistic_timer_->start();
}

void ChartPage::StatisticTimerTimer()
{
    statistic_timer_->stop();
    host_.set_status_text(2, stat_text_);
}

void ChartPage::ResetZoom()
{
    plot_->undo_zoom();
}

void ChartPage::zoom_changed()
{
    if (plot_->zoomed()) {
        // Remember whether the view followed the newest data when the zoom began.
        double smallest = 0, largest = 0;
        follow_after_zoom_ = !time_auto_ && data_time_span(smallest, largest) &&
                             largest <= plot_->saved_time_range().upper;
        place_zoom_button();
        zoom_btn_->show();
        zoom_btn_->raise();
        return;
    }
    zoom_btn_->hide();
    if (time_auto_) fit_time_axis();
    if (value_auto_) fit_value_axis();
    if (cb_y_auto_->isChecked() && trace_channel_ > 0) cbYAutoClick(false);
    double smallest = 0, largest = 0;
    if (follow_after_zoom_ && !time_auto_ && data_time_span(smallest, largest) &&
        largest > plot_->time_axis()->range().upper) {
        // The data went on while the user looked closer: show the newest frame again.
        const double end = largest + frame_width_ / 60;
        set_time_range(end - frame_width_, end);
    }
    follow_after_zoom_ = false;
    FollowTrace();
    UpdateTimeFormat();
    request_replot();
}

void ChartPage::place_zoom_button()
{
    const QRect area = plot_->axisRect()->rect();
    zoom_btn_->adjustSize();
    zoom_btn_->move(area.right() - zoom_btn_->width() - 8, area.top() + 8);
}

// ---- Printing and copying ---------------------------------------------------------------

void ChartPage::PrintActionExecute()
{
    if (!CurrentPrompts().print_setup(this, *printer_)) return;
    PrintTo(*printer_);
}

bool ChartPage::PrintTo(QPrinter& printer)
{
    // Lay the chart out at screen resolution so that fonts and pens keep their proportions;
    // the output is vector graphics either way.
    printer.setResolution(96);
    QCPPainter painter;
    if (!painter.begin(&printer)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    plot_->render_to(painter, page.size());
    painter.end();
    return true;
}

void ChartPage::CopyActionExecute()
{
    const QSize size = plot_->size();
    QBuffer svg_bytes;
    svg_bytes.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&svg_bytes);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(plot_->logicalDpiX());
    svg.setTitle("QevGraph");
    {
        QCPPainter painter;
        if (painter.begin(&svg)) {
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            plot_->render_to(painter, size);
            painter.end();
        }
    }
    auto* mime = new QMimeData;
    mime->setData("image/svg+xml", svg_bytes.data());
    mime->setImageData(plot_->toPixmap(size.width(), size.height()).toImage());
    QApplication::clipboard()->setMimeData(mime);
}

// ---- Bulk loads -------------------------------------------------------------------------

void ChartPage::FitViewToData()
{
    double smallest = 0, largest = 0;
    if (data_time_span(smallest, largest)) set_time_range(largest - frame_width_, largest);
    if (cb_x_auto_->isChecked()) fit_time_axis();
    TraceOff();
    BuildTraceMenu();
    cb_x_auto_->setChecked(true);
    cb_y_auto_->setChecked(true);
    FollowTrace();
    UpdateTimeFormat();
    request_replot();
}
