// SPDX-License-Identifier: GPL-3.0-or-later
// The thermometer table and the selection: the connected thermometers (handle and serial
// number), the device menu (DevPopup), the Device panel of the status bar, the controls that
// need a thermometer, and where the session points.
//
// It is the pages' DeviceAccess: the session, the selected handle, the device controls, and
// the completion table (kept by CompletionDispatch). The library's plug and unplug handlers
// reach it inside QevEnumerate (refreshDevices), on the user-interface thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "core/device/thermometer_access.h"
#include "page.h"

class CompletionDispatch;
class TransferGuard;
class QActionGroup;
class QMenu;
class QTimer;
class StatusBar;

class DeviceSelection final : public QObject, public DeviceAccess
{
    Q_OBJECT

public:
    // `statusBar`, `completions` and `window` (parent of the menu and of message boxes) must
    // outlive it.
    DeviceSelection(StatusBar& statusBar, CompletionDispatch& completions, QWidget* window);

    // The session is created during start-up, after the pages; it must outlive the selection's
    // use of it.
    void setSession(core::DeviceSession* session) { session_ = session; }
    // Asked before the session is pointed at another thermometer (a transfer on its way
    // completes first); null: never. It must outlive the selection's use of it.
    void setTransferGuard(TransferGuard* guard) { guard_ = guard; }

    // --- DeviceAccess ---
    core::DeviceSession& session() override { return *session_; }
    QevHandle selectedHandle() const override { return selectedHandle_; }
    QString selectedSerial() const override;
    void setCompletionHandler(core::CompletionId id, CompletionHandler handler) override;
    void addDeviceControl(QWidget* control) override;
    void addDeviceControl(QAction* action) override;

    // Library handlers (inside QevEnumerate).
    void onPlug(QevHandle handle);
    void onUnplug(QevHandle handle);
    // Enumerates, rebuilds the device menu and selects the only thermometer when none is
    // (nothing once released).
    void refreshDevices();
    // The window shows a remote thermometer for the rest of its life: the session points at
    // none, the device controls stay disabled and no thermometer is chosen again. `then` runs
    // once it is done: now (true), or after a transfer on its way has ended if the user lets it
    // (TransferGuard::maySwitch; false then).
    bool release(std::function<void()> then);
    bool released() const { return released_; }
    void rebuildDeviceMenu();
    void onDeviceChosen(QAction* item);
    void showDeviceSelected();
    void showNoDevice();
    // The Device panel's text for the current selection (after a language switch): the
    // thermometer, and why it cannot be used when another program holds it or this user may
    // not open it.
    QString deviceText() const;
    // Whether the selected thermometer may be used now, as last asked (selection, device
    // change, and every second while another program holds it).
    const core::ThermometerAccess& selectedAccess() const { return selectedAccess_; }

    // The connected thermometers: handle to serial number, in handle order.
    const std::map<QevHandle, QString>& serials() const { return serials_; }
    QMenu* menu() const { return menu_; }

signals:
    // The thermometer table changed with an enumeration (plugged, unplugged), before the
    // selection follows it.
    void listChanged();
    // The selected thermometer was unplugged (inside QevEnumerate; noDeviceShown follows).
    void selectedUnplugged(QevHandle handle);
    // The user chose `current` in place of `previous`; the session is re-pointed right after.
    void choosing(QevHandle previous, QevHandle current);
    // The session points at `current` now (its queued commands are gone).
    void selectionChanged(QevHandle previous, QevHandle current);
    // The Device panel shows no thermometer (recording must stop then).
    void noDeviceShown();

private:
    // A thermometer is selected and may be used now.
    bool selectionUsable() const;
    // Points the session at `handle` (a thermometer of the table, not the selected one).
    void choose(QevHandle handle);
    void checkSelectedItem();
    void setDeviceControlsEnabled(bool enabled);
    // Asks the library whether the selected thermometer may be used, and shows the answer: the
    // Device panel says so, and the device controls wait while it may not.
    void checkSelectedAccess();
    // The thermometers this user may not open: serials (with nodes) of those the library
    // opened query-only, and nodes of those it did not list whose mode refuses the user.
    QStringList refusedThermometers() const;
    void explainDeviceAccess();
    static QString busyText(const QString& device, const QString& holder, int pid);
    static QString noAccessText(const QString& device);

    StatusBar& statusBar_;
    CompletionDispatch& completions_;
    QWidget* window_;
    core::DeviceSession* session_ = nullptr;
    TransferGuard* guard_ = nullptr;
    QMenu* menu_ = nullptr;
    QActionGroup* group_ = nullptr;
    std::map<QevHandle, QString> serials_;
    QevHandle selectedHandle_ = 0;
    // The selected thermometer was withdrawn inside QevEnumerate; the session learns it once
    // the enumeration has returned (see onUnplug). 0: none.
    QevHandle withdrawnHandle_ = 0;
    bool accessExplained_ = false;
    bool released_ = false;
    core::ThermometerAccess selectedAccess_;
    QTimer* accessTimer_ = nullptr;  // runs while another program holds the selection
    std::vector<QPointer<QWidget>> deviceControls_;
    std::vector<QPointer<QAction>> deviceActions_;
};
