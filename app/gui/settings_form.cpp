#include "settings_form.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "core/settings.h"
#include "ui_settings_form.h"

TSettingsFrm::TSettingsFrm(core::App_settings& values, QWidget* parent)
    : QDialog(parent), values_(values), ui(std::make_unique<Ui::TSettingsFrm>())
{
    ui->setupUi(this);
    // Only a close button in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ui->edSavePeriod->findChild<QLineEdit*>()->setMaxLength(2);
    ui->edPollingTime->installEventFilter(this);
    connect(ui->OkBtn, &QPushButton::clicked, this, &TSettingsFrm::OkBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TSettingsFrm::~TSettingsFrm() = default;

void TSettingsFrm::FormActivate()
{
    ui->edPollingTime->setText(QString::number(values_.poll_time));
    ui->cbAutoSave->setChecked(values_.autosave);
    ui->edSavePeriod->setValue(values_.save_time);
    ui->edPollingTime->setFocus();
    ui->edPollingTime->selectAll();
}

void TSettingsFrm::OkBtnClick()
{
    values_.poll_time = core::DialogPollTime(ui->edPollingTime->text().toStdString());
    // The field's own text: what was typed counts, also when the spin box has not taken it.
    values_.save_time = core::DialogSaveTime(ui->edSavePeriod->text().toStdString());
    values_.autosave = ui->cbAutoSave->isChecked();
    accept();
}

void TSettingsFrm::showEvent(QShowEvent* event)
{
    FormActivate();
    QDialog::showEvent(event);
}

void TSettingsFrm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

// The polling period takes only digits; editing keys, shortcuts and Enter pass.
bool TSettingsFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->edPollingTime && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() > 1) return true;
        if (text.size() == 1 && text.at(0).isPrint() &&
            !(text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Escape closes the dialog as Cancel.
void TSettingsFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
