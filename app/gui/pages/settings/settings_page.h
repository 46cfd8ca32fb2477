// SPDX-License-Identifier: GPL-3.0-or-later
// The "Settings" page: the thermometer's seven general settings (group "Settings") and the
// input filter of both channels (group "Filter settings"), each group with Read and Write.
// The fields are the only copy of the device's values: Read empties them and the completion
// fills them; Write checks them, asks, and sends their texts exactly as typed. Until a read or
// the user sets them, the unit and the resolution show no item and the two check boxes are
// partially checked ("not read"), and Write refuses them: a Write without a Read sends nothing
// that nobody chose. Choosing another thermometer empties every field again.

//
// A page of the main window (page.h): it reaches the shell only through DeviceAccess and
// StatusLine.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "page.h"

class QLineEdit;

namespace Ui {
class SettingsPage;
}

class SettingsPage final : public QWidget, public Page
{
    Q_OBJECT
public:
    // `device` and `status` must outlive the page.
    SettingsPage(DeviceAccess& device, StatusLine& status, QWidget* parent = nullptr);
    ~SettingsPage() override;

    const Ui::SettingsPage& form() const { return *ui_; }

    // Fills the seven controls from a settings read, as its completion does.
    void showSettings(const core::DeviceSettings& settings);

    void onReadOptionsClicked();
    void onWriteOptionsClicked();
    void onReadFiltersClicked();
    void onWriteFiltersClicked();

    // No setting of the thermometer is shown: nothing read, nothing typed.
    bool holdsNothing() const;

    // --- Page ---
    void selectionChanged(QevHandle previous, QevHandle current) override;

signals:
    // The selected thermometer said (a read) or was told (a write that succeeded) which unit it
    // reports temperatures in: degrees Fahrenheit, or Celsius.
    void temperatureUnitKnown(bool fahrenheit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onFiltersRead(const core::Completion& done);
    void onWritten();
    // Puts the focus on `field` and says "Invalid settings"; always false.
    bool rejectField(QWidget* field);
    // `channel` as changeQuestion takes it.
    bool confirmChange(int channel);
    // The settings as before any read: empty periods, no unit or resolution, flags not read.
    void showSettingsNotRead();
    void clearFilters();

    DeviceAccess& device_;
    StatusLine& status_;
    std::unique_ptr<Ui::SettingsPage> ui_;
    // The fields that take whole numbers only, and those that also take a point.
    std::vector<QLineEdit*> wholeNumberFields_;
    std::vector<QLineEdit*> thresholdFields_;
    // The unit of the settings write on its way.
    bool writingFahrenheit_ = false;
};
