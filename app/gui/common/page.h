// SPDX-License-Identifier: GPL-3.0-or-later
// What a page of the main window may use of the program's shell, in a few small interfaces,
// and the hooks the shell calls on a page.
//
// A page is one class (and its .ui) in its own folder and CMake target (app/gui/pages/<name>/),
// which links qevgui_common and, where it needs the recording, qevgui_recording; it never includes
// the shell's headers. Its constructor takes the interfaces below that it needs (and the
// Acquisition where it needs the recording), each outliving the page; the shell creates it, puts it
// into its tab and calls its Page hooks. app/gui/README.md shows how a page is wired.
#pragma once

#include <QString>

#include <functional>

#include "core/device/device_session.h"
#include "core/files/settings.h"
#include "qev.h"
#include "status_panel.h"

class QAction;
class QWidget;

// The tabs of the main window, in order.
enum TabIndex : int {
    ChartTab = 0,
    ValuesTab = 1,
    SettingsTab = 2,
    LogTab = 3,
    ScriptTab = 4,
    CalibrationTab = 5,
    ConsoleTab = 6,
};
inline constexpr int tabCount = 7;

// What the shell does with a failed request once its handler has seen it.
enum class FailureReport {
    // The shell reports it: "xfer: " and the error text in the Transfer panel, one message box.
    Shell,
    // The handler has reported it itself: the shell says nothing of it.
    Own,
};

// A completion handler sees its request end: it gets every completion of its id, the final
// one (0: success, with the record read; a positive result code: the request failed) and,
// before it, the progress of a long command (minus a percentage). A success or progress value
// comes only from the thermometer selected now (what a previous one answered after the
// selection moved reaches no handler); a failure comes whichever thermometer it ran against
// (Completion::handle). For a failure the handler says whose it is to report; either way the
// shell then makes waiting pages usable again (Page::transferFailed) and refreshes the devices.
using CompletionHandler = std::function<FailureReport(const core::Completion& completion)>;

// A handler of the successes and progress values only: `onResult` never sees a failure, which
// the shell reports.
inline CompletionHandler resultHandler(std::function<void(const core::Completion&)> onResult)
{
    return [onResult = std::move(onResult)](const core::Completion& completion) {
        if (completion.result <= 0) onResult(completion);
        return FailureReport::Shell;
    };
}

// The thermometer side: the session's request operations, the selection, the completion
// table and the controls that need a thermometer. All on the user-interface thread.
class DeviceAccess
{
public:
    // The session's request operations (measure, readSettings, ...); their results come in the
    // completions. The shell creates it during start-up, after the pages: not for a page's
    // constructor.
    virtual core::DeviceSession& session() = 0;
    // The selected thermometer; 0 = none. Every device handler checks it again.
    virtual QevHandle selectedHandle() const = 0;
    // Its serial number (empty when none is selected or it has none): every question before a
    // change names the thermometer it goes to, and a segment header the one recorded.
    virtual QString selectedSerial() const = 0;
    // Registers (or replaces) the handler of one completion id. Ids without a handler do
    // nothing.
    virtual void setCompletionHandler(core::CompletionId id, CompletionHandler handler) = 0;
    // Enabled exactly while a thermometer is selected.
    virtual void addDeviceControl(QWidget* control) = 0;
    virtual void addDeviceControl(QAction* action) = 0;

protected:
    ~DeviceAccess() = default;
};

// The status bar's text panels: Transfer ("OK" after a write, emptied before a request) and
// Statistics (the chart's mean and RMS).
class StatusLine
{
public:
    virtual void setStatusText(StatusPanel panel, const QString& text) = 0;
    virtual QString statusText(StatusPanel panel) const = 0;

protected:
    ~StatusLine() = default;
};

// The tabs: a page running a long transfer disables its own tab meanwhile (its content, which
// stays shown with the progress; the shell enables the Log and Script tabs again when a
// request fails).
class TabAccess
{
public:
    virtual void setTabEnabled(TabIndex tab, bool enabled) = 0;
    virtual TabIndex currentTab() const = 0;

protected:
    ~TabAccess() = default;
};

// Hooks the shell calls on every page; each does nothing unless the page needs it. The shell's
// one rule across pages (entering the Console tab pauses recording) is the shell's own.
class Page
{
public:
    virtual ~Page() = default;

    // Start-up, after the thermometer list is set up: apply the settings this page owns
    // ([Graph] and [Chart] for the chart, [RRef] for the calibration page).
    virtual void applySettings(const core::AppSettings& /*settings*/) {}
    // Exit, before qev.ini is written: store the settings this page owns.
    virtual void storeSettings(core::AppSettings& /*settings*/) const {}
    // After a language switch, once every form has retranslated its .ui texts: refresh the
    // texts made at run time (the chart's hint, the trace menu).
    virtual void languageChanged() {}
    // A device request of `id` failed: a page waiting for a long command becomes usable again
    // (hide its progress display). The shell re-enables the Log and Script tabs itself.
    virtual void transferFailed(core::CompletionId /*id*/) {}
    // The session is about to leave `previous` (not 0) for `next` (0 when the selected
    // thermometer was unplugged: then inside the library's enumeration, which the hook must not
    // call). A page that listens to the thermometer stops here.
    virtual void selectionChanging(QevHandle /*previous*/, QevHandle /*next*/) {}
    // The selection changed from `previous` to `current` (either may be 0), after the session
    // was pointed at `current` (its queued commands are gone), also when the selected
    // thermometer was unplugged.
    virtual void selectionChanged(QevHandle /*previous*/, QevHandle /*current*/) {}
    // The page's tab became the current tab, or stopped being it; also hidden, while the
    // session still exists, when the window goes.
    virtual void shown() {}
    virtual void hidden() {}
    // The long transfer on its way changed: `text` says what runs ("A script upload is running
    // (42 %)."), empty when none does; again after a language switch.
    virtual void transferChanged(const QString& /*text*/) {}
};
