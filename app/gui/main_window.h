// SPDX-License-Identifier: GPL-3.0-or-later
// MainWindow, the program's shell: start-up and shutdown, the binding to the device link
// library, the device session, the status bar, the tabs, the language switch and the
// application settings. It owns and wires the parts that keep their own state: the thermometer
// selection (DeviceSelection), the completion table (CompletionDispatch), the recording
// document (core::RecordingDocument) with its acquisition (Acquisition), the data-file actions
// (DocumentActions) and the pages. Pages reach it only through the interfaces of page.h.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "command_line.h"
#include "core/base/plain_time.h"
#include "core/device/device_session.h"
#include "core/device/trace_file.h"
#include "core/files/recording_document.h"
#include "core/files/settings.h"
#include "core/recording/alarms.h"
#include "page.h"
#include "qev.h"

class BrokerLink;
class ChartPage;
class Acquisition;
class AlarmWatch;
class RecordAll;
class CompletionDispatch;
class SettingsPage;
class CalibrationPage;
class DeviceSelection;
class DocumentActions;
class FileDrops;
class HelpDialog;
class AboutDialog;
class QAction;
class QMenu;
class QProgressBar;
class QToolButton;
class CalculatorWindow;
class RecentFiles;
class RemoteView;
class SecretStore;
class StatusBar;
class SettingsDialog;
class StandardsRegister;
class TransferGuard;

namespace Ui {
class MainWindow;
}

namespace gui {
class DesktopNotifier;
}

class MainWindow : public QMainWindow, public StatusLine, public TabAccess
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

    // --- the parts ---
    DeviceSelection& devices() { return *devices_; }
    const DeviceSelection& devices() const { return *devices_; }
    // The recording document: the recording, its journal, its file names.
    core::RecordingDocument& document() { return *document_; }
    const core::RecordingDocument& document() const { return *document_; }
    // Record's state and the poll and autosave timers.
    Acquisition& acquisition() { return *acquisition_; }
    const Acquisition& acquisition() const { return *acquisition_; }
    DocumentActions& documents() { return *documents_; }
    // Record all: every thermometer into a file of its own (record_all.h).
    RecordAll& recordAll() { return *recordAll_; }
    // The alarms of the window's own recording ([Alarms] of qev.ini).
    AlarmWatch& alarms() { return *alarms_; }
    const core::AlarmSettings& alarmSettings() const { return alarmSettings_; }
    // The chart page the Chart tab shows (the selected thermometer's while recording all).
    ChartPage& shownChartPage();
    SettingsPage& settingsPage() { return *settingsPage_; }
    CalibrationPage& calibrationPage() { return *calibrationPage_; }

    // --- StatusLine, TabAccess ---
    void setStatusText(StatusPanel panel, const QString& text) override;
    QString statusText(StatusPanel panel) const override;
    void setTabEnabled(TabIndex tab, bool enabled) override;
    TabIndex currentTab() const override;

    // The user-interface language: its code ("en", "ru", "de": language.h).
    const QString& language() const { return language_; }
    bool english() const;

    // Every completion the session posts (success and progress to the registered handler, a
    // failure reported).
    void onCompletion(const core::Completion& completion);

    // --- language ---
    void applyLanguage();
    // Switches to `code` (View -> Language).
    void switchLanguage(const QString& code);
    // The status-bar click: on the language panel, switches to the next language.
    void onStatusBarClicked(int x);

    // --- the broker ---
    // The publisher of what the window records ([MQTT] of App settings).
    BrokerLink& broker() { return *broker_; }
    SecretStore& secrets() { return *secrets_; }
    // File -> Open remote thermometer, and --remote: `url` (mqtt[s]://HOST[:PORT]/PREFIX/SERIAL)
    // shown live, read-only, for the rest of the window's life: the device pages go, no
    // thermometer is selected, and the recording can be saved as any. The [MQTT] user name and
    // TLS files apply, the password from the secret store. False, having said why, when the URL
    // cannot be used, while recording, or when the user keeps the recording shown.
    bool openRemote(const QString& url);
    void onOpenRemoteClicked();
    RemoteView& remote() { return *remote_; }
    bool remoteMode() const { return remoteMode_; }

    // --- menus and files ---
    // Opens a file as its kind asks: .qev and .csv as the recording (Open), .clb in the
    // calculator (a dropped or recent file). True when it was opened.
    bool openDocument(const QString& name);
    RecentFiles& recentFiles() { return *recent_; }
    // Help -> Help and Help -> About (non-modal, one of each).
    HelpDialog& showHelp();
    AboutDialog& showAbout();

    // --- application settings ---
    const core::AppSettings& appSettings() const { return settings_; }
    core::AppSettings& appSettings() { return settings_; }
    // The settings dialog (created on first use; main() creates it right after the window).
    SettingsDialog& settingsDialog();
    void onSettingsClicked();
    // The factor calculator (created once, on first use; main() creates it with the settings
    // dialog) and its showing ("Factors calculation").
    CalculatorWindow& calculator();
    StandardsRegister& standards() const { return *standards_; }
    void showCalculator();
    void applyPollTime();
    void applySaveTime();

    // Once the window is up and its event loop runs (main queues it): the file given, or the
    // recovery question for journals of crashed runs; with `record` (--record) the journal
    // with the most samples recovered without a question, recording from the first
    // thermometer selected, and every problem in the status bar and the trace instead of a box.
    void launch(const StartOptions& options = {});

    // What the program has to say while nobody may be there: the Transfer panel, the program's
    // output (stderr) and, with [Log] DBG, the debug trace.
    void reportProblem(const QString& text);

    // A termination signal (SIGTERM, SIGHUP, SIGINT; see process_signals.h): the window closes
    // without asking anything and the event loop ends, also when a dialog or a message box
    // (with its own loop) is open. Modified data the recovery journal does not hold are kept
    // in a new autosave file first (never over another file); open dialogs and message boxes
    // are dismissed. A download on its way ends at once, a script upload completes first (a
    // second signal ends it at its next safe point, TransferGuard::mayEnd); the loop ends once
    // the window has closed.
    void endOnSignal();
    bool ending() const { return ending_; }

    QMenu* deviceMenu() const;
    StatusBar* mainStatusBar() const { return statusBar_; }

signals:
    // After every language switch (the calculator window refreshes its texts).
    void languageChanged();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createParts();
    void createMenus();
    void onRecentChosen(const QString& name);
    void createPages();
    void installPage(TabIndex tab, QWidget* page, Page* hooks);
    void startUp();
    bool confirmClose();
    void writeSettings();
    void onRecordKey();
    void onTabLeaving(int leaving);
    void onTabChanged(int index);
    void onRequestFailed(core::CompletionId id);
    void onSelectionChanged(QevHandle previous, QevHandle current);
    void createAlarms();
    void showAlarm(ChartPage& page, const core::Recording& recording,
                   const core::AlarmEvent& event);

    void retranslate();
    void applyBroker(bool reconnect = false);
    void enterRemoteMode();
    void showRemote();

    // Members in the order of their life: the trace file closes last.
    core::TraceFile debugLog_;
    const core::Clock& clock_;
    core::AppFolders folders_;
    bool recordingBeforeConsole_ = false;
    LibraryInitializer library_;
    // The recording the window shows; its views are children of the window and may go after it.
    std::unique_ptr<core::RecordingDocument> document_;
    std::unique_ptr<core::DeviceSession> session_;
    QString language_ = QStringLiteral("en");
    core::AppSettings settings_;
    core::AlarmSettings alarmSettings_;

    std::unique_ptr<Ui::MainWindow> ui_;
    StatusBar* statusBar_ = nullptr;
    QToolButton* devicesButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QAction* progressAction_ = nullptr;  // shows and hides progressBar_ in the tool bar
    QPointer<SettingsDialog> settingsDialog_;
    QPointer<CalculatorWindow> calculator_;
    QPointer<HelpDialog> help_;
    QPointer<AboutDialog> about_;

    // The parts, children of the window.
    StandardsRegister* standards_ = nullptr;  // the register the calculator and stretches share
    CompletionDispatch* completions_ = nullptr;
    DeviceSelection* devices_ = nullptr;
    Acquisition* acquisition_ = nullptr;
    DocumentActions* documents_ = nullptr;
    RecentFiles* recent_ = nullptr;
    FileDrops* drops_ = nullptr;
    TransferGuard* transfers_ = nullptr;
    ChartPage* chart_ = nullptr;
    SettingsPage* settingsPage_ = nullptr;
    CalibrationPage* calibrationPage_ = nullptr;
    gui::DesktopNotifier* notifier_ = nullptr;
    AlarmWatch* alarms_ = nullptr;
    RecordAll* recordAll_ = nullptr;
    // Record all's selected thermometer was recording when the console was shown.
    bool recordingAllBeforeConsole_ = false;
    SecretStore* secrets_ = nullptr;
    BrokerLink* broker_ = nullptr;
    RemoteView* remote_ = nullptr;
    QAction* openRemoteAction_ = nullptr;
    bool remoteMode_ = false;

    // The page hooks; the pages' tabs for shown and hidden.
    std::vector<Page*> pages_;
    std::vector<std::pair<TabIndex, Page*>> tabPages_;
    int currentTab_ = ChartTab;
    // A termination signal arrived: the window closes without asking.
    bool ending_ = false;
    // --record: start recording when a thermometer is selected.
    bool recordOnSelection_ = false;
};
