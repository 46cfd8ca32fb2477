#include "main_form.h"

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
#include <cstdlib>
#include <cstring>

#include "chart/chart_page.h"
#include "core/data_files.h"
#include "core/device_access.h"
#include "core/plain_time.h"
#include "language.h"
#include "messages.h"
#include "prompts.h"
#include "settings_form.h"
#include "status_bar.h"
#include "ui_main_form.h"

const QString TMainFrm::caption = QStringLiteral("QevGraph v" QEV_VERSION);

namespace {

// The window messages of the program, as events posted to the main window (posting keeps
// their order).
constexpr auto completion_event_type = static_cast<QEvent::Type>(QEvent::User + 101);
constexpr auto device_change_event_type = static_cast<QEvent::Type>(QEvent::User + 102);
constexpr auto console_text_event_type = static_cast<QEvent::Type>(QEvent::User + 103);

class Completion_event final : public QEvent
{
public:
    Completion_event(int id, int result) : QEvent(completion_event_type), id(id), result(result) {}
    const int id;
    const int result;
};

constexpr int design_minimum_width = 760;

// Texts on the language panel: the language a click switches to.
const QString english_label = QStringLiteral("  RUS");
const QString russian_label = QStringLiteral(" ENG");

bool hidraw_backend()
{
    const char* backend = std::getenv("QEV_BACKEND");
    return !backend || !*backend || std::strcmp(backend, "hidraw") == 0;
}

}  // namespace

// The handlers registered with the library: plain functions forwarding to the main window.
namespace library_handlers {

std::atomic<TMainFrm*> main_form{nullptr};

void PlugHandler(QevHandle handle)
{
    if (TMainFrm* form = main_form.load()) form->PlugHandler(handle);
}

void UnplugHandler(QevHandle handle)
{
    if (TMainFrm* form = main_form.load()) form->UnplugHandler(handle);
}

// Runs on the library's monitor thread: only posts the device-change event.
void DeviceChangeHandler()
{
    if (TMainFrm* form = main_form.load())
        QCoreApplication::postEvent(form, new QEvent(device_change_event_type));
}

}  // namespace library_handlers

TMainFrm::Hidlib_initializer::Hidlib_initializer() : initialized_(QevInit()) {}

TMainFrm::Hidlib_initializer::~Hidlib_initializer()
{
    if (initialized_) QevDeinit();
}

TMainFrm::TMainFrm(const std::filesystem::path& program_folder, const core::Clock& clock,
                   QWidget* parent)
    : QMainWindow(parent),
      clock_(clock),
      folders_(core::ChooseAppFolders(program_folder)),
      ui(std::make_unique<Ui::TMainFrm>())
{
    ui->setupUi(this);
    setWindowTitle(caption);
    if (folders_.fallback)
        qInfo("QevGraph: settings in %s, data files in %s", folders_.settings_file.c_str(),
              folders_.data_folder.c_str());
    setWindowIcon(QIcon(QStringLiteral(":/images/qevgraph.svg")));

    StatusBar = new Status_bar(this);
    setStatusBar(StatusBar);
    connect(StatusBar, &Status_bar::clicked, this, &TMainFrm::StatusBarClick);

    // The progress of loading and exporting, shown only meanwhile.
    ProgressBar = new QProgressBar(ui->ToolBar1);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setMaximumWidth(160);
    ProgressBar->setTextVisible(false);
    progressAction_ = ui->ToolBar1->addWidget(ProgressBar);
    progressAction_->setVisible(false);

    // The device menu's button sits at the right end of the tool bar.
    auto* spacer = new QWidget(ui->ToolBar1);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui->ToolBar1->addWidget(spacer);
    ui->ToolBar1->addAction(ui->DevicesAction);
    DevPopup = new QMenu(this);
    DevPopup->setObjectName(QStringLiteral("DevPopup"));
    DevGroup = new QActionGroup(this);
    DevGroup->setExclusive(true);
    ui->DevicesAction->setMenu(DevPopup);
    AdaptersBtn = qobject_cast<QToolButton*>(ui->ToolBar1->widgetForAction(ui->DevicesAction));
    AdaptersBtn->setObjectName(QStringLiteral("AdaptersBtn"));
    AdaptersBtn->setPopupMode(QToolButton::InstantPopup);
    const std::pair<QAction*, const char*> buttons[] = {
        {ui->OpenAction, "OpenGraphBtn"}, {ui->SaveGraphAction, "SaveGraphBtn"},
        {ui->PrintAction, "PrintBtn"},    {ui->CopyAction, "CopyBtn"},
        {ui->ExportAction, "ExportBtn"},  {ui->SettingsAction, "SettingsBtn"},
    };
    for (const auto& [action, name] : buttons)
        if (QWidget* button = ui->ToolBar1->widgetForAction(action))
            button->setObjectName(QLatin1String(name));

    // Shortcuts that act wherever the focus is.
    addAction(ui->SaveAction);
    addAction(ui->RecordKeyAction);
    ui->RecordKeyAction->setShortcutContext(Qt::WindowShortcut);

    DataTimer = new QTimer(this);
    DataTimer->setObjectName(QStringLiteral("DataTimer"));
    // A coarse timer may fire up to 5 % early, which would turn the first sample's 00:00:01
    // into 00:00:00.
    DataTimer->setTimerType(Qt::PreciseTimer);
    AutosaveTimer = new QTimer(this);
    AutosaveTimer->setObjectName(QStringLiteral("AutosaveTimer"));
    connect(DataTimer, &QTimer::timeout, this, &TMainFrm::DataTimerTimer);
    connect(AutosaveTimer, &QTimer::timeout, this, &TMainFrm::AutosaveTimerTimer);

    connect(ui->OpenAction, &QAction::triggered, this, &TMainFrm::OpenActionExecute);
    connect(ui->SaveAction, &QAction::triggered, this, &TMainFrm::SaveActionExecute);
    connect(ui->SaveGraphAction, &QAction::triggered, this, &TMainFrm::SaveGraphBtnClick);
    connect(ui->PrintAction, &QAction::triggered, this, &TMainFrm::PrintActionExecute);
    connect(ui->CopyAction, &QAction::triggered, this, &TMainFrm::CopyActionExecute);
    connect(ui->ExportAction, &QAction::triggered, this, &TMainFrm::ExportActionExecute);
    connect(ui->SettingsAction, &QAction::triggered, this, &TMainFrm::SettingsBtnClick);
    connect(ui->RecordKeyAction, &QAction::triggered, this, &TMainFrm::FormKeyDown);
    connect(ui->Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        const int leaving = currentTab_;
        currentTab_ = index;
        TabsChanging(leaving);
        TabsChange(index);
    });
    TabsChange(ui->Tabs->currentIndex());

    // The design placement: centred on the primary screen, and no larger than it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(std::min(width(), available.width()), std::min(height(), available.height()));
        move(available.center() - QPoint(width() / 2, height() / 2));
    }

    retranslate();
    CreatePages();
    FormCreate();
}

// The pages, each one class that installs itself through Page_host (see app/gui/README.md).
// They exist before FormCreate, so that their device controls and completion handlers are
// registered when the thermometer list is first set up.
void TMainFrm::CreatePages()
{
    new ChartPage(*this);  // "Chart" and "Values"; completion id 0
}

TMainFrm::~TMainFrm()
{
    TMainFrm* self = this;
    library_handlers::main_form.compare_exchange_strong(self, nullptr);
    // The session's thread ends before the library goes (hidlib, a member, deinitialises it).
    if (session_) {
        session_->terminate();
        session_->wait();
        session_.reset();
    }
}

// Step by step as the program starts; pages apply their settings once the thermometer list
// is set up.
void TMainFrm::FormCreate()
{
    if (!hidlib.initialized()) {
        // The program ends instead of running its message loop (main checks
        // library_initialized); the rest of the creation still runs.
        ShowMessage(this, QMessageBox::Critical, Ids(0));
    } else {
        library_handlers::main_form = this;
        QevSetPlugHandler(library_handlers::PlugHandler);
        QevSetUnplugHandler(library_handlers::UnplugHandler);
        QevSetDeviceChangeHandler(library_handlers::DeviceChangeHandler);
    }

    const core::Ini_file ini = core::Ini_file::Load(folders_.settings_read);
    RestorePlacement(ini);
    settings_ = core::ReadAppSettings(ini);
    english_ = settings_.english;
    OnLangChange();

    std::string trace_error;
    if (settings_.debug_trace &&
        !debugLog.open(folders_.data_folder, clock_.wall_now(), &trace_error))
        qWarning("QevGraph: no debug trace: %s", trace_error.c_str());
    session_ = std::make_unique<core::Qev_device>(&debugLog, [this](int id, int result) {
        QCoreApplication::postEvent(this, new Completion_event(id, result));
    });

    ApplyPollTime();
    ApplySaveTime();

    ShowNoDevice();
    RefreshDevices();

    for (Page* page : pages_) page->apply_settings(settings_);
}

// --- Page_host ---

core::Qev_device& TMainFrm::session()
{
    return *session_;
}

QevHandle TMainFrm::selected_handle() const
{
    return selectedHandle;
}

void TMainFrm::set_completion_handler(int id, Completion_handler handler)
{
    if (id < 0 || id >= core::completion_id_count) return;
    completions[id] = std::move(handler);
}

void TMainFrm::install_page(Tab_index tab, QWidget* page)
{
    QWidget* container = ui->Tabs->widget(tab);
    if (!container || !page) return;
    container->layout()->addWidget(page);
    if (auto* hooks = dynamic_cast<Page*>(page)) pages_.push_back(hooks);
}

void TMainFrm::set_tab_enabled(Tab_index tab, bool enabled)
{
    ui->Tabs->setTabEnabled(tab, enabled);
}

void TMainFrm::add_device_control(QWidget* control)
{
    if (!control) return;
    deviceControls_.emplace_back(control);
    control->setEnabled(selectedHandle != 0);
}

void TMainFrm::add_device_control(QAction* action)
{
    if (!action) return;
    deviceActions_.emplace_back(action);
    action->setEnabled(selectedHandle != 0);
}

void TMainFrm::set_status_text(int panel, const QString& text)
{
    StatusBar->set_panel_text(panel, text);
}

QString TMainFrm::status_text(int panel) const
{
    return StatusBar->panel_text(panel);
}

void TMainFrm::set_recording_control(Recording_control* control)
{
    recording_ = control;
}

void TMainFrm::set_console_control(Console_control* control)
{
    console_ = control;
    if (console_) console_->set_editable(selectedHandle != 0);
}

void TMainFrm::set_recording_timers(bool recording)
{
    if (ending_) recording = false;  // a dismissed dialog's caller must not start them again
    if (!recording)
        DataTimer->stop();
    else if (!DataTimer->isActive())
        DataTimer->start();
    if (!(recording && settings_.autosave))
        AutosaveTimer->stop();
    else if (!AutosaveTimer->isActive())
        AutosaveTimer->start();
}

bool TMainFrm::modified() const
{
    return modified_;
}

void TMainFrm::set_modified(bool modified)
{
    modified_ = modified;
}

void TMainFrm::mark_caption_changed()
{
    if (openFileName_.isEmpty() && saveFileName_.isEmpty()) return;
    QString title = windowTitle();
    const qsizetype close = title.indexOf(QLatin1Char(']'));
    if (close > 0 && title.at(close - 1) != QLatin1Char('*')) {
        title.insert(close, QLatin1Char('*'));
        setWindowTitle(title);
    }
}

void TMainFrm::forget_file_name()
{
    const QString title = windowTitle();
    const qsizetype bracket = title.indexOf(QStringLiteral(" ["));
    if (bracket >= 0) setWindowTitle(title.left(bracket));
    openFileName_.clear();
    set_save_file_name({});
}

void TMainFrm::set_open_enabled(bool enabled)
{
    ui->OpenAction->setEnabled(enabled);
}

bool TMainFrm::english() const
{
    return english_;
}

const core::Clock& TMainFrm::clock() const
{
    return clock_;
}

void TMainFrm::post_console_text()
{
    QCoreApplication::postEvent(this, new QEvent(console_text_event_type));
}

// --- the thermometer table and the selection ---

void TMainFrm::PlugHandler(QevHandle handle)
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
// re-pointed here, because set_handle waits for a running command that may itself wait for
// that lock. RefreshDevices tells the session once QevEnumerate has returned.
void TMainFrm::UnplugHandler(QevHandle handle)
{
    if (handle == selectedHandle) {
        if (console_) console_->detach(handle);
        ShowNoDevice();
        selectedHandle = 0;
        handleWithdrawn_ = true;
    }
    serials_.erase(handle);
}

void TMainFrm::RefreshDevices()
{
    QevEnumerate();
    if (handleWithdrawn_) {
        handleWithdrawn_ = false;
        if (session_) session_->set_handle(0);  // discards the commands still queued
        measurePending_ = false;
    }
    RebuildDeviceMenu();
    if (selectedHandle == 0 && serials_.size() == 1) {
        const QList<QAction*> items = DevPopup->actions();
        if (!items.isEmpty()) DeviceMenuClick(items.constLast());
    }

    // Say once why a connected thermometer is missing from the list.
    if (!accessExplained_ && hidraw_backend() && !core::InaccessibleThermometerNodes().empty()) {
        accessExplained_ = true;
        QMetaObject::invokeMethod(this, &TMainFrm::explain_device_access, Qt::QueuedConnection);
    }
}

void TMainFrm::RebuildDeviceMenu()
{
    QStringList thermometer_texts{Ids(4), Ids(3) + QStringLiteral("QEV00000")};
    for (const auto& entry : serials_) thermometer_texts << Ids(3) + entry.second;
    StatusBar->fit_panel(0, thermometer_texts);

    DevPopup->clear();
    for (const auto& [handle, serial] : serials_) {
        QString text = serial;
        QAction* item = DevPopup->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setCheckable(true);
        item->setData(handle);
        item->setChecked(handle == selectedHandle);
        DevGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { DeviceMenuClick(item); });
    }
    if (serials_.empty()) {
        QAction* none = DevPopup->addAction(tr("No thermometer connected"));
        none->setEnabled(false);
    }
}

void TMainFrm::DeviceMenuClick(QAction* item)
{
    if (!item) return;
    item->setChecked(true);
    const QevHandle tag = item->data().toInt();
    if (tag == 0 || tag == selectedHandle) return;
    const QevHandle previous = selectedHandle;
    selectedHandle = tag;
    if (console_ && ui->Tabs->currentIndex() == ConsoleTab) {
        if (previous != 0) console_->detach(previous);
        console_->attach(tag);
    }
    session_->set_handle(tag);
    measurePending_ = false;
    ShowDeviceSelected();
}

void TMainFrm::ShowDeviceSelected()
{
    const auto entry = serials_.find(selectedHandle);
    StatusBar->set_panel_text(0, Ids(3) + (entry != serials_.end() ? entry->second : QString()));
    StatusBar->set_panel_text(1, {});
    set_device_controls_enabled(true);
    if (console_) console_->set_editable(true);
}

void TMainFrm::ShowNoDevice()
{
    StatusBar->set_panel_text(0, Ids(4));
    StatusBar->set_panel_text(1, {});
    stop_recording();
    set_device_controls_enabled(false);
    if (console_) console_->set_editable(false);
}

void TMainFrm::set_device_controls_enabled(bool enabled)
{
    for (const auto& control : deviceControls_)
        if (control) control->setEnabled(enabled);
    for (const auto& action : deviceActions_)
        if (action) action->setEnabled(enabled);
}

bool TMainFrm::recording() const
{
    return recording_ && recording_->is_recording();
}

void TMainFrm::stop_recording()
{
    if (recording()) recording_->toggle_recording();
}

void TMainFrm::explain_device_access()
{
    const auto nodes = core::InaccessibleThermometerNodes();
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
    ShowMessage(this, QMessageBox::Information,
                tr("A qev thermometer is connected (%1), but this user may not read and write "
                   "it, so QevGraph cannot talk to it.\n\nInstall the udev rule once, then "
                   "unplug the thermometer and plug it in again:\n\n%2")
                    .arg(names.join(QStringLiteral(", ")), commands));
}

// --- completions ---

void TMainFrm::OnCompletion(int id, int result)
{
    if (id == core::cmpl_measure) measurePending_ = false;
    if (!errorTexts_) {
        std::array<QString, 9> texts;
        for (int code = 1; code <= 9; ++code)
            texts[static_cast<std::size_t>(code - 1)] = Ids(26 + code);
        errorTexts_ = texts;
    }

    if (result <= 0) {
        const auto handler = completions.find(id);
        if (handler != completions.end() && handler->second) handler->second(result);
        return;
    }

    // A failed request: pages waiting for a long command become usable again.
    ui->Tabs->setTabEnabled(LogTab, true);
    ui->Tabs->setTabEnabled(ScriptTab, true);
    for (Page* page : pages_) page->transfer_failed();

    const QString text = result <= 9 ? (*errorTexts_)[static_cast<std::size_t>(result - 1)]
                                     : QString::number(result);
    StatusBar->set_panel_text(1, QStringLiteral("xfer: ") + text);

    // One message box at a time: a thermometer that stopped answering fails every request,
    // and each box would run an event loop of its own inside the last one.
    if (!errorBoxOpen_) {
        int message = 36;
        if (result == core::xfer_cannot_stop_script) message = 37;
        if (result == core::xfer_flash_params_unknown) message = 38;
        if (result == core::xfer_script_too_large) message = 39;
        errorBoxOpen_ = true;
        ShowMessage(this, QMessageBox::Warning, Ids(message));
        errorBoxOpen_ = false;
    }

    RefreshDevices();
}

// --- language ---

void TMainFrm::OnLangChange()
{
    SetLanguage(english_);
    const auto entry = serials_.find(selectedHandle);
    StatusBar->set_panel_text(
        0, selectedHandle != 0 && entry != serials_.end() ? Ids(3) + entry->second : Ids(4));
    StatusBar->set_panel_text(1, {});
    StatusBar->set_panel_text(2, {});
    StatusBar->set_panel_text(3, english_ ? english_label : russian_label);
    for (Page* page : pages_) page->language_changed();
    emit languageChanged();
}

void TMainFrm::StatusBarClick(int x)
{
    // The language panel: the last 50 pixels, or more where its text needs them.
    if (x < StatusBar->panel_rect(3).left()) return;
    english_ = !english_;
    OnLangChange();
}

void TMainFrm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        retranslate();
    }
    QMainWindow::changeEvent(event);
}

// Texts made at run time; the .ui texts are retranslated by retranslateUi.
void TMainFrm::retranslate()
{
    StatusBar->set_panel_tip(3, tr("Click to switch the language"));
    // Room for the usual texts of the thermometer, transfer and language panels (the
    // connected thermometers' serial numbers, up to 15 characters, when the menu is built).
    QStringList transfer;
    for (int code = 1; code <= 9; ++code) transfer << QStringLiteral("xfer: ") + Ids(26 + code);
    StatusBar->fit_panel(1, transfer);
    StatusBar->fit_panel(3, {english_label, russian_label});
    // Wide enough for every tool button in this language (the Devices button must never go
    // into the tool bar's overflow menu).
    ui->ToolBar1->layout()->invalidate();
    setMinimumWidth(std::max(design_minimum_width, ui->ToolBar1->sizeHint().width()));
    if (DevPopup) RebuildDeviceMenu();
}

// --- events, keys, tabs ---

bool TMainFrm::event(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
        case completion_event_type: {
            const auto* completion = static_cast<Completion_event*>(event);
            OnCompletion(completion->id, completion->result);
            return true;
        }
        case device_change_event_type:
            RefreshDevices();
            return true;
        case console_text_event_type:
            if (console_) console_->console_text();
            return true;
        default:
            return QMainWindow::event(event);
    }
}

// Ctrl+R: the Record button's click, on the Chart and Values pages while it is enabled.
void TMainFrm::FormKeyDown()
{
    const int tab = ui->Tabs->currentIndex();
    if ((tab == GraphTab || tab == ValuesTab) && recording_ && recording_->can_toggle_recording())
        recording_->toggle_recording();
}

void TMainFrm::TabsChanging(int leaving)
{
    if (leaving != ConsoleTab || selectedHandle == 0) return;
    if (console_) console_->detach(selectedHandle);
    // Resume a recording that entering the console paused.
    if (recording_ && recordingBeforeConsole != recording_->is_recording())
        recording_->toggle_recording();
}

void TMainFrm::TabsChange(int index)
{
    // Ctrl+C copies the chart on its page and text everywhere else.
    ui->CopyAction->setShortcut(index == GraphTab ? QKeySequence(Qt::CTRL | Qt::Key_C)
                                                  : QKeySequence());
    if (index != ConsoleTab) return;
    recordingBeforeConsole = recording();
    stop_recording();
    if (selectedHandle != 0 && console_) console_->attach(selectedHandle);
}

// --- application settings ---

TSettingsFrm& TMainFrm::settings_form()
{
    if (!SettingsFrm) SettingsFrm = new TSettingsFrm(settings_, this);
    return *SettingsFrm;
}

void TMainFrm::SettingsBtnClick()
{
    DataTimer->stop();
    AutosaveTimer->stop();
    if (settings_form().exec() == QDialog::Accepted) {
        ApplyPollTime();
        ApplySaveTime();
    }
    set_recording_timers(recording());
}

void TMainFrm::ApplyPollTime()
{
    if (DataTimer->interval() != settings_.poll_time * 1000)
        DataTimer->setInterval(settings_.poll_time * 1000);
}

void TMainFrm::ApplySaveTime()
{
    if (AutosaveTimer->interval() != settings_.save_time * 60000)
        AutosaveTimer->setInterval(settings_.save_time * 60000);
}

void TMainFrm::DataTimerTimer()
{
    if (!DataTimer->isActive() || selectedHandle == 0 || measurePending_) return;
    measurePending_ = true;
    session_->measure();
}

void TMainFrm::RestorePlacement(const core::Ini_file& ini)
{
    const core::Placement design{width(), height(), x(), y(), false};
    const core::Placement placement = core::ReadPlacement(ini, "MainFrm", design);
    resize(placement.width, placement.height);
    move(placement.left, placement.top);
    // A position no screen shows any more (a monitor was removed) falls back to the design.
    if (!QGuiApplication::screenAt(frameGeometry().topLeft()) &&
        !QGuiApplication::screenAt(frameGeometry().center()))
        move(design.left, design.top);
    fit_to_screen();
    if (placement.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainFrm::fit_to_screen()
{
    // The screen of the title bar's corner, else of the middle, else the primary one.
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().topLeft());
    if (!screen) screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame (title bar, borders) is known once the window has been shown.
    const QSize frame = frameGeometry().size() - size();
    const QSize room = (area.size() - frame).expandedTo(minimumSize());
    resize(size().boundedTo(room));
    const QRect outer = frameGeometry();
    const int left =
        std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    move(left, top);
}

void TMainFrm::SavePlacement(core::Ini_file& ini) const
{
    core::Placement placement;
    placement.maximized = isMaximized();
    if (!placement.maximized) {
        placement.width = width();
        placement.height = height();
        placement.left = x();
        placement.top = y();
    }
    core::WritePlacement(ini, "MainFrm", placement);
}

// --- closing ---

void TMainFrm::closeEvent(QCloseEvent* event)
{
    if (!ending_ && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// Yes closes only once the data are saved: a cancelled file dialog or a failed save keeps the
// window open with the recording.
bool TMainFrm::FormCloseQuery()
{
    if (!modified_) return true;
    const auto answer =
        CurrentPrompts().ask(this, QMessageBox::Question, Ids(2),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (ending_) return true;  // a signal cut the question short and kept the recording
    if (answer == QMessageBox::Yes) return SaveActionExecute() || ending_;
    return answer == QMessageBox::No;
}

void TMainFrm::FormClose()
{
    core::Ini_file ini = core::Ini_file::Load(folders_.settings_file);
    SavePlacement(ini);
    settings_.english = english_;
    for (Page* page : pages_) page->store_settings(settings_);
    core::WriteAppSettings(ini, settings_);
    std::string error;
    if (!ini.save(folders_.settings_file, &error))
        qWarning("QevGraph: the settings could not be written to %s: %s",
                 folders_.settings_file.c_str(), error.c_str());
}
