// MainWindow, the program's main window: start-up and shutdown, the binding to the device link
// library, the thermometer table and the selection, the device session and its completion
// table, the status bar, the tabs, the language switch and the application settings.
// Pages reach it through PageHost (page_host.h).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/data_files.h"
#include "core/device_session.h"
#include "core/plain_time.h"
#include "core/settings.h"
#include "core/trace_file.h"
#include "page_host.h"
#include "qev.h"

class QAction;
class QActionGroup;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class CalculatorWindow;
class StatusBar;
class SettingsDialog;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow, public PageHost
{
    Q_OBJECT

public:
    // The window's caption; never translated. A data file's name follows it in brackets.
    static const QString caption;

    // `programFolder` is where qev.ini, autosave files and the debug trace live (the
    // folder of the program file; tests give their own). `clock` gives the recording's time
    // base and the times in file names; it must outlive the window. Initialises the device
    // link library, then runs the creation steps (startUp).
    explicit MainWindow(const std::filesystem::path& programFolder,
                        const core::Clock& clock = core::systemClock(), QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Scoped owner of the library's initialisation: QevInit when constructed, QevDeinit when
    // destroyed, only if QevInit succeeded.
    class LibraryInitializer
    {
    public:
        LibraryInitializer();
        ~LibraryInitializer();
        LibraryInitializer(const LibraryInitializer&) = delete;
        LibraryInitializer& operator=(const LibraryInitializer&) = delete;
        bool initialized() const { return initialized_; }

    private:
        const bool initialized_;
    };

    // QevInit succeeded; otherwise the program ends instead of running its message loop.
    bool libraryInitialized() const { return library_.initialized(); }

    // --- PageHost ---
    core::DeviceSession& session() override;
    QevHandle selectedHandle() const override;
    void setCompletionHandler(core::CompletionId id, CompletionHandler handler) override;
    void installPage(TabIndex tab, QWidget* page) override;
    void setTabEnabled(TabIndex tab, bool enabled) override;
    void addDeviceControl(QWidget* control) override;
    void addDeviceControl(QAction* action) override;
    void setStatusText(StatusPanel panel, const QString& text) override;
    QString statusText(StatusPanel panel) const override;
    void setRecordingControl(RecordingControl* control) override;
    void setConsoleControl(ConsoleControl* control) override;
    void setRecordingTimers(bool recording) override;
    bool modified() const override;
    void setModified(bool modified) override;
    void markCaptionChanged() override;
    void forgetFileName() override;
    void setOpenEnabled(bool enabled) override;
    bool english() const override;
    const core::Clock& clock() const override;
    void postConsoleText() override;

    // --- the thermometer table and the selection ---
    // Library handlers (through the plain functions registered with the library).
    void onPlug(QevHandle handle);
    void onUnplug(QevHandle handle);
    // Enumerates, rebuilds the device menu and selects the only thermometer when none is.
    void refreshDevices();
    void rebuildDeviceMenu();
    void onDeviceChosen(QAction* item);
    void showDeviceSelected();
    void showNoDevice();
    // The connected thermometers: handle to serial number, in handle order.
    const std::map<QevHandle, QString>& serials() const { return serials_; }

    // --- completions ---
    // The completion dispatch: success and progress go to the registered handler, a failure
    // is reported here.
    void onCompletion(const core::Completion& completion);

    // --- language ---
    void applyLanguage();
    // The status-bar click: on the language panel, switches the language.
    void onStatusBarClicked(int x);

    // --- application settings ---
    const core::AppSettings& appSettings() const { return settings_; }
    core::AppSettings& appSettings() { return settings_; }
    std::filesystem::path settingsFile() const { return folders_.settingsFile; }
    // The settings dialog (created on first use; main() creates it right after the window).
    SettingsDialog& settingsDialog();
    void onSettingsClicked();
    // The factor calculator (created once, on first use; main() creates it with the settings
    // dialog) and its showing ("Factors calculation").
    CalculatorWindow& calculator();
    void showCalculator();
    void applyPollTime();
    void applySaveTime();
    QTimer* dataTimer() const { return dataTimer_; }
    QTimer* autosaveTimer() const { return autosaveTimer_; }
    // dataTimer_'s tick: a measurement while a thermometer is selected and the timer runs, and
    // none is still on its way (a slow or silent thermometer must not pile up requests).
    void onDataTimerTimeout();

    // --- the recording and its data files (main_window_files.cpp) ---
    // The recording side (the chart page), or nullptr.
    RecordingControl* recordingControl() const { return recording_; }
    // Open (Ctrl+O): a .qev file or a previous version's .csv file.
    void onOpen();
    // Save (Ctrl+S): to the current file, asking for a name when there is none, it names a
    // previous version's file, or the last save to it failed. True when the data were saved.
    bool onSave();
    // Save as (the tool button).
    void onSaveAs();
    // Export to CSV (Ctrl+E) with the user's decimal separator.
    void onExport();
    void onPrint();
    void onCopy();
    // Saves to the current file, or to a new autosave file ("noname_...") in the data folder.
    // A failure shows in status panel 1 each time, in a message once until a save succeeds.
    void onAutosaveTimeout();
    // Writes the "Values" text to `name` (replacing the file only once everything is
    // written); on success the data are no longer modified and the caption names the file.
    // On failure returns false with the reason in `error`.
    bool saveValues(const QString& name, QString* error = nullptr);
    // The current data file: the target of Save and autosave; empty when there is none.
    const QString& saveFileName() const { return saveFileName_; }

    // A termination signal (SIGTERM, SIGHUP, SIGINT; see process_signals.h): the window closes
    // without asking anything. Modified data are kept in a new autosave file first (never
    // over another file); open dialogs and message boxes are dismissed.
    void endOnSignal();
    // Where endOnSignal kept the recording (empty when there was nothing to keep or it failed).
    const QString& rescueFileName() const { return rescueFileName_; }

    QMenu* deviceMenu() const { return deviceMenu_; }
    StatusBar* mainStatusBar() const { return statusBar_; }

signals:
    // After every language switch (the calculator window refreshes its texts).
    void languageChanged();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createPages();
    void startUp();
    bool confirmClose();
    void writeSettings();
    void onRecordKey();
    void onTabLeaving(int leaving);
    void onTabChanged(int index);

    void setDeviceControlsEnabled(bool enabled);
    void stopRecording();
    bool recording() const;
    void retranslate();
    void explainDeviceAccess();
    // The caption: the program's name, then " [" + `name` + "]".
    void showFileName(const QString& name);
    // The target of Save and autosave, as chosen by the user (or from Open).
    void setSaveFileName(const QString& name);
    // Bookkeeping of a finished write to the current file: caption, `modified`, failures.
    bool saved(const core::WriteResult& result, QString* error);
    void reportAutosaveFailure(const QString& error);

    // Members in the order of their life: the trace file closes last.
    core::TraceFile debugLog_;
    const core::Clock& clock_;
    core::AppFolders folders_;
    std::map<QevHandle, QString> serials_;
    bool recordingBeforeConsole_ = false;
    LibraryInitializer library_;
    std::unique_ptr<core::DeviceSession> session_;
    QevHandle selectedHandle_ = 0;
    std::map<core::CompletionId, CompletionHandler> completionHandlers_;
    bool modified_ = false;
    bool english_ = true;
    core::AppSettings settings_;

    std::unique_ptr<Ui::MainWindow> ui_;
    StatusBar* statusBar_ = nullptr;
    QMenu* deviceMenu_ = nullptr;
    QActionGroup* deviceGroup_ = nullptr;
    QToolButton* devicesButton_ = nullptr;
    QTimer* dataTimer_ = nullptr;
    QTimer* autosaveTimer_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QAction* progressAction_ = nullptr;  // shows and hides progressBar_ in the tool bar
    QPointer<SettingsDialog> settingsDialog_;
    QPointer<CalculatorWindow> calculator_;

    std::vector<Page*> pages_;
    std::vector<QPointer<QWidget>> deviceControls_;
    std::vector<QPointer<QAction>> deviceActions_;
    RecordingControl* recording_ = nullptr;
    ConsoleControl* console_ = nullptr;
    int currentTab_ = GraphTab;

    // The error texts of result codes 1 to 9, fixed at the first completion of the run.
    std::optional<std::array<QString, 9>> errorTexts_;
    // The selected thermometer was withdrawn inside QevEnumerate; the session learns it
    // once the enumeration has returned (see onUnplug).
    bool handleWithdrawn_ = false;
    bool accessExplained_ = false;
    // A measurement was requested and has not completed yet.
    bool measurePending_ = false;
    // The message box of a failed request is open (later failures only show in panel 1).
    bool errorBoxOpen_ = false;
    // A termination signal arrived: the window closes without asking.
    bool ending_ = false;
    // The data file's name as the open and save dialogs keep it: the last opened file, and the
    // target of Save and autosave.
    QString openFileName_;
    QString saveFileName_;
    // saveFileName_ is an autosave file this run created: which file it must still be.
    std::optional<core::FileIdentity> autosaveFile_;
    // The last save to saveFileName_ failed: the next Save asks for a name.
    bool saveFailed_ = false;
    // An autosave failure has been shown in a message since the last successful save.
    bool autosaveFailureShown_ = false;
    QString rescueFileName_;
};
