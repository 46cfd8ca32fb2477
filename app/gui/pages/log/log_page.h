// The "Log" page: reads the thermometer's log (with progress; the tab is disabled meanwhile),
// shows its text as received and, with "See on chart", puts it on the recording as samples a
// time step apart (core::putLogOnRecording, in one bulk load). Clear erases the device's log.
//
// A page of the main window (page.h): the session through DeviceAccess, the recording through
// the Recorder's operations, never a chart widget.
#pragma once

#include <QWidget>

#include <memory>
#include <string_view>

#include "page.h"

class Recorder;

namespace Ui {
class LogPage;
}

class LogPage final : public QWidget, public Page
{
    Q_OBJECT
public:
    // Every interface must outlive the page.
    LogPage(DeviceAccess& device, StatusLine& status, TabAccess& tabs, Recorder& recorder,
            QWidget* parent = nullptr);
    ~LogPage() override;

    void transferFailed(core::CompletionId id) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void onReadClicked();
    void onClearClicked();
    void onLogRead(const core::Completion& done);
    void putOnChart(std::string_view log);
    void endRead();

    DeviceAccess& device_;
    StatusLine& status_;
    TabAccess& tabs_;
    Recorder& recorder_;
    std::unique_ptr<Ui::LogPage> ui_;
};
