// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_selection.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "completion_dispatch.h"
#include "core/device/device_access.h"
#include "messages.h"
#include "prompts.h"
#include "status_bar.h"
#include "transfer_guard.h"

DeviceSelection::DeviceSelection(StatusBar& statusBar, CompletionDispatch& completions,
                                 QWidget* window)
    : QObject(window), statusBar_(statusBar), completions_(completions), window_(window)
{
    setObjectName(QStringLiteral("DeviceSelection"));
    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("DevPopup"));
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    // A program that lets go of a thermometer raises no device change: ask again meanwhile.
    accessTimer_ = new QTimer(this);
    accessTimer_->setInterval(1000);
    connect(accessTimer_, &QTimer::timeout, this, &DeviceSelection::checkSelectedAccess);
}

void DeviceSelection::setCompletionHandler(core::CompletionId id, CompletionHandler handler)
{
    completions_.setHandler(id, std::move(handler));
}

bool DeviceSelection::selectionUsable() const
{
    return selectedHandle_ != 0 && selectedAccess_.state == core::ThermometerAccess::Usable;
}

void DeviceSelection::addDeviceControl(QWidget* control)
{
    if (!control) return;
    deviceControls_.emplace_back(control);
    control->setEnabled(selectionUsable());
}

void DeviceSelection::addDeviceControl(QAction* action)
{
    if (!action) return;
    deviceActions_.emplace_back(action);
    action->setEnabled(selectionUsable());
}

void DeviceSelection::onPlug(QevHandle handle)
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
void DeviceSelection::onUnplug(QevHandle handle)
{
    if (handle == selectedHandle_) {
        emit selectedUnplugged(handle);
        showNoDevice();
        selectedHandle_ = 0;
        withdrawnHandle_ = handle;
    }
    serials_.erase(handle);
}

void DeviceSelection::refreshDevices()
{
    if (released_) return;
    const std::map<QevHandle, QString> before = serials_;
    QevEnumerate();
    if (serials_ != before) emit listChanged();
    if (withdrawnHandle_ != 0) {
        const QevHandle withdrawn = withdrawnHandle_;
        withdrawnHandle_ = 0;
        if (session_) session_->setHandle(0);  // discards the commands still queued
        emit selectionChanged(withdrawn, 0);
    }
    rebuildDeviceMenu();
    if (selectedHandle_ == 0 && serials_.size() == 1) {
        const QList<QAction*> items = menu_->actions();
        if (!items.isEmpty()) onDeviceChosen(items.constLast());
    } else if (selectedHandle_ != 0) {
        checkSelectedAccess();
    }

    // Say once why a connected thermometer cannot be used: one the library opened query-only,
    // or one it did not list at all (another backend chosen) whose node refuses this user. A
    // thermometer this user may not open is worth a word even while simulated ones are listed.
    if (!accessExplained_ && !refusedThermometers().isEmpty()) {
        accessExplained_ = true;
        QMetaObject::invokeMethod(this, &DeviceSelection::explainDeviceAccess,
                                  Qt::QueuedConnection);
    }
}

QStringList DeviceSelection::refusedThermometers() const
{
    QStringList refused;
    const auto nodes = core::thermometerNodes();
    for (const auto& [handle, serial] : serials_) {
        if (core::thermometerAccess(handle).state != core::ThermometerAccess::NoAccess) continue;
        QString name = serial;
        for (const auto& node : nodes)
            if (QString::fromStdString(node.serial) == serial)
                name = QStringLiteral("%1 (%2)").arg(serial, QString::fromStdString(node.node));
        refused << name;
    }
    for (const auto& node : nodes) {
        const QString serial = QString::fromStdString(node.serial);
        const bool listed = std::any_of(serials_.begin(), serials_.end(),
                                        [&](const auto& entry) { return entry.second == serial; });
        if (!listed && !core::mayOpen(node.node)) refused << QString::fromStdString(node.node);
    }
    return refused;
}

void DeviceSelection::rebuildDeviceMenu()
{
    const QString sample = message(Message::ThermometerPrefix) + QStringLiteral("QEV00000");
    QStringList thermometerTexts{message(Message::NoThermometer), sample,
                                 busyText(sample, QStringLiteral("qevgraph-longer"), 4194304),
                                 noAccessText(sample)};
    for (const auto& entry : serials_)
        thermometerTexts << message(Message::ThermometerPrefix) + entry.second;
    statusBar_.fitPanel(StatusPanel::Device, thermometerTexts);

    menu_->clear();
    for (const auto& [handle, serial] : serials_) {
        QString text = serial;
        QAction* item = menu_->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setCheckable(true);
        item->setData(handle);
        item->setChecked(handle == selectedHandle_);
        group_->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { onDeviceChosen(item); });
    }
    if (serials_.empty()) {
        QAction* none = menu_->addAction(tr("No thermometer connected"));
        none->setEnabled(false);
    }
}

bool DeviceSelection::release(std::function<void()> then)
{
    if (selectedHandle_ != 0 && guard_ &&
        !guard_->maySwitch(selectedSerial(), [this, then] { release(then); }))
        return false;
    released_ = true;
    const QevHandle previous = selectedHandle_;
    if (previous != 0) {
        emit choosing(previous, 0);
        selectedHandle_ = 0;
        if (session_) session_->setHandle(0);
        emit selectionChanged(previous, 0);
    }
    serials_.clear();
    rebuildDeviceMenu();
    showNoDevice();
    if (then) then();
    return true;
}

void DeviceSelection::onDeviceChosen(QAction* item)
{
    if (!item || released_) return;
    item->setChecked(true);
    choose(item->data().toInt());
}

// A transfer on its way completes before the session moves (the guard asks, waits and comes
// back here); meanwhile the menu shows the thermometer still in use.
void DeviceSelection::choose(QevHandle handle)
{
    if (handle == 0 || handle == selectedHandle_ || !serials_.contains(handle)) return;
    if (guard_ && !guard_->maySwitch(serials_.at(handle), [this, handle] { choose(handle); })) {
        checkSelectedItem();
        return;
    }
    const QevHandle previous = selectedHandle_;
    selectedHandle_ = handle;
    emit choosing(previous, handle);
    session_->setHandle(handle);
    emit selectionChanged(previous, handle);
    showDeviceSelected();
    checkSelectedItem();
}

void DeviceSelection::checkSelectedItem()
{
    for (QAction* item : menu_->actions())
        if (selectedHandle_ != 0 && item->data().toInt() == selectedHandle_) item->setChecked(true);
}

QString DeviceSelection::busyText(const QString& device, const QString& holder, int pid)
{
    if (pid == 0) return tr("%1 (in use by another program)").arg(device);
    if (holder.isEmpty()) return tr("%1 (in use by another program, pid %2)").arg(device).arg(pid);
    return tr("%1 (in use by %2, pid %3)").arg(device, holder).arg(pid);
}

QString DeviceSelection::noAccessText(const QString& device)
{
    return tr("%1 (no access for this user)").arg(device);
}

QString DeviceSelection::selectedSerial() const
{
    const auto entry = serials_.find(selectedHandle_);
    return selectedHandle_ != 0 && entry != serials_.end() ? entry->second : QString();
}

QString DeviceSelection::deviceText() const
{
    const auto entry = serials_.find(selectedHandle_);
    if (selectedHandle_ == 0 || entry == serials_.end()) return message(Message::NoThermometer);
    const QString device = message(Message::ThermometerPrefix) + entry->second;
    switch (selectedAccess_.state) {
        case core::ThermometerAccess::Busy:
            return busyText(device, QString::fromStdString(selectedAccess_.holderName),
                            selectedAccess_.holder);
        case core::ThermometerAccess::NoAccess:
            return noAccessText(device);
        case core::ThermometerAccess::Usable:
        case core::ThermometerAccess::Gone:
            break;
    }
    return device;
}

void DeviceSelection::showDeviceSelected()
{
    statusBar_.setPanelText(StatusPanel::Transfer, {});
    checkSelectedAccess();
}

void DeviceSelection::checkSelectedAccess()
{
    if (selectedHandle_ == 0) {
        accessTimer_->stop();
        return;
    }
    selectedAccess_ = core::thermometerAccess(selectedHandle_);
    statusBar_.setPanelText(StatusPanel::Device, deviceText());
    setDeviceControlsEnabled(selectionUsable());
    if (selectedAccess_.state == core::ThermometerAccess::Busy)
        accessTimer_->start();
    else
        accessTimer_->stop();
}

void DeviceSelection::showNoDevice()
{
    accessTimer_->stop();
    selectedAccess_ = {};
    statusBar_.setPanelText(StatusPanel::Device, message(Message::NoThermometer));
    statusBar_.setPanelText(StatusPanel::Transfer, {});
    emit noDeviceShown();
    setDeviceControlsEnabled(false);
}

void DeviceSelection::setDeviceControlsEnabled(bool enabled)
{
    for (const auto& control : deviceControls_)
        if (control) control->setEnabled(enabled);
    for (const auto& action : deviceActions_)
        if (action) action->setEnabled(enabled);
}

void DeviceSelection::explainDeviceAccess()
{
    const QStringList names = refusedThermometers();
    if (names.isEmpty()) return;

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
    showMessage(window_, QMessageBox::Information,
                tr("A qev thermometer is connected (%1), but this user may not read and write "
                   "it, so QevGraph cannot talk to it.\n\nInstall the udev rule once, then "
                   "unplug the thermometer and plug it in again:\n\n%2")
                    .arg(names.join(QStringLiteral(", ")), commands));
}
