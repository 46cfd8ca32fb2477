// SPDX-License-Identifier: GPL-3.0-or-later
// The factor calculator ("CalcFrm"): a non-modal tool window created once with the main
// window. It holds the old factors, the source of the readings, the 25 calibration points and
// the new factors; Calculate fits new factors and reports every point's error, Error reports
// the errors of the new factors as they stand (core/calibration/calibration.h does the arithmetic).
// The content is saved to and opened from .clb files, the factors move to and from a channel of the
// calibration page (FactorChannels), and "Report..." writes the calibration report (PDF).
//
// Beside it, what a lab adds (LabPanel, core/calibration/calibration_lab.h): the reference standard
// whose equation turns each row's reference resistance into t std, the points' uncertainties, the
// weighted, R0/A/B and ITS-90 fits, the GUM evaluation and checks, kept in NAME.clbx beside
// NAME.clb; the report's texts ("Report details..."); and every calibration written to a
// channel or a report kept in the sensor's history in the data folder.
//
// Closing it (also with Escape) only hides it: everything stays until it is shown again.
// Its placement lives in [CalcFrm] of qev.ini, the laboratory in [Laboratory].
#pragma once

#include <QMainWindow>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "calibration_points.h"
#include "core/base/plain_time.h"
#include "core/calibration/calibration.h"
#include "core/calibration/calibration_lab.h"
#include "factor_channels.h"

class QLabel;
class QLineEdit;

namespace core {
class IniFile;
}

namespace Ui {
class CalculatorWindow;
}

class CalibrationTable;
class LabPanel;
class ResidualPlot;
class StandardsRegister;

class CalculatorWindow final : public QMainWindow, public CalibrationPointsTarget
{
    Q_OBJECT

public:
    // Restores the placement from [CalcFrm] of `ini`.
    explicit CalculatorWindow(const core::IniFile& ini, QWidget* parent = nullptr);
    ~CalculatorWindow() override;
    CalculatorWindow(const CalculatorWindow&) = delete;
    CalculatorWindow& operator=(const CalculatorWindow&) = delete;

    // The calibration page's channels (nullptr: none; "Read from channel" and "Write to
    // channel" are then disabled). The caller keeps ownership.
    void setFactorChannels(FactorChannels* channels);
    // The serial number of the selected thermometer for the report (empty: none).
    void setSerialSource(std::function<QString()> serial);
    // The register of reference standards (nullptr: none). The caller keeps ownership.
    void setStandards(StandardsRegister* standards);
    // Where the sensors' history lives (empty: no history is kept, report numbers start anew).
    void setDataFolder(std::filesystem::path folder);
    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    // The clock that dates reports and history entries and tells whether a standard is due
    // (the system's unless a test gives one; it must outlive the window).
    void setClock(const core::Clock& clock);
    // The laboratory of the report, from and to [Laboratory] of qev.ini.
    const core::Laboratory& laboratory() const { return laboratory_; }
    void setLaboratory(const core::Laboratory& laboratory) { laboratory_ = laboratory; }
    void storeLaboratory(core::IniFile& ini) const;
    // The pause after Calculate and Error (150 ms) that keeps a double click from running
    // them twice.
    void setPauseMs(int ms) { pauseMs_ = ms; }

    // Shows the window (or brings it to the front) with its content as it was.
    void showCalculator();
    // Writes the placement into [CalcFrm] (at exit, with the main window's).
    void storePlacement(core::IniFile& ini) const;

    // The whole content, as a .clb file stores it.
    core::CalibrationSheet sheet() const;
    void setSheet(const core::CalibrationSheet& sheet);
    // What the .clbx file beside it keeps.
    core::CalibrationExtras extras() const;
    void setExtras(const core::CalibrationExtras& extras);
    // The file Ctrl+S writes to (the last opened or saved); empty when none.
    const QString& fileName() const { return fileName_; }
    QString statusText(int panel) const;

    // The tool bar and the buttons.
    void onOpen();
    // Opens the .clb file `name` as Open does after its dialog (a dropped or recent file);
    // true when it was read whole.
    bool openFile(const QString& name);
    bool onSave();    // Ctrl+S: to the known file, else as onSaveAs
    bool onSaveAs();  // the Save button: always asks for the name
    void onCalculate();
    void onError();
    void onReport();
    void onReadChannel(int channel);
    void onWriteChannel(int channel);
    void onCertificate();  // "Report details...": the report's texts (a dialog)
    void onStandards();    // "Standards...": the register (a dialog)

    CalibrationTable* table() const;
    ResidualPlot* residualPlot() const;
    LabPanel* labPanel() const { return lab_; }

    // --- CalibrationPointsTarget: points from a page (the chart's stable stretches) ---
    bool takesTemperatures() const override;
    int pointCapacity() const override;
    bool holdsPoints() const override;
    // Temperatures are written with five decimals, resistances with six, and a decimal point,
    // as the calculator writes its own numbers; the new factors and the errors are emptied
    // (they belonged to the points replaced). Each row gets its reference resistance and
    // uncertainty, and the standard is chosen.
    void replacePoints(const std::vector<CalibrationPoint>& points,
                       const std::string& standardId) override;

signals:
    // A .clb file was opened or saved (the main window's recent files take it).
    void fileUsed(const QString& fileName);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::array<QLineEdit*, 4> oldFactorEdits() const;
    std::array<QLineEdit*, 4> newFactorEdits() const;
    void setStatusText(int panel, const QString& text);
    // Applies a finished calculation: the sheet's new texts, focus and message of a stop,
    // the status texts, the plot.
    void showResult(const core::CalculationResult& result, const core::CalibrationSheet& sheet);
    void showFocus(const core::CalculationFocus& focus);
    // A bad number (focus and IDS_9) or too few points (IDS_12): nothing has changed.
    bool stoppedUnchanged(const core::CalculationResult& result);
    static QString noTemperatureText(int row);
    // The lab's part of a calculation: the panel, the ITS-90 coefficients, the plot's band.
    void showLab(const core::LabCalculation& lab, const core::LabSettings& settings);
    // t std of `row` (0: every row) from its reference resistance through the standard.
    void applyStandard(int row);
    // Keeps the calculation in the sensor's history (nothing without a sensor ID or a data
    // folder); false when the history could not be written (the user has been told).
    bool keepInHistory(const core::LabCalculation& lab, const core::CalibrationSheet& sheet,
                       const std::string& event);
    std::vector<core::HistoryEntry> history() const;
    void showHistory();
    bool saveTo(const QString& name);
    void updateCaption();
    void retranslate();
    void pause() const;

    std::unique_ptr<Ui::CalculatorWindow> ui_;
    LabPanel* lab_ = nullptr;
    StandardsRegister* standards_ = nullptr;
    std::filesystem::path dataFolder_;
    const core::Clock* clock_ = &core::systemClock();
    core::Laboratory laboratory_;
    QLabel* errorPanel_ = nullptr;
    QLabel* copiedPanel_ = nullptr;
    FactorChannels* channels_ = nullptr;
    std::function<QString()> serial_;
    QString fileName_;
    int pauseMs_ = 150;
    bool columnsFitted_ = false;
};
