// SPDX-License-Identifier: GPL-3.0-or-later
// The window's acquisition: Record's state, the poll timer that asks the selected thermometer
// for a measurement (at most one pending), and the autosave timer. What it measures goes into
// a recording document (core::RecordingDocument), which owns the recording, its journal and
// its file names; the views follow the document, the Record button and the shell follow
// recordingChanged. Everything runs on the user-interface thread.
//
// The measurement's completions come straight here (registered with DeviceAccess): every one
// of them, success or failure, ends the wait for it; a success becomes a live sample of the
// document while recording, and a failure is the shell's to report.
#pragma once

#include <QObject>

#include <functional>

#include "core/files/recording_document.h"
#include "page.h"

class QTimer;

class Acquisition final : public QObject
{
    Q_OBJECT

public:
    // Registers itself as the measurement's completion handler. `device` and `document` must
    // outlive it. The timers are its children, named DataTimer and AutosaveTimer.
    Acquisition(DeviceAccess& device, core::RecordingDocument& document, QObject* parent = nullptr);
    ~Acquisition() override;
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;

    // The document it records into.
    core::RecordingDocument& document() const { return document_; }

    bool isRecording() const { return recording_; }
    // Start: a new segment (continuing after the data) with its header line naming the
    // selected thermometer, then a poll every poll period. Stop: no further poll; a
    // measurement still on its way adds nothing.
    void start();
    void stop();
    void toggle();
    // Appends a segment header naming the selected thermometer (a Clear while recording).
    void addSegmentHeader();
    // The poll period in seconds and the autosave period in minutes (settings' pollTime and
    // saveTime); the autosave timer runs while recording with autosave on.
    void setPollPeriod(int seconds);
    void setAutosave(bool on, int minutes);
    // Stops both timers (the settings dialog is open), or sets them again from the recording
    // state. After endTimers they never run again (the program is ending).
    void pauseTimers();
    void resumeTimers();
    void endTimers();
    QTimer* pollTimer() const { return pollTimer_; }
    QTimer* autosaveTimer() const { return autosaveTimer_; }
    // The poll timer's tick: a measurement while a thermometer is selected and the timer runs,
    // and none is still on its way (a slow or silent thermometer must not pile up requests).
    void onPollTimeout();
    // A measurement was requested and has not completed yet.
    bool measurementPending() const { return measurePending_; }

    // Several thermometers on one tick (Record all): the poll timer stays off, and whoever
    // ticks for all of them calls poll(), which asks for a measurement as a tick of the poll
    // timer would.
    void setPolledTogether(bool together);
    void poll();
    // The measurement on its way was dropped with the session that ran it (another session
    // took the thermometer): the next poll asks again.
    void forgetPending() { measurePending_ = false; }
    // How Start begins its segment: by default a new one continuing after the data
    // (RecordingDocument::beginSegment); with several thermometers, the run's time base.
    void setSegmentBegin(std::function<void()> begin) { segmentBegin_ = std::move(begin); }

    // The shell's event (called before the pages hear it): another thermometer while
    // recording gives a new segment (continuing after the data) whose header names it. A
    // measurement still on its way was dropped with the re-pointed session.
    void onSelectionChanged(QevHandle previous, QevHandle current);

signals:
    void recordingChanged(bool recording);
    void autosaveDue();

private:
    FailureReport onMeasured(const core::Completion& done);
    void applyTimers();

    DeviceAccess& device_;
    core::RecordingDocument& document_;
    QTimer* pollTimer_ = nullptr;
    QTimer* autosaveTimer_ = nullptr;
    bool recording_ = false;
    bool autosave_ = false;
    bool timersEnded_ = false;
    bool measurePending_ = false;
    bool polledTogether_ = false;
    std::function<void()> segmentBegin_;
};
