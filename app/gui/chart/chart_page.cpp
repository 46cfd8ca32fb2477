#include "chart_page.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "acquisition.h"
#include "chart_plot.h"
#include "core/device_session.h"
#include "core/helper.h"
#include "core/statistics.h"
#include "messages.h"
#include "prompts.h"
#include "stretches_panel.h"
#include "values_view.h"

namespace {

const char* const seriesNames[ChartPage::seriesCount] = {"T1", "R1", "T2", "R2"};
const char* const valueLabelNames[ChartPage::seriesCount] = {"T1CurValue", "R1CurValue",
                                                             "T2CurValue", "R2CurValue"};
const char* const frameItemNames[frameSeconds.size()] = {"FramePopupItem", "N151", "N301", "N11",
                                                         "N21"};
const char* const frameCaptions[frameSeconds.size()] = {
    QT_TRANSLATE_NOOP("ChartPage", "&5 minutes"),  QT_TRANSLATE_NOOP("ChartPage", "15 &minutes"),
    QT_TRANSLATE_NOOP("ChartPage", "&30 minutes"), QT_TRANSLATE_NOOP("ChartPage", "&1 hour"),
    QT_TRANSLATE_NOOP("ChartPage", "&2 hours"),
};

constexpr int yAutoIntervalMs = 3000;
constexpr int statisticDelayMs = 250;
// The automatic value scale leaves this share of the span free above and below the data.
constexpr double valueFitMargin = 0.02;

// A colour as the settings file stores it: 0x00BBGGRR.
QColor settingsColor(int bgr)
{
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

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
      printer_(std::make_unique<QPrinter>())
{
    setObjectName("ChartPage");
    buildControls();
    printer_->setPageOrientation(QPageLayout::Landscape);
    retranslate();
    applySettings(core::AppSettings{});
    languageChanged();

    device.addDeviceControl(recordButton_);
    connect(&acquisition_, &Acquisition::recordingChanged, this, &ChartPage::onRecordingChanged);
    document_.addObserver(*this);
}

// The page goes with the main window's widgets, after the window itself: it must not call
// the shell any more.
ChartPage::~ChartPage() = default;

void ChartPage::buildControls()
{
    plot_ = new ChartPlot(recording_.samples(), this);
    plot_->setObjectName("Chart");
    plot_->setMinimumSize(300, 200);

    // The "Values" page; the main window puts it into its tab.
    valuesView_ = new ValuesView(recording_.lines(), this);

    QVBoxLayout* left = buildLeftColumn();

    // Bottom: "Whole plot" and the scroll bar.
    auto* bottom = new QHBoxLayout;
    wholePlotCheck_ = new QCheckBox(this);
    wholePlotCheck_->setObjectName("cbXAuto");
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setObjectName("ScrollBar");
    scrollBar_->setRange(0, 100);
    scrollBar_->setPageStep(10);
    scrollBar_->setValue(100);
    bottom->addWidget(wholePlotCheck_);
    bottom->addWidget(scrollBar_, 1);

    auto* chartArea = new QWidget(this);
    auto* centre = new QVBoxLayout(chartArea);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(plot_, 1);
    centre->addLayout(bottom);

    // Beside the chart, shown with the Stretches button: the stable stretches.
    stretches_ = new StretchesPanel(document_, *plot_, this);
    stretches_->hide();
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("ChartSplitter");
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(chartArea);
    splitter->addWidget(stretches_);
    splitter->setStretchFactor(0, 1);

    QVBoxLayout* right = buildRightColumn();

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addLayout(left);
    page->addWidget(splitter, 1);
    page->addLayout(right);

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

// Left: the current values and the recording buttons.
QVBoxLayout* ChartPage::buildLeftColumn()
{
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    QFont valueFont = font();
    valueFont.setPixelSize(16);
    valueFont.setBold(true);
    // A fixed size, so that a new value never lays the page out again: the labels change with
    // every sample.
    const QFontMetrics metrics(valueFont);
    const QSize labelSize(metrics.horizontalAdvance("-00000.000") + 8, metrics.height() + 4);
    for (int i = 0; i < seriesCount; ++i) {
        auto* label = new QLabel("     ---", this);
        label->setObjectName(valueLabelNames[i]);
        label->setFont(valueFont);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFixedSize(labelSize);
        label->setToolTip(seriesNames[i]);
        valueLabels_[static_cast<std::size_t>(i)] = label;
        left->addWidget(label);
    }
    left->addStretch(1);
    recordButton_ = new QPushButton(this);
    recordButton_->setObjectName("RecordBtn");
    recordButton_->setIconSize(QSize(16, 16));
    recordButton_->setEnabled(false);
    clearButton_ = new QPushButton(this);
    clearButton_->setObjectName("ClearBtn");
    left->addWidget(recordButton_);
    left->addWidget(clearButton_);
    return left;
}

// Right: value scale, time frame, trace.
QVBoxLayout* ChartPage::buildRightColumn()
{
    auto* right = new QVBoxLayout;
    scaleLabel_ = new QLabel(this);
    scaleLabel_->setObjectName("stYScale");
    scaleLabel_->setAlignment(Qt::AlignCenter);
    scaleLabel_->setFrameShape(QFrame::StyledPanel);
    scaleLabel_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance("0.00001") + 12);
    scaleSlider_ = new QSlider(Qt::Vertical, this);
    scaleSlider_->setObjectName("TrackBar");
    scaleSlider_->setRange(0, static_cast<int>(scaleRows.size()) - 1);
    scaleSlider_->setPageStep(1);
    scaleSlider_->setTickInterval(1);
    scaleSlider_->setTickPosition(QSlider::TicksBothSides);
    // Position 0 (the widest scale) at the top, and the Up key moves the handle up.
    scaleSlider_->setInvertedAppearance(true);
    scaleSlider_->setInvertedControls(true);
    valueAutoCheck_ = new QCheckBox(this);
    valueAutoCheck_->setObjectName("cbYAuto");
    frameButton_ = new QPushButton(this);
    frameButton_->setObjectName("FrameBtn");
    frameMenu_ = new QMenu(this);
    frameMenu_->setObjectName("FramePopup");
    frameGroup_ = new QActionGroup(this);
    frameGroup_->setExclusive(true);
    for (int i = 0; i < int(frameSeconds.size()); ++i) {
        QAction* item = frameMenu_->addAction(QString());
        item->setObjectName(frameItemNames[i]);
        item->setCheckable(true);
        item->setData(i);
        frameGroup_->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { onFrameChosen(i); });
    }
    traceButton_ = new QPushButton(this);
    traceButton_->setObjectName("CatchBtn");
    traceLabel_ = new QLabel(this);
    traceLabel_->setObjectName("CatchPnl");
    traceLabel_->setAlignment(Qt::AlignCenter);
    traceLabel_->setFrameShape(QFrame::Panel);
    traceLabel_->setFrameShadow(QFrame::Sunken);
    traceMenu_ = new QMenu(this);
    traceMenu_->setObjectName("CatchPopup");
    right->addWidget(scaleLabel_);
    right->addWidget(scaleSlider_, 1, Qt::AlignHCenter);
    right->addWidget(valueAutoCheck_);
    right->addSpacing(12);
    right->addWidget(frameButton_);
    right->addSpacing(12);
    right->addWidget(traceButton_);
    right->addWidget(traceLabel_);
    right->addSpacing(12);
    stretchesButton_ = new QPushButton(this);
    stretchesButton_->setObjectName("StretchesBtn");
    stretchesButton_->setCheckable(true);
    right->addWidget(stretchesButton_);
    return right;
}

void ChartPage::connectControls()
{
    connect(recordButton_, &QPushButton::clicked, this, &ChartPage::onRecordClicked);
    connect(clearButton_, &QPushButton::clicked, this, &ChartPage::onClearClicked);
    connect(valueAutoTimer_, &QTimer::timeout, this, &ChartPage::onValueAutoTimeout);
    connect(statisticTimer_, &QTimer::timeout, this, &ChartPage::onStatisticTimeout);
    connect(scaleSlider_, &QSlider::valueChanged, this, &ChartPage::onScaleChanged);
    connect(valueAutoCheck_, &QCheckBox::toggled, this, [this] { applyValueAuto(true); });
    connect(wholePlotCheck_, &QCheckBox::toggled, this, &ChartPage::onWholePlotClicked);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &ChartPage::onScrollChanged);
    connect(frameButton_, &QPushButton::clicked, this, &ChartPage::onFrameClicked);
    connect(traceButton_, &QPushButton::clicked, this, &ChartPage::onTraceClicked);
    connect(zoomButton_, &QToolButton::clicked, this, &ChartPage::resetZoom);
    connect(plot_, &ChartPlot::chartPressed, this, &ChartPage::onChartPressed);
    connect(plot_, &ChartPlot::legendClicked, this, &ChartPage::onLegendClicked);
    connect(plot_, &ChartPlot::seriesClicked, this, &ChartPage::onSeriesClicked);
    connect(plot_, &ChartPlot::zoomChanged, this, &ChartPage::zoomChanged);
    connect(plot_, &QCustomPlot::afterLayout, this, &ChartPage::placeZoomButton);
    connect(stretchesButton_, &QPushButton::toggled, stretches_, &QWidget::setVisible);
    // A stretch dragged out by hand shows the list it went into.
    connect(plot_, &ChartPlot::rangeChosen, this, [this] { stretchesButton_->setChecked(true); });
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
        const QColor color = settingsColor(settings.colors[index]);
        plot_->setSeriesLook(i, seriesNames[i], color);
        QPalette palette = valueLabels_[index]->palette();
        palette.setColor(QPalette::WindowText, color);
        valueLabels_[index]->setPalette(palette);
        plot_->setSeriesShown(i, settings.visible[index]);
        valueLabels_[index]->setVisible(settings.visible[index]);
    }

    // A scale of zero or below means nothing; the default stands in for it.
    maxY_ = settings.maxY > 0 ? settings.maxY : core::AppSettings{}.maxY;
    minY_ = -maxY_;
    const int lastRow = static_cast<int>(scaleRows.size()) - 1;
    {
        const QSignalBlocker block(scaleSlider_);
        scaleSlider_->setValue(std::clamp(settings.rAxis, 0, lastRow));
    }
    plot_->valueAxis()->setRange(minY_, maxY_);
    onScaleChanged(scaleSlider_->value());

    frameIndex_ =
        settings.frame >= 0 && settings.frame < int(frameSeconds.size()) ? settings.frame : 1;
    frameGroup_->actions().at(frameIndex_)->setChecked(true);
    frameWidth_ = frameSeconds[static_cast<std::size_t>(frameIndex_)];

    viewEnd_ = frameWidth_ / 60;
    viewStart_ = viewEnd_ - frameWidth_;
    setTimeRange(viewStart_, viewEnd_);

    updateTimeFormat();
    syncScrollBar();
    stopTrace();
    buildTraceMenu();
}

void ChartPage::storeSettings(core::AppSettings& settings) const
{
    for (int i = 0; i < seriesCount; ++i)
        settings.visible[static_cast<std::size_t>(i)] = plot_->seriesShown(i);
    settings.rAxis = scaleSlider_->value();
    settings.frame = frameIndex_;
}

void ChartPage::languageChanged()
{
    plot_->setToolTip(
        message(Message::ChartHint) +
        tr("\n - drag a rectangle to zoom in; double-click or Esc to undo the zoom."));
    buildTraceMenu();
}

void ChartPage::retranslate()
{
    setRecordLook();
    recordButton_->setToolTip(tr("Start/Stop record (Ctrl+R)"));
    clearButton_->setText(tr("C&lear"));
    clearButton_->setToolTip(tr("Delete all recorded data"));
    scaleLabel_->setToolTip(tr("Scale factor"));
    valueAutoCheck_->setText(tr("A&uto"));
    valueAutoCheck_->setToolTip(tr("Auto scaling"));
    scaleSlider_->setToolTip(tr("Scale"));
    frameButton_->setText(tr("Fr&ame"));
    frameButton_->setToolTip(tr("Width of the time frame"));
    const auto items = frameGroup_->actions();
    for (int i = 0; i < items.size(); ++i) items[i]->setText(tr(frameCaptions[i]));
    traceButton_->setText(tr("&Trace"));
    traceButton_->setToolTip(tr("Keep a channel in view"));
    wholePlotCheck_->setText(tr("Whole &plot"));
    wholePlotCheck_->setToolTip(tr("View whole plot"));
    scrollBar_->setToolTip(tr("Scroll through the recording"));
    stretchesButton_->setText(tr("&Stretches"));
    stretchesButton_->setToolTip(tr("Stable stretches of the recording, for the calculator"));
    zoomButton_->setText(tr("Reset &zoom"));
    zoomButton_->setToolTip(tr("Back to the view before the zoom (double-click, Esc)"));
    if (traceChannel_ == 0) traceLabel_->setText(message(Message::NoTrace));
    for (int i = 0; i < seriesCount; ++i) announceValue(i);
    scaleSlider_->setAccessibleName(tr("Scale"));
}

void ChartPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void ChartPage::setRecordLook()
{
    const bool recording = acquisition_.isRecording();
    recordButton_->setText(recording ? message(Message::Stop) : message(Message::Record));
    recordButton_->setIcon(recordIcon(recording ? 1 : 0));
}

void ChartPage::requestReplot()
{
    plot_->requestReplot();
}

void ChartPage::setTimeRange(double lower, double upper)
{
    plot_->timeAxis()->setRange(lower, upper);
    requestReplot();
}

bool ChartPage::dataTimeSpan(double& smallest, double& largest) const
{
    std::array<bool, core::sampleChannels> shown{};
    for (int i = 0; i < seriesCount; ++i)
        shown[static_cast<std::size_t>(i)] = plot_->seriesShown(i);
    return recording_.samples().timeSpan(shown, smallest, largest);
}

void ChartPage::fitTimeAxis()
{
    double smallest = 0, largest = 0;
    if (plot_->zoomed() || !dataTimeSpan(smallest, largest)) return;
    setRange(plot_->timeAxis(), smallest, largest);
    requestReplot();
}

void ChartPage::fitValueAxis()
{
    if (plot_->zoomed()) return;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (int i = 0; i < seriesCount; ++i) {
        const core::SeriesExtent extent = recording_.samples().extent(static_cast<std::size_t>(i));
        if (!plot_->seriesShown(i) || extent.points == 0) continue;
        lowest = std::min(lowest, double(extent.values.min));
        highest = std::max(highest, double(extent.values.max));
    }
    if (!(highest >= lowest)) return;
    const double margin = (highest - lowest) * valueFitMargin;
    setRange(plot_->valueAxis(), lowest - margin, highest + margin);
    requestReplot();
}

// ---- Recording --------------------------------------------------------------------------

bool ChartPage::canToggleRecording() const
{
    return recordButton_->isEnabled();
}

void ChartPage::onRecordClicked()
{
    acquisition_.toggle();
}

void ChartPage::onRecordingChanged()
{
    setRecordLook();
}

void ChartPage::sampleAppended(const core::Sample& sample, bool live)
{
    showCurrentValues(sample.values);
    if (timeAuto_) fitTimeAxis();
    if (valueAuto_) fitValueAxis();
    requestReplot();
    // A live sample: the view follows the newest data.
    if (!live) return;
    followTrace();
    updateTimeFormat();
    syncScrollBar();
}

void ChartPage::linesAppended(std::size_t, std::size_t)
{
    valuesView_->linesAppended();
}

void ChartPage::currentValuesShown(const core::Measurement& values)
{
    showCurrentValues(values);
}

void ChartPage::showCurrentValues(const core::Measurement& sample)
{
    for (int i = 0; i < seriesCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const QString text = QString::fromStdString(core::formatCurrentValue(index, sample[index]));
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
    const bool temperature = series % 2 == 0;
    const bool none = value.isEmpty() || value == QLatin1String("---");
    QString name;
    if (temperature)
        name = none ? tr("Channel %1 temperature (°C): no value").arg(channel)
                    : tr("Channel %1 temperature: %2 °C").arg(channel).arg(value);
    else
        name = none ? tr("Channel %1 resistance (Ω): no value").arg(channel)
                    : tr("Channel %1 resistance: %2 Ω").arg(channel).arg(value);
    const QString& alarm = alarms_[index];
    valueLabels_[index]->setAccessibleName(alarm.isEmpty() ? name
                                                           : name + QStringLiteral("; ") + alarm);
}

void ChartPage::segmentBegun(bool monthStartOrigin)
{
    if (!monthStartOrigin) return;
    // A recording from nothing: the frame ends at its origin and follows the first samples.
    const double origin = recording_.timeOrigin();
    viewStart_ = origin - frameWidth_;
    viewEnd_ = origin;
    following_ = true;
    if (!timeAuto_) setTimeRange(viewStart_, viewEnd_);
    syncScrollBar();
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
    const QString name = QString::fromLatin1(seriesNames[series]);
    label->setToolTip(alarmed ? name + QStringLiteral(": ") + alarms_[index] : name);
    announceValue(series);
}

bool ChartPage::channelAlarmed(int series) const
{
    return series >= 0 && series < seriesCount &&
           !alarms_[static_cast<std::size_t>(series)].isEmpty();
}

void ChartPage::cleared()
{
    plot_->setAlarmMarks({});
    for (int i = 0; i < seriesCount; ++i) setChannelAlarm(i, false);
    valuesView_->reset();
    plot_->forgetZoom();
    zoomButton_->hide();
    viewEnd_ = frameWidth_ / 60;
    viewStart_ = viewEnd_ - frameWidth_;
    following_ = true;
    if (!timeAuto_) setTimeRange(viewStart_, viewEnd_);
    syncScrollBar();
    applyValueAuto(true);
    updateTimeFormat();
    requestReplot();
}

void ChartPage::loaded()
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
    scaleLabel_->setText(row.label);
    valueAuto_ = false;
    plot_->valueAxis()->setRange(minY_ / row.divisor, maxY_ / row.divisor);
    requestReplot();
    followTrace();
}

void ChartPage::applyValueAuto(bool fromUser)
{
    if (valueAutoCheck_->isChecked()) {
        scaleSlider_->setEnabled(false);
        if (traceChannel_ > 0) {
            const core::SeriesExtent extent =
                recording_.samples().extent(static_cast<std::size_t>(traceChannel_ - 1));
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
        scaleSlider_->setEnabled(true);
        valueAuto_ = false;
        onScaleChanged(scaleSlider_->value());
        valueAutoTimer_->stop();
    }
}

void ChartPage::onValueAutoTimeout()
{
    if (!plot_->zoomed()) applyValueAuto(false);
}

// ---- Time axis --------------------------------------------------------------------------
//
// What the chart shows of the recording, in one place:
// - "Whole plot" shows all data. The manual view is remembered when it is ticked (before
//   anything moves) and returns when it is unticked; only a view that followed the newest data,
//   which have grown past it meanwhile, becomes the last frame instead.
// - The manual view follows the newest data (following_) or stays where the user put it. While
//   it follows, a new sample that lies beyond it moves it forward by a tenth of the frame (at
//   once to the last frame when that is not enough), so the newest data stay in sight; while
//   the user looks elsewhere (scroll bar off its end) or has zoomed in, samples move nothing.
//   The scroll bar's end, Trace, Frame, a load and a Clear make it follow again.
// - The scroll bar's position is where the view's end lies: at its end the last frame
//   (ending a sixtieth of the view after the newest point), each step a hundredth of the
//   recording's span before. It is set from the view whenever the view changes, so the two
//   never disagree; the user's moves of it set the view.

bool ChartPage::scrollSpan(double& lastEnd, double& span) const
{
    double smallest = 0, largest = 0;
    if (!dataTimeSpan(smallest, largest)) return false;
    lastEnd = largest + plot_->timeAxis()->range().size() / 60;
    span = largest - smallest;
    return span > 0;
}

void ChartPage::syncScrollBar()
{
    const int maximum = scrollBar_->maximum();
    int position = maximum;
    double lastEnd = 0, span = 0;
    if (!timeAuto_ && !following_ && scrollSpan(lastEnd, span)) {
        const double behind = (lastEnd - plot_->timeAxis()->range().upper) / span * maximum;
        // Off its end while the view does not follow, however little it lags.
        position =
            std::clamp(maximum - int(std::lround(behind)), scrollBar_->minimum(), maximum - 1);
    }
    if (scrollBar_->value() == position) return;
    const QSignalBlocker quiet(scrollBar_);
    scrollBar_->setValue(position);
}

void ChartPage::showLastFrame()
{
    following_ = true;
    double smallest = 0, largest = 0;
    const double end = dataTimeSpan(smallest, largest) ? largest + frameWidth_ / 60
                                                       : plot_->timeAxis()->range().upper;
    setTimeRange(end - frameWidth_, end);
    syncScrollBar();
}

void ChartPage::followNewest()
{
    if (timeAuto_ || !following_ || plot_->zoomed()) return;
    double smallest = 0, largest = 0;
    const QCPRange view = plot_->timeAxis()->range();
    if (!dataTimeSpan(smallest, largest) || largest <= view.upper) return;
    const double step = frameWidth_ * 0.1;
    if (largest > view.upper + step) {
        // A poll period longer than a tenth of the frame, or data come after a pause.
        showLastFrame();
        return;
    }
    plot_->timeAxis()->moveRange(step);
    requestReplot();
}

void ChartPage::onWholePlotClicked()
{
    // "Whole plot" is a view of its own: a zoom gives way to it, and its view comes back.
    if (plot_->zoomed()) plot_->undoZoom();
    if (wholePlotCheck_->isChecked()) {
        viewStart_ = plot_->timeAxis()->range().lower;
        viewEnd_ = plot_->timeAxis()->range().upper;
        timeAuto_ = true;
        syncScrollBar();
        scrollBar_->setEnabled(false);
        fitTimeAxis();
    } else {
        timeAuto_ = false;
        scrollBar_->setEnabled(true);
        double smallest = 0, largest = 0;
        double end = viewEnd_;
        if (following_ && dataTimeSpan(smallest, largest) && viewEnd_ <= largest)
            end = largest + frameWidth_ / 60;
        setTimeRange(end - frameWidth_, end);
        syncScrollBar();
    }
    updateTimeFormat();
}

void ChartPage::onScrollChanged(int position)
{
    if (timeAuto_) return;
    const double width = plot_->timeAxis()->range().size();
    double lastEnd = 0, span = 0;
    if (!scrollSpan(lastEnd, span)) {
        // Nothing to scroll through: the bar stays at its end.
        syncScrollBar();
        return;
    }
    following_ = position >= scrollBar_->maximum();
    const double end =
        lastEnd - double(scrollBar_->maximum() - position) / scrollBar_->maximum() * span;
    setTimeRange(end - width, end);
}

void ChartPage::onFrameClicked()
{
    frameMenu_->popup(frameButton_->mapToGlobal(QPoint(0, frameButton_->height())));
}

void ChartPage::onFrameChosen(int index)
{
    if (index < 0 || index >= int(frameSeconds.size())) return;
    frameGroup_->actions().at(index)->setChecked(true);
    frameIndex_ = index;
    frameWidth_ = frameSeconds[static_cast<std::size_t>(index)];
    following_ = true;
    if (timeAuto_) return;  // the width of the view that returns with the whole plot unticked
    if (plot_->zoomed()) plot_->undoZoom();
    showLastFrame();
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
    double smallest = 0, largest = 0;
    following_ = true;
    if (dataTimeSpan(smallest, largest)) {
        // Also the view that unticking "Whole plot" brings back, whether it is ticked already or
        // gets ticked below: a view of the data before the load means nothing now.
        viewStart_ = largest - frameWidth_;
        viewEnd_ = largest;
        setTimeRange(viewStart_, viewEnd_);
    }
    if (wholePlotCheck_->isChecked()) fitTimeAxis();
    stopTrace();
    buildTraceMenu();
    wholePlotCheck_->setChecked(true);
    valueAutoCheck_->setChecked(true);
    followTrace();
    updateTimeFormat();
    syncScrollBar();
    requestReplot();
}
