// SPDX-License-Identifier: GPL-3.0-or-later
#include "standards_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/numbers.h"
#include "core/base/text.h"
#include "core/calibration/calibration.h"
#include "core/calibration/calibration_lab.h"
#include "prompts.h"
#include "standards_register.h"

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString shortest(double value)
{
    return fromUtf8(core::formatShortest(value));
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    return line;
}

}  // namespace

StandardsDialog::StandardsDialog(StandardsRegister& standards, const QString& selected,
                                 QWidget* parent)
    : QDialog(parent), register_(standards), working_(standards.standards())
{
    setObjectName(QStringLiteral("StandardsDlg"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("StandardList"));
    newButton_ = new QPushButton(this);
    newButton_->setObjectName(QStringLiteral("NewStandardBtn"));
    deleteButton_ = new QPushButton(this);
    deleteButton_->setObjectName(QStringLiteral("DeleteStandardBtn"));

    id_ = lineEdit(this, "edStandardId");
    type_ = lineEdit(this, "edStandardType");
    equation_ = new QComboBox(this);
    equation_->setObjectName(QStringLiteral("cbStandardEquation"));
    equation_->addItems({QString(), QString()});
    const char* factorNames[] = {"edStdR0", "edStdA", "edStdB", "edStdC"};
    auto* factorRow = new QHBoxLayout;
    for (std::size_t i = 0; i < 4; ++i) {
        factors_[i] = lineEdit(this, factorNames[i]);
        factorRow->addWidget(factors_[i]);
    }
    rtpw_ = lineEdit(this, "edStdRtpw");
    subranges_ = new QTableWidget(static_cast<int>(core::its90Subranges().size()), 2, this);
    subranges_->setObjectName(QStringLiteral("SubrangeGrid"));
    subranges_->verticalHeader()->setVisible(false);
    subranges_->horizontalHeader()->setStretchLastSection(true);
    subranges_->setMinimumHeight(140);
    for (const core::Its90Subrange& range : core::its90Subranges()) {
        auto* name = new QTableWidgetItem(QStringLiteral("%1: %2 … %3 °C")
                                              .arg(range.number)
                                              .arg(fromUtf8(core::formatGeneral(range.low, 7)),
                                                   fromUtf8(core::formatGeneral(range.high, 7))));
        name->setFlags(Qt::ItemIsEnabled);
        subranges_->setItem(range.number - 1, 0, name);
        subranges_->setItem(range.number - 1, 1, new QTableWidgetItem);
    }
    subranges_->resizeColumnToContents(0);
    subrangeNote_ = new QLabel(this);
    subrangeNote_->setWordWrap(true);
    certificate_ = lineEdit(this, "edCertificate");
    issuer_ = lineEdit(this, "edIssuer");
    traceability_ = lineEdit(this, "edTraceability");
    calibrated_ = lineEdit(this, "edCalibrated");
    due_ = lineEdit(this, "edDue");
    expanded_ = lineEdit(this, "edExpanded");
    coverage_ = lineEdit(this, "edCoverage");
    rangeLow_ = lineEdit(this, "edRangeLow");
    rangeHigh_ = lineEdit(this, "edRangeHigh");
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(rangeLow_);
    rangeRow->addWidget(new QLabel(QStringLiteral("…"), this));
    rangeRow->addWidget(rangeHigh_);

    // Every row gets a label of its own, its text set by retranslate.
    form_ = new QFormLayout;
    // Each label names its field (Alt with its letter goes there).
    const auto addRow = [this](QWidget* field) {
        auto* label = new QLabel(this);
        label->setBuddy(field);
        form_->addRow(label, field);
    };
    for (QWidget* field : std::initializer_list<QWidget*>{id_, type_, equation_}) addRow(field);
    factorsLabel_ = new QLabel(this);
    form_->addRow(factorsLabel_, factorRow);
    for (QWidget* field :
         std::initializer_list<QWidget*>{rtpw_, subranges_, subrangeNote_, certificate_, issuer_,
                                         traceability_, calibrated_, due_, expanded_, coverage_})
        if (field == subrangeNote_)
            form_->addRow(new QLabel(this), field);
        else
            addRow(field);
    rangeLabel_ = new QLabel(this);
    form_->addRow(rangeLabel_, rangeRow);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(newButton_);
    listButtons->addWidget(deleteButton_);
    auto* left = new QVBoxLayout;
    left->addWidget(list_, 1);
    left->addLayout(listButtons);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(form_, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons_);

    connect(newButton_, &QPushButton::clicked, this, &StandardsDialog::onNew);
    connect(deleteButton_, &QPushButton::clicked, this, &StandardsDialog::onDelete);
    connect(buttons_, &QDialogButtonBox::accepted, this, &StandardsDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(equation_, &QComboBox::currentIndexChanged, this, &StandardsDialog::showEquation);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (switching_ || row == current_) return;
        // An entry that is not usable keeps the selection until it is.
        if (!commit()) {
            const QSignalBlocker block(list_);
            list_->setCurrentRow(current_);
            return;
        }
        showStandard(row);
    });

    for (const auto& standard : working_) list_->addItem(fromUtf8(standard.id));
    int first = working_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < working_.size(); ++i)
        if (core::equalsIgnoringCase(working_[i].id, selected.toStdString()))
            first = static_cast<int>(i);
    retranslate();
    showStandard(first);
    resize(760, 620);
}

bool StandardsDialog::edit(StandardsRegister& standards, const QString& selected, QWidget* parent)
{
    if (const QString problems = standards.load(); !problems.isEmpty())
        showMessage(parent, QMessageBox::Warning,
                    tr("The register of standards %1 holds entries that cannot be used; they "
                       "are left out:")
                            .arg(QString::fromStdString(standards.path().string())) +
                        QStringLiteral("\n\n") + problems);
    StandardsDialog dialog(standards, selected, parent);
    return dialog.exec() == QDialog::Accepted;
}

QString StandardsDialog::selectedId() const
{
    return current_ >= 0 && current_ < static_cast<int>(working_.size())
               ? fromUtf8(working_[static_cast<std::size_t>(current_)].id)
               : QString();
}

void StandardsDialog::showStandard(int index)
{
    switching_ = true;
    current_ = index;
    list_->setCurrentRow(index);
    const bool any = index >= 0 && index < static_cast<int>(working_.size());
    for (QWidget* field : std::initializer_list<QWidget*>{
             id_, type_, equation_, rtpw_, subranges_, certificate_, issuer_, traceability_,
             calibrated_, due_, expanded_, coverage_, rangeLow_, rangeHigh_})
        field->setEnabled(any);
    for (QLineEdit* factor : factors_) factor->setEnabled(any);
    deleteButton_->setEnabled(any);
    const core::ReferenceStandard standard =
        any ? working_[static_cast<std::size_t>(index)] : core::ReferenceStandard{};
    id_->setText(fromUtf8(standard.id));
    type_->setText(fromUtf8(standard.type));
    equation_->setCurrentIndex(standard.equation == core::StandardEquation::Its90 ? 1 : 0);
    const bool cvd = any && standard.equation == core::StandardEquation::Cvd;
    const double f[] = {standard.cvd.r0, standard.cvd.a, standard.cvd.b, standard.cvd.c};
    for (std::size_t i = 0; i < 4; ++i) factors_[i]->setText(cvd ? shortest(f[i]) : QString());
    rtpw_->setText(standard.rtpw > 0 ? shortest(standard.rtpw) : QString());
    for (int row = 0; row < subranges_->rowCount(); ++row) subranges_->item(row, 1)->setText({});
    for (const core::Its90Calibration& calibration : standard.its90) {
        QStringList values;
        for (const double c : calibration.coefficients) values << shortest(c);
        subranges_->item(calibration.subrange - 1, 1)->setText(values.join(QStringLiteral(", ")));
    }
    certificate_->setText(fromUtf8(standard.certificate));
    issuer_->setText(fromUtf8(standard.issuer));
    traceability_->setText(fromUtf8(standard.traceability));
    calibrated_->setText(fromUtf8(standard.calibrated));
    due_->setText(fromUtf8(standard.due));
    // The certificate's U is shown in mK, as the lab reads it.
    expanded_->setText(standard.expandedUncertainty > 0
                           ? shortest(standard.expandedUncertainty * 1000)
                           : QString());
    coverage_->setText(any ? shortest(standard.coverageFactor) : QString());
    const bool ranged = standard.rangeLow != 0 || standard.rangeHigh != 0;
    rangeLow_->setText(ranged ? shortest(standard.rangeLow) : QString());
    rangeHigh_->setText(ranged ? shortest(standard.rangeHigh) : QString());
    showEquation();
    switching_ = false;
}

void StandardsDialog::showEquation()
{
    const bool its90 = equation_->currentIndex() == 1;
    for (QLineEdit* factor : factors_) factor->setVisible(!its90);
    factorsLabel_->setVisible(!its90);
    for (QWidget* field : {static_cast<QWidget*>(rtpw_), static_cast<QWidget*>(subranges_),
                           static_cast<QWidget*>(subrangeNote_)}) {
        field->setVisible(its90);
        if (QWidget* label = form_->labelForField(field)) label->setVisible(its90);
    }
}

std::optional<core::ReferenceStandard> StandardsDialog::readForm()
{
    core::ReferenceStandard standard;
    standard.id = id_->text().trimmed().toStdString();
    standard.type = type_->text().toStdString();
    standard.equation = equation_->currentIndex() == 1 ? core::StandardEquation::Its90
                                                       : core::StandardEquation::Cvd;
    const auto numberOf = [this](QLineEdit* field, double& value, bool optional) {
        const QString text = field->text().trimmed();
        if (optional && text.isEmpty()) return true;
        if (core::parseCalibrationValue(text.toStdString(), value)) return true;
        field->setFocus();
        showMessage(this, QMessageBox::Warning,
                    tr("\"%1\" is not a number.").arg(text.isEmpty() ? tr("(empty)") : text));
        return false;
    };
    if (standard.equation == core::StandardEquation::Cvd) {
        double f[4] = {};
        for (std::size_t i = 0; i < 4; ++i)
            if (!numberOf(factors_[i], f[i], false)) return std::nullopt;
        standard.cvd = {f[0], f[1], f[2], f[3]};
    } else {
        if (!numberOf(rtpw_, standard.rtpw, false)) return std::nullopt;
        for (int row = 0; row < subranges_->rowCount(); ++row) {
            const QString text = subranges_->item(row, 1)->text().trimmed();
            if (text.isEmpty()) continue;
            const std::vector<double> values = core::parseNumberList(text.toStdString());
            const core::Its90Subrange& range =
                core::its90Subranges()[static_cast<std::size_t>(row)];
            if (values.size() != range.coefficients.size()) {
                subranges_->setCurrentCell(row, 1);
                subranges_->setFocus();
                showMessage(this, QMessageBox::Warning,
                            tr("Subrange %1 takes %2 coefficients, separated by commas.")
                                .arg(range.number)
                                .arg(range.coefficients.size()));
                return std::nullopt;
            }
            standard.its90.push_back({range.number, standard.rtpw, values});
        }
    }
    standard.certificate = certificate_->text().toStdString();
    standard.issuer = issuer_->text().toStdString();
    standard.traceability = traceability_->text().toStdString();
    standard.calibrated = calibrated_->text().trimmed().toStdString();
    standard.due = due_->text().trimmed().toStdString();
    double expanded = 0;
    if (!numberOf(expanded_, expanded, true)) return std::nullopt;
    standard.expandedUncertainty = expanded / 1000;
    if (!numberOf(coverage_, standard.coverageFactor, true)) return std::nullopt;
    if (!numberOf(rangeLow_, standard.rangeLow, true) ||
        !numberOf(rangeHigh_, standard.rangeHigh, true))
        return std::nullopt;

    const auto problems = core::standardProblems(standard);
    if (!problems.empty()) {
        QString text;
        switch (problems.front()) {
            case core::StandardProblem::NoId:
            case core::StandardProblem::BadId:
                id_->setFocus();
                text = tr("Give the standard an ID of at most 64 characters.");
                break;
            case core::StandardProblem::BadFactors:
                factors_[0]->setFocus();
                text = tr("R0 must be a positive number.");
                break;
            case core::StandardProblem::NoSubrange:
                rtpw_->setFocus();
                text =
                    tr("An ITS-90 standard needs R(TPW) and the coefficients of at least one "
                       "subrange.");
                break;
            case core::StandardProblem::BadDates:
                calibrated_->setFocus();
                text = tr("Dates are written yyyy-mm-dd.");
                break;
            case core::StandardProblem::BadUncertainty:
                expanded_->setFocus();
                text = tr("U must not be negative and k must be positive.");
                break;
            case core::StandardProblem::BadRange:
                rangeLow_->setFocus();
                text = tr("The range's low end must not lie above its high end.");
                break;
        }
        showMessage(this, QMessageBox::Warning, text);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < working_.size(); ++i) {
        if (static_cast<int>(i) != current_ &&
            core::equalsIgnoringCase(working_[i].id, standard.id)) {
            id_->setFocus();
            showMessage(this, QMessageBox::Warning,
                        tr("The ID %1 is taken by another standard.").arg(fromUtf8(standard.id)));
            return std::nullopt;
        }
    }
    return standard;
}

bool StandardsDialog::commit()
{
    if (current_ < 0 || current_ >= static_cast<int>(working_.size())) return true;
    const auto standard = readForm();
    if (!standard) return false;
    working_[static_cast<std::size_t>(current_)] = *standard;
    list_->item(current_)->setText(fromUtf8(standard->id));
    return true;
}

void StandardsDialog::onNew()
{
    if (!commit()) return;
    core::ReferenceStandard standard;
    // A name the user changes; unique so that the entry is usable at once.
    for (int n = static_cast<int>(working_.size()) + 1;; ++n) {
        standard.id = "STD-" + std::to_string(n);
        if (!core::findStandard(working_, standard.id)) break;
    }
    standard.cvd = core::cvdStartFactors;
    working_.push_back(standard);
    list_->addItem(fromUtf8(standard.id));
    showStandard(static_cast<int>(working_.size()) - 1);
    id_->setFocus();
    id_->selectAll();
}

void StandardsDialog::onDelete()
{
    if (current_ < 0 || current_ >= static_cast<int>(working_.size())) return;
    if (currentPrompts().ask(this, QMessageBox::Question,
                             tr("Remove the standard %1 from the register?")
                                 .arg(fromUtf8(working_[static_cast<std::size_t>(current_)].id)),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    working_.erase(working_.begin() + current_);
    switching_ = true;
    delete list_->takeItem(current_);
    switching_ = false;
    showStandard(std::min(current_, static_cast<int>(working_.size()) - 1));
}

void StandardsDialog::accept()
{
    if (!commit()) return;
    QString error;
    if (!register_.replace(working_, error)) {
        showMessage(this, QMessageBox::Critical,
                    tr("The register of standards could not be written to %1.")
                            .arg(QString::fromStdString(register_.path().string())) +
                        QStringLiteral("\n\n") + error);
        return;
    }
    QDialog::accept();
}

void StandardsDialog::retranslate()
{
    setWindowTitle(tr("Reference standards"));
    newButton_->setText(tr("&New"));
    deleteButton_->setText(tr("&Delete"));
    equation_->setItemText(0, tr("Callendar-van Dusen (CVD)"));
    equation_->setItemText(1, tr("ITS-90 (SPRT)"));
    subranges_->setHorizontalHeaderLabels({tr("Subrange"), tr("Coefficients a, b, …")});
    subrangeNote_->setText(
        tr("Fill in the subranges the certificate gives; each point reads "
           "with the subrange that holds its temperature."));
    const std::pair<QWidget*, QString> labels[] = {
        {id_, tr("&ID")},
        {type_, tr("T&ype")},
        {equation_, tr("E&quation")},
        {rtpw_, tr("&R(TPW), Ω")},
        {subranges_, tr("ITS-&90 subranges")},
        {certificate_, tr("C&ertificate")},
        {issuer_, tr("Issued &by")},
        {traceability_, tr("&Traceability")},
        {calibrated_, tr("Calibrated &on")},
        {due_, tr("Due &for calibration")},
        {expanded_, tr("Expanded &uncertainty U, mK")},
        {coverage_, tr("&Coverage factor k")},
    };
    for (const auto& [field, text] : labels)
        if (auto* label = qobject_cast<QLabel*>(form_->labelForField(field))) label->setText(text);
    factorsLabel_->setText(tr("R0, A, B, C"));
    // The fields without a label of their own, as a screen reader names them.
    const char* const factorNames[] = {"R0", "A", "B", "C"};
    for (std::size_t i = 0; i < factors_.size(); ++i)
        factors_[i]->setAccessibleName(QLatin1String(factorNames[i]));
    rangeLow_->setAccessibleName(tr("Range, °C: low end"));
    rangeHigh_->setAccessibleName(tr("Range, °C: high end"));
    list_->setAccessibleName(tr("Reference standards"));
    subranges_->setAccessibleName(tr("ITS-90 subranges"));
    rangeLabel_->setText(tr("Range, °C"));
    for (QLineEdit* field : {calibrated_, due_}) field->setPlaceholderText(tr("yyyy-mm-dd"));
    coverage_->setPlaceholderText(QStringLiteral("2"));
}

void StandardsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
