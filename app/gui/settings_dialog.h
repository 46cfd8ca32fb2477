// SettingsDialog, the "App settings" dialog: the polling period, autosave on or off and the
// autosave period, and the chart's options (two value axes, the colour set, the difference
// channel). It edits the main window's values in place; the main window applies them to its
// timers and the chart after OK.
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
    // saveTime, twoAxes, palette and difference.
    explicit SettingsDialog(core::AppSettings& values, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Fills the fields from the values (each time the dialog is shown).
    void loadFields();
    // Takes the fields, clamped to their ranges, into the values and closes with OK.
    void onOkClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    core::AppSettings& values_;
    std::unique_ptr<Ui::SettingsDialog> ui_;
};
