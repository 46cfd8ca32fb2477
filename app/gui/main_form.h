// TMainFrm, the program's main window: start-up and shutdown, the binding to the device link
// library, the thermometer table and the selection, the device session and its completion
// table, the status bar, the tabs, the language switch and the application settings.
// Pages reach it through Page_host (page_host.h).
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
#include "core/plain_time.h"
#include "core/qev_device.h"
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
class Status_bar;
class TSettingsFrm;

namespace Ui {
class TMainFrm;
}

class TMainFrm : public QMainWindow, public Page_host
{
    Q_OBJECT

public:
    // The window's caption; never translated. A data file's name follows it in brackets.
    static const QString caption;

    // `program_folder` is where qev.ini, autosave files and the debug trace live (the
    // folder of the program file; tests give their own). `clock` gives the recording's time
    // base and the times in file names; it must outlive the window. Initialises the device
    // link library, then runs the creation steps (FormCreate).
    explicit TMainFrm(const std::filesystem::path& program_folder,
                      const core::Clock& clock = core::SystemClock(), QWidget* parent = nullptr);
    ~TMainFrm() override;
    TMainFrm(const TMainFrm&) = delete;
    TMainFrm& operator=(const TMainFrm&) = delete;

    // Scoped owner of the library's initialisation: QevInit when constructed, QevDeinit when
    // destroyed, only if QevInit succeeded.
    class Hidlib_initializer
    {
    public:
        Hidlib_initializer();
        ~Hidlib_initializer();
        Hidlib_initializer(const Hidlib_initializer&) = delete;
        Hidlib_initializer& operator=(const Hidlib_initializer&) = delete;
        bool initialized() const { return initialized_; }

    private:
        const bool initialized_;
    };

    // QevInit succeeded; otherwise the program ends instead of running its message loop.
    bool library_initialized() const { return hidlib.initialized(); }

    // --- Page_host ---
    core::Qev_device& session() override;
    QevHandle selected_handle() const override;
    void set_completion_handler(int id, Completion_handler handler) override;
    void install_page(Tab_index tab, QWidget* page) override;
    void set_tab_enabled(Tab_index tab, bool enabled) override;
    void add_device_control(QWidget* control) override;
    void add_device_control(QAction* action) override;
    void set_status_text(int panel, const QString& text) override;
    QString status_text(int panel) const override;
    void set_recording_control(Recording_control* control) override;
    void set_console_control(Console_control* control) override;
    void set_recording_timers(bool recording) override;
    bool modified() const override;
    void set_modified(bool modified) override;
    void mark_caption_changed() override;
    void forget_file_name() override;
    void set_open_enabled(bool enabled) override;
    bool english() const override;
    const core::Clock& clock() const override;
    void post_console_text() override;

    // --- the thermometer table and the selection ---
    // Library handlers (through the plain functions registered with the library).
    void PlugHandler(QevHandle handle);
    void UnplugHandler(QevHandle handle);
    // Enumerates, rebuilds the device menu and selects the only thermometer when none is.
    void RefreshDevices();
    void RebuildDeviceMenu();
    void DeviceMenuClick(QAction* item);
    void ShowDeviceSelected();
    void ShowNoDevice();
    // The connected thermometers: handle to serial number, in handle order.
    const std::map<QevHandle, QString>& serials() const { return serials_; }

    // --- completions ---
    // The completion dispatch: success and progress go to the registered handler, a failure
    // is reported here.
    void OnCompletion(int id, int result);

    // --- language ---
    void OnLangChange();
    // The status-bar click: on the language panel, switches the language.
    void StatusBarClick(int x);

    // --- application settings ---
    const core::App_settings& app_settings() const { return settings_; }
    core::App_settings& app_settings() { return settings_; }
    std::filesystem::path settings_file() const { return folders_.settings_file; }
    // The settings dialog (created on first use; main() creates it right after the window).
    TSettingsFrm& settings_form();
    void SettingsBtnClick();
    void ApplyPollTime();
    void ApplySaveTime();
    QTimer* data_timer() const { return DataTimer; }
    QTimer* autosave_timer() const { return AutosaveTimer; }
    // DataTimer's tick: a measurement while a thermometer is selected and the timer runs, and
    // none is still on its way (a slow or silent thermometer must not pile up requests).
    void DataTimerTimer();

    // --- the recording and its data files (main_form_files.cpp) ---
    // The recording side (the chart page), or nullptr.
    Recording_control* recording_control() const { return recording_; }
    // Open (Ctrl+O): a .qev file or a previous version's .csv file.
    void OpenActionExecute();
    // Save (Ctrl+S): to the current file, asking for a name when there is none, it names a
    // previous version's file, or the last save to it failed. True when the data were saved.
    bool SaveActionExecute();
    // Save as (the tool button).
    void SaveGraphBtnClick();
    // Export to CSV (Ctrl+E) with the user's decimal separator.
    void ExportActionExecute();
    void PrintActionExecute();
    void CopyActionExecute();
    // Saves to the current file, or to a new autosave file ("noname_...") in the data folder.
    // A failure shows in status panel 1 each time, in a message once until a save succeeds.
    void AutosaveTimerTimer();
    // Writes the "Values" text to `name` (replacing the file only once everything is
    // written); on success the data are no longer modified and the caption names the file.
    // On failure returns false with the reason in `error`.
    bool SaveValues(const QString& name, QString* error = nullptr);
    // The current data file: the target of Save and autosave; empty when there is none.
    const QString& save_file_name() const { return saveFileName_; }

    // A termination signal (SIGTERM, SIGHUP, SIGINT; see process_signals.h): the window closes
    // without asking anything. Modified data are kept in a new autosave file first (never
    // over another file); open dialogs and message boxes are dismissed.
    void EndOnSignal();
    // Where EndOnSignal kept the recording (empty when there was nothing to keep or it failed).
    const QString& rescue_file_name() const { return rescueFileName_; }

    QMenu* device_menu() const { return DevPopup; }
    Status_bar* status_bar() const { return StatusBar; }

signals:
    // After every language switch (the calculator window refreshes its texts).
    void languageChanged();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreatePages();
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void FormKeyDown();
    void TabsChanging(int leaving);
    void TabsChange(int index);

    void RestorePlacement(const core::Ini_file& ini);
    void SavePlacement(core::Ini_file& ini) const;
    // Fits the window's normal size and position into the available area of the screen that
    // shows it, so that its title bar and buttons can be reached.
    void fit_to_screen();
    void set_device_controls_enabled(bool enabled);
    void stop_recording();
    bool recording() const;
    void retranslate();
    void explain_device_access();
    // The caption: the program's name, then " [" + `name` + "]".
    void show_file_name(const QString& name);
    // The target of Save and autosave, as chosen by the user (or from Open).
    void set_save_file_name(const QString& name);
    // Bookkeeping of a finished write to the current file: caption, `modified`, failures.
    bool saved(const core::Write_result& result, QString* error);
    void report_autosave_failure(const QString& error);

    // Members in the order of their life: the trace file closes last.
    core::Trace_file debugLog;
    const core::Clock& clock_;
    core::App_folders folders_;
    std::map<QevHandle, QString> serials_;
    bool recordingBeforeConsole = false;
    Hidlib_initializer hidlib;
    std::unique_ptr<core::Qev_device> session_;
    QevHandle selectedHandle = 0;
    std::map<int, Completion_handler> completions;
    bool modified_ = false;
    bool english_ = true;
    core::App_settings settings_;

    std::unique_ptr<Ui::TMainFrm> ui;
    Status_bar* StatusBar = nullptr;
    QMenu* DevPopup = nullptr;
    QActionGroup* DevGroup = nullptr;
    QToolButton* AdaptersBtn = nullptr;
    QTimer* DataTimer = nullptr;
    QTimer* AutosaveTimer = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QAction* progressAction_ = nullptr;  // shows and hides ProgressBar in the tool bar
    QPointer<TSettingsFrm> SettingsFrm;

    std::vector<Page*> pages_;
    std::vector<QPointer<QWidget>> deviceControls_;
    std::vector<QPointer<QAction>> deviceActions_;
    Recording_control* recording_ = nullptr;
    Console_control* console_ = nullptr;
    int currentTab_ = GraphTab;

    // The error texts of result codes 1 to 9, fixed at the first completion of the run.
    std::optional<std::array<QString, 9>> errorTexts_;
    // The selected thermometer was withdrawn inside QevEnumerate; the session learns it
    // once the enumeration has returned (see UnplugHandler).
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
    std::optional<core::File_identity> autosaveFile_;
    // The last save to saveFileName_ failed: the next Save asks for a name.
    bool saveFailed_ = false;
    // An autosave failure has been shown in a message since the last successful save.
    bool autosaveFailureShown_ = false;
    QString rescueFileName_;
};
