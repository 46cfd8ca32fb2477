// SPDX-License-Identifier: GPL-3.0-or-later
// SettingsDialog, the "App settings" dialog: the polling period, autosave on or off and the
// autosave period, the chart's options (two value axes, the colour set, the difference
// channel), and the broker the window publishes to ([MQTT]: URL, client ID, topic prefix, TLS
// files, user name). It edits the main window's values in place; the main window applies them
// to its timers, the chart and the broker after OK. The broker's password is no setting: the
// dialog only hands a typed one to the main window, which keeps it in the desktop's secret
// store.
#pragma once

#include <QDialog>

#include <memory>

#include "core/files/settings.h"

namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // `values`: the main window's settings; the dialog reads and writes pollTime, autosave,
    // saveTime, twoAxes, palette, difference and broker.
    explicit SettingsDialog(core::AppSettings& values, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Fills the fields from the values (each time the dialog is shown).
    void loadFields();
    // Takes the fields, clamped to their ranges, into the values and closes with OK.
    void onOkClicked();
    // After OK: whether a password was typed (an empty one removes the kept one), and the text.
    bool passwordTyped() const { return passwordTyped_; }
    const QString& password() const { return password_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    core::AppSettings& values_;
    std::unique_ptr<Ui::SettingsDialog> ui_;
    bool passwordTyped_ = false;
    QString password_;
};
