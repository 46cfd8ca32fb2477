// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPalette>

#include <algorithm>
#include <array>
#include <optional>

#include "core/base/numbers.h"
#include "core/device/validation.h"
#include "messages.h"
#include "prompts.h"
#include "ui_settings_page.h"

namespace {

// The whole number in `text` (optional sign, digits; spaces around it allowed), or nothing.
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// A key typed into a number field: digits, Backspace, and copy, paste and cut (Ctrl+C, Ctrl+V,
// Ctrl+X); a threshold field also takes the point. Keys that type nothing (arrows, Delete,
// Tab, Enter) are no characters and pass.
bool keptKey(const QKeyEvent& key, bool point)
{
    if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Paste) ||
        key.matches(QKeySequence::Cut))
        return true;
    const QString text = key.text();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'0' && u <= u'9') || u == 8 || (point && u == u'.') || u == 0x7f ||
                          u == u'\t' || u == u'\r' || u == u'\n' || u == 0x1b;
        if (!kept) return false;
    }
    return true;
}

// The device's text of a flag: checked when it is a whole number other than 0, unchecked for
// 0; anything else leaves the box as it is (not read).
void showFlag(QCheckBox* box, const std::string& text)
{
    const auto value = wholeNumber(QString::fromStdString(text));
    if (value) box->setChecked(*value != 0);
}

// A flag as the record holds it: "1" or "0", empty while it is not read.
std::string flagText(const QCheckBox* box)
{
    if (box->checkState() == Qt::PartiallyChecked) return {};
    return box->isChecked() ? "1" : "0";
}

// The flag's "not read" state: partially checked, until a read or the user's click sets it.
void showFlagNotRead(QCheckBox* box)
{
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
}

}  // namespace

SettingsPage::SettingsPage(DeviceAccess& device, StatusLine& status, QWidget* parent)
    : QWidget(parent), device_(device), status_(status), ui_(std::make_unique<Ui::SettingsPage>())
{
    ui_->setupUi(this);
    wholeNumberFields_ = {ui_->edSamplePeriod, ui_->edLogPeriod, ui_->edShutdownPeriod,
                          ui_->edFilterSize1, ui_->edFilterSize2};
    thresholdFields_ = {ui_->edFilterLevel1, ui_->edFilterLevel2};

    // The fields have the colour of hints, so that what the device holds stands out.
    for (QWidget* field : std::initializer_list<QWidget*>{
             ui_->edSamplePeriod, ui_->edLogPeriod, ui_->edShutdownPeriod, ui_->cbDegree,
             ui_->cbDigits, ui_->edFilterSize1, ui_->edFilterSize2, ui_->edFilterLevel1,
             ui_->edFilterLevel2}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
        palette.setColor(QPalette::Button, palette.color(QPalette::ToolTipBase));
        field->setPalette(palette);
    }
    for (QLineEdit* field : wholeNumberFields_) field->installEventFilter(this);
    for (QLineEdit* field : thresholdFields_) field->installEventFilter(this);
    // Once set (a click on a box not read checks it, a read fills it), a box has two states
    // again: a further click must never bring "not read" back.
    for (QCheckBox* box : {ui_->cbAutostart, ui_->cbFilter})
        connect(box, &QCheckBox::stateChanged, box, [box](int state) {
            if (state != Qt::PartiallyChecked) box->setTristate(false);
        });
    showSettingsNotRead();

    for (QWidget* button : std::initializer_list<QWidget*>{
             ui_->ReadOptionsBtn, ui_->WriteOptionsBtn, ui_->ReadFParamBtn, ui_->WriteFParamBtn})
        device.addDeviceControl(button);
    connect(ui_->ReadOptionsBtn, &QPushButton::clicked, this, &SettingsPage::onReadOptionsClicked);
    connect(ui_->WriteOptionsBtn, &QPushButton::clicked, this,
            &SettingsPage::onWriteOptionsClicked);
    connect(ui_->ReadFParamBtn, &QPushButton::clicked, this, &SettingsPage::onReadFiltersClicked);
    connect(ui_->WriteFParamBtn, &QPushButton::clicked, this, &SettingsPage::onWriteFiltersClicked);

    using core::CompletionId;
    device.setCompletionHandler(CompletionId::ReadSettings,
                                resultHandler([this](const core::Completion& done) {
                                    const auto* settings = done.record<core::DeviceSettings>();
                                    if (!settings) return;
                                    showSettings(*settings);
                                    emit temperatureUnitKnown(settings->temperatureUnit == "F" ||
                                                              settings->temperatureUnit == "f");
                                }));
    device.setCompletionHandler(
        CompletionId::ReadFilters,
        resultHandler([this](const core::Completion& done) { onFiltersRead(done); }));
    device.setCompletionHandler(CompletionId::WriteSettings,
                                resultHandler([this](const core::Completion&) {
                                    onWritten();
                                    emit temperatureUnitKnown(writingFahrenheit_);
                                }));
    device.setCompletionHandler(CompletionId::WriteFilters,
                                resultHandler([this](const core::Completion&) { onWritten(); }));
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::onReadOptionsClicked()
{
    if (device_.selectedHandle() == 0) return;
    status_.setStatusText(StatusPanel::Transfer, {});
    showSettingsNotRead();
    device_.session().readSettings();
}

bool SettingsPage::holdsNothing() const
{
    return ui_->edSamplePeriod->text().isEmpty() && ui_->edLogPeriod->text().isEmpty() &&
           ui_->edShutdownPeriod->text().isEmpty() && ui_->cbDegree->currentIndex() < 0 &&
           ui_->cbDigits->currentIndex() < 0;
}

void SettingsPage::showSettingsNotRead()
{
    ui_->edSamplePeriod->clear();
    ui_->edLogPeriod->clear();
    ui_->edShutdownPeriod->clear();
    ui_->cbDegree->setCurrentIndex(-1);
    ui_->cbDigits->setCurrentIndex(-1);
    showFlagNotRead(ui_->cbAutostart);
    showFlagNotRead(ui_->cbFilter);
}

void SettingsPage::clearFilters()
{
    for (QLineEdit* field :
         {ui_->edFilterSize1, ui_->edFilterSize2, ui_->edFilterLevel1, ui_->edFilterLevel2})
        field->clear();
}

// What the fields hold came from the previous thermometer (or was typed for it): nothing of it
// may be written into another. Fields typed while none was selected stay.
void SettingsPage::selectionChanged(QevHandle previous, QevHandle /*current*/)
{
    if (previous == 0) return;
    showSettingsNotRead();
    clearFilters();
}

void SettingsPage::showSettings(const core::DeviceSettings& settings)
{
    ui_->edSamplePeriod->setText(QString::fromStdString(settings.sampleTime));
    ui_->edLogPeriod->setText(QString::fromStdString(settings.logTime));
    ui_->edShutdownPeriod->setText(QString::fromStdString(settings.shutdownTime));
    const bool fahrenheit = settings.temperatureUnit == "F" || settings.temperatureUnit == "f";
    ui_->cbDegree->setCurrentIndex(fahrenheit ? 1 : 0);
    // A number of decimals the list does not offer leaves it without a selection.
    if (const auto decimals = wholeNumber(QString::fromStdString(settings.decimals))) {
        const qint64 index = *decimals - 1;
        ui_->cbDigits->setCurrentIndex(
            index >= 0 && index < ui_->cbDigits->count() ? static_cast<int>(index) : -1);
    }
    showFlag(ui_->cbAutostart, settings.scriptAutostart);
    showFlag(ui_->cbFilter, settings.filter);
}

void SettingsPage::onWriteOptionsClicked()
{
    // A list without a selection and a flag not read give an empty text, which the check
    // refuses.
    core::DeviceSettings settings;
    settings.sampleTime = ui_->edSamplePeriod->text().toStdString();
    settings.logTime = ui_->edLogPeriod->text().toStdString();
    settings.shutdownTime = ui_->edShutdownPeriod->text().toStdString();
    const int unit = ui_->cbDegree->currentIndex();
    settings.temperatureUnit = unit < 0 ? "" : unit == 1 ? "F" : "C";
    const int digits = ui_->cbDigits->currentIndex();
    settings.decimals = digits < 0 ? "" : std::to_string(digits + 1);
    settings.scriptAutostart = flagText(ui_->cbAutostart);
    settings.filter = flagText(ui_->cbFilter);
    // The rules qevctl applies too, field by field in the record's order.
    const std::array<QWidget*, core::protocol::settingCount> controls = {
        ui_->edSamplePeriod, ui_->edLogPeriod, ui_->edShutdownPeriod, ui_->cbDegree,
        ui_->cbDigits,       ui_->cbAutostart, ui_->cbFilter};
    if (const auto error = core::checkSettings(settings))
        return void(rejectField(controls.at(error->field)));
    if (device_.selectedHandle() == 0) return;
    if (!confirmChange(0)) return;

    status_.setStatusText(StatusPanel::Transfer, {});
    writingFahrenheit_ = settings.temperatureUnit == "F";
    device_.session().writeSettings(settings);
}

void SettingsPage::onReadFiltersClicked()
{
    if (device_.selectedHandle() == 0) return;
    status_.setStatusText(StatusPanel::Transfer, {});
    clearFilters();
    device_.session().readFilters();
}

void SettingsPage::onFiltersRead(const core::Completion& done)
{
    const auto* filters = done.record<core::FilterSettings>();
    if (!filters) return;
    ui_->edFilterSize1->setText(QString::fromStdString(filters->length1));
    ui_->edFilterSize2->setText(QString::fromStdString(filters->length2));
    ui_->edFilterLevel1->setText(QString::fromStdString(filters->threshold1));
    ui_->edFilterLevel2->setText(QString::fromStdString(filters->threshold2));
}

void SettingsPage::onWriteFiltersClicked()
{
    // A comma cannot be typed but can be pasted; the device wants a point.
    for (QLineEdit* field : thresholdFields_)
        field->setText(QString::fromStdString(core::normalizeDecimal(field->text().toStdString())));
    core::FilterSettings filters;
    filters.length1 = ui_->edFilterSize1->text().toStdString();
    filters.length2 = ui_->edFilterSize2->text().toStdString();
    filters.threshold1 = ui_->edFilterLevel1->text().toStdString();
    filters.threshold2 = ui_->edFilterLevel2->text().toStdString();
    const std::array<QLineEdit*, 4> controls = {ui_->edFilterSize1, ui_->edFilterSize2,
                                                ui_->edFilterLevel1, ui_->edFilterLevel2};
    if (const auto error = core::checkFilters(filters))
        return void(rejectField(controls.at(error->field)));
    if (device_.selectedHandle() == 0) return;
    if (!confirmChange(bothChannels)) return;

    status_.setStatusText(StatusPanel::Transfer, {});
    device_.session().writeFilters(filters);
}

void SettingsPage::onWritten()
{
    status_.setStatusText(StatusPanel::Transfer, QStringLiteral("OK"));
}

bool SettingsPage::rejectField(QWidget* field)
{
    field->setFocus();
    showMessage(this, QMessageBox::NoIcon, message(Message::InvalidSettings));
    return false;
}

bool SettingsPage::confirmChange(int channel)
{
    const QString question =
        changeQuestion(device_.selectedSerial(), channel, message(Message::ChangeSettings));
    return currentPrompts().ask(this, QMessageBox::Warning, question,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const bool threshold = std::find(thresholdFields_.begin(), thresholdFields_.end(),
                                         watched) != thresholdFields_.end();
        if (!keptKey(key, threshold)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui_->retranslateUi(this);
    QWidget::changeEvent(event);
}
