// SPDX-License-Identifier: GPL-3.0-or-later
// The "Log" page: reads the thermometer's log (with progress; the tab is disabled meanwhile),
// shows its text as received and, with "See on chart", puts it on the recording as samples a
// time step apart (core::putLogOnRecording, in one bulk load). Clear erases the device's log.
//
// The time step is the device's logging step, read with the log and put into "time step";
// the user may change it, and while the chart holds nothing but that log, it is put on the
// chart again with the new step. A read without "See on chart" pauses a running recording and
// resumes it afterwards; with "See on chart" the log replaces the recording, which stops.
//
// A page of the main window (page.h): the session through DeviceAccess, the recording through
// the acquisition and its recording document, never a chart widget.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "core/files/recording_document.h"
#include "page.h"

class Acquisition;

namespace Ui {
class LogPage;
}

class LogPage final : public QWidget, public Page, private core::RecordingObserver
{
    Q_OBJECT
public:
    // Every interface must outlive the page.
    LogPage(DeviceAccess& device, StatusLine& status, TabAccess& tabs, Acquisition& acquisition,
            QWidget* parent = nullptr);
    ~LogPage() override;

    void transferFailed(core::CompletionId id) override;
    void selectionChanged(QevHandle previous, QevHandle current) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // --- core::RecordingObserver: whatever changes the recording but the conversion itself
    // ends the chart's tie to the log ---
    void onCleared() override { chartChanged(); }
    void onLoaded() override { chartChanged(); }
    void onLinesAppended(std::size_t, std::size_t) override { chartChanged(); }
    void chartChanged();

    void onReadClicked();
    void onClearClicked();
    void onLogRead(const core::Completion& done);
    void onStepEdited();
    // The step "time step" gives (core::logStep).
    int typedStep() const;
    void putOnChart(std::string_view log);
    void endRead();

    DeviceAccess& device_;
    StatusLine& status_;
    TabAccess& tabs_;
    Acquisition& acquisition_;
    core::RecordingDocument& document_;
    std::unique_ptr<Ui::LogPage> ui_;
    // The read paused the recording of this thermometer, to be resumed at its end (0: none;
    // the user's own Record or Stop meanwhile, or another selection, cancels it).
    QevHandle resumeRecording_ = 0;
    // The log the chart holds, alone and as converted with chartStep_ (empty: the chart holds
    // something else since: a recording, a file, a Clear).
    std::string chartLog_;
    int chartStep_ = 0;
    bool converting_ = false;
};
