// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that edits the register of reference standards ("StandardsDlg"): the standards
// on the left, the selected one's certificate on the right (ID, type, the equation: CVD
// factors, or ITS-90 R(TPW) with the coefficients of each subrange certified; certificate,
// issuer, traceability, dates, expanded uncertainty with its coverage factor, range). OK
// checks every standard and writes the register's file; Cancel keeps it as it was.
#pragma once

#include <QDialog>

#include <array>
#include <optional>
#include <vector>

#include "core/calibration/reference_standards.h"

class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class StandardsRegister;

class StandardsDialog final : public QDialog
{
    Q_OBJECT

public:
    // Reads the register's file again (qevctl may have changed it meanwhile, and OK writes the
    // whole register), tells the user what it could not use, then shows the dialog. True when
    // the user pressed OK and the register was written.
    static bool edit(StandardsRegister& standards, const QString& selected, QWidget* parent);

    // `selected`: the ID shown first (empty: the first standard).
    StandardsDialog(StandardsRegister& standards, const QString& selected,
                    QWidget* parent = nullptr);

    // What the list holds now (the form's edits applied when they are valid).
    const std::vector<core::ReferenceStandard>& standards() const { return working_; }
    // The standard selected when the dialog closed (empty: none).
    QString selectedId() const;

    void onNew();
    void onDelete();
    // Applies the form and writes the register; the dialog closes when that worked.
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void showStandard(int index);
    // The form as a standard; nothing (with the focus and a message) when a field is not
    // usable.
    std::optional<core::ReferenceStandard> readForm();
    // Applies the form to the current entry; false when it is not usable.
    bool commit();
    void showEquation();
    void retranslate();

    StandardsRegister& register_;
    std::vector<core::ReferenceStandard> working_;
    int current_ = -1;
    bool switching_ = false;

    QListWidget* list_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QLineEdit* id_ = nullptr;
    QLineEdit* type_ = nullptr;
    QComboBox* equation_ = nullptr;
    std::array<QLineEdit*, 4> factors_{};
    QLineEdit* rtpw_ = nullptr;
    QTableWidget* subranges_ = nullptr;
    QLineEdit* certificate_ = nullptr;
    QLineEdit* issuer_ = nullptr;
    QLineEdit* traceability_ = nullptr;
    QLineEdit* calibrated_ = nullptr;
    QLineEdit* due_ = nullptr;
    QLineEdit* expanded_ = nullptr;
    QLineEdit* coverage_ = nullptr;
    QLineEdit* rangeLow_ = nullptr;
    QLineEdit* rangeHigh_ = nullptr;
    QFormLayout* form_ = nullptr;
    QLabel* factorsLabel_ = nullptr;
    QLabel* rangeLabel_ = nullptr;
    QLabel* subrangeNote_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
