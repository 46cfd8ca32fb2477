#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>

#include "calculator/calculator_window.h"
#include "chart/chart_page.h"
#include "core/data_files.h"
#include "core/device_access.h"
#include "core/plain_time.h"
#include "language.h"
#include "messages.h"
#include "prompts.h"
#include "settings_dialog.h"
#include "status_bar.h"
#include "ui_main_window.h"
#include "window_placement.h"

const QString MainWindow::caption = QStringLiteral("QevGraph v" QEV_VERSION);

namespace {

// The window messages of the program, as events posted to the main window (posting keeps
// their order).
constexpr auto completionEventType = static_cast<QEvent::Type>(QEvent::User + 101);
constexpr auto deviceChangeEventType = static_cast<QEvent::Type>(QEvent::User + 102);
constexpr auto consoleTextEventType = static_cast<QEvent::Type>(QEvent::User + 103);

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

// Texts on the language panel: the language a click switches to.
const QString englishLabel = QStringLiteral("  RUS");
const QString russianLabel = QStringLiteral(" ENG");

}  // namespace

// The handlers registered with the library: plain functions forwarding to the main window.
namespace library_handlers {

std::atomic<MainWindow*> mainWindow{nullptr};

void onPlug(QevHandle handle)
{
    if (MainWindow* window = mainWindow.load()) window->onPlug(handle);
}

void onUnplug(QevHandle handle)
{
    if (MainWindow* window = mainWindow.load()) window->onUnplug(handle);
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
    deviceMenu_ = new QMenu(this);
    deviceMenu_->setObjectName(QStringLiteral("DevPopup"));
    deviceGroup_ = new QActionGroup(this);
    deviceGroup_->setExclusive(true);
    ui_->DevicesAction->setMenu(deviceMenu_);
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

    dataTimer_ = new QTimer(this);
    dataTimer_->setObjectName(QStringLiteral("DataTimer"));
    // A coarse timer may fire up to 5 % early, which would turn the first sample's 00:00:01
    // into 00:00:00.
    dataTimer_->setTimerType(Qt::PreciseTimer);
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setObjectName(QStringLiteral("AutosaveTimer"));
    connect(dataTimer_, &QTimer::timeout, this, &MainWindow::onDataTimerTimeout);
    connect(autosaveTimer_, &QTimer::timeout, this, &MainWindow::onAutosaveTimeout);

    connect(ui_->OpenAction, &QAction::triggered, this, &MainWindow::onOpen);
    connect(ui_->SaveAction, &QAction::triggered, this, &MainWindow::onSave);
    connect(ui_->SaveGraphAction, &QAction::triggered, this, &MainWindow::onSaveAs);
    connect(ui_->PrintAction, &QAction::triggered, this, &MainWindow::onPrint);
    connect(ui_->CopyAction, &QAction::triggered, this, &MainWindow::onCopy);
    connect(ui_->ExportAction, &QAction::triggered, this, &MainWindow::onExport);
    connect(ui_->SettingsAction, &QAction::triggered, this, &MainWindow::onSettingsClicked);
    connect(ui_->RecordKeyAction, &QAction::triggered, this, &MainWindow::onRecordKey);
    connect(ui_->Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        const int leaving = currentTab_;
        currentTab_ = index;
        onTabLeaving(leaving);
        onTabChanged(index);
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

// The pages, each one class that installs itself through PageHost (see app/gui/README.md).
// They exist before startUp, so that their device controls and completion handlers are
// registered when the thermometer list is first set up.
void MainWindow::createPages()
{
    new ChartPage(*this);  // "Chart" and "Values"; completion id 0
}

MainWindow::~MainWindow()
{
    MainWindow* self = this;
    library_handlers::mainWindow.compare_exchange_strong(self, nullptr);
    // The session's thread ends before the library goes (library_, a member, deinitialises it).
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

    const core::IniFile ini = core::IniFile::load(folders_.settingsRead);
    restoreWindowPlacement(*this, ini, "MainFrm");
    settings_ = core::readAppSettings(ini);
    english_ = settings_.english;
    applyLanguage();

    std::string traceError;
    if (settings_.debugTrace && !debugLog_.open(folders_.dataFolder, clock_.wallNow(), &traceError))
        qWarning("QevGraph: no debug trace: %s", traceError.c_str());
    session_ =
        std::make_unique<core::DeviceSession>(&debugLog_, [this](core::Completion completion) {
            QCoreApplication::postEvent(this, new CompletionEvent(std::move(completion)));
        });

    applyPollTime();
    applySaveTime();

    showNoDevice();
    refreshDevices();

    for (Page* page : pages_) page->applySettings(settings_);
}

// --- PageHost ---

core::DeviceSession& MainWindow::session()
{
    return *session_;
}

QevHandle MainWindow::selectedHandle() const
{
    return selectedHandle_;
}

void MainWindow::setCompletionHandler(core::CompletionId id, CompletionHandler handler)
{
    completionHandlers_[id] = std::move(handler);
}

void MainWindow::installPage(TabIndex tab, QWidget* page)
{
    QWidget* container = ui_->Tabs->widget(tab);
    if (!container || !page) return;
    container->layout()->addWidget(page);
    if (auto* hooks = dynamic_cast<Page*>(page)) pages_.push_back(hooks);
}

void MainWindow::setTabEnabled(TabIndex tab, bool enabled)
{
    ui_->Tabs->setTabEnabled(tab, enabled);
}

void MainWindow::addDeviceControl(QWidget* control)
{
    if (!control) return;
    deviceControls_.emplace_back(control);
    control->setEnabled(selectedHandle_ != 0);
}

void MainWindow::addDeviceControl(QAction* action)
{
    if (!action) return;
    deviceActions_.emplace_back(action);
    action->setEnabled(selectedHandle_ != 0);
}

void MainWindow::setStatusText(StatusPanel panel, const QString& text)
{
    statusBar_->setPanelText(panel, text);
}

QString MainWindow::statusText(StatusPanel panel) const
{
    return statusBar_->panelText(panel);
}

void MainWindow::setRecordingControl(RecordingControl* control)
{
    recording_ = control;
}

void MainWindow::setConsoleControl(ConsoleControl* control)
{
    console_ = control;
    if (console_) console_->setEditable(selectedHandle_ != 0);
}

void MainWindow::setRecordingTimers(bool recording)
{
    if (ending_) recording = false;  // a dismissed dialog's caller must not start them again
    if (!recording)
        dataTimer_->stop();
    else if (!dataTimer_->isActive())
        dataTimer_->start();
    if (!(recording && settings_.autosave))
        autosaveTimer_->stop();
    else if (!autosaveTimer_->isActive())
        autosaveTimer_->start();
}

bool MainWindow::modified() const
{
    return modified_;
}

void MainWindow::setModified(bool modified)
{
    modified_ = modified;
}

void MainWindow::markCaptionChanged()
{
    if (openFileName_.isEmpty() && saveFileName_.isEmpty()) return;
    QString title = windowTitle();
    const qsizetype close = title.indexOf(QLatin1Char(']'));
    if (close > 0 && title.at(close - 1) != QLatin1Char('*')) {
        title.insert(close, QLatin1Char('*'));
        setWindowTitle(title);
    }
}

void MainWindow::forgetFileName()
{
    const QString title = windowTitle();
    const qsizetype bracket = title.indexOf(QStringLiteral(" ["));
    if (bracket >= 0) setWindowTitle(title.left(bracket));
    openFileName_.clear();
    setSaveFileName({});
}

void MainWindow::setOpenEnabled(bool enabled)
{
    ui_->OpenAction->setEnabled(enabled);
}

bool MainWindow::english() const
{
    return english_;
}

const core::Clock& MainWindow::clock() const
{
    return clock_;
}

void MainWindow::postConsoleText()
{
    QCoreApplication::postEvent(this, new QEvent(consoleTextEventType));
}

// --- the thermometer table and the selection ---

void MainWindow::onPlug(QevHandle handle)
{
    wchar_t buffer[16] = {};
    QString serial;
    if (QevGetSerialNumber(handle, buffer, 16) == QevOk) {
        buffer[15] = L'\0';
        serial = QString::fromWCharArray(buffer);
    }
    serials_[handle] = serial;
}

// Called inside QevEnumerate, which holds the library's lock: the session cannot be
// re-pointed here, because setHandle waits for a running command that may itself wait for
// that lock. refreshDevices tells the session once QevEnumerate has returned.
void MainWindow::onUnplug(QevHandle handle)
{
    if (handle == selectedHandle_) {
        if (console_) console_->detach(handle);
        showNoDevice();
        selectedHandle_ = 0;
        handleWithdrawn_ = true;
    }
    serials_.erase(handle);
}

void MainWindow::refreshDevices()
{
    QevEnumerate();
    if (handleWithdrawn_) {
        handleWithdrawn_ = false;
        if (session_) session_->setHandle(0);  // discards the commands still queued
        measurePending_ = false;
    }
    rebuildDeviceMenu();
    if (selectedHandle_ == 0 && serials_.size() == 1) {
        const QList<QAction*> items = deviceMenu_->actions();
        if (!items.isEmpty()) onDeviceChosen(items.constLast());
    }

    // Say once why a connected thermometer is missing from the list, whatever backend the
    // library chose: a thermometer this user may not open is worth a word even while simulated
    // ones are listed.
    if (!accessExplained_ && !core::inaccessibleThermometerNodes().empty()) {
        accessExplained_ = true;
        QMetaObject::invokeMethod(this, &MainWindow::explainDeviceAccess, Qt::QueuedConnection);
    }
}

void MainWindow::rebuildDeviceMenu()
{
    QStringList thermometerTexts{message(Message::NoThermometer),
                                 message(Message::ThermometerPrefix) + QStringLiteral("QEV00000")};
    for (const auto& entry : serials_)
        thermometerTexts << message(Message::ThermometerPrefix) + entry.second;
    statusBar_->fitPanel(StatusPanel::Device, thermometerTexts);

    deviceMenu_->clear();
    for (const auto& [handle, serial] : serials_) {
        QString text = serial;
        QAction* item =
            deviceMenu_->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setCheckable(true);
        item->setData(handle);
        item->setChecked(handle == selectedHandle_);
        deviceGroup_->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { onDeviceChosen(item); });
    }
    if (serials_.empty()) {
        QAction* none = deviceMenu_->addAction(tr("No thermometer connected"));
        none->setEnabled(false);
    }
}

void MainWindow::onDeviceChosen(QAction* item)
{
    if (!item) return;
    item->setChecked(true);
    const QevHandle tag = item->data().toInt();
    if (tag == 0 || tag == selectedHandle_) return;
    const QevHandle previous = selectedHandle_;
    selectedHandle_ = tag;
    if (console_ && ui_->Tabs->currentIndex() == ConsoleTab) {
        if (previous != 0) console_->detach(previous);
        console_->attach(tag);
    }
    session_->setHandle(tag);
    measurePending_ = false;
    showDeviceSelected();
}

void MainWindow::showDeviceSelected()
{
    const auto entry = serials_.find(selectedHandle_);
    statusBar_->setPanelText(StatusPanel::Device,
                             message(Message::ThermometerPrefix) +
                                 (entry != serials_.end() ? entry->second : QString()));
    statusBar_->setPanelText(StatusPanel::Transfer, {});
    setDeviceControlsEnabled(true);
    if (console_) console_->setEditable(true);
}

void MainWindow::showNoDevice()
{
    statusBar_->setPanelText(StatusPanel::Device, message(Message::NoThermometer));
    statusBar_->setPanelText(StatusPanel::Transfer, {});
    stopRecording();
    setDeviceControlsEnabled(false);
    if (console_) console_->setEditable(false);
}

void MainWindow::setDeviceControlsEnabled(bool enabled)
{
    for (const auto& control : deviceControls_)
        if (control) control->setEnabled(enabled);
    for (const auto& action : deviceActions_)
        if (action) action->setEnabled(enabled);
}

bool MainWindow::recording() const
{
    return recording_ && recording_->isRecording();
}

void MainWindow::stopRecording()
{
    if (recording()) recording_->toggleRecording();
}

void MainWindow::explainDeviceAccess()
{
    const auto nodes = core::inaccessibleThermometerNodes();
    if (nodes.empty()) return;
    QStringList names;
    for (const auto& node : nodes) names << QString::fromStdString(node.string());

    const QString reload = QStringLiteral("sudo udevadm control --reload && sudo udevadm trigger");
    QString commands;
    if (QFile::exists(QStringLiteral(QEV_UDEV_RULE_FILE))) {
        commands = QStringLiteral("sudo cp %1 /etc/udev/rules.d/\n%2")
                       .arg(QStringLiteral(QEV_UDEV_RULE_FILE), reload);
    } else {
        QFile rules(QStringLiteral(":/packaging/70-qev-thermometer.rules"));
        QString rule;
        if (rules.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QString& line : QString::fromUtf8(rules.readAll()).split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("KERNEL"))) rule = line;
        commands =
            QStringLiteral("echo '%1' | sudo tee /etc/udev/rules.d/70-qev-thermometer.rules\n%2")
                .arg(rule, reload);
    }
    showMessage(this, QMessageBox::Information,
                tr("A qev thermometer is connected (%1), but this user may not read and write "
                   "it, so QevGraph cannot talk to it.\n\nInstall the udev rule once, then "
                   "unplug the thermometer and plug it in again:\n\n%2")
                    .arg(names.join(QStringLiteral(", ")), commands));
}

// --- completions ---

void MainWindow::onCompletion(const core::Completion& completion)
{
    const int result = completion.result;
    if (completion.id == core::CompletionId::Measure) measurePending_ = false;
    if (!errorTexts_) {
        std::array<QString, 9> texts;
        for (int code = 1; code <= 9; ++code)
            texts[static_cast<std::size_t>(code - 1)] = resultText(code);
        errorTexts_ = texts;
    }

    if (result <= 0) {
        const auto handler = completionHandlers_.find(completion.id);
        if (handler != completionHandlers_.end() && handler->second) handler->second(completion);
        return;
    }

    // A failed request: pages waiting for a long command become usable again.
    ui_->Tabs->setTabEnabled(LogTab, true);
    ui_->Tabs->setTabEnabled(ScriptTab, true);
    for (Page* page : pages_) page->transferFailed();

    const QString text = result <= 9 ? (*errorTexts_)[static_cast<std::size_t>(result - 1)]
                                     : QString::number(result);
    statusBar_->setPanelText(StatusPanel::Transfer, QStringLiteral("xfer: ") + text);

    // One message box at a time: a thermometer that stopped answering fails every request,
    // and each box would run an event loop of its own inside the last one.
    if (!errorBoxOpen_) {
        Message box = Message::OperationFailed;
        if (result == core::ResultCannotStopScript) box = Message::CannotStopScript;
        if (result == core::ResultFlashParamsUnknown) box = Message::FlashParamsUndefined;
        if (result == core::ResultScriptTooLarge) box = Message::ScriptTooLarge;
        errorBoxOpen_ = true;
        showMessage(this, QMessageBox::Warning, message(box));
        errorBoxOpen_ = false;
    }

    refreshDevices();
}

// --- language ---

void MainWindow::applyLanguage()
{
    setLanguage(english_);
    const auto entry = serials_.find(selectedHandle_);
    statusBar_->setPanelText(StatusPanel::Device,
                             selectedHandle_ != 0 && entry != serials_.end()
                                 ? message(Message::ThermometerPrefix) + entry->second
                                 : message(Message::NoThermometer));
    statusBar_->setPanelText(StatusPanel::Transfer, {});
    statusBar_->setPanelText(StatusPanel::Statistics, {});
    statusBar_->setPanelText(StatusPanel::Language, english_ ? englishLabel : russianLabel);
    for (Page* page : pages_) page->languageChanged();
    emit languageChanged();
}

void MainWindow::onStatusBarClicked(int x)
{
    // The language panel: the last 50 pixels, or more where its text needs them.
    if (x < statusBar_->panelRect(StatusPanel::Language).left()) return;
    english_ = !english_;
    applyLanguage();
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
    // Room for the usual texts of the thermometer, transfer and language panels (the
    // connected thermometers' serial numbers, up to 15 characters, when the menu is built).
    QStringList transfer;
    for (int code = 1; code <= 9; ++code) transfer << QStringLiteral("xfer: ") + resultText(code);
    statusBar_->fitPanel(StatusPanel::Transfer, transfer);
    statusBar_->fitPanel(StatusPanel::Language, {englishLabel, russianLabel});
    // Wide enough for every tool button in this language (the Devices button must never go
    // into the tool bar's overflow menu).
    ui_->ToolBar1->layout()->invalidate();
    setMinimumWidth(std::max(designMinimumWidth, ui_->ToolBar1->sizeHint().width()));
    if (deviceMenu_) rebuildDeviceMenu();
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
            refreshDevices();
            return true;
        case consoleTextEventType:
            if (console_) console_->consoleText();
            return true;
        default:
            return QMainWindow::event(event);
    }
}

// Ctrl+R: the Record button's click, on the Chart and Values pages while it is enabled.
void MainWindow::onRecordKey()
{
    const int tab = ui_->Tabs->currentIndex();
    if ((tab == GraphTab || tab == ValuesTab) && recording_ && recording_->canToggleRecording())
        recording_->toggleRecording();
}

void MainWindow::onTabLeaving(int leaving)
{
    if (leaving != ConsoleTab || selectedHandle_ == 0) return;
    if (console_) console_->detach(selectedHandle_);
    // Resume a recording that entering the console paused.
    if (recording_ && recordingBeforeConsole_ != recording_->isRecording())
        recording_->toggleRecording();
}

void MainWindow::onTabChanged(int index)
{
    // Ctrl+C copies the chart on its page and text everywhere else.
    ui_->CopyAction->setShortcut(index == GraphTab ? QKeySequence(Qt::CTRL | Qt::Key_C)
                                                   : QKeySequence());
    if (index != ConsoleTab) return;
    recordingBeforeConsole_ = recording();
    stopRecording();
    if (selectedHandle_ != 0 && console_) console_->attach(selectedHandle_);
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
        calculator_->setSerialSource([this] {
            const auto entry = serials_.find(selectedHandle_);
            return selectedHandle_ != 0 && entry != serials_.end() ? entry->second : QString();
        });
    }
    return *calculator_;
}

void MainWindow::showCalculator()
{
    calculator().showCalculator();
}

void MainWindow::onSettingsClicked()
{
    dataTimer_->stop();
    autosaveTimer_->stop();
    if (settingsDialog().exec() == QDialog::Accepted) {
        applyPollTime();
        applySaveTime();
    }
    setRecordingTimers(recording());
}

void MainWindow::applyPollTime()
{
    if (dataTimer_->interval() != settings_.pollTime * 1000)
        dataTimer_->setInterval(settings_.pollTime * 1000);
}

void MainWindow::applySaveTime()
{
    if (autosaveTimer_->interval() != settings_.saveTime * 60000)
        autosaveTimer_->setInterval(settings_.saveTime * 60000);
}

void MainWindow::onDataTimerTimeout()
{
    if (!dataTimer_->isActive() || selectedHandle_ == 0 || measurePending_) return;
    measurePending_ = true;
    session_->measure();
}

// --- closing ---

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!ending_ && !confirmClose()) {
        event->ignore();
        return;
    }
    writeSettings();
    event->accept();
}

// Yes closes only once the data are saved: a cancelled file dialog or a failed save keeps the
// window open with the recording.
bool MainWindow::confirmClose()
{
    if (!modified_) return true;
    const auto answer =
        currentPrompts().ask(this, QMessageBox::Question, message(Message::SaveChanges),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (ending_) return true;  // a signal cut the question short and kept the recording
    if (answer == QMessageBox::Yes) return onSave() || ending_;
    return answer == QMessageBox::No;
}

void MainWindow::writeSettings()
{
    core::IniFile ini = core::IniFile::load(folders_.settingsFile);
    saveWindowPlacement(*this, ini, "MainFrm");
    if (calculator_) calculator_->storePlacement(ini);
    settings_.english = english_;
    for (Page* page : pages_) page->storeSettings(settings_);
    core::writeAppSettings(ini, settings_);
    std::string error;
    if (!ini.save(folders_.settingsFile, &error))
        qWarning("QevGraph: the settings could not be written to %s: %s",
                 folders_.settingsFile.c_str(), error.c_str());
}
