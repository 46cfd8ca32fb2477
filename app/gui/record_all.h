// SPDX-License-Identifier: GPL-3.0-or-later
// Record all: every connected thermometer recorded at once, each with a session, a recording
// document, a file and alarms of its own, all on one tick and one time base.
//
// Each thermometer's recording (a Recorder) records into its own file, the document's journal
// in the data folder's recordings/ folder, named by its serial and the start
// (SERIAL-yyyymmdd-hhnnss.qev, core::recordingFileName), with its alarms file beside it. One
// timer ticks for all: each tick the time is taken once (core::TickClock, every recorder's
// clock) and every thermometer is asked for a measurement, so that samples of one tick carry
// one time in every file. A thermometer that joins (plugged in while recording all) or comes
// back after an unplug goes on at the run's time (Recording::TimeBase), behind a segment
// header; one unplugged stops alone.
//
// The selected thermometer is measured through the window's session, which its device pages
// use (two sessions on one thermometer would read each other's answers); every other one
// through a session of its own. When the selection moves, the newly selected thermometer's own
// session ends (after its command on the way) before the window's session is pointed at it, and
// the one selected before gets a session of its own again.
//
// Each recorder has its own chart page (with its Values view), in the Chart and Values tabs in
// place of the window's: the tabs show the selected thermometer's, and picking another shows
// its page without stopping any. The stable stretches of each page may take the reference and
// the channel under test from any of the recordings. Everything runs on the window's thread.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/base/plain_time.h"
#include "core/device/device_session.h"
#include "core/files/recording_document.h"
#include "core/files/settings.h"
#include "core/recording/alarms.h"
#include "page.h"

class Acquisition;
class AlarmWatch;
class CalibrationPointsTarget;
class ChartPage;
class DeviceSelection;
class QTimer;
class StandardsRegister;

namespace gui {
class DesktopNotifier;
}

// A thermometer's DeviceAccess while recording all: its own session, or the window's while it
// is the selected one; its handle (0 while it is away); the measurement's completions.
class RecorderDevice final : public QObject, public DeviceAccess
{
    Q_OBJECT

public:
    RecorderDevice(DeviceSelection& devices, QevHandle handle, QString serial,
                   QObject* parent = nullptr);
    ~RecorderDevice() override;

    core::DeviceSession& session() override;
    QevHandle selectedHandle() const override { return handle_; }
    QString selectedSerial() const override { return serial_; }
    void setCompletionHandler(core::CompletionId id, CompletionHandler handler) override;
    void addDeviceControl(QWidget* control) override;
    void addDeviceControl(QAction* action) override;

    // The thermometer is there under `handle`, or away (0).
    void setHandle(QevHandle handle);
    // A session of its own on the handle, or none: the window's (the thermometer is selected).
    // Ending its own waits for the command on its way; what was still queued is dropped.
    void useOwnSession(bool own);
    bool ownsSession() const { return own_ != nullptr; }
    // A completion of its measurement: to the registered handler.
    void deliver(const core::Completion& completion);

private:
    void enableControls();

    DeviceSelection& devices_;
    QevHandle handle_;
    QString serial_;
    // Its own session's completions: the measurement's (the acquisition), and what the
    // broker's link reads of it (the unit, the factors).
    std::map<core::CompletionId, CompletionHandler> handlers_;
    std::unique_ptr<core::DeviceSession> own_;
    std::vector<QWidget*> controls_;
    std::vector<QAction*> actions_;
};

class RecordAll final : public QObject
{
    Q_OBJECT

public:
    // What the recorders need of the window; everything must outlive RecordAll.
    struct Setup
    {
        DeviceSelection* devices = nullptr;
        StatusLine* status = nullptr;
        // The containers of the Chart and Values tabs (vertical layouts) and the window's own
        // chart page, hidden while recording all.
        QWidget* chartTab = nullptr;
        QWidget* valuesTab = nullptr;
        ChartPage* mainPage = nullptr;
        // The recordings go into this folder (made when missing).
        std::filesystem::path folder;
        const core::Clock* clock = nullptr;
        const core::AppSettings* settings = nullptr;
        const core::AlarmSettings* alarms = nullptr;
        gui::DesktopNotifier* notifier = nullptr;  // may be null
        StandardsRegister* standards = nullptr;
        std::function<CalibrationPointsTarget*()> calibrationTarget;
    };

    explicit RecordAll(Setup setup, QObject* parent = nullptr);
    // Stops every recorder (their files stay complete on disk).
    ~RecordAll() override;

    bool active() const { return active_; }
    // Starts recording every connected thermometer this user may use now; those that come
    // later join. Nothing when already recording all.
    void start();
    // Stops every recording; the files are closed and the window's own chart comes back.
    void stop();

    // --- what the shell tells it ---
    // A completion of the window's session: true when it was a recorder's measurement (the
    // recorder took it; the shell neither shows nor reports it).
    bool takeCompletion(const core::Completion& completion);
    // The thermometer list changed (after an enumeration, before the selection follows it):
    // the gone stop alone, the returned go on, the new join.
    void devicesChanged();
    // The selection moves (see the header): before and after the window's session moves.
    void choosing(QevHandle previous, QevHandle current);
    void selectionChanged(QevHandle previous, QevHandle current);
    // The poll period (seconds), the settings and the language for the pages.
    void setPollPeriod(int seconds);
    void applySettings(const core::AppSettings& settings);
    void languageChanged();
    // Pauses the tick (the settings dialog is open) and resumes it.
    void pauseTick();
    void resumeTick();
    // The program ends while recording all (`reason` for the stopped alarm).
    void ending(const QString& reason);
    // The selected thermometer's recording pauses (the console is shown: it hears the
    // thermometer only between commands) or goes on; true when it paused one that recorded.
    bool pauseSelected(bool paused);

    // The chart page the tabs show: the selected thermometer's while recording all, else the
    // window's.
    ChartPage* shownPage() const;

    // --- each thermometer's recording (for the tests and the benchmark) ---
    std::vector<QString> serials() const;
    core::RecordingDocument* document(const QString& serial) const;
    ChartPage* page(const QString& serial) const;
    Acquisition* acquisition(const QString& serial) const;
    AlarmWatch* alarms(const QString& serial) const;
    RecorderDevice* device(const QString& serial) const;
    std::filesystem::path file(const QString& serial) const;
    // One tick now: the time taken once, a measurement asked of every thermometer.
    void tick();
    QTimer* tickTimer() const { return tickTimer_; }

signals:
    void activeChanged(bool active);
    // A thermometer's recording begins (before its first sample), or goes (a thermometer is
    // recorded all along, also while it is away): the broker's link publishes it meanwhile.
    void recordingAdded(const QString& serial, core::RecordingDocument* document,
                        DeviceAccess* device);
    void recordingRemoving(core::RecordingDocument* document);
    // What the window should tell the user (a file that could not be made).
    void problem(const QString& text);

private:
    struct Recorder;

    Recorder* find(const QString& serial) const;
    Recorder* findHandle(QevHandle handle) const;
    // A recorder for the thermometer, with its file at the tick's time (the run's time base
    // when the run has one). Null when it cannot record.
    Recorder* add(QevHandle handle, const QString& serial);
    bool openFile(Recorder& recorder);
    void lose(Recorder& recorder);
    void comeBack(Recorder& recorder, QevHandle handle);
    // A new segment of `recorder` on the run's time base.
    void beginSegment(Recorder& recorder);
    void show(QevHandle selected);
    void offerRecordings();
    void destroy(Recorder& recorder);

    Setup setup_;
    core::TickClock clock_;
    QTimer* tickTimer_ = nullptr;
    bool active_ = false;
    std::vector<std::unique_ptr<Recorder>> recorders_;
    std::optional<core::Recording::TimeBase> runBase_;
    Recorder* shown_ = nullptr;
};
