// SPDX-License-Identifier: GPL-3.0-or-later
// The report's texts the user enters ("CertificateDlg"): the report number (empty: the next
// free one), the customer, the item (type, serial, the readout and its channel), the
// conditions, the date of calibration, who performed and approved it, remarks, the R-T
// table's step; and the laboratory (kept in [Laboratory] of qev.ini).
#pragma once

#include <QDialog>

#include <vector>

#include "core/calibration/calibration_lab.h"

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;

class CertificateDialog final : public QDialog
{
    Q_OBJECT

public:
    CertificateDialog(const core::CertificateInfo& certificate, const core::Laboratory& laboratory,
                      QWidget* parent = nullptr);

    // The texts as edited (the sensor ID and the IEC class are the calculator's, unchanged).
    core::CertificateInfo certificate() const;
    core::Laboratory laboratory() const;

    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    core::CertificateInfo certificate_;
    QFormLayout* form_ = nullptr;
    QLineEdit* reportNumber_ = nullptr;
    QLineEdit* customer_ = nullptr;
    QPlainTextEdit* customerAddress_ = nullptr;
    QLineEdit* sensorType_ = nullptr;
    QLineEdit* sensorSerial_ = nullptr;
    QLineEdit* readoutSerial_ = nullptr;
    QLineEdit* channel_ = nullptr;
    QLineEdit* conditions_ = nullptr;
    QLineEdit* calibrationDate_ = nullptr;
    QLineEdit* performedBy_ = nullptr;
    QLineEdit* approvedBy_ = nullptr;
    QPlainTextEdit* remarks_ = nullptr;
    QLineEdit* tableStep_ = nullptr;
    QLineEdit* labName_ = nullptr;
    QPlainTextEdit* labAddress_ = nullptr;
    QLineEdit* labAccreditation_ = nullptr;
    QLineEdit* reportPrefix_ = nullptr;
};
