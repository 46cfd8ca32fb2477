// TSettingsFrm, the "App settings" dialog: the polling period, autosave on or off and the
// autosave period. It edits the main window's values in place; the main window applies them
// to its timers after OK.
#pragma once

#include <QDialog>

#include <memory>

#include "core/settings.h"

namespace Ui {
class TSettingsFrm;
}

class TSettingsFrm : public QDialog
{
    Q_OBJECT

public:
    // `values`: the main window's settings; the dialog reads and writes poll_time, autosave
    // and save_time.
    explicit TSettingsFrm(core::App_settings& values, QWidget* parent = nullptr);
    ~TSettingsFrm() override;

    // Fills the fields from the values (each time the dialog is shown).
    void FormActivate();
    // Takes the fields, clamped to their ranges, into the values and closes with OK.
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    core::App_settings& values_;
    std::unique_ptr<Ui::TSettingsFrm> ui;
};
