// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms of one recording in the window: the rules of [Alarms] (core::AlarmMonitor) applied
// to its live samples, and the run's alarms the shell reports (the thermometer lost and back,
// the program ended by a signal) or the document does (its journal or file failing). Each
// event is raised once and cleared once: it goes to the desktop's notifications, to the
// alarms file beside the recording once it has a file (NAME.alarms; those raised before wait
// for it), and to whoever marks the channel and the chart (`alarm`).
//
// The user ending a recording is no alarm: "recording stopped" is raised only when the program
// is ended while it records (ended()). Everything runs on the window's thread.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/files/alarm_log.h"
#include "core/files/recording_document.h"
#include "core/recording/alarms.h"

class QTimer;

namespace gui {
class DesktopNotifier;
}

class AlarmWatch final : public QObject, private core::RecordingObserver
{
    Q_OBJECT

public:
    // Watches `document` (which must outlive it, or be left by destroying the watch first),
    // the thermometer `serial`. `notifier` may be null (no notifications) and must outlive it.
    AlarmWatch(core::RecordingDocument& document, const core::AlarmSettings& settings,
               gui::DesktopNotifier* notifier, const QString& serial, QObject* parent = nullptr);
    ~AlarmWatch() override;

    const QString& serial() const { return serial_; }
    void setSerial(const QString& serial) { serial_ = serial; }
    // Samples come live (the stale rules count from now) or no longer.
    void setLive(bool live);
    // The recording's file: its alarms go to alarmsPath(file) from now on, those raised
    // before first. Empty: none (they wait).
    void setRecordingFile(const std::filesystem::path& file);
    const std::filesystem::path& alarmsFile() const { return alarmsFile_; }
    // The recording's file follows the document's: the file it shows (saved to or opened).
    void followFileNames(bool follow);

    void deviceLost();
    void deviceBack();
    // The program is ending while the recording runs (a signal, the session's end).
    void ended(const QString& reason);

    // Every event of this recording so far, in order.
    const std::vector<core::AlarmEvent>& events() const { return events_; }
    bool channelAlarmed(std::size_t channel) const { return monitor_.anyActive(channel); }

    // The event in the user's language: "T1 above 30 (30.1234)"; and as a chart's mark says it,
    // short: "T1 high".
    static QString describe(const core::AlarmEvent& event);
    static QString markText(const core::AlarmEvent& event);

signals:
    // An alarm was raised or cleared (after it was logged and notified).
    void alarm(const core::AlarmEvent& event);
    // A file with an alarms file beside it was opened: the alarms its recording raised.
    void alarmsRead(const std::vector<core::AlarmEvent>& events);

private:
    // --- core::RecordingObserver ---
    void onSampleAppended(const core::Sample& sample, bool live) override;
    void onJournalFailed(const std::string& error) override;
    void onCleared() override;
    void onLoaded() override;
    void onFileNamesChanged() override;

    void raise(core::AlarmEvent event, core::PlainTime x);
    void writePending();
    void checkIdle();

    core::RecordingDocument& document_;
    core::AlarmMonitor monitor_;
    gui::DesktopNotifier* notifier_;
    QString serial_;
    QTimer* idleTimer_ = nullptr;
    std::filesystem::path alarmsFile_;
    std::unique_ptr<core::AlarmLog> log_;
    std::vector<core::AlarmEvent> events_;
    std::size_t written_ = 0;  // events in the file
    bool followFileNames_ = false;
};
