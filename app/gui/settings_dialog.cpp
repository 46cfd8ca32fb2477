// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "broker_link.h"
#include "core/files/settings.h"
#include "prompts.h"
#include "ui_settings_dialog.h"

namespace {

std::string fieldText(const QLineEdit* field)
{
    return field->text().trimmed().toStdString();
}

}  // namespace

SettingsDialog::SettingsDialog(core::AppSettings& values, QWidget* parent)
    : QDialog(parent), values_(values), ui_(std::make_unique<Ui::SettingsDialog>())
{
    ui_->setupUi(this);
    // Only a close button in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ui_->edSavePeriod->findChild<QLineEdit*>()->setMaxLength(2);
    ui_->edPollingTime->installEventFilter(this);
    connect(ui_->edBrokerPassword, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });
    connect(ui_->OkBtn, &QPushButton::clicked, this, &SettingsDialog::onOkClicked);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::loadFields()
{
    ui_->edPollingTime->setText(QString::number(values_.pollTime));
    ui_->cbAutoSave->setChecked(values_.autosave);
    ui_->edSavePeriod->setValue(values_.saveTime);
    ui_->cbTwoAxes->setChecked(values_.twoAxes);
    ui_->cbChartColors->setCurrentIndex(static_cast<int>(values_.palette));
    ui_->cbDifference->setCurrentIndex(static_cast<int>(values_.difference));
    const core::BrokerSettings& broker = values_.broker;
    ui_->gbBroker->setChecked(broker.publish);
    ui_->edBrokerUrl->setText(QString::fromStdString(broker.url));
    ui_->edClientId->setText(QString::fromStdString(broker.clientId));
    ui_->edTopicPrefix->setText(QString::fromStdString(broker.prefix));
    ui_->edCaFile->setText(QString::fromStdString(broker.caFile));
    ui_->edCertFile->setText(QString::fromStdString(broker.certFile));
    ui_->edKeyFile->setText(QString::fromStdString(broker.keyFile));
    ui_->edBrokerUser->setText(QString::fromStdString(broker.user));
    // The kept password is never shown; typing one replaces it.
    ui_->edBrokerPassword->clear();
    passwordTyped_ = false;
    password_.clear();
    ui_->edPollingTime->setFocus();
    ui_->edPollingTime->selectAll();
}

void SettingsDialog::onOkClicked()
{
    core::BrokerSettings broker;
    broker.publish = ui_->gbBroker->isChecked();
    broker.url = fieldText(ui_->edBrokerUrl);
    broker.clientId = fieldText(ui_->edClientId);
    broker.prefix = fieldText(ui_->edTopicPrefix);
    broker.caFile = fieldText(ui_->edCaFile);
    broker.certFile = fieldText(ui_->edCertFile);
    broker.keyFile = fieldText(ui_->edKeyFile);
    broker.user = fieldText(ui_->edBrokerUser);
    // Publishing needs a broker the publisher can use: the dialog stays open to put it right.
    QString why;
    if (broker.publish && !BrokerLink::connectionOf(broker, {}, &why)) {
        showMessage(this, QMessageBox::Warning, why);
        ui_->edBrokerUrl->setFocus();
        return;
    }
    values_.broker = broker;
    password_ = ui_->edBrokerPassword->text();
    values_.pollTime = core::dialogPollTime(ui_->edPollingTime->text().toStdString());
    // The field's own text: what was typed counts, also when the spin box has not taken it.
    values_.saveTime = core::dialogSaveTime(ui_->edSavePeriod->text().toStdString());
    values_.autosave = ui_->cbAutoSave->isChecked();
    values_.twoAxes = ui_->cbTwoAxes->isChecked();
    values_.palette = ui_->cbChartColors->currentIndex() == 1 ? core::ChartPalette::ColourBlindSafe
                                                              : core::ChartPalette::Configured;
    values_.difference = ui_->cbDifference->currentIndex() == 1
                             ? core::DifferenceQuantity::Resistance
                             : core::DifferenceQuantity::Temperature;
    accept();
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    loadFields();
    QDialog::showEvent(event);
}

void SettingsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui_->retranslateUi(this);
    QDialog::changeEvent(event);
}

// The polling period takes only digits; editing keys, shortcuts and Enter pass.
bool SettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->edPollingTime && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() > 1) return true;
        if (text.size() == 1 && text.at(0).isPrint() &&
            !(text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Escape closes the dialog as Cancel.
void SettingsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
