// SPDX-License-Identifier: GPL-3.0-or-later
#include "certificate_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/numbers.h"
#include "core/base/plain_time.h"
#include "prompts.h"

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class Edit>
Edit* field(QWidget* parent, const char* name, const std::string& text)
{
    auto* edit = new Edit(parent);
    edit->setObjectName(QLatin1String(name));
    if constexpr (std::is_same_v<Edit, QPlainTextEdit>) {
        edit->setPlainText(fromUtf8(text));
        edit->setMaximumHeight(60);
    } else {
        edit->setText(fromUtf8(text));
    }
    return edit;
}

std::string textOf(const QLineEdit* edit)
{
    return edit->text().trimmed().toStdString();
}

// A multi-line text kept on one line of the files (their lines cannot hold a break).
std::string textOf(const QPlainTextEdit* edit)
{
    return edit->toPlainText()
        .trimmed()
        .replace(QLatin1Char('\n'), QStringLiteral(", "))
        .toStdString();
}

}  // namespace

CertificateDialog::CertificateDialog(const core::CertificateInfo& certificate,
                                     const core::Laboratory& laboratory, QWidget* parent)
    : QDialog(parent), certificate_(certificate)
{
    setObjectName(QStringLiteral("CertificateDlg"));
    reportNumber_ = field<QLineEdit>(this, "edReportNumber", certificate.reportNumber);
    customer_ = field<QLineEdit>(this, "edCustomer", certificate.customer);
    customerAddress_ =
        field<QPlainTextEdit>(this, "edCustomerAddress", certificate.customerAddress);
    sensorType_ = field<QLineEdit>(this, "edSensorType", certificate.sensorType);
    sensorSerial_ = field<QLineEdit>(this, "edSensorSerial", certificate.sensorSerial);
    readoutSerial_ = field<QLineEdit>(this, "edReadoutSerial", certificate.readoutSerial);
    channel_ = field<QLineEdit>(this, "edChannel", certificate.channel);
    conditions_ = field<QLineEdit>(this, "edConditions", certificate.conditions);
    calibrationDate_ = field<QLineEdit>(this, "edCalibrationDate", certificate.calibrationDate);
    performedBy_ = field<QLineEdit>(this, "edPerformedBy", certificate.performedBy);
    approvedBy_ = field<QLineEdit>(this, "edApprovedBy", certificate.approvedBy);
    remarks_ = field<QPlainTextEdit>(this, "edRemarks", certificate.remarks);
    tableStep_ = field<QLineEdit>(
        this, "edTableStep",
        certificate.tableStep > 0 ? core::formatShortest(certificate.tableStep) : std::string());
    labName_ = field<QLineEdit>(this, "edLabName", laboratory.name);
    labAddress_ = field<QPlainTextEdit>(this, "edLabAddress", laboratory.address);
    labAccreditation_ = field<QLineEdit>(this, "edLabAccreditation", laboratory.accreditation);
    reportPrefix_ = field<QLineEdit>(this, "edReportPrefix", laboratory.reportPrefix);

    form_ = new QFormLayout;
    for (QWidget* edit : std::initializer_list<QWidget*>{
             reportNumber_, customer_, customerAddress_, sensorType_, sensorSerial_, readoutSerial_,
             channel_, conditions_, calibrationDate_, performedBy_, approvedBy_, remarks_,
             tableStep_, labName_, labAddress_, labAccreditation_, reportPrefix_}) {
        // Each label names its field (Alt with its letter goes there).
        auto* label = new QLabel(this);
        label->setBuddy(edit);
        form_->addRow(label, edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CertificateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form_);
    layout->addWidget(buttons);
    retranslate();
    resize(560, sizeHint().height());
}

core::CertificateInfo CertificateDialog::certificate() const
{
    core::CertificateInfo certificate = certificate_;
    certificate.reportNumber = textOf(reportNumber_);
    certificate.customer = textOf(customer_);
    certificate.customerAddress = textOf(customerAddress_);
    certificate.sensorType = textOf(sensorType_);
    certificate.sensorSerial = textOf(sensorSerial_);
    certificate.readoutSerial = textOf(readoutSerial_);
    certificate.channel = textOf(channel_);
    certificate.conditions = textOf(conditions_);
    certificate.calibrationDate = textOf(calibrationDate_);
    certificate.performedBy = textOf(performedBy_);
    certificate.approvedBy = textOf(approvedBy_);
    certificate.remarks = textOf(remarks_);
    const double step = core::parseValue(core::normalizeDecimal(textOf(tableStep_)));
    certificate.tableStep = step > 0 && std::isfinite(step) ? step : 0;
    return certificate;
}

core::Laboratory CertificateDialog::laboratory() const
{
    return {textOf(labName_), textOf(labAddress_), textOf(labAccreditation_),
            textOf(reportPrefix_)};
}

void CertificateDialog::accept()
{
    const std::string date = textOf(calibrationDate_);
    if (!date.empty() && !core::parseIsoDate(date)) {
        calibrationDate_->setFocus();
        showMessage(this, QMessageBox::Warning, tr("Dates are written yyyy-mm-dd."));
        return;
    }
    const std::string step = textOf(tableStep_);
    if (!step.empty() && !(core::parseValue(core::normalizeDecimal(step)) > 0)) {
        tableStep_->setFocus();
        showMessage(this, QMessageBox::Warning, tr("The table's step is a number of °C above 0."));
        return;
    }
    QDialog::accept();
}

void CertificateDialog::retranslate()
{
    setWindowTitle(tr("Report details"));
    const std::pair<QWidget*, QString> labels[] = {
        {reportNumber_, tr("Report &number")},
        {customer_, tr("C&ustomer")},
        {customerAddress_, tr("&Customer's address")},
        {sensorType_, tr("&Sensor type")},
        {sensorSerial_, tr("S&ensor serial number")},
        {readoutSerial_, tr("&Readout serial number")},
        {channel_, tr("C&hannel")},
        {conditions_, tr("Cond&itions")},
        {calibrationDate_, tr("&Date of calibration")},
        {performedBy_, tr("Per&formed by")},
        {approvedBy_, tr("Approved &by")},
        {remarks_, tr("Re&marks")},
        {tableStep_, tr("R-&T table step, °C")},
        {labName_, tr("Lab&oratory")},
        {labAddress_, tr("&Laboratory's address")},
        {labAccreditation_, tr("&Accreditation")},
        {reportPrefix_, tr("Report number &prefix")},
    };
    for (const auto& [edit, text] : labels)
        if (auto* label = qobject_cast<QLabel*>(form_->labelForField(edit))) label->setText(text);
    reportNumber_->setPlaceholderText(tr("the next free number"));
    readoutSerial_->setPlaceholderText(tr("the selected thermometer"));
    calibrationDate_->setPlaceholderText(tr("yyyy-mm-dd; empty: the day of the report"));
    tableStep_->setPlaceholderText(tr("chosen from the range"));
    conditions_->setPlaceholderText(tr("bath, ambient temperature, humidity"));
}

void CertificateDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
