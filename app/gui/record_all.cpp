// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_all.h"

#include <QAction>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <system_error>

#include "acquisition.h"
#include "alarm_watch.h"
#include "chart_page.h"
#include "chart_plot.h"
#include "core/device/thermometer_access.h"
#include "core/files/data_files.h"
#include "device_selection.h"
#include "stretches_panel.h"
#include "values_view.h"

// --- RecorderDevice -----------------------------------------------------------------------

RecorderDevice::RecorderDevice(DeviceSelection& devices, QevHandle handle, QString serial,
                               QObject* parent)
    : QObject(parent), devices_(devices), handle_(handle), serial_(std::move(serial))
{
}

RecorderDevice::~RecorderDevice()
{
    useOwnSession(false);
}

core::DeviceSession& RecorderDevice::session()
{
    return own_ ? *own_ : devices_.session();
}

void RecorderDevice::setCompletionHandler(core::CompletionId id, CompletionHandler handler)
{
    handlers_[id] = std::move(handler);
}

void RecorderDevice::addDeviceControl(QWidget* control)
{
    if (!control) return;
    controls_.push_back(control);
    control->setEnabled(handle_ != 0);
}

void RecorderDevice::addDeviceControl(QAction* action)
{
    if (!action) return;
    actions_.push_back(action);
    action->setEnabled(handle_ != 0);
}

void RecorderDevice::enableControls()
{
    for (QWidget* control : controls_) control->setEnabled(handle_ != 0);
    for (QAction* action : actions_) action->setEnabled(handle_ != 0);
}

void RecorderDevice::setHandle(QevHandle handle)
{
    handle_ = handle;
    if (own_) own_->setHandle(handle);
    enableControls();
}

void RecorderDevice::useOwnSession(bool own)
{
    if (!own) {
        if (own_) {
            own_->terminate();
            own_->wait();
            own_.reset();
        }
        return;
    }
    if (own_) return;
    // Its completions come on the session's thread: they reach the handler on this one.
    own_ = std::make_unique<core::DeviceSession>(nullptr, [this](core::Completion completion) {
        QMetaObject::invokeMethod(
            this, [this, completion = std::move(completion)] { deliver(completion); },
            Qt::QueuedConnection);
    });
    own_->setHandle(handle_);
}

void RecorderDevice::deliver(const core::Completion& completion)
{
    // A failure is the recorder's own: nobody is there to read a box for every thermometer,
    // and an unplug is noticed from the device list.
    const auto handler = handlers_.find(completion.id);
    if (handler != handlers_.end() && handler->second) (void)handler->second(completion);
}

// --- RecordAll ------------------------------------------------------------------------------

struct RecordAll::Recorder
{
    // A Clear of its page: the recording goes on in a new file.
    struct ClearWatch final : core::RecordingObserver
    {
        std::function<void()> whenCleared;
        void onCleared() override { whenCleared(); }
    };

    QString serial;
    std::unique_ptr<core::RecordingDocument> document;
    std::unique_ptr<RecorderDevice> device;
    std::unique_ptr<Acquisition> acquisition;
    std::unique_ptr<AlarmWatch> alarms;
    ChartPage* page = nullptr;  // in the Chart tab (its Values view in the Values tab)
    std::filesystem::path file;
    bool lost = false;
    ClearWatch clearWatch;
};

RecordAll::RecordAll(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), clock_(*setup_.clock)
{
    setObjectName(QStringLiteral("RecordAll"));
    tickTimer_ = new QTimer(this);
    tickTimer_->setObjectName(QStringLiteral("RecordAllTimer"));
    // As the window's poll timer: a coarse timer may fire early.
    tickTimer_->setTimerType(Qt::PreciseTimer);
    tickTimer_->setInterval(setup_.settings->pollTime * 1000);
    connect(tickTimer_, &QTimer::timeout, this, &RecordAll::tick);
}

RecordAll::~RecordAll()
{
    stop();
}

void RecordAll::start()
{
    if (active_) return;
    active_ = true;
    runBase_.reset();
    clock_.tick();
    for (const auto& [handle, serial] : setup_.devices->serials())
        if (core::thermometerAccess(handle).state == core::ThermometerAccess::Usable)
            add(handle, serial);
    show(setup_.devices->selectedHandle());
    offerRecordings();
    tickTimer_->start();
    emit activeChanged(true);
}

void RecordAll::stop()
{
    if (!active_) return;
    active_ = false;
    tickTimer_->stop();
    // The stretches let go of the other recordings before they go.
    for (auto& recorder : recorders_) recorder->page->stretchesPanel()->setOtherRecordings({}, 0);
    for (auto& recorder : recorders_) destroy(*recorder);
    recorders_.clear();
    shown_ = nullptr;
    setup_.mainPage->show();
    setup_.mainPage->valuesView()->show();
    emit activeChanged(false);
}

void RecordAll::destroy(Recorder& recorder)
{
    emit recordingRemoving(recorder.document.get());
    recorder.acquisition->stop();
    recorder.alarms->setLive(false);
    // The page reads the document's samples: it goes first, with its Values view.
    delete recorder.page->valuesView();
    delete recorder.page;
    recorder.page = nullptr;
    recorder.alarms.reset();
    recorder.acquisition.reset();
    recorder.device.reset();
    recorder.document.reset();
}

RecordAll::Recorder* RecordAll::find(const QString& serial) const
{
    for (const auto& recorder : recorders_)
        if (recorder->serial == serial) return recorder.get();
    return nullptr;
}

RecordAll::Recorder* RecordAll::findHandle(QevHandle handle) const
{
    if (handle == 0) return nullptr;
    for (const auto& recorder : recorders_)
        if (!recorder->lost && recorder->device->selectedHandle() == handle) return recorder.get();
    return nullptr;
}

RecordAll::Recorder* RecordAll::add(QevHandle handle, const QString& serial)
{
    auto recorder = std::make_unique<Recorder>();
    recorder->serial = serial;
    core::DocumentOptions options;
    options.clock = &clock_;
    // No recovery journal: the recording's file is its own (openFile).
    recorder->document = std::make_unique<core::RecordingDocument>(std::move(options));
    if (runBase_)
        recorder->document->adoptTimeBase(*runBase_);
    else
        runBase_ = recorder->document->recording().timeBase();
    recorder->device = std::make_unique<RecorderDevice>(*setup_.devices, handle, serial);
    // The selected thermometer's commands go through the window's session.
    recorder->device->useOwnSession(handle != setup_.devices->selectedHandle());
    recorder->acquisition = std::make_unique<Acquisition>(*recorder->device, *recorder->document);
    recorder->acquisition->setPolledTogether(true);
    Recorder* const self = recorder.get();
    recorder->acquisition->setSegmentBegin([this, self] { beginSegment(*self); });
    recorder->alarms =
        std::make_unique<AlarmWatch>(*recorder->document, *setup_.alarms, setup_.notifier, serial);

    auto* page = new ChartPage(*recorder->acquisition, *recorder->device, *setup_.status);
    page->setObjectName(QStringLiteral("ChartPage_") + serial);
    page->applySettings(*setup_.settings);
    page->setStandards(setup_.standards);
    page->setCalibrationTarget(setup_.calibrationTarget);
    // The cursors and the statistics strip, chosen in the View menu, show on every
    // thermometer's chart.
    if (ChartPage* main = setup_.mainPage) {
        page->setCursorsShown(main->cursorsAction()->isChecked());
        page->setStatisticsShown(main->statisticsAction()->isChecked());
        connect(main->cursorsAction(), &QAction::toggled, page, &ChartPage::setCursorsShown);
        connect(main->statisticsAction(), &QAction::toggled, page, &ChartPage::setStatisticsShown);
    }
    page->hide();
    page->valuesView()->hide();
    setup_.chartTab->layout()->addWidget(page);
    setup_.valuesTab->layout()->addWidget(page->valuesView());
    recorder->page = page;
    const core::Recording& recording = recorder->document->recording();
    connect(recorder->alarms.get(), &AlarmWatch::alarm, page,
            [page, &recording](const core::AlarmEvent& event) {
                const bool raised = event.state == core::AlarmState::Raised;
                if (event.channel >= 0)
                    page->setChannelAlarm(event.channel, raised, AlarmWatch::describe(event));
                page->plot()->addAlarmMark({recording.dayOrigin() + event.recordingTime,
                                            event.channel, raised, AlarmWatch::markText(event)});
            });
    Recorder* added = recorder.get();
    recorders_.push_back(std::move(recorder));
    // A Clear starts a new file (the cleared recording's file stays as it was), once the Clear
    // is over and its header is there.
    added->clearWatch.whenCleared = [this, added] {
        QMetaObject::invokeMethod(
            this,
            [this, added] {
                for (const auto& kept : recorders_)
                    if (kept.get() == added) openFile(*added);
            },
            Qt::QueuedConnection);
    };
    added->document->addObserver(added->clearWatch);
    connect(added->acquisition.get(), &Acquisition::recordingChanged, this,
            [added](bool live) { added->alarms->setLive(live); });
    // Without a file it is recorded all the same, in memory; the user hears why (openFile).
    openFile(*added);
    emit recordingAdded(added->serial, added->document.get(), added->device.get());
    added->acquisition->start();
    return added;
}

bool RecordAll::openFile(Recorder& recorder)
{
    std::error_code made;
    std::filesystem::create_directories(setup_.folder, made);
    std::string error;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const auto name = setup_.folder / core::recordingFileName(recorder.serial.toStdString(),
                                                                  clock_.wallNow(), attempt);
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::symlink_status(name, ignored))) continue;
        if (recorder.document->journalTo(name, &error)) {
            recorder.file = name;
            recorder.alarms->setRecordingFile(name);
            return true;
        }
        break;
    }
    recorder.file.clear();
    recorder.alarms->setRecordingFile({});
    const QString why = QString::fromStdString(error.empty() ? made.message() : error);
    emit problem(tr("The recording of %1 has no file (%2): it is kept in memory only.")
                     .arg(recorder.serial, why));
    return false;
}

void RecordAll::tick()
{
    if (!active_) return;
    clock_.tick();
    for (auto& recorder : recorders_)
        if (!recorder->lost) recorder->acquisition->poll();
}

bool RecordAll::takeCompletion(const core::Completion& completion)
{
    if (!active_ || completion.id != core::CompletionId::Measure) return false;
    Recorder* recorder = findHandle(completion.handle);
    if (!recorder || recorder->device->ownsSession()) return false;
    recorder->device->deliver(completion);
    return true;
}

void RecordAll::devicesChanged()
{
    if (!active_) return;
    const auto& listed = setup_.devices->serials();
    bool changed = false;
    for (auto& recorder : recorders_) {
        if (recorder->lost) continue;
        const auto entry = listed.find(recorder->device->selectedHandle());
        if (entry == listed.end()) {
            lose(*recorder);
            changed = true;
        }
    }
    for (const auto& [handle, serial] : listed) {
        if (findHandle(handle)) continue;
        if (core::thermometerAccess(handle).state != core::ThermometerAccess::Usable) continue;
        // A thermometer that joins takes the last tick's time for its header and file: ticking
        // anew would give the measurements still on their way another time.
        if (Recorder* known = find(serial))
            comeBack(*known, handle);
        else
            add(handle, serial);
        changed = true;
    }
    if (changed) {
        offerRecordings();
        show(setup_.devices->selectedHandle());
    }
}

void RecordAll::lose(Recorder& recorder)
{
    recorder.lost = true;
    recorder.device->useOwnSession(false);
    recorder.device->setHandle(0);
    recorder.acquisition->forgetPending();
    recorder.alarms->deviceLost();
}

void RecordAll::comeBack(Recorder& recorder, QevHandle handle)
{
    recorder.lost = false;
    recorder.device->setHandle(handle);
    recorder.device->useOwnSession(handle != setup_.devices->selectedHandle());
    recorder.acquisition->forgetPending();
    if (recorder.acquisition->isRecording()) {
        beginSegment(recorder);
        recorder.acquisition->addSegmentHeader();
    }
    recorder.alarms->deviceBack();
}

// The run's time: a gap on the chart where the thermometer was away or stopped, the same
// times as the others'.
void RecordAll::beginSegment(Recorder& recorder)
{
    if (runBase_)
        recorder.document->adoptTimeBase(*runBase_);
    else
        recorder.document->beginSegment();
}

bool RecordAll::pauseSelected(bool paused)
{
    Recorder* selected = active_ ? findHandle(setup_.devices->selectedHandle()) : nullptr;
    if (!selected) return false;
    if (!paused) {
        selected->acquisition->start();
        return false;
    }
    if (!selected->acquisition->isRecording()) return false;
    selected->acquisition->stop();
    return true;
}

void RecordAll::choosing(QevHandle, QevHandle current)
{
    if (!active_) return;
    if (Recorder* next = findHandle(current)) {
        next->device->useOwnSession(false);
        next->acquisition->forgetPending();
    }
}

void RecordAll::selectionChanged(QevHandle previous, QevHandle current)
{
    if (!active_) return;
    if (Recorder* before = findHandle(previous); before && previous != current) {
        // Its measurement on the window's session was dropped when the session moved.
        before->acquisition->forgetPending();
        before->device->useOwnSession(true);
    }
    show(current);
}

void RecordAll::show(QevHandle selected)
{
    if (!active_) return;
    Recorder* chosen = findHandle(selected);
    if (!chosen)
        chosen = shown_ ? shown_ : (recorders_.empty() ? nullptr : recorders_.front().get());
    shown_ = chosen;
    setup_.mainPage->setVisible(false);
    setup_.mainPage->valuesView()->setVisible(false);
    for (auto& recorder : recorders_) {
        recorder->page->setVisible(recorder.get() == chosen);
        recorder->page->valuesView()->setVisible(recorder.get() == chosen);
    }
    if (!chosen) {
        // Nothing recorded yet: the window's page stands in until a thermometer joins.
        setup_.mainPage->setVisible(true);
        setup_.mainPage->valuesView()->setVisible(true);
    }
}

// Each page's stretches may take their channels from every other recording of the run.
void RecordAll::offerRecordings()
{
    const double tolerance = setup_.settings->pollTime / 2.0;
    for (auto& recorder : recorders_) {
        std::vector<StretchesPanel::OtherRecording> others;
        for (auto& other : recorders_)
            if (other != recorder) others.push_back({other->serial, &other->document->recording()});
        recorder->page->stretchesPanel()->setOtherRecordings(std::move(others), tolerance);
    }
}

void RecordAll::setPollPeriod(int seconds)
{
    if (tickTimer_->interval() != seconds * 1000) tickTimer_->setInterval(seconds * 1000);
    offerRecordings();
}

void RecordAll::applySettings(const core::AppSettings& settings)
{
    for (auto& recorder : recorders_) recorder->page->applySettings(settings);
}

void RecordAll::languageChanged()
{
    for (auto& recorder : recorders_) recorder->page->languageChanged();
}

void RecordAll::pauseTick()
{
    tickTimer_->stop();
}

void RecordAll::resumeTick()
{
    if (active_) tickTimer_->start();
}

void RecordAll::ending(const QString& reason)
{
    for (auto& recorder : recorders_)
        if (recorder->acquisition->isRecording()) recorder->alarms->ended(reason);
}

ChartPage* RecordAll::shownPage() const
{
    return active_ && shown_ ? shown_->page : setup_.mainPage;
}

std::vector<QString> RecordAll::serials() const
{
    std::vector<QString> serials;
    for (const auto& recorder : recorders_) serials.push_back(recorder->serial);
    return serials;
}

core::RecordingDocument* RecordAll::document(const QString& serial) const
{
    const Recorder* recorder = find(serial);
    return recorder ? recorder->document.get() : nullptr;
}

ChartPage* RecordAll::page(const QString& serial) const
{
    const Recorder* recorder = find(serial);
    return recorder ? recorder->page : nullptr;
}

Acquisition* RecordAll::acquisition(const QString& serial) const
{
    const Recorder* recorder = find(serial);
    return recorder ? recorder->acquisition.get() : nullptr;
}

AlarmWatch* RecordAll::alarms(const QString& serial) const
{
    const Recorder* recorder = find(serial);
    return recorder ? recorder->alarms.get() : nullptr;
}

RecorderDevice* RecordAll::device(const QString& serial) const
{
    const Recorder* recorder = find(serial);
    return recorder ? recorder->device.get() : nullptr;
}

std::filesystem::path RecordAll::file(const QString& serial) const
{
    const Recorder* recorder = find(serial);
    return recorder ? recorder->file : std::filesystem::path();
}
