// The seam between the main window and its pages.
//
// The main window (MainWindow) owns the device session, the thermometer selection, the
// completion table, the status bar, the timers of acquisition and autosave, and the
// settings file. A page is one class (and its .ui) that the main window creates and
// installs into a tab; it reaches the main window only through PageHost. What the main
// window needs back from a page are the hooks of Page, and from the recording side and the
// console the small interfaces RecordingControl and ConsoleControl. app/gui/README.md shows
// how a page is wired.
#pragma once

#include <QString>

#include <functional>

#include "core/device_session.h"
#include "core/settings.h"
#include "qev.h"
#include "status_panel.h"

class QAction;
class QWidget;

namespace core {
class Clock;
class PointSink;
class DeviceSession;
class Recording;
}  // namespace core

// The tabs of the main window, in order.
enum TabIndex : int {
    GraphTab = 0,
    ValuesTab = 1,
    OptionsTab = 2,
    LogTab = 3,
    ScriptTab = 4,
    ClbTab = 5,
    ConsoleTab = 6,
};
inline constexpr int tabCount = 7;

// A completion handler: gets completions whose result is 0 (success, with the record read) or
// minus a percentage (progress of a long command). Failed commands never reach it: the main
// window reports them.
using CompletionHandler = std::function<void(const core::Completion& completion)>;

// Hooks the main window calls on every installed page that implements them.
class Page
{
public:
    virtual ~Page() = default;

    // Start-up, after the thermometer list is set up: apply the settings this page owns
    // ([Graph] and [Chart] for the chart, [RRef] for the calibration page, the console's
    // initial state).
    virtual void applySettings(const core::AppSettings& /*settings*/) {}
    // Exit, before qev.ini is written: store the settings this page owns.
    virtual void storeSettings(core::AppSettings& /*settings*/) const {}
    // After a language switch, once every form has retranslated its .ui texts: refresh the
    // texts made at run time (the chart's hint, the trace menu).
    virtual void languageChanged() {}
    // A device request failed: a page waiting for a long command becomes usable again (hide
    // its progress display). The main window re-enables the Log and Script tabs itself.
    virtual void transferFailed() {}
};

// The recording side (the chart page): what the main window needs to stop, resume and toggle
// recording, and to save, load, print and copy the recording.
class RecordingControl
{
public:
    virtual ~RecordingControl() = default;
    virtual bool isRecording() const = 0;
    // Starts or stops recording exactly as a click on the Record button (onRecordClicked).
    virtual void toggleRecording() = 0;
    // The Record button is enabled (Ctrl+R acts only then).
    virtual bool canToggleRecording() const = 0;

    // The recording's time base and its "Values" text (what a data file holds).
    virtual core::Recording& recordingStore() = 0;
    // ClearRecording: empties the chart and the "Values" text, resets the view and the time
    // base (a new segment with a month-start origin).
    virtual void clearRecording() = 0;
    // A bulk load, after clearRecording: the reader hands its points to loadSink() (in any
    // order) and fills recordingStore().values(); finishLoad() then puts the points on the
    // chart at once, shows the new "Values" text and fits the view to the data
    // (fitViewToData).
    virtual core::PointSink& loadSink() = 0;
    virtual void finishLoad() = 0;
    // The Print and Copy actions: the chart on the printer (after the print set-up prompt)
    // and on the clipboard.
    virtual void printChart() = 0;
    virtual void copyChart() = 0;
};

// The console page: its data path and its editable state.
class ConsoleControl
{
public:
    virtual ~ConsoleControl() = default;
    // Switches the console's data path on for `handle` (QevSetDataHandler).
    virtual void attach(QevHandle handle) = 0;
    // Stops the prompt timer and switches the data path off for `handle`.
    virtual void detach(QevHandle handle) = 0;
    // Editable with lime text (a thermometer is selected) or read-only with grey text.
    virtual void setEditable(bool editable) = 0;
    // Received text is waiting (posted by postConsoleText).
    virtual void consoleText() = 0;
};

// What a page may use of the main window. All on the user-interface thread, except
// postConsoleText.
class PageHost
{
public:
    // The device session's request operations (measure, readSettings, ...); their results come
    // in the completions.
    // It is created during start-up, after the pages: not for a page's constructor.
    virtual core::DeviceSession& session() = 0;
    // The selected thermometer; 0 = none. Every device handler checks it again.
    virtual QevHandle selectedHandle() const = 0;

    // Registers (or replaces) the handler of a completion id. Ids without a handler do nothing.
    virtual void setCompletionHandler(core::CompletionId id, CompletionHandler handler) = 0;

    // Puts `page` into the tab's container (a vertical layout without margins); several
    // widgets may share a tab. A page that also derives from Page gets its hooks called.
    virtual void installPage(TabIndex tab, QWidget* page) = 0;
    virtual void setTabEnabled(TabIndex tab, bool enabled) = 0;

    // Device controls: enabled exactly while a thermometer is selected.
    virtual void addDeviceControl(QWidget* control) = 0;
    virtual void addDeviceControl(QAction* action) = 0;

    // Status-bar panels: Transfer ("xfer: ...", "OK") and Statistics (the chart's).
    virtual void setStatusText(StatusPanel panel, const QString& text) = 0;
    virtual QString statusText(StatusPanel panel) const = 0;

    // Registers the recording side and the console (nullptr unregisters).
    virtual void setRecordingControl(RecordingControl* control) = 0;
    virtual void setConsoleControl(ConsoleControl* control) = 0;
    // What the Record button does with the timers: DataTimer runs while recording, the
    // autosave timer while recording with autosave on.
    virtual void setRecordingTimers(bool recording) = 0;

    // Recorded data changed since the last load or save.
    virtual bool modified() const = 0;
    virtual void setModified(bool modified) = 0;
    // After a new sample: "*" before the caption's "]" when a data file name is known.
    virtual void markCaptionChanged() = 0;
    // Clear: the caption loses " [name]" and the data file names are forgotten.
    virtual void forgetFileName() = 0;

    // The Open action and its tool button (disabled while recording).
    virtual void setOpenEnabled(bool enabled) = 0;

    // The user-interface language is English.
    virtual bool english() const = 0;

    // The clocks of the recording's time base and of file names (tests give a manual one).
    virtual const core::Clock& clock() const = 0;

    // Any thread (the console's data handler): queues a console-text event for the main
    // window, which calls ConsoleControl::consoleText. Posting order is kept.
    virtual void postConsoleText() = 0;

protected:
    ~PageHost() = default;
};
