// SPDX-License-Identifier: GPL-3.0-or-later
#include "stretches_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart_plot.h"
#include "core/base/numbers.h"
#include "core/base/plain_time.h"
#include "core/calibration/calibration_lab.h"
#include "prompts.h"
#include "standards_dialog.h"
#include "standards_register.h"

namespace {

// The list's columns.
enum Column {
    StartColumn,
    MinutesColumn,
    CountColumn,
    ReferenceMeanColumn,
    StandardColumn,
    ReferenceDeviationColumn,
    TestMeanColumn,
    TestResistanceColumn,
    TestDeviationColumn,
    DifferenceColumn,
    columnCount
};

QString number(double value, int decimals)
{
    if (!std::isfinite(value)) return QStringLiteral("-");
    return QString::fromStdString(
        core::formatFixed(value, decimals, 0, core::localFormat().decimalSeparator));
}

// The recording's day and the time of day, as the time axis counts them.
QString chartTime(double time, double dayOrigin)
{
    return QString::fromStdString(
        core::formatRecordingTime(time, dayOrigin, "d h:nn:ss", core::localFormat()));
}

QDoubleSpinBox* spinBox(QWidget* parent, const char* name, double minimum, double maximum,
                        double step, int decimals, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    box->setValue(value);
    return box;
}

}  // namespace

StretchesPanel::StretchesPanel(core::RecordingDocument& document, ChartPlot& plot, QWidget* parent)
    : QWidget(parent), recording_(document.recording()), plot_(plot)
{
    setObjectName(QStringLiteral("StretchesPanel"));
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);

    referenceLabel_ = new QLabel(this);
    referenceCombo_ = new QComboBox(this);
    referenceCombo_->setObjectName(QStringLiteral("StretchReferenceCombo"));
    testLabel_ = new QLabel(this);
    testCombo_ = new QComboBox(this);
    testCombo_->setObjectName(QStringLiteral("StretchTestCombo"));
    sources_ = {{QString(), &recording_, 0}, {QString(), &recording_, 1}};
    for (QComboBox* box : {referenceCombo_, testCombo_}) box->addItems({QString(), QString()});
    testCombo_->setCurrentIndex(1);
    standardLabel_ = new QLabel(this);
    standardCombo_ = new QComboBox(this);
    standardCombo_->setObjectName(QStringLiteral("StretchStandardCombo"));
    standardsButton_ = new QPushButton(this);
    standardsButton_->setObjectName(QStringLiteral("StretchStandardsBtn"));
    standardsButton_->setEnabled(false);

    const core::StretchSettings defaults;
    windowLabel_ = new QLabel(this);
    windowSpin_ =
        spinBox(this, "StretchWindowSpin", 0.5, 1440, 0.5, 1, defaults.window / 60);  // min
    deviationLabel_ = new QLabel(this);
    deviationSpin_ = spinBox(this, "StretchDeviationSpin", 0.01, 10000, 0.1, 2,
                             defaults.maxDeviation * 1000);  // mK
    driftLabel_ = new QLabel(this);
    driftSpin_ = spinBox(this, "StretchDriftSpin", 0.01, 10000, 0.1, 2,
                         defaults.maxDrift * 1000);  // mK per minute

    findButton_ = new QPushButton(this);
    findButton_->setObjectName(QStringLiteral("FindStretchesBtn"));

    list_ = new QTableWidget(0, columnCount, this);
    list_->setObjectName(QStringLiteral("StretchList"));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->setVisible(false);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->installEventFilter(this);

    sendButton_ = new QPushButton(this);
    sendButton_->setObjectName(QStringLiteral("SendStretchesBtn"));
    removeButton_ = new QPushButton(this);
    removeButton_->setObjectName(QStringLiteral("RemoveStretchesBtn"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StretchStatus"));
    status_->setWordWrap(true);

    referenceLabel_->setBuddy(referenceCombo_);
    testLabel_->setBuddy(testCombo_);
    windowLabel_->setBuddy(windowSpin_);
    deviationLabel_->setBuddy(deviationSpin_);
    driftLabel_->setBuddy(driftSpin_);
    auto* form = new QFormLayout;
    form->addRow(referenceLabel_, referenceCombo_);
    form->addRow(testLabel_, testCombo_);
    auto* standardRow = new QHBoxLayout;
    standardRow->addWidget(standardCombo_, 1);
    standardRow->addWidget(standardsButton_);
    form->addRow(standardLabel_, standardRow);
    form->addRow(windowLabel_, windowSpin_);
    form->addRow(deviationLabel_, deviationSpin_);
    form->addRow(driftLabel_, driftSpin_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sendButton_);
    buttons->addWidget(removeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(title_);
    layout->addLayout(form);
    layout->addWidget(findButton_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    layout->addWidget(status_);

    connect(findButton_, &QPushButton::clicked, this, &StretchesPanel::findStretches);
    connect(sendButton_, &QPushButton::clicked, this, &StretchesPanel::sendToCalculator);
    connect(removeButton_, &QPushButton::clicked, this, &StretchesPanel::removeSelected);
    connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != StartColumn) return;
        const auto index = static_cast<std::size_t>(item->row());
        if (index < stretches_.size()) setTicked(index, item->checkState() == Qt::Checked);
    });
    // Other channels: the stretches found stay, measured again on the new channels.
    for (QComboBox* box : {referenceCombo_, testCombo_}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            for (Stretch& stretch : stretches_)
                stretch.measured = measure(stretch.measured.start, stretch.measured.end);
            showStretches();
        });
    }
    // Another standard changes every stretch's t std.
    connect(standardCombo_, &QComboBox::currentIndexChanged, this, &StretchesPanel::showStretches);
    connect(standardsButton_, &QPushButton::clicked, this, [this] {
        if (standards_)
            StandardsDialog::edit(*standards_, standardCombo_->currentData().toString(), this);
    });
    document.addObserver(*this);
    connect(&plot_, &ChartPlot::rangeChosen, this, &StretchesPanel::addStretch);

    fillStandards();
    retranslate();
    showStretches();
}

StretchesPanel::~StretchesPanel()
{
    // What the worker posts after this goes with the panel's events.
    if (worker_.joinable()) worker_.join();
}

void StretchesPanel::setCalibrationTarget(std::function<CalibrationPointsTarget*()> target)
{
    target_ = std::move(target);
}

void StretchesPanel::setStandards(StandardsRegister* standards)
{
    if (standards_) disconnect(standards_, nullptr, this, nullptr);
    standards_ = standards;
    if (standards_)
        connect(standards_, &StandardsRegister::changed, this, &StretchesPanel::fillStandards);
    standardsButton_->setEnabled(standards_ != nullptr);
    fillStandards();
}

void StretchesPanel::fillStandards()
{
    const QString chosen = standardCombo_->currentData().toString();
    {
        const QSignalBlocker block(standardCombo_);
        standardCombo_->clear();
        standardCombo_->addItem(tr("none: the reference's temperature"), QString());
        if (standards_)
            for (const core::ReferenceStandard& standard : standards_->standards())
                standardCombo_->addItem(QString::fromStdString(standard.id),
                                        QString::fromStdString(standard.id));
        const int index = standardCombo_->findData(chosen);
        standardCombo_->setCurrentIndex(index < 0 ? 0 : index);
    }
    showStretches();
}

const core::ReferenceStandard* StretchesPanel::standard() const
{
    const QString id = standardCombo_->currentData().toString();
    return standards_ && !id.isEmpty() ? standards_->find(id) : nullptr;
}

void StretchesPanel::selectStandard(const QString& id)
{
    const int index = standardCombo_->findData(id);
    standardCombo_->setCurrentIndex(index < 0 ? 0 : index);
}

double StretchesPanel::standardTemperature(const core::Stretch& measured) const
{
    if (const core::ReferenceStandard* chosen = standard()) {
        const auto t =
            core::standardTemperature(*chosen, measured.channels[ReferenceResistance].mean);
        return t ? *t : std::numeric_limits<double>::quiet_NaN();
    }
    return measured.channels[ReferenceTemperature].mean;
}

const StretchesPanel::Source& StretchesPanel::source(const QComboBox* box) const
{
    const int index = box->currentIndex();
    return sources_[index >= 0 && std::size_t(index) < sources_.size() ? std::size_t(index) : 0];
}

int StretchesPanel::referenceChannel() const
{
    return source(referenceCombo_).channel;
}

int StretchesPanel::testChannel() const
{
    return source(testCombo_).channel;
}

QString StretchesPanel::referenceThermometer() const
{
    return source(referenceCombo_).serial;
}

QString StretchesPanel::testThermometer() const
{
    return source(testCombo_).serial;
}

bool StretchesPanel::chooseReference(const QString& serial, int channel)
{
    return choose(referenceCombo_, serial, channel);
}

bool StretchesPanel::chooseTest(const QString& serial, int channel)
{
    return choose(testCombo_, serial, channel);
}

bool StretchesPanel::choose(QComboBox* box, const QString& serial, int channel)
{
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i].serial != serial || sources_[i].channel != channel) continue;
        box->setCurrentIndex(static_cast<int>(i));
        return true;
    }
    return false;
}

void StretchesPanel::setOtherRecordings(std::vector<OtherRecording> others, double tolerance)
{
    matchTolerance_ = tolerance;
    struct Chosen
    {
        QString serial;
        int channel;
    };
    const Chosen reference{referenceThermometer(), referenceChannel()};
    const Chosen test{testThermometer(), testChannel()};
    sources_.resize(2);
    for (const OtherRecording& other : others)
        for (int channel = 0; channel < 2; ++channel)
            sources_.push_back({other.serial, other.recording, channel});
    {
        const QSignalBlocker blockReference(referenceCombo_);
        const QSignalBlocker blockTest(testCombo_);
        for (QComboBox* box : {referenceCombo_, testCombo_})
            while (box->count() > static_cast<int>(sources_.size()))
                box->removeItem(box->count() - 1);
        fillSources();
        if (!choose(referenceCombo_, reference.serial, reference.channel))
            referenceCombo_->setCurrentIndex(0);
        if (!choose(testCombo_, test.serial, test.channel)) testCombo_->setCurrentIndex(1);
    }
    for (Stretch& stretch : stretches_)
        stretch.measured = measure(stretch.measured.start, stretch.measured.end);
    showStretches();
}

// The lists' items for the sources: this recording's channels, then the others'.
void StretchesPanel::fillSources()
{
    for (QComboBox* box : {referenceCombo_, testCombo_}) {
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const Source& source = sources_[i];
            const QString own = source.channel == 0 ? tr("Channel 1") : tr("Channel 2");
            const QString text =
                source.serial.isEmpty()
                    ? own
                    : tr("%1: channel %2").arg(source.serial).arg(source.channel + 1);
            if (static_cast<int>(i) < box->count())
                box->setItemText(static_cast<int>(i), text);
            else
                box->addItem(text);
        }
    }
}

core::StretchSettings StretchesPanel::settings() const
{
    core::StretchSettings settings;
    settings.window = windowSpin_->value() * 60;
    settings.maxDeviation = deviationSpin_->value() / 1000;
    settings.maxDrift = driftSpin_->value() / 1000;
    return settings;
}

std::array<core::ChannelSource, StretchesPanel::measuredCount> StretchesPanel::copiedChannels()
    const
{
    // Channel k's temperature is series 2k, its resistance series 2k + 1.
    const Source& reference = source(referenceCombo_);
    const Source& test = source(testCombo_);
    const auto r = static_cast<std::size_t>(std::max(0, reference.channel));
    const auto t = static_cast<std::size_t>(std::max(0, test.channel));
    const core::SampleSeries* referenceSamples = &reference.recording->samples();
    const core::SampleSeries* testSamples = &test.recording->samples();
    // The difference is the one the chart shows: of the shown thermometer's own channels.
    return {core::ChannelSource{referenceSamples, 2 * r}, core::ChannelSource{testSamples, 2 * t},
            core::ChannelSource{testSamples, 2 * t + 1},
            core::ChannelSource{referenceSamples, 2 * r + 1},
            core::ChannelSource{&recording_.samples(), differenceChannel_}};
}

core::SampleChannels StretchesPanel::copy(double from, double to) const
{
    const auto sources = copiedChannels();
    const bool own = std::all_of(sources.begin(), sources.end(), [this](const auto& source) {
        return source.samples == &recording_.samples();
    });
    if (!own)
        return core::copyMatchedChannels(recording_.samples(), sources, matchTolerance_, from, to);
    std::array<std::size_t, measuredCount> channels{};
    for (std::size_t i = 0; i < measuredCount; ++i) channels[i] = sources[i].channel;
    return core::copyChannels(recording_.samples(), channels, from, to);
}

void StretchesPanel::setDifferenceChannel(std::size_t channel, const QString& name,
                                          const QString& unit)
{
    // The means of the stretches found were of the other difference: measured again.
    const bool changed = channel != differenceChannel_;
    differenceChannel_ = channel;
    differenceHeading_ = QStringLiteral("%1, %2").arg(name, unit);
    if (changed)
        for (Stretch& stretch : stretches_) {
            const core::Stretch again = measure(stretch.measured.start, stretch.measured.end);
            stretch.measured.channels[Difference] = again.channels[Difference];
        }
    retranslate();
}

void StretchesPanel::findStretches()
{
    if (searching_) return;
    // The copy is quick (a few ms per million samples); the search may take a good part of a
    // second for a month of samples, so it runs on the worker.
    auto copy = std::make_shared<const core::SampleChannels>(this->copy());
    const core::StretchSettings settings = this->settings();
    const unsigned generation = generation_;
    if (worker_.joinable()) worker_.join();  // the last search has posted its result
    searching_ = true;
    showStretches();
    worker_ = std::jthread([this, copy, settings, generation] {
        std::vector<core::Stretch> found = core::findStretches(*copy, 2, settings);
        QMetaObject::invokeMethod(
            this,
            [this, generation, found = std::move(found)]() mutable {
                finishSearch(generation, std::move(found));
            },
            Qt::QueuedConnection);
    });
}

void StretchesPanel::finishSearch(unsigned generation, std::vector<core::Stretch> found)
{
    searching_ = false;
    if (generation != generation_) {  // the recording it searched is gone
        showStretches();
        return;
    }
    // Stretches made by hand stay; the ones found before give way to the new ones.
    std::erase_if(stretches_, [](const Stretch& stretch) { return !stretch.byHand; });
    for (core::Stretch& measured : found) stretches_.push_back({std::move(measured), true, false});
    std::stable_sort(stretches_.begin(), stretches_.end(), [](const Stretch& a, const Stretch& b) {
        return a.measured.start < b.measured.start;
    });
    showStretches();
    status_->setText(found.empty() ? tr("No stable stretch found.")
                                   : tr("Stable stretches found: %1").arg(found.size()));
}

core::Stretch StretchesPanel::measure(double from, double to) const
{
    // Only the range is copied: a stretch holds minutes of a recording that may hold a month.
    return core::measureStretch(copy(from, to), from, to);
}

void StretchesPanel::addStretch(double from, double to)
{
    core::Stretch measured = measure(from, to);
    if (measured.channels[ReferenceTemperature].count == 0) {
        status_->setText(tr("The range chosen holds no reference temperature."));
        return;
    }
    const auto at = std::upper_bound(
        stretches_.begin(), stretches_.end(), measured.start,
        [](double start, const Stretch& stretch) { return start < stretch.measured.start; });
    stretches_.insert(at, {std::move(measured), true, true});
    showStretches();
    status_->setText(tr("Stretch added by hand."));
}

void StretchesPanel::setTicked(std::size_t index, bool ticked)
{
    if (index >= stretches_.size() || stretches_[index].ticked == ticked) return;
    stretches_[index].ticked = ticked;
    showStretches();
}

void StretchesPanel::removeSelected()
{
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.rbegin(), rows.rend());
    for (const int row : rows)
        if (row >= 0 && std::size_t(row) < stretches_.size())
            stretches_.erase(stretches_.begin() + row);
    showStretches();
}

void StretchesPanel::sendToCalculator()
{
    CalibrationPointsTarget* target = target_ ? target_() : nullptr;
    if (!target) return;
    const bool temperatures = target->takesTemperatures();
    const Measured reading = temperatures ? TestTemperature : TestResistance;
    const core::ReferenceStandard* chosen = standard();
    std::vector<CalibrationPoint> points;
    std::size_t ticked = 0;
    for (const Stretch& stretch : stretches_) {
        if (!stretch.ticked) continue;
        ++ticked;
        const core::Stretch& p = stretch.measured;
        const double standardT = standardTemperature(p);
        const double value = p.channels[reading].mean;
        if (!std::isfinite(standardT) || !std::isfinite(value)) continue;
        CalibrationPoint point;
        point.standard = standardT;
        point.reading = value;
        // The means of both temperatures scatter as their samples do, a second apart and far
        // from independent; the readout's resolution of both readings; the standard's
        // certificate when there is one.
        const auto statistics = [&](Measured m) {
            const core::ChannelStatistics& c = p.channels[m];
            return core::StretchStatistics{c.count, c.deviation, c.autocorrelation};
        };
        const double testR = p.channels[TestResistance].mean;
        const double testT = p.channels[TestTemperature].mean;
        // The test sensor's slope from its own two readings (a platinum sensor: R ≈ R0 (1 + A t)).
        const double testSlope =
            testR * core::cvdStartFactors.a / (1 + core::cvdStartFactors.a * testT);
        const double referenceSlope = chosen ? core::standardSensitivity(*chosen, standardT) : 1;
        const double resolution =
            core::readoutResolution(chosen != nullptr, referenceSlope, !temperatures, testSlope);
        point.uncertainty =
            core::stretchUncertainty(statistics(ReferenceTemperature), 1,
                                     statistics(TestTemperature), 1, resolution, chosen);
        if (chosen) point.referenceResistance = p.channels[ReferenceResistance].mean;
        points.push_back(point);
    }
    if (points.empty()) {
        showMessage(this, QMessageBox::Information,
                    ticked == 0
                        ? tr("Tick the stretches to send to the calculator.")
                        : tr("The ticked stretches hold no values of the chosen channels."));
        return;
    }
    const std::size_t capacity = static_cast<std::size_t>(target->pointCapacity());
    const std::size_t all = points.size();
    if (all > capacity) points.resize(capacity);
    if (target->holdsPoints() &&
        currentPrompts().ask(this, QMessageBox::Warning,
                             tr("The calculator's table holds points.\nReplace them with %1 "
                                "points from the stable stretches?")
                                 .arg(points.size()),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    target->replacePoints(points, chosen ? chosen->id : std::string());
    QString text = tr("Points sent to the calculator: %1").arg(points.size());
    if (all > capacity)
        text += tr(" (the first %1 of %2: the table has no more rows)").arg(capacity).arg(all);
    if (all < ticked) text += tr("; %1 stretches without values were left out").arg(ticked - all);
    status_->setText(text);
}

void StretchesPanel::forget()
{
    ++generation_;
    stretches_.clear();
    status_->clear();
    showStretches();
}

void StretchesPanel::showStretches()
{
    const QSignalBlocker block(list_);
    list_->setRowCount(static_cast<int>(stretches_.size()));
    std::vector<ChartPlot::ShadedRange> shaded;
    for (std::size_t i = 0; i < stretches_.size(); ++i) {
        const Stretch& stretch = stretches_[i];
        const core::Stretch& p = stretch.measured;
        const auto& reference = p.channels[ReferenceTemperature];
        const auto& test = p.channels[TestTemperature];
        const QString texts[columnCount] = {
            chartTime(p.start, recording_.dayOrigin()),
            number((p.end - p.start) / 60, 1),
            QString::number(reference.count),
            number(reference.mean, 4),
            number(standardTemperature(p), 4),
            number(reference.deviation * 1000, 2),
            number(test.mean, 4),
            number(p.channels[TestResistance].mean, 5),
            number(test.deviation * 1000, 2),
            number(p.channels[Difference].mean, 2),
        };
        const int row = static_cast<int>(i);
        for (int column = 0; column < columnCount; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (stretch.byHand) item->setToolTip(tr("Made by hand"));
            if (column == StartColumn) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(stretch.ticked ? Qt::Checked : Qt::Unchecked);
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
            list_->setItem(row, column, item);
        }
        shaded.push_back({p.start, p.end, stretch.ticked});
    }
    plot_.setShadedRanges(std::move(shaded));
    findButton_->setEnabled(!searching_);
    findButton_->setText(searching_ ? tr("Searchin&g...") : tr("Find sta&ble stretches"));
    const bool anyTicked = std::any_of(stretches_.begin(), stretches_.end(),
                                       [](const Stretch& s) { return s.ticked; });
    sendButton_->setEnabled(anyTicked);
    removeButton_->setEnabled(!stretches_.empty());
}

void StretchesPanel::retranslate()
{
    title_->setText(tr("Stable stretches"));
    list_->setAccessibleName(tr("Stable stretches"));
    referenceLabel_->setText(tr("&Reference"));
    referenceLabel_->setToolTip(
        tr("The channel of the reference thermometer: its temperature is the standard's"));
    testLabel_->setText(tr("U&nder test"));
    testLabel_->setToolTip(tr("The channel of the thermometer being calibrated"));
    fillSources();
    standardLabel_->setText(tr("Standard"));
    standardLabel_->setToolTip(
        tr("The reference standard on the reference channel: t std from "
           "its resistance through its certificate"));
    if (standardCombo_->count() > 0)
        standardCombo_->setItemText(0, tr("none: the reference's temperature"));
    standardsButton_->setText(tr("Standards..."));
    windowLabel_->setText(tr("At least, m&in"));
    windowSpin_->setToolTip(tr("The shortest time both temperatures must hold still"));
    deviationLabel_->setText(tr("Deviation belo&w, mK"));
    deviationSpin_->setToolTip(tr("The largest standard deviation within the time"));
    driftLabel_->setText(tr("Drift below, m&K/min"));
    driftSpin_->setToolTip(tr("The largest slope of a straight line through the time"));
    findButton_->setToolTip(
        tr("Find where both temperatures hold still (Shift+drag on the "
           "chart adds a stretch by hand)"));
    list_->setHorizontalHeaderLabels({tr("Start"), tr("min"), tr("n"), tr("t ref, °C"),
                                      tr("t std, °C"), tr("σ ref, mK"), tr("t test, °C"),
                                      tr("R test, Ω"), tr("σ test, mK"), differenceHeading_});
    sendButton_->setText(tr("Send to &calculator"));
    sendButton_->setToolTip(tr("The ticked stretches as calibration points, in time order"));
    removeButton_->setText(tr("Re&move"));
    removeButton_->setToolTip(tr("Remove the selected stretches from the list"));
    showStretches();
}

QSize StretchesPanel::sizeHint() const
{
    const int columns = list_->horizontalHeader()->length() + list_->frameWidth() * 2 +
                        list_->verticalScrollBar()->sizeHint().width() + 4;
    return {std::clamp(columns, 300, 640), QWidget::sizeHint().height()};
}

void StretchesPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

bool StretchesPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
