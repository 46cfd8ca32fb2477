// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_page.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

#include "acquisition.h"
#include "chart_plot.h"
#include "core/base/numbers.h"
#include "core/device/device_session.h"
#include "core/recording/statistics.h"
#include "messages.h"
#include "prompts.h"
#include "series_colors.h"
#include "statistics_strip.h"
#include "stretches_panel.h"
#include "ui_chart_page.h"
#include "values_view.h"

namespace {

const char* const measuredNames[core::sampleChannels] = {"T1", "R1", "T2", "R2"};
constexpr int yAutoIntervalMs = 3000;
constexpr int statisticDelayMs = 250;
// The automatic value scale leaves this share of the span free above and below the data.
constexpr double valueFitMargin = 0.02;

// The Record button's images: 0 a red dot (record), 1 a dark square (stop).
QIcon recordIcon(int index)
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
void setRange(QCPAxis* axis, double lower, double upper)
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

ChartPage::ChartPage(Acquisition& acquisition, DeviceAccess& device, StatusLine& status,
                     QWidget* parent)
    : QWidget(parent),
      acquisition_(acquisition),
      document_(acquisition.document()),
      recording_(document_.recording()),
      status_(status),
      printer_(std::make_unique<QPrinter>()),
      ui_(std::make_unique<Ui::ChartPage>())
{
    ui_->setupUi(this);
    buildControls();
    printer_->setPageOrientation(QPageLayout::Landscape);
    retranslate();
    applySettings(core::AppSettings{});
    languageChanged();

    device.addDeviceControl(ui_->RecordBtn);
    connect(&acquisition_, &Acquisition::recordingChanged, this, &ChartPage::onRecordingChanged);
    document_.addObserver(*this);
}

// The page goes with the main window's widgets, after the window itself: it must not call
// the shell any more.
ChartPage::~ChartPage() = default;

// What the form cannot hold: the chart over the recording's samples, the pages beside it, the
// menus, the fixed sizes that follow the font, the timers.
void ChartPage::buildControls()
{
    plot_ = new ChartPlot(recording_.samples(), ui_->ChartArea);
    plot_->setObjectName("Chart");
    plot_->setMinimumSize(300, 200);
    ui_->ChartAreaLayout->insertWidget(0, plot_, 1);

    // Under the chart, shown with View -> Statistics strip: the live statistics.
    strip_ = new StatisticsStrip(recording_.samples(), ui_->ChartArea);
    strip_->hide();
    strip_->setSource([this] { return statisticsRequest(); });
    ui_->ChartAreaLayout->insertWidget(1, strip_);

    // The "Values" page; the main window puts it into its tab.
    valuesView_ = new ValuesView(recording_.lines(), this);

    // Beside the chart, shown with the Stretches button: the stable stretches.
    stretches_ = new StretchesPanel(document_, *plot_, this);
    stretches_->hide();
    ui_->ChartSplitter->addWidget(stretches_);
    ui_->ChartSplitter->setStretchFactor(0, 1);

    // The current values: a fixed size, so that a new value never lays the page out again
    // (the labels change with every sample).
    valueLabels_ = {ui_->T1CurValue, ui_->R1CurValue, ui_->T2CurValue, ui_->R2CurValue,
                    ui_->DiffCurValue};
    nameLabels_ = {ui_->T1CurName, ui_->R1CurName, ui_->T2CurName, ui_->R2CurName,
                   ui_->DiffCurName};
    QFont valueFont = font();
    valueFont.setPixelSize(16);
    valueFont.setBold(true);
    const QFontMetrics metrics(valueFont);
    const QSize labelSize(metrics.horizontalAdvance("-00000.000") + 8, metrics.height() + 4);
    for (QLabel* label : valueLabels_) {
        label->setFont(valueFont);
        label->setFixedSize(labelSize);
    }
    ui_->stYScale->setMinimumWidth(QFontMetrics(font()).horizontalAdvance("0.00001") + 12);

    frameMenu_ = new QMenu(this);
    frameMenu_->setObjectName("FramePopup");
    frameGroup_ = new QActionGroup(this);
    frameGroup_->setExclusive(true);
    const std::array<QAction*, frameSeconds.size()> frames{ui_->FramePopupItem, ui_->N151,
                                                           ui_->N301, ui_->N11, ui_->N21};
    for (int i = 0; i < int(frames.size()); ++i) {
        QAction* item = frames[static_cast<std::size_t>(i)];
        item->setData(i);
        frameMenu_->addAction(item);
        frameGroup_->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { onFrameChosen(i); });
    }
    traceMenu_ = new QMenu(this);
    traceMenu_->setObjectName("CatchPopup");

    // Over the chart while it is zoomed: the way back.
    zoomButton_ = new QToolButton(plot_);
    zoomButton_->setObjectName("ResetZoomBtn");
    zoomButton_->setAutoRaise(false);
    zoomButton_->hide();

    valueAutoTimer_ = new QTimer(this);
    valueAutoTimer_->setObjectName("YAutoTimer");
    valueAutoTimer_->setInterval(yAutoIntervalMs);
    statisticTimer_ = new QTimer(this);
    statisticTimer_->setObjectName("StatisticTimer");
    statisticTimer_->setInterval(statisticDelayMs);
    statisticTimer_->setSingleShot(true);
    connectControls();
}

void ChartPage::connectControls()
{
    connect(ui_->RecordBtn, &QPushButton::clicked, this, &ChartPage::onRecordClicked);
    connect(ui_->ClearBtn, &QPushButton::clicked, this, &ChartPage::onClearClicked);
    connect(valueAutoTimer_, &QTimer::timeout, this, &ChartPage::onValueAutoTimeout);
    connect(statisticTimer_, &QTimer::timeout, this, &ChartPage::onStatisticTimeout);
    connect(ui_->TrackBar, &QSlider::valueChanged, this, &ChartPage::onScaleChanged);
    connect(ui_->cbYAuto, &QCheckBox::toggled, this, [this] { applyValueAuto(true); });
    connect(ui_->cbXAuto, &QCheckBox::toggled, this, &ChartPage::onWholePlotClicked);
    connect(ui_->ScrollBar, &QScrollBar::valueChanged, this, &ChartPage::onScrollChanged);
    connect(ui_->FrameBtn, &QPushButton::clicked, this, &ChartPage::onFrameClicked);
    connect(ui_->CatchBtn, &QPushButton::clicked, this, &ChartPage::onTraceClicked);
    connect(zoomButton_, &QToolButton::clicked, this, &ChartPage::resetZoom);
    connect(plot_, &ChartPlot::chartPressed, this, &ChartPage::onChartPressed);
    connect(plot_, &ChartPlot::legendClicked, this, &ChartPage::onLegendClicked);
    connect(plot_, &ChartPlot::seriesClicked, this, &ChartPage::onSeriesClicked);
    connect(plot_, &ChartPlot::zoomChanged, this, &ChartPage::zoomChanged);
    connect(plot_, &QCustomPlot::afterLayout, this, &ChartPage::placeZoomButton);
    connect(ui_->StretchesBtn, &QPushButton::toggled, stretches_, &QWidget::setVisible);
    connect(ui_->CursorsAction, &QAction::toggled, this, &ChartPage::setCursorsShown);
    connect(ui_->StatisticsAction, &QAction::toggled, this, &ChartPage::setStatisticsShown);
    connect(ui_->SaveChartAction, &QAction::triggered, this, &ChartPage::saveChartImage);
    connect(plot_, &ChartPlot::timeCursorsMoved, this, [this] {
        showCursors();
        requestStatistics();
    });
    connect(plot_, &ChartPlot::panRequested, this, [this](double fraction) {
        takeOutsideView();
        timeWindow_.panned(fraction);
        showTimeWindow();
    });
    connect(plot_, &ChartPlot::scrollRequested, this, &ChartPage::onScrollChanged);
    // A stretch dragged out by hand shows the list it went into.
    connect(plot_, &ChartPlot::rangeChosen, this, [this] { ui_->StretchesBtn->setChecked(true); });
}

void ChartPage::setStandards(StandardsRegister* standards)
{
    stretches_->setStandards(standards);
}

void ChartPage::setCalibrationTarget(std::function<CalibrationPointsTarget*()> target)
{
    stretches_->setCalibrationTarget(std::move(target));
}

void ChartPage::applySettings(const core::AppSettings& settings)
{
    for (int i = 0; i < seriesCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const bool difference = i == differenceSeries;
        configuredColors_[index] =
            settingsColor(difference ? settings.differenceColor : settings.colors[index]);
        const bool shown = difference ? settings.differenceVisible : settings.visible[index];
        plot_->setSeriesShown(i, shown);
        valueLabels_[index]->setVisible(shown);
        nameLabels_[index]->setVisible(shown);
    }

    // A scale of zero or below means nothing; the default stands in for it.
    maxY_ = settings.maxY > 0 ? settings.maxY : core::AppSettings{}.maxY;
    minY_ = -maxY_;
    const int lastRow = static_cast<int>(scaleRows.size()) - 1;
    {
        const QSignalBlocker block(ui_->TrackBar);
        ui_->TrackBar->setValue(std::clamp(settings.rAxis, 0, lastRow));
    }
    plot_->valueAxis()->setRange(minY_, maxY_);
    applyChartOptions(settings);
    onScaleChanged(ui_->TrackBar->value());

    frameIndex_ =
        settings.frame >= 0 && settings.frame < int(frameSeconds.size()) ? settings.frame : 1;
    frameGroup_->actions().at(frameIndex_)->setChecked(true);
    timeWindow_.restart(frameSeconds[static_cast<std::size_t>(frameIndex_)]);
    timeWindow_.dataExtentChanged(dataExtent(), false);
    showTimeWindow();

    updateTimeFormat();
    stopTrace();
    buildTraceMenu();
    ui_->StatisticsAction->setChecked(settings.statisticsStrip);
}

void ChartPage::applyChartOptions(const core::AppSettings& settings)
{
    palette_ = settings.palette;
    difference_ = settings.difference;
    twoAxes_ = settings.twoAxes;
    showSeriesLooks();
    // Two axes scale themselves, each to its own series: the scale table is for one.
    ui_->TrackBar->setEnabled(!twoAxes_ && !ui_->cbYAuto->isChecked());
    ui_->cbYAuto->setEnabled(!twoAxes_);
    if (twoAxes_)
        fitValueAxes();
    else
        applyValueAuto(false);
    // The difference's value and extent follow the quantity it shows.
    showCurrentValues(shownValues_);
    takeOutsideView();
    timeWindow_.dataExtentChanged(dataExtent(), false);
    showTimeWindow();
    requestReplot();
}

void ChartPage::storeSettings(core::AppSettings& settings) const
{
    for (int i = 0; i < differenceSeries; ++i)
        settings.visible[static_cast<std::size_t>(i)] = plot_->seriesShown(i);
    settings.differenceVisible = plot_->seriesShown(differenceSeries);
    settings.rAxis = ui_->TrackBar->value();
    settings.frame = frameIndex_;
    settings.statisticsStrip = ui_->StatisticsAction->isChecked();
}

void ChartPage::languageChanged()
{
    plot_->setToolTip(
        message(Message::ChartHint) +
        tr("\n - drag a rectangle to zoom in; double-click or Esc to undo the zoom."));
    showSeriesLooks();
}

void ChartPage::selectionChanged(QevHandle previous, QevHandle current)
{
    // Until its settings are read, a thermometer is taken to report °C, as it does at first.
    if (current != 0 && current != previous) setTemperatureUnit(QStringLiteral("°C"));
}

void ChartPage::setTemperatureUnit(const QString& unit)
{
    if (unit == temperatureUnit_) return;
    temperatureUnit_ = unit;
    showSeriesLooks();
}

std::size_t ChartPage::differenceChannel() const
{
    return difference_ == core::DifferenceQuantity::Resistance ? core::resistanceDifference
                                                               : core::temperatureDifference;
}

QString ChartPage::differenceName() const
{
    return difference_ == core::DifferenceQuantity::Resistance ? QStringLiteral("R1 − R2")
                                                               : QStringLiteral("T1 − T2");
}

QString ChartPage::differenceUnit() const
{
    if (difference_ == core::DifferenceQuantity::Resistance) return tr("mΩ");
    // A thousandth of a kelvin is one of a degree Celsius; of a degree Fahrenheit it is not.
    return temperatureUnit_ == QStringLiteral("°F") ? tr("m°F") : tr("mK");
}

QString ChartPage::seriesName(int series) const
{
    if (series == differenceSeries) return differenceName();
    return QString::fromLatin1(measuredNames[std::clamp(series, 0, differenceSeries - 1)]);
}

QString ChartPage::seriesUnit(int series) const
{
    if (series == differenceSeries) return differenceUnit();
    return series % 2 == 0 ? temperatureUnit_ : tr("Ω");
}

QColor ChartPage::seriesColor(int series) const
{
    const auto index = static_cast<std::size_t>(std::clamp(series, 0, seriesCount - 1));
    const QColor chosen = palette_ == core::ChartPalette::ColourBlindSafe
                              ? colourBlindSafeColors[index]
                              : configuredColors_[index];
    // The plot's background is the page's Base colour (ChartPlot::applyPalette).
    return readableOn(chosen, palette().color(QPalette::Base));
}

std::size_t ChartPage::channelOf(int series) const
{
    return series == differenceSeries ? differenceChannel() : static_cast<std::size_t>(series);
}

void ChartPage::showSeriesLooks()
{
    plot_->setDifferenceChannel(differenceChannel());
    const QColor labelBackground = palette().color(QPalette::Window);
    for (int i = 0; i < seriesCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        plot_->setSeriesLook(i, seriesName(i), seriesColor(i));
        const QColor chosen = palette_ == core::ChartPalette::ColourBlindSafe
                                  ? colourBlindSafeColors[index]
                                  : configuredColors_[index];
        QPalette colours = valueLabels_[index]->palette();
        colours.setColor(QPalette::WindowText, readableOn(chosen, labelBackground));
        valueLabels_[index]->setPalette(colours);
        showValueToolTip(i);
        nameLabels_[index]->setText(seriesName(i) + QStringLiteral(", ") + seriesUnit(i));
        announceValue(i);
    }
    plot_->setTwoAxes(
        twoAxes_, {tr("Temperature, %1").arg(temperatureUnit_), tr("Resistance, %1").arg(tr("Ω")),
                   tr("Difference %1, %2").arg(differenceName(), differenceUnit())});
    stretches_->setDifferenceChannel(differenceChannel(), differenceName(), differenceUnit());
    buildTraceMenu();
    requestReplot();
}

// The texts made at run time; the form's own come from retranslateUi.
void ChartPage::retranslate()
{
    setRecordLook();
    zoomButton_->setText(tr("Reset &zoom"));
    zoomButton_->setToolTip(tr("Back to the view before the zoom (double-click, Esc)"));
    if (traceChannel_ == 0) ui_->CatchPnl->setText(message(Message::NoTrace));
    for (int i = 0; i < seriesCount; ++i) announceValue(i);
}

void ChartPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        retranslate();
    }
    // Another desktop theme: the colours made readable on its background again.
    if (event->type() == QEvent::PaletteChange && plot_ && stretches_ && nameLabels_.back())
        showSeriesLooks();
}

void ChartPage::setRecordLook()
{
    const bool recording = acquisition_.isRecording();
    ui_->RecordBtn->setText(recording ? message(Message::Stop) : message(Message::Record));
    ui_->RecordBtn->setIcon(recordIcon(recording ? 1 : 0));
}

void ChartPage::requestReplot()
{
    plot_->requestReplot();
}

bool ChartPage::dataTimeSpan(double& smallest, double& largest) const
{
    std::bitset<core::chartChannels> shown;
    for (int i = 0; i < seriesCount; ++i)
        if (plot_->seriesShown(i)) shown.set(static_cast<std::size_t>(i));
    return recording_.samples().timeSpan(shown, smallest, largest);
}

std::optional<core::TimeSpan> ChartPage::dataExtent() const
{
    double smallest = 0, largest = 0;
    if (!dataTimeSpan(smallest, largest)) return std::nullopt;
    return core::TimeSpan{smallest, largest};
}

bool ChartPage::showTimeWindow()
{
    const core::TimeSpan range = timeWindow_.range();
    QCPAxis* axis = plot_->timeAxis();
    const bool moved = axis->range().lower != range.lower || axis->range().upper != range.upper;
    if (moved) {
        axis->setRange(range.lower, range.upper);
        // Two axes fit what is in view, the cursors' values and the statistics follow it.
        if (twoAxes_) fitValueAxes();
        requestReplot();
        showCursors();
        requestStatistics();
    }
    QScrollBar* bar = ui_->ScrollBar;
    bar->setEnabled(timeWindow_.scrollEnabled());
    if (bar->value() != timeWindow_.scrollPosition()) {
        const QSignalBlocker quiet(bar);
        bar->setValue(timeWindow_.scrollPosition());
    }
    return moved;
}

void ChartPage::takeOutsideView()
{
    const QCPRange axis = plot_->timeAxis()->range();
    const core::TimeSpan shown = timeWindow_.range();
    if (axis.lower != shown.lower || axis.upper != shown.upper)
        timeWindow_.viewMoved({axis.lower, axis.upper});
}

void ChartPage::fitValueAxis()
{
    if (plot_->zoomed()) return;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (int i = 0; i < seriesCount; ++i) {
        const core::SeriesExtent extent = recording_.samples().extent(channelOf(i));
        if (!plot_->seriesShown(i) || extent.points == 0) continue;
        lowest = std::min(lowest, double(extent.values.min));
        highest = std::max(highest, double(extent.values.max));
    }
    if (!(highest >= lowest)) return;
    const double margin = (highest - lowest) * valueFitMargin;
    setRange(plot_->valueAxis(), lowest - margin, highest + margin);
    requestReplot();
}

void ChartPage::fitValueAxes()
{
    if (plot_->zoomed()) return;
    if (!twoAxes_) {
        if (valueAuto_) fitValueAxis();
        return;
    }
    const QCPRange time = plot_->timeAxis()->range();
    for (QCPAxis* axis : plot_->valueAxes()) {
        core::ValueRange values;
        for (int i = 0; i < seriesCount; ++i) {
            if (!plot_->seriesShown(i) || plot_->valueAxisOf(i) != axis) continue;
            const core::ValueRange shown =
                recording_.samples().valueRange(channelOf(i), time.lower, time.upper);
            values.min = std::min(values.min, shown.min);
            values.max = std::max(values.max, shown.max);
        }
        // Nothing of its series in view: the axis stays as it is.
        if (values.empty()) continue;
        const double margin = (double(values.max) - double(values.min)) * valueFitMargin;
        setRange(axis, double(values.min) - margin, double(values.max) + margin);
    }
    requestReplot();
}

// ---- Recording --------------------------------------------------------------------------

bool ChartPage::canToggleRecording() const
{
    return ui_->RecordBtn->isEnabled();
}

void ChartPage::onRecordClicked()
{
    acquisition_.toggle();
}

void ChartPage::onRecordingChanged()
{
    setRecordLook();
}

void ChartPage::onSampleAppended(const core::Sample& sample, bool live)
{
    showCurrentValues(sample.values);
    takeOutsideView();
    // A live sample: a following view keeps the newest data in sight.
    timeWindow_.dataExtentChanged(dataExtent(), live);
    if (!showTimeWindow()) {
        // The same range shows more: the cursors' values and the figures may change.
        showCursors();
        requestStatistics();
    }
    fitValueAxes();
    requestReplot();
    if (!live) return;
    followTrace();
    updateTimeFormat();
}

void ChartPage::onLinesAppended(std::size_t, std::size_t)
{
    valuesView_->onLinesAppended();
}

void ChartPage::onCurrentValuesShown(const core::Measurement& values)
{
    showCurrentValues(values);
}

void ChartPage::showCurrentValues(const core::Measurement& sample)
{
    shownValues_ = sample;
    for (int i = 0; i < seriesCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const std::size_t channel = channelOf(i);
        const QString text = QString::fromStdString(
            core::formatCurrentValue(channel, core::channelValue(sample, channel)));
        if (valueLabels_[index]->text() == text) continue;
        valueLabels_[index]->setText(text);
        announceValue(i);
    }
}

// A screen reader says a value label's name, never its text alone: the name carries the
// channel, the quantity and the unit with the value.
void ChartPage::announceValue(int series)
{
    const auto index = static_cast<std::size_t>(series);
    const QString value = valueLabels_[index]->text().trimmed();
    const int channel = series / 2 + 1;
    const QString unit = seriesUnit(series);
    const bool none = value.isEmpty() || value == QLatin1String("---");
    QString name;
    if (series == differenceSeries)
        name = none ? tr("Difference %1 (%2): no value").arg(differenceName(), unit)
                    : tr("Difference %1: %2 %3").arg(differenceName(), value, unit);
    else if (series % 2 == 0)
        name = none ? tr("Channel %1 temperature (%2): no value").arg(channel).arg(unit)
                    : tr("Channel %1 temperature: %2 %3").arg(channel).arg(value, unit);
    else
        name = none ? tr("Channel %1 resistance (%2): no value").arg(channel).arg(unit)
                    : tr("Channel %1 resistance: %2 %3").arg(channel).arg(value, unit);
    const QString& alarm = alarms_[index];
    valueLabels_[index]->setAccessibleName(alarm.isEmpty() ? name
                                                           : name + QStringLiteral("; ") + alarm);
}

void ChartPage::onSegmentBegun(bool monthStartOrigin)
{
    if (!monthStartOrigin) return;
    // A recording from nothing: the frame ends at its origin and follows the first samples.
    timeWindow_.recordingBegunAt(recording_.timeOrigin());
    showTimeWindow();
}

void ChartPage::setChannelAlarm(int series, bool alarmed, const QString& why)
{
    if (series < 0 || series >= seriesCount) return;
    const auto index = static_cast<std::size_t>(series);
    alarms_[index] = alarmed ? (why.isEmpty() ? tr("Alarm") : why) : QString();
    QLabel* label = valueLabels_[index];
    // The alarm's colours in place of the series' own: readable in any palette.
    label->setAutoFillBackground(alarmed);
    label->setStyleSheet(alarmed ? QStringLiteral("background-color: #c00000; color: white;")
                                 : QString());
    showValueToolTip(series);
    announceValue(series);
}

// The series' name, and while it is in alarm why.
void ChartPage::showValueToolTip(int series)
{
    const auto index = static_cast<std::size_t>(series);
    const QString name = seriesName(series);
    valueLabels_[index]->setToolTip(
        alarms_[index].isEmpty() ? name : name + QStringLiteral(": ") + alarms_[index]);
}

bool ChartPage::channelAlarmed(int series) const
{
    return series >= 0 && series < seriesCount &&
           !alarms_[static_cast<std::size_t>(series)].isEmpty();
}

void ChartPage::onCleared()
{
    plot_->setAlarmMarks({});
    for (int i = 0; i < seriesCount; ++i) setChannelAlarm(i, false);
    valuesView_->reset();
    plot_->forgetZoom();
    zoomButton_->hide();
    timeWindow_.restart();
    showTimeWindow();
    applyValueAuto(true);
    updateTimeFormat();
    requestReplot();
}

void ChartPage::onLoaded()
{
    valuesView_->reset();
    fitViewToData();
}

void ChartPage::onClearClicked()
{
    if (currentPrompts().ask(this, QMessageBox::Warning, message(Message::ClearData),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    document_.clear();
    document_.forgetFileNames();
    if (acquisition_.isRecording()) acquisition_.addSegmentHeader();
}

// ---- Value scale ------------------------------------------------------------------------

void ChartPage::onScaleChanged(int position)
{
    const int lastRow = static_cast<int>(scaleRows.size()) - 1;
    const ScaleRow& row = scaleRows[static_cast<std::size_t>(std::clamp(position, 0, lastRow))];
    ui_->stYScale->setText(row.label);
    if (twoAxes_) return;  // each axis scales itself
    valueAuto_ = false;
    plot_->valueAxis()->setRange(minY_ / row.divisor, maxY_ / row.divisor);
    requestReplot();
    followTrace();
}

void ChartPage::applyValueAuto(bool fromUser)
{
    if (twoAxes_) {
        fitValueAxes();
        return;
    }
    if (ui_->cbYAuto->isChecked()) {
        ui_->TrackBar->setEnabled(false);
        if (traceChannel_ > 0) {
            const core::SeriesExtent extent =
                recording_.samples().extent(channelOf(traceChannel_ - 1));
            if (extent.points > 2) {
                valueAuto_ = false;
                setRange(plot_->valueAxis(), extent.values.min, extent.values.max);
                requestReplot();
            }
        } else {
            valueAuto_ = true;
            fitValueAxis();
        }
        if (fromUser) valueAutoTimer_->start();
    } else {
        ui_->TrackBar->setEnabled(true);
        valueAuto_ = false;
        onScaleChanged(ui_->TrackBar->value());
        valueAutoTimer_->stop();
    }
}

void ChartPage::onValueAutoTimeout()
{
    if (!plot_->zoomed()) applyValueAuto(false);
}

// ---- Time axis --------------------------------------------------------------------------
//
// Its rules are core::TimeWindow's (time_window.h): the page tells it what happened and shows
// what it answers. "Whole plot" and a frame chosen give way to a zoom, which the plot undoes
// first (the value axis' part of it is the plot's).

void ChartPage::onWholePlotClicked()
{
    takeOutsideView();
    if (plot_->zoomed()) plot_->undoZoom();
    timeWindow_.wholePlotChosen(ui_->cbXAuto->isChecked());
    showTimeWindow();
    updateTimeFormat();
}

void ChartPage::onScrollChanged(int position)
{
    takeOutsideView();
    timeWindow_.scrolled(position);
    showTimeWindow();
}

void ChartPage::onFrameClicked()
{
    frameMenu_->popup(ui_->FrameBtn->mapToGlobal(QPoint(0, ui_->FrameBtn->height())));
}

void ChartPage::onFrameChosen(int index)
{
    if (index < 0 || index >= int(frameSeconds.size())) return;
    frameGroup_->actions().at(index)->setChecked(true);
    frameIndex_ = index;
    takeOutsideView();
    // While the whole plot shows, only the width of the view that returns changes.
    if (!timeWindow_.wholePlot() && plot_->zoomed()) plot_->undoZoom();
    timeWindow_.frameChosen(frameSeconds[static_cast<std::size_t>(index)]);
    showTimeWindow();
}

void ChartPage::updateTimeFormat()
{
    double smallest = 0, largest = 0;
    if (!dataTimeSpan(smallest, largest)) smallest = largest = 0;
    const core::TimeAxisFormat format = core::chooseTimeAxisFormat(smallest, largest);
    const double dayOrigin = recording_.dayOrigin();
    TimeTicker& ticker = *plot_->timeTicker();
    if (ticker.timeFormat() != format || ticker.dayOrigin() != dayOrigin) {
        ticker.setTimeFormat(format, dayOrigin);
        requestReplot();
    }
}

// ---- Bulk loads -------------------------------------------------------------------------

void ChartPage::fitViewToData()
{
    // The view before the load means nothing now: the last frame of the data is also the view
    // that unticking "Whole plot" brings back.
    plot_->forgetZoom();
    zoomButton_->hide();
    timeWindow_.loaded(dataExtent());
    stopTrace();
    buildTraceMenu();
    if (ui_->cbXAuto->isChecked())
        timeWindow_.wholePlotChosen(true);
    else
        ui_->cbXAuto->setChecked(true);
    ui_->cbYAuto->setChecked(true);
    showTimeWindow();
    followTrace();
    updateTimeFormat();
    requestReplot();
}
