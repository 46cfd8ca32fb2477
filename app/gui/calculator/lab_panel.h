// SPDX-License-Identifier: GPL-3.0-or-later
// What a calibration lab adds to the calculator, beside the part of the window that stays as
// it was: tabs below the table and the plot ("LabTabs"): "Reference and model" (the reference
// standard on the reference channel, the sensor's ID, the model: Callendar-van Dusen, R0/A/B
// alone or ITS-90 with its subrange, R(TPW) and coefficients; the weighted fit; the IEC 60751
// class to check), each row's reference resistance and uncertainty by its parts with its Δ to
// 0.1 mK, the fit's uncertainty, the checks, and the sensor's history with its R0 drift.
//
// The window places tabs(); the panel keeps no calculation of its own: the window runs
// core::calculateLab on its sheet and extras() and hands the result to showCalculation.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "core/calibration/calibration_lab.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QWidget;
class StandardsRegister;

class LabPanel final : public QObject
{
    Q_OBJECT

public:
    // The Points tab's columns (0-based).
    enum PointsColumn {
        ReferenceColumn,    // R ref, ohms (editable)
        StatisticalColumn,  // u stretch, mK (editable)
        ResolutionColumn,   // u readout, mK (editable)
        StandardColumn,     // u std, mK (editable)
        TotalColumn,        // u, mK
        DeltaColumn,        // Δ of the new equation, mK to 0.1
        NormalizedColumn,   // Δ / u
        pointsColumnCount
    };

    explicit LabPanel(QWidget* parent);

    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* pointsGrid() const { return points_; }

    // The register the standard is chosen from (nullptr: none; only "no standard").
    void setStandards(StandardsRegister* standards);
    // The chosen standard, or nullptr.
    const core::ReferenceStandard* standard() const;
    QString standardId() const;
    void selectStandard(const QString& id);

    // Everything the .clbx file keeps: the controls, the rows, the certificate's texts.
    core::CalibrationExtras extras() const;
    void setExtras(const core::CalibrationExtras& extras);
    core::LabRow row(int row) const;
    void setRow(int row, const core::LabRow& values);
    void clearRows();
    const core::CertificateInfo& certificate() const { return certificate_; }
    void setCertificate(const core::CertificateInfo& certificate);
    QString sensorId() const;
    // The ITS-90 coefficients' edit (after a fit).
    void setCoefficients(const QString& text);

    // The outcome of a calculation with `settings`: Δ and Δ/u of every row, the uncertainty
    // of the fit, the checks.
    void showCalculation(const core::LabCalculation& calculation,
                         const core::LabSettings& settings);
    void clearResults();
    // The sensor's earlier calibrations and its R0 drift.
    void showHistory(const std::vector<core::HistoryEntry>& entries);
    // The results as the user reads them.
    QString resultsText() const;
    QStringList checks() const;

signals:
    void standardChosen();
    void referenceResistanceEdited(int row);
    void sensorChanged();
    void standardsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillStandards();
    void showModel();
    void updateTotal(int row);
    void retranslate();

    StandardsRegister* standards_ = nullptr;
    core::CertificateInfo certificate_;
    bool filling_ = false;

    QWidget* group_ = nullptr;  // the tab "Reference and model"
    QLabel* standardLabel_ = nullptr;
    QComboBox* standardCombo_ = nullptr;
    QPushButton* standardsButton_ = nullptr;
    QLabel* sensorLabel_ = nullptr;
    QLineEdit* sensorEdit_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QComboBox* modelCombo_ = nullptr;
    QCheckBox* weighted_ = nullptr;
    QLabel* subrangeLabel_ = nullptr;
    QComboBox* subrangeCombo_ = nullptr;
    QLabel* rtpwLabel_ = nullptr;
    QLineEdit* rtpwEdit_ = nullptr;
    QLabel* coefficientsLabel_ = nullptr;
    QLineEdit* coefficientsEdit_ = nullptr;
    QLabel* iecLabel_ = nullptr;
    QComboBox* iecClass_ = nullptr;
    QComboBox* iecElement_ = nullptr;

    QTabWidget* tabs_ = nullptr;
    QTableWidget* points_ = nullptr;
    QTextBrowser* results_ = nullptr;
    QListWidget* checks_ = nullptr;
    QTableWidget* history_ = nullptr;
};
