// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "about_dialog.h"
#include "acquisition.h"
#include "alarm_watch.h"
#include "broker_link.h"
#include "calculator_window.h"
#include "calibration_page.h"
#include "chart_page.h"
#include "chart_plot.h"
#include "completion_dispatch.h"
#include "console_page.h"
#include "core/base/atomic_file.h"
#include "core/base/plain_time.h"
#include "core/device/device_access.h"
#include "desktop_notifier.h"
#include "desktop_recent.h"
#include "device_selection.h"
#include "document_actions.h"
#include "file_drops.h"
#include "help_dialog.h"
#include "language.h"
#include "log_page.h"
#include "messages.h"
#include "prompts.h"
#include "recent_files.h"
#include "record_all.h"
#include "remote_view.h"
#include "script_page.h"
#include "secret_store.h"
#include "settings_dialog.h"
#include "settings_page.h"
#include "standards_register.h"
#include "status_bar.h"
#include "transfer_guard.h"
#include "ui_main_window.h"
#include "values_view.h"
#include "window_placement.h"

const QString MainWindow::caption = QStringLiteral("QevGraph v" QEV_VERSION);

namespace {

// The window messages of the program, as events posted to the main window (posting keeps
// their order).
constexpr auto completionEventType = static_cast<QEvent::Type>(QEvent::User + 101);
constexpr auto deviceChangeEventType = static_cast<QEvent::Type>(QEvent::User + 102);

class CompletionEvent final : public QEvent
{
public:
    explicit CompletionEvent(core::Completion completion)
        : QEvent(completionEventType), completion(std::move(completion))
    {
    }
    const core::Completion completion;
};

constexpr int designMinimumWidth = 760;

// The selected thermometer's firmware release (its USB device release, from sysfs); empty when
// unknown, as on the simulated bus, which has no sysfs.
QString firmwareRelease(const QString& serial)
{
    const unsigned release = core::thermometerRelease(serial.toStdString());
    return release == 0 ? QString() : AboutDialog::releaseText(release);
}

}  // namespace

// The handlers registered with the library: plain functions forwarding to the main window.
namespace library_handlers {

std::atomic<MainWindow*> mainWindow{nullptr};

void onPlug(QevHandle handle)
{
    if (MainWindow* window = mainWindow.load()) window->devices().onPlug(handle);
}

void onUnplug(QevHandle handle)
{
    if (MainWindow* window = mainWindow.load()) window->devices().onUnplug(handle);
}

// Runs on the library's monitor thread: only posts the device-change event.
void onDeviceChange()
{
    if (MainWindow* window = mainWindow.load())
        QCoreApplication::postEvent(window, new QEvent(deviceChangeEventType));
}

}  // namespace library_handlers

MainWindow::LibraryInitializer::LibraryInitializer() : initialized_(QevInit()) {}

MainWindow::LibraryInitializer::~LibraryInitializer()
{
    if (initialized_) QevDeinit();
}

MainWindow::MainWindow(const std::filesystem::path& programFolder, const core::Clock& clock,
                       QWidget* parent)
    : QMainWindow(parent),
      clock_(clock),
      folders_(core::chooseAppFolders(programFolder)),
      ui_(std::make_unique<Ui::MainWindow>())
{
    ui_->setupUi(this);
    setWindowTitle(caption);
    if (folders_.fallback)
        qInfo("QevGraph: settings in %s, data files in %s", folders_.settingsFile.c_str(),
              folders_.dataFolder.c_str());
    setWindowIcon(QIcon(QStringLiteral(":/images/qevgraph.svg")));

    statusBar_ = new StatusBar(this);
    setStatusBar(statusBar_);
    connect(statusBar_, &StatusBar::clicked, this, &MainWindow::onStatusBarClicked);

    // The progress of loading and exporting, shown only meanwhile.
    progressBar_ = new QProgressBar(ui_->ToolBar1);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setMaximumWidth(160);
    progressBar_->setTextVisible(false);
    progressAction_ = ui_->ToolBar1->addWidget(progressBar_);
    progressAction_->setVisible(false);

    // The device menu's button sits at the right end of the tool bar.
    auto* spacer = new QWidget(ui_->ToolBar1);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui_->ToolBar1->addWidget(spacer);
    ui_->ToolBar1->addAction(ui_->DevicesAction);
    createParts();
    createMenus();
    ui_->DevicesAction->setMenu(devices_->menu());
    devicesButton_ = qobject_cast<QToolButton*>(ui_->ToolBar1->widgetForAction(ui_->DevicesAction));
    devicesButton_->setObjectName(QStringLiteral("AdaptersBtn"));
    devicesButton_->setPopupMode(QToolButton::InstantPopup);
    const std::pair<QAction*, const char*> buttons[] = {
        {ui_->OpenAction, "OpenGraphBtn"}, {ui_->SaveGraphAction, "SaveGraphBtn"},
        {ui_->PrintAction, "PrintBtn"},    {ui_->CopyAction, "CopyBtn"},
        {ui_->ExportAction, "ExportBtn"},  {ui_->SettingsAction, "SettingsBtn"},
    };
    for (const auto& [action, name] : buttons)
        if (QWidget* button = ui_->ToolBar1->widgetForAction(action))
            button->setObjectName(QLatin1String(name));

    // Shortcuts that act wherever the focus is.
    addAction(ui_->SaveAction);
    addAction(ui_->RecordKeyAction);
    ui_->RecordKeyAction->setShortcutContext(Qt::WindowShortcut);

    connect(ui_->OpenAction, &QAction::triggered, documents_, &DocumentActions::onOpen);
    connect(ui_->SaveAction, &QAction::triggered, documents_, &DocumentActions::onSave);
    connect(ui_->SaveGraphAction, &QAction::triggered, documents_, &DocumentActions::onSaveAs);
    connect(ui_->ExportAction, &QAction::triggered, documents_, &DocumentActions::onExport);
    connect(ui_->ExportAnalysisAction, &QAction::triggered, this,
            [this] { documents_->onExportForAnalysis(chart_->analysisColumns()); });
    connect(ui_->SettingsAction, &QAction::triggered, this, &MainWindow::onSettingsClicked);
    connect(ui_->RecordKeyAction, &QAction::triggered, this, &MainWindow::onRecordKey);
    connect(ui_->Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        const int leaving = currentTab_;
        currentTab_ = index;
        onTabLeaving(leaving);
        for (const auto& [tab, page] : tabPages_)
            if (tab == leaving) page->hidden();
        onTabChanged(index);
        for (const auto& [tab, page] : tabPages_)
            if (tab == index) page->shown();
    });
    onTabChanged(ui_->Tabs->currentIndex());

    // The design placement: centred on the primary screen, and no larger than it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(std::min(width(), available.width()), std::min(height(), available.height()));
        move(available.center() - QPoint(width() / 2, height() / 2));
    }

    retranslate();
    createPages();
    startUp();
}

// The parts with their own state; the pages and the session come later.
void MainWindow::createParts()
{
    core::DocumentOptions options;
    options.dataFolder = folders_.dataFolder;
    options.clock = &clock_;
    // The autosave's worker ends: its result is applied on the window's thread (posted to the
    // window, which outlives the document).
    options.autosaveEnded = [this] {
        QMetaObject::invokeMethod(
            this, [this] { documents_->finishAutosave(); }, Qt::QueuedConnection);
    };
    document_ = std::make_unique<core::RecordingDocument>(std::move(options));
    standards_ = new StandardsRegister(core::standardsFile(folders_.dataFolder), this);
    // A register that cannot be read in full is named on stderr and used for what it holds.
    if (const QString problems = standards_->load(); !problems.isEmpty())
        qWarning("QevGraph: %s: %s", standards_->path().c_str(), qPrintable(problems));
    completions_ = new CompletionDispatch(*this, this);
    transfers_ = new TransferGuard(*this, this);
    devices_ = new DeviceSelection(*statusBar_, *completions_, this);
    devices_->setTransferGuard(transfers_);
    acquisition_ = new Acquisition(*devices_, *document_, this);
    documents_ = new DocumentActions(this, caption, *acquisition_, *this, folders_.dataFolder,
                                     progressBar_, progressAction_);
    connect(documents_, &DocumentActions::problemReported, this, &MainWindow::reportProblem);
    connect(this, &MainWindow::languageChanged, documents_, &DocumentActions::updateCaption);

    connect(completions_, &CompletionDispatch::requestFailed, this, &MainWindow::onRequestFailed);
    connect(completions_, &CompletionDispatch::failureReported, devices_,
            &DeviceSelection::refreshDevices);
    connect(devices_, &DeviceSelection::selectedUnplugged, this, [this](QevHandle handle) {
        for (Page* page : pages_) page->selectionChanging(handle, 0);
    });
    connect(devices_, &DeviceSelection::choosing, this, [this](QevHandle previous, QevHandle next) {
        if (previous == 0) return;
        for (Page* page : pages_) page->selectionChanging(previous, next);
    });
    connect(transfers_, &TransferGuard::transferChanged, this, [this] {
        for (Page* page : pages_) page->transferChanged(transfers_->runningText());
    });
    connect(devices_, &DeviceSelection::selectionChanged, this, &MainWindow::onSelectionChanged);
    connect(devices_, &DeviceSelection::noDeviceShown, acquisition_, &Acquisition::stop);
    connect(acquisition_, &Acquisition::recordingChanged, this, [this](bool recording) {
        ui_->OpenAction->setEnabled(!recording && !remoteMode_);
        if (openRemoteAction_) openRemoteAction_->setEnabled(!recording);
    });

    // The broker: what is recorded goes out; what the pages read of the thermometer names it.
    secrets_ = new SecretStore(this);
    broker_ = new BrokerLink(*document_, *devices_, *this, *secrets_, this);
    connect(broker_, &BrokerLink::problem, this, &MainWindow::reportProblem);
    connect(acquisition_, &Acquisition::recordingChanged, broker_, &BrokerLink::recordingChanged);
    connect(devices_, &DeviceSelection::selectionChanged, broker_,
            [this] { broker_->selectionChanged(); });
    completions_->addListener(core::CompletionId::ReadSettings,
                              [this](const core::Completion& done) {
                                  if (const auto* read = done.record<core::DeviceSettings>())
                                      broker_->settingsRead(*read, done.handle);
                              });
    for (const auto& [id, channel] : {std::pair{core::CompletionId::ReadChannelFactors1, 1},
                                      std::pair{core::CompletionId::ReadChannelFactors2, 2}})
        completions_->addListener(id, [this, channel = channel](const core::Completion& done) {
            if (const auto* read = done.record<core::ChannelFactors>())
                broker_->factorsRead(channel, *read, done.handle);
        });
    remote_ = new RemoteView(*document_, this);
    connect(remote_, &RemoteView::changed, this, &MainWindow::showRemote);
}

// The menu bar (main_window.ui) holds the tool bar's own actions; here what is made at run
// time: the recent files, the language items, and what the menus' other items do. Dropped
// files open as recent ones do.
void MainWindow::createMenus()
{
    recent_ = new RecentFiles(ui_->RecentMenu, desktopRecentListPath(),
                              QStringLiteral("'QevGraph %u'"), this);
    connect(recent_, &RecentFiles::chosen, this, &MainWindow::onRecentChosen);
    connect(documents_, &DocumentActions::fileUsed, recent_, &RecentFiles::add);
    drops_ = new FileDrops([this](const QString& name) { documents_->openChosen(name); },
                           [this](const QString& name) { openDocument(name); },
                           [this] { return !acquisition_->isRecording() && !remoteMode_; }, this);
    drops_->watch(this);

    // File -> Open remote thermometer, after Open Recent.
    openRemoteAction_ = new QAction(this);
    openRemoteAction_->setObjectName(QStringLiteral("OpenRemoteAction"));
    ui_->FileMenu->insertAction(ui_->FileMenu->actions().value(2), openRemoteAction_);
    connect(openRemoteAction_, &QAction::triggered, this, &MainWindow::onOpenRemoteClicked);

    connect(ui_->QuitAction, &QAction::triggered, this, &QWidget::close);
    connect(ui_->CalculatorAction, &QAction::triggered, this, &MainWindow::showCalculator);
    connect(ui_->HelpAction, &QAction::triggered, this, [this] { showHelp(); });
    connect(ui_->AboutAction, &QAction::triggered, this, [this] { showAbout(); });

    // View: the pages, in the order of the tabs.
    auto* pages = new QActionGroup(this);
    const QList<QAction*> views = ui_->ViewMenu->actions();
    for (int tab = 0; tab < ui_->Tabs->count() && tab < views.size(); ++tab) {
        pages->addAction(views.at(tab));
        connect(views.at(tab), &QAction::triggered, this,
                [this, tab] { ui_->Tabs->setCurrentIndex(tab); });
    }

    // View -> Language: every language present, each in its own name.
    auto* languages = new QActionGroup(this);
    QString used;
    for (const QString& code : availableLanguages()) {
        QString name = nativeLanguageName(code);
        for (qsizetype i = 0; i < name.size(); ++i)
            if (name.at(i).isLetter() && !used.contains(name.at(i).toLower())) {
                used += name.at(i).toLower();
                name.insert(i, QLatin1Char('&'));
                break;
            }
        QAction* item = ui_->LanguageMenu->addAction(name);
        item->setObjectName(QStringLiteral("Language_") + code);
        item->setCheckable(true);
        item->setData(code);
        languages->addAction(item);
        connect(item, &QAction::triggered, this, [this, code] { switchLanguage(code); });
    }
    // The language panel offers them too, on the right button.
    statusBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(statusBar_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (statusBar_->panelRect(StatusPanel::Language).contains(at))
            ui_->LanguageMenu->popup(statusBar_->mapToGlobal(at));
    });
}

bool MainWindow::openDocument(const QString& name)
{
    if (remoteMode_ && QFileInfo(name).suffix().compare(QLatin1String("clb"), Qt::CaseInsensitive))
        return false;
    if (QFileInfo(name).suffix().compare(QLatin1String("clb"), Qt::CaseInsensitive) == 0) {
        showCalculator();
        return calculator().openFile(name);
    }
    return documents_->openChosen(name);
}

void MainWindow::onRecentChosen(const QString& name)
{
    if (!QFileInfo::exists(name)) {
        showMessage(this, QMessageBox::Warning,
                    tr("The file %1 no longer exists; it is taken off the list.").arg(name));
        recent_->remove(name);
        return;
    }
    openDocument(name);
}

HelpDialog& MainWindow::showHelp()
{
    if (!help_) help_ = new HelpDialog(ui_->MainMenu, this);
    help_->show();
    help_->raise();
    help_->activateWindow();
    return *help_;
}

AboutDialog& MainWindow::showAbout()
{
    // Made anew each time: the thermometer may have changed.
    delete about_;
    const QString serial = devices_->selectedHandle() != 0 ? devices_->selectedSerial() : QString();
    about_ = new AboutDialog(serial, firmwareRelease(serial), this);
    about_->setAttribute(Qt::WA_DeleteOnClose);
    about_->show();
    return *about_;
}

// The pages, each one class in its own folder (see app/gui/README.md), given the interfaces
// it needs. They exist before startUp, so that their device controls and completion handlers
// are registered when the thermometer list is first set up.
void MainWindow::createPages()
{
    chart_ = new ChartPage(*acquisition_, *devices_, *this);
    installPage(ChartTab, chart_, chart_);
    installPage(ValuesTab, chart_->valuesView(), nullptr);
    chart_->setCalibrationTarget([this]() -> CalibrationPointsTarget* { return &calculator(); });
    chart_->setStandards(standards_);
    connect(ui_->PrintAction, &QAction::triggered, this, [this] { shownChartPage().printChart(); });
    connect(ui_->CopyAction, &QAction::triggered, this, [this] { shownChartPage().copyChart(); });
    // File -> Save chart as..., also under the tool bar's Copy button: of the chart shown, which
    // under Record all may be another thermometer's.
    QAction* saveChart = chart_->saveChartAction();
    disconnect(saveChart, &QAction::triggered, chart_, nullptr);
    connect(saveChart, &QAction::triggered, this, [this] { shownChartPage().saveChartImage(); });
    ui_->FileMenu->insertAction(ui_->ExportAction, saveChart);
    if (auto* copyButton =
            qobject_cast<QToolButton*>(ui_->ToolBar1->widgetForAction(ui_->CopyAction))) {
        auto* copyMenu = new QMenu(copyButton);
        copyMenu->setObjectName(QStringLiteral("CopyMenu"));
        copyMenu->addAction(ui_->CopyAction);
        copyMenu->addAction(saveChart);
        copyButton->setMenu(copyMenu);
        copyButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // The chart's own views: View -> Cursors, View -> Statistics strip.
    QAction* language = ui_->LanguageMenu->menuAction();
    ui_->ViewMenu->insertActions(language, {chart_->cursorsAction(), chart_->statisticsAction()});
    ui_->ViewMenu->insertSeparator(language);
    auto* console = new ConsolePage(*devices_);
    installPage(ConsoleTab, console, console);
    settingsPage_ = new SettingsPage(*devices_, *this);
    installPage(SettingsTab, settingsPage_, settingsPage_);
    // The chart names temperatures in the unit the thermometer said it reports them in.
    connect(settingsPage_, &SettingsPage::temperatureUnitKnown, chart_, [this](bool fahrenheit) {
        chart_->setTemperatureUnit(fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C"));
    });
    calibrationPage_ = new CalibrationPage(*devices_, *this, [this] { showCalculator(); });
    installPage(CalibrationTab, calibrationPage_, calibrationPage_);
    auto* log = new LogPage(*devices_, *this, *this, *acquisition_);
    installPage(LogTab, log, log);
    auto* script = new ScriptPage(*devices_, *this, *this);
    installPage(ScriptTab, script, script);
    broker_->setPagesEmpty([this] { return settingsPage_->holdsNothing(); },
                           [this](int channel) {
                               const FactorTexts texts =
                                   calibrationPage_->channelFactors(channel - 1);
                               return std::all_of(texts.begin(), texts.end(),
                                                  [](const QString& t) { return t.isEmpty(); });
                           });

    notifier_ = new gui::DesktopNotifier(QDBusConnection::sessionBus(), this);
    RecordAll::Setup setup;
    setup.devices = devices_;
    setup.status = this;
    setup.chartTab = ui_->Tabs->widget(ChartTab);
    setup.valuesTab = ui_->Tabs->widget(ValuesTab);
    setup.mainPage = chart_;
    setup.folder = folders_.dataFolder / "recordings";
    setup.clock = &clock_;
    setup.settings = &settings_;
    setup.alarms = &alarmSettings_;
    setup.notifier = notifier_;
    setup.standards = standards_;
    setup.calibrationTarget = [this]() -> CalibrationPointsTarget* { return &calculator(); };
    recordAll_ = new RecordAll(std::move(setup), this);
    connect(recordAll_, &RecordAll::problem, this, &MainWindow::reportProblem);
    // Every thermometer recorded all is published while the broker is set.
    connect(recordAll_, &RecordAll::recordingAdded, broker_,
            [this](const QString& serial, core::RecordingDocument* document, DeviceAccess* device) {
                broker_->attachRecording(*document, serial, *device);
            });
    connect(recordAll_, &RecordAll::recordingRemoving, broker_,
            [this](core::RecordingDocument* document) { broker_->detachRecording(*document); });
    connect(devices_, &DeviceSelection::listChanged, recordAll_, &RecordAll::devicesChanged);
    connect(devices_, &DeviceSelection::choosing, recordAll_, &RecordAll::choosing);
    connect(ui_->RecordAllAction, &QAction::triggered, this, [this](bool on) {
        if (on) {
            // The window's own recording gives way: its data stay where they are.
            acquisition_->stop();
            recordAll_->start();
        } else {
            recordAll_->stop();
        }
    });
    connect(recordAll_, &RecordAll::activeChanged, this, [this](bool active) {
        ui_->RecordAllAction->setChecked(active);
        ui_->OpenAction->setEnabled(!active && !acquisition_->isRecording());
    });
}

ChartPage& MainWindow::shownChartPage()
{
    return *recordAll_->shownPage();
}

// The alarms of the window's own recording: [Alarms] of qev.ini, read at start-up.
void MainWindow::createAlarms()
{
    alarms_ =
        new AlarmWatch(*document_, alarmSettings_, notifier_, devices_->selectedSerial(), this);
    alarms_->followFileNames(true);
    connect(acquisition_, &Acquisition::recordingChanged, alarms_, &AlarmWatch::setLive);
    connect(alarms_, &AlarmWatch::alarm, this, [this](const core::AlarmEvent& event) {
        showAlarm(*chart_, document_->recording(), event);
    });
    // An opened file shows the alarms its recording raised.
    connect(alarms_, &AlarmWatch::alarmsRead, this,
            [this](const std::vector<core::AlarmEvent>& events) {
                std::vector<ChartPlot::AlarmMark> marks;
                for (const core::AlarmEvent& event : events)
                    marks.push_back({document_->recording().dayOrigin() + event.recordingTime,
                                     event.channel, event.state == core::AlarmState::Raised,
                                     AlarmWatch::markText(event)});
                chart_->plot()->setAlarmMarks(std::move(marks));
            });
}

void MainWindow::showAlarm(ChartPage& page, const core::Recording& recording,
                           const core::AlarmEvent& event)
{
    const bool raised = event.state == core::AlarmState::Raised;
    if (event.channel >= 0)
        page.setChannelAlarm(event.channel, raised, AlarmWatch::describe(event));
    page.plot()->addAlarmMark({recording.dayOrigin() + event.recordingTime, event.channel, raised,
                               AlarmWatch::markText(event)});
}

// Puts `page` into the tab's container (a vertical layout without margins); several widgets
// may share a tab. `hooks` (may be null) get the Page calls.
void MainWindow::installPage(TabIndex tab, QWidget* page, Page* hooks)
{
    QWidget* container = ui_->Tabs->widget(tab);
    if (!container || !page) return;
    container->layout()->addWidget(page);
    if (!hooks) return;
    pages_.push_back(hooks);
    tabPages_.emplace_back(tab, hooks);
    if (tab == ui_->Tabs->currentIndex()) hooks->shown();
}

MainWindow::~MainWindow()
{
    MainWindow* self = this;
    library_handlers::mainWindow.compare_exchange_strong(self, nullptr);
    // The broker's parts observe the document, which goes before the window's children.
    remote_->close();
    broker_->shutdown();
    // The current page goes while the session exists (the console stops listening); the
    // session's thread ends before the library goes (library_, a member, deinitialises it).
    for (const auto& [tab, page] : tabPages_)
        if (tab == currentTab_) page->hidden();
    // The recorders' sessions end while the library is there, and before the window's session
    // that the selected one uses.
    if (recordAll_) recordAll_->stop();
    transfers_->setSession(nullptr);
    devices_->setSession(nullptr);
    if (session_) {
        session_->terminate();
        session_->wait();
        session_.reset();
    }
}

// Step by step as the program starts; pages apply their settings once the thermometer list
// is set up.
void MainWindow::startUp()
{
    if (!library_.initialized()) {
        // The program ends instead of running its message loop (main checks
        // libraryInitialized); the rest of the creation still runs.
        showMessage(this, QMessageBox::Critical, message(Message::LibraryInitFailed));
    } else {
        library_handlers::mainWindow = this;
        QevSetPlugHandler(library_handlers::onPlug);
        QevSetUnplugHandler(library_handlers::onUnplug);
        QevSetDeviceChangeHandler(library_handlers::onDeviceChange);
    }

    // Temporary files that killed runs (a kill during a save) left beside the program's files.
    core::removeStaleTemporaries(folders_.dataFolder);
    core::removeStaleTemporaries(folders_.settingsFile.parent_path());

    // A qev.ini that is a FIFO, a device or a huge file is not read (the defaults apply) and
    // not replaced at exit.
    std::string iniError;
    const core::IniFile ini = core::IniFile::load(folders_.settingsRead, &iniError);
    restoreWindowPlacement(*this, ini, "MainFrm");
    settings_ = core::readAppSettings(ini);
    alarmSettings_ = core::readAlarmSettings(ini);
    if (const auto problem = core::checkAlarmSettings(alarmSettings_))
        qWarning("QevGraph: [Alarms] of qev.ini: %s", problem->c_str());
    createAlarms();
    // The first start (no language in qev.ini) speaks the desktop's language.
    language_ = ::chooseLanguage(settings_.language, core::preferredLanguages());
    applyLanguage();
    recent_->read(ini);

    std::string traceError;
    if (settings_.debugTrace && !debugLog_.open(folders_.dataFolder, clock_.wallNow(), &traceError))
        qWarning("QevGraph: no debug trace: %s", traceError.c_str());
    if (!iniError.empty())
        reportProblem(tr("The settings were not read (%1): the defaults apply, and the file is "
                         "left as it is.")
                          .arg(QString::fromStdString(iniError)));
    session_ =
        std::make_unique<core::DeviceSession>(&debugLog_, [this](core::Completion completion) {
            QCoreApplication::postEvent(this, new CompletionEvent(std::move(completion)));
        });
    devices_->setSession(session_.get());
    transfers_->setSession(session_.get());

    applyPollTime();
    applySaveTime();

    devices_->showNoDevice();
    devices_->refreshDevices();

    for (Page* page : pages_) page->applySettings(settings_);
    applyBroker();
}

// --- StatusLine, TabAccess ---

void MainWindow::setStatusText(StatusPanel panel, const QString& text)
{
    statusBar_->setPanelText(panel, text);
}

QString MainWindow::statusText(StatusPanel panel) const
{
    return statusBar_->panelText(panel);
}

// The tab's content, not its entry in the tab bar: a disabled current tab would make the tab
// bar switch to another one, hiding the progress of the transfer that disabled it.
void MainWindow::setTabEnabled(TabIndex tab, bool enabled)
{
    if (QWidget* page = ui_->Tabs->widget(tab)) page->setEnabled(enabled);
}

TabIndex MainWindow::currentTab() const
{
    return static_cast<TabIndex>(ui_->Tabs->currentIndex());
}

QMenu* MainWindow::deviceMenu() const
{
    return devices_->menu();
}

// --- completions and the selection ---

void MainWindow::onCompletion(const core::Completion& completion)
{
    transfers_->observe(completion);
    // The selected thermometer's measurement while recording all is its recorder's.
    if (recordAll_->takeCompletion(completion)) {
        transfers_->settle();
        return;
    }
    // A command that completed while the session was being pointed at another thermometer:
    // its values belong to none of the fields shown now. A failure still goes on, so that a
    // page waiting for it becomes usable again.
    const bool current = completion.handle == devices_->selectedHandle();
    if (!current && completion.result <= 0) {
        // Nothing of it is shown.
    } else if (transfers_->endingOnSignal() && completion.result >= 0) {
        // Nobody is there to read a page's message: the window closes once this ends.
    } else if (transfers_->hurrying() && completion.result > 0) {
        // A transfer ended early because the window closes: its handler sees the end, but no
        // box: only the pages are made usable again in case the close is given up.
        completions_->dispatchQuietly(completion);
    } else {
        completions_->dispatch(completion);
    }
    transfers_->settle();
}

// A failed request: pages waiting for a long command become usable again.
void MainWindow::onRequestFailed(core::CompletionId id)
{
    setTabEnabled(LogTab, true);
    setTabEnabled(ScriptTab, true);
    for (Page* page : pages_) page->transferFailed(id);
}

void MainWindow::onSelectionChanged(QevHandle previous, QevHandle current)
{
    // A new segment first, so that the pages see the recording as it goes on.
    acquisition_->onSelectionChanged(previous, current);
    for (Page* page : pages_) page->selectionChanged(previous, current);
    alarms_->setSerial(devices_->selectedSerial());
    recordAll_->selectionChanged(previous, current);
    // Commands dropped with the old selection complete nothing: the guard looks again.
    transfers_->settle();
    if (recordOnSelection_ && current != 0) {
        recordOnSelection_ = false;
        acquisition_->start();
    }
}

// --- language ---

bool MainWindow::english() const
{
    return language_ == QLatin1String("en");
}

void MainWindow::applyLanguage()
{
    setLanguage(language_);
    language_ = currentLanguage();
    statusBar_->setPanelText(StatusPanel::Device, devices_->deviceText());
    statusBar_->setPanelText(StatusPanel::Transfer, {});
    if (remoteMode_)
        showRemote();
    else
        broker_->retranslate();
    statusBar_->setPanelText(StatusPanel::Statistics, {});
    // The panel names the language a click switches to.
    statusBar_->setPanelText(StatusPanel::Language, languageLabel(nextLanguage(language_)));
    for (QAction* item : ui_->LanguageMenu->actions())
        item->setChecked(item->data().toString() == language_);
    for (Page* page : pages_) page->languageChanged();
    if (recordAll_) recordAll_->languageChanged();
    for (Page* page : pages_) page->transferChanged(transfers_->runningText());
    emit languageChanged();
}

void MainWindow::switchLanguage(const QString& code)
{
    if (code == language_) return;
    language_ = code;
    applyLanguage();
}

void MainWindow::onStatusBarClicked(int x)
{
    // The language panel: the last 50 pixels, or more where its text needs them.
    if (x < statusBar_->panelRect(StatusPanel::Language).left()) return;
    switchLanguage(nextLanguage(language_));
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        retranslate();
    }
    QMainWindow::changeEvent(event);
}

// Texts made at run time; the .ui texts are retranslated by retranslateUi.
void MainWindow::retranslate()
{
    statusBar_->setPanelTip(StatusPanel::Language, tr("Click to switch the language"));
    ui_->Tabs->setAccessibleName(tr("Pages"));
    if (openRemoteAction_) openRemoteAction_->setText(tr("Open re&mote thermometer..."));
    // Room for the usual texts of the thermometer, transfer and language panels (the
    // connected thermometers' serial numbers, up to 15 characters, when the menu is built).
    QStringList transfer;
    for (int code = 1; code <= lastResultCode; ++code)
        transfer << QStringLiteral("xfer: ") + resultText(code);
    statusBar_->fitPanel(StatusPanel::Transfer, transfer);
    QStringList labels;
    for (const QString& code : availableLanguages()) labels << languageLabel(code);
    statusBar_->fitPanel(StatusPanel::Language, labels);
    // Wide enough for every tool button in this language (the Devices button must never go
    // into the tool bar's overflow menu).
    ui_->ToolBar1->layout()->invalidate();
    setMinimumWidth(std::max(designMinimumWidth, ui_->ToolBar1->sizeHint().width()));
    if (devices_) devices_->rebuildDeviceMenu();
}

// --- events, keys, tabs ---

bool MainWindow::event(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
        case completionEventType: {
            onCompletion(static_cast<CompletionEvent*>(event)->completion);
            return true;
        }
        case deviceChangeEventType:
            devices_->refreshDevices();
            return true;
        default:
            return QMainWindow::event(event);
    }
}

// Ctrl+R: the Record button's click, on the Chart and Values pages while it is enabled.
void MainWindow::onRecordKey()
{
    const int tab = ui_->Tabs->currentIndex();
    ChartPage& page = shownChartPage();
    if ((tab == ChartTab || tab == ValuesTab) && page.canToggleRecording()) page.onRecordClicked();
}

void MainWindow::onTabLeaving(int leaving)
{
    if (leaving != ConsoleTab || devices_->selectedHandle() == 0) return;
    // Resume a recording that entering the console paused.
    if (recordingBeforeConsole_ != acquisition_->isRecording()) acquisition_->toggle();
    if (recordingAllBeforeConsole_) recordAll_->pauseSelected(false);
    recordingAllBeforeConsole_ = false;
}

void MainWindow::onTabChanged(int index)
{
    // Ctrl+C copies the chart on its page and text everywhere else.
    ui_->CopyAction->setShortcut(index == ChartTab ? QKeySequence(Qt::CTRL | Qt::Key_C)
                                                   : QKeySequence());
    if (QAction* shown = ui_->ViewMenu->actions().value(index)) shown->setChecked(true);
    if (index != ConsoleTab) return;
    // The one rule across pages, the shell's own: entering the Console tab pauses recording,
    // leaving it resumes (onTabLeaving).
    recordingBeforeConsole_ = acquisition_->isRecording();
    acquisition_->stop();
    // The console hears the selected thermometer only between commands: its recorder waits.
    recordingAllBeforeConsole_ = recordAll_->pauseSelected(true);
}

// --- application settings ---

SettingsDialog& MainWindow::settingsDialog()
{
    if (!settingsDialog_) settingsDialog_ = new SettingsDialog(settings_, this);
    return *settingsDialog_;
}

CalculatorWindow& MainWindow::calculator()
{
    if (!calculator_) {
        calculator_ = new CalculatorWindow(core::IniFile::load(folders_.settingsRead), this);
        calculator_->setSerialSource([this] { return devices_->selectedSerial(); });
        // The calculator's transfer buttons move factor texts to and from this page.
        calculator_->setFactorChannels(calibrationPage_);
        drops_->watch(calculator_);
        connect(calculator_, &CalculatorWindow::fileUsed, recent_, &RecentFiles::add);
        calculator_->setStandards(standards_);
        calculator_->setDataFolder(folders_.dataFolder);
        calculator_->setClock(clock_);
    }
    return *calculator_;
}

void MainWindow::showCalculator()
{
    calculator().showCalculator();
}

void MainWindow::onSettingsClicked()
{
    acquisition_->pauseTimers();
    recordAll_->pauseTick();
    if (settingsDialog().exec() == QDialog::Accepted) {
        applyPollTime();
        applySaveTime();
        chart_->applyChartOptions(settings_);
        const QString key = BrokerLink::secretKeyOf(settings_.broker);
        if (settingsDialog().passwordTyped() && !key.isEmpty()) {
            // The new password first, then a connection with it.
            secrets_->write(key, settingsDialog().password(), [this](const QString& error) {
                if (!error.isEmpty())
                    reportProblem(tr("The broker's password could not be kept in the desktop's "
                                     "secret store: %1")
                                      .arg(error));
                applyBroker(true);
            });
        } else {
            applyBroker();
        }
    }
    acquisition_->resumeTimers();
    recordAll_->resumeTick();
}

void MainWindow::applyBroker(bool reconnect)
{
    // A remote view publishes nothing.
    if (!remoteMode_) broker_->apply(settings_.broker, settings_.pollTime, reconnect);
}

void MainWindow::onOpenRemoteClicked()
{
    if (acquisition_->isRecording()) return;
    bool ok = false;
    const QString url = QInputDialog::getText(
        this, tr("Open remote thermometer"),
        tr("The thermometer's URL at the broker (mqtt://HOST[:PORT]/PREFIX/SERIAL, or mqtts:// "
           "for TLS):"),
        QLineEdit::Normal,
        remote_->active() ? QString::fromStdString(core::formatBrokerUrl(remote_->url(), true))
                          : QString(),
        &ok);
    if (ok && !url.trimmed().isEmpty()) openRemote(url.trimmed());
}

bool MainWindow::openRemote(const QString& text)
{
    std::string why;
    const auto url = core::parseRemoteUrl(text.toStdString(), &why);
    if (!url || url->serial.empty()) {
        showMessage(this, QMessageBox::Warning,
                    tr("The remote thermometer %1 cannot be opened: %2")
                        .arg(text, url ? tr("the URL names no serial number")
                                       : QString::fromStdString(why)));
        return false;
    }
    if (acquisition_->isRecording() || recordAll_->active() || !documents_->mayReplaceRecording())
        return false;
    return devices_->release([this, url = *url] {
        enterRemoteMode();
        remote_->close();
        document_->clear();
        // The [MQTT] user and TLS files reach this broker too; the password is the one kept
        // for this user at this broker.
        core::BrokerConnection connection;
        connection.username = settings_.broker.user;
        connection.caFile = settings_.broker.caFile;
        connection.certFile = settings_.broker.certFile;
        connection.keyFile = settings_.broker.keyFile;
        if (connection.username.empty()) {
            remote_->open(url, connection);
            return;
        }
        const QString key = SecretStore::keyOf(QString::fromStdString(connection.username),
                                               QString::fromStdString(url.host), url.port);
        secrets_->read(
            key, [this, url, connection](const QString& password, const QString& error) mutable {
                if (!error.isEmpty())
                    reportProblem(tr("The broker's password could not be read from the desktop's "
                                     "secret store (%1); connecting without it.")
                                      .arg(error));
                connection.password = password.toStdString();
                remote_->open(url, connection);
            });
    });
}

// For good: the pages of a thermometer go, and nothing here publishes.
void MainWindow::enterRemoteMode()
{
    if (remoteMode_) return;
    remoteMode_ = true;
    acquisition_->stop();
    broker_->apply({}, settings_.pollTime);
    const QList<QAction*> views = ui_->ViewMenu->actions();
    for (const TabIndex tab : {SettingsTab, LogTab, ScriptTab, CalibrationTab, ConsoleTab}) {
        ui_->Tabs->setTabVisible(tab, false);
        if (QAction* view = views.value(tab)) view->setVisible(false);
    }
    ui_->DevicesAction->setVisible(false);
    ui_->RecordAllAction->setEnabled(false);
    ui_->OpenAction->setEnabled(false);
    ui_->RecentMenu->setEnabled(false);
}

void MainWindow::showRemote()
{
    if (!remoteMode_) return;
    statusBar_->setPanelText(StatusPanel::Device, remote_->deviceText());
    statusBar_->setPanelText(StatusPanel::Broker, remote_->panelText());
}

void MainWindow::applyPollTime()
{
    acquisition_->setPollPeriod(settings_.pollTime);
    recordAll_->setPollPeriod(settings_.pollTime);
}

void MainWindow::applySaveTime()
{
    acquisition_->setAutosave(settings_.autosave, settings_.saveTime);
}

// --- closing ---

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A transfer on its way completes first (the thermometer's flash is never left
    // half-written); the guard closes the window again once the session is idle.
    const auto closeAgain = [this] { close(); };
    if (!(ending_ ? transfers_->mayEnd(closeAgain) : transfers_->mayClose(closeAgain)) ||
        (!ending_ && !confirmClose())) {
        event->ignore();
        return;
    }
    documents_->closing();
    writeSettings();
    event->accept();
    // On a signal the program's event loop ends, and with it every loop of a box still open:
    // closing the last window alone leaves the program running while the calculator window is
    // shown. (The loop runs everything from launch on, so that this also holds for a start-up
    // question; without the program's loop, as in a test, quit does nothing.)
    if (ending_) QCoreApplication::quit();
}

// Yes closes only once the data are saved: a cancelled file dialog or a failed save keeps the
// window open with the recording.
bool MainWindow::confirmClose()
{
    if (!document_->modified()) return true;
    const auto answer =
        currentPrompts().ask(this, QMessageBox::Question, message(Message::SaveChanges),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (ending_) return true;  // a signal cut the question short and kept the recording
    if (answer == QMessageBox::Yes) return documents_->onSave() || ending_;
    return answer == QMessageBox::No;
}

void MainWindow::writeSettings()
{
    std::string loadError;
    core::IniFile ini = core::IniFile::load(folders_.settingsFile, &loadError);
    if (!loadError.empty()) {
        // Written over, its lines the program does not know would be lost.
        qWarning("QevGraph: the settings are not written over a file that could not be read: %s",
                 loadError.c_str());
        return;
    }
    saveWindowPlacement(*this, ini, "MainFrm");
    if (calculator_) {
        calculator_->storePlacement(ini);
        calculator_->storeLaboratory(ini);
    }
    settings_.language = language_.toStdString();
    for (Page* page : pages_) page->storeSettings(settings_);
    core::writeAppSettings(ini, settings_);
    recent_->write(ini);
    std::string error;
    if (!ini.save(folders_.settingsFile, &error))
        qWarning("QevGraph: the settings could not be written to %s: %s",
                 folders_.settingsFile.c_str(), error.c_str());
}

void MainWindow::launch(const StartOptions& options)
{
    // A remote view offers no recovery: the journals wait for a window that records.
    if (!options.remote.isEmpty()) {
        openRemote(options.remote);
        return;
    }
    // Unattended, nobody answers a question: the recording goes on from the journal (it
    // stays unsaved, and the journal goes on holding it).
    documents_->setUnattended(options.record || options.recordAll);
    documents_->startUp(options.file);
    if (!options.calibrationFile.isEmpty() && !ending_) openDocument(options.calibrationFile);
    if (options.recordAll && !ending_) {
        acquisition_->stop();
        recordAll_->start();
        return;
    }
    if (!options.record || ending_) return;
    if (devices_->selectedHandle() != 0)
        acquisition_->start();
    else
        recordOnSelection_ = true;
}

void MainWindow::reportProblem(const QString& text)
{
    statusBar_->setPanelText(StatusPanel::Transfer, text);
    const QByteArray line = text.toUtf8();
    qWarning("QevGraph: %s", line.constData());
    debugLog_.note(core::formatPlainTime(clock_.wallNow(), "dd/mm/yyyy hh:nn:ss") +
                   " QevGraph: " + line.toStdString());
}

void MainWindow::endOnSignal()
{
    // A second signal while the window waits for a transfer: the transfer ends sooner.
    if (ending_) {
        close();
        return;
    }
    ending_ = true;
    const QString reason = tr("the program was ended by a signal");
    if (acquisition_->isRecording()) alarms_->ended(reason);
    recordAll_->ending(reason);
    acquisition_->endTimers();
    recordAll_->pauseTick();
    documents_->keepOnSignal();
    // Dialogs and message boxes return at once; whoever opened them sees a cancel.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    // The window closes at once, or once a transfer on its way has ended (closeEvent), and
    // then the event loop ends.
    close();
}
