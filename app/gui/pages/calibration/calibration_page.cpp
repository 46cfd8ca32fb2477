// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration_page.h"

#include <QEvent>
#include <QMessageBox>

#include <utility>

#include "core/base/numbers.h"
#include "core/device/validation.h"
#include "messages.h"
#include "prompts.h"
#include "ui_calibration_page.h"

const FactorTexts CalibrationPage::iec60751Set = {
    QStringLiteral("100.0000"), QStringLiteral("3.9083E-3"), QStringLiteral("-5.7750E-7"),
    QStringLiteral("-4.1830E-12")};
const FactorTexts CalibrationPage::w1391Set = {
    QStringLiteral("100.0000"), QStringLiteral("3.9690E-3"), QStringLiteral("-5.8410E-7"),
    QStringLiteral("-4.330E-12")};

CalibrationPage::CalibrationPage(DeviceAccess& device, StatusLine& status,
                                 std::function<void()> showCalculator, QWidget* parent)
    : QWidget(parent),
      device_(device),
      status_(status),
      showCalculator_(std::move(showCalculator)),
      ui_(std::make_unique<Ui::CalibrationPage>())
{
    ui_->setupUi(this);
    factorEdits_ = {{{ui_->edR1, ui_->edA1, ui_->edB1, ui_->edC1},
                     {ui_->edR2, ui_->edA2, ui_->edB2, ui_->edC2}}};
    ui_->gbRref->setVisible(false);

    showPreviousCorrection();

    for (QWidget* button : std::initializer_list<QWidget*>{
             ui_->ReadClbCoef1Btn, ui_->ReadClbCoef2Btn, ui_->WriteClbCoef1Btn,
             ui_->WriteClbCoef2Btn, ui_->ReadRCoefBtn, ui_->ResetRCoefBtn, ui_->Clb1Btn,
             ui_->Clb2Btn, ui_->RestoreRCoefBtn})
        device.addDeviceControl(button);

    const std::array<QPushButton*, channelCount> readButtons = {ui_->ReadClbCoef1Btn,
                                                                ui_->ReadClbCoef2Btn};
    const std::array<QPushButton*, channelCount> writeButtons = {ui_->WriteClbCoef1Btn,
                                                                 ui_->WriteClbCoef2Btn};
    const std::array<QPushButton*, channelCount> iecButtons = {ui_->StdCoef1BtnPt100,
                                                               ui_->StdCoef2BtnPt100};
    const std::array<QPushButton*, channelCount> w1391Buttons = {ui_->StdCoef1Btn100P,
                                                                 ui_->StdCoef2Btn100P};
    const std::array<QPushButton*, 2> pointButtons = {ui_->Clb1Btn, ui_->Clb2Btn};
    for (int channel = 0; channel < channelCount; ++channel) {
        const auto at = static_cast<std::size_t>(channel);
        connect(readButtons[at], &QPushButton::clicked, this,
                [this, channel] { onReadFactorsClicked(channel); });
        connect(writeButtons[at], &QPushButton::clicked, this,
                [this, channel] { onWriteFactorsClicked(channel); });
        connect(iecButtons[at], &QPushButton::clicked, this,
                [this, channel] { setChannelFactors(channel, iec60751Set); });
        connect(w1391Buttons[at], &QPushButton::clicked, this,
                [this, channel] { setChannelFactors(channel, w1391Set); });
        connect(pointButtons[at], &QPushButton::clicked, this,
                [this, channel] { onCorrectAtPointClicked(channel + 1); });
    }
    connect(ui_->ReadRCoefBtn, &QPushButton::clicked, this,
            &CalibrationPage::onReadCorrectionClicked);
    connect(ui_->ResetRCoefBtn, &QPushButton::clicked, this,
            &CalibrationPage::onResetCorrectionClicked);
    connect(ui_->RestoreRCoefBtn, &QPushButton::clicked, this,
            &CalibrationPage::onWriteBackClicked);
    ui_->CalcCoefBtn->setEnabled(static_cast<bool>(showCalculator_));
    connect(ui_->CalcCoefBtn, &QPushButton::clicked, this, [this] {
        if (showCalculator_) showCalculator_();
    });

    using core::CompletionId;
    device.setCompletionHandler(
        CompletionId::ReadChannelFactors1,
        resultHandler([this](const core::Completion& done) { onFactorsRead(0, done); }));
    device.setCompletionHandler(
        CompletionId::ReadChannelFactors2,
        resultHandler([this](const core::Completion& done) { onFactorsRead(1, done); }));
    device.setCompletionHandler(
        CompletionId::ReadRrefCorrection,
        resultHandler([this](const core::Completion& done) { onCorrectionRead(done); }));
    device.setCompletionHandler(CompletionId::WriteChannelFactors,
                                resultHandler([this](const core::Completion&) { onWritten(); }));
    for (const CompletionId id : {CompletionId::WriteRrefCorrection, CompletionId::CorrectRref})
        device.setCompletionHandler(
            id, resultHandler([this](const core::Completion&) { onCorrectionChanged(); }));
}

CalibrationPage::~CalibrationPage() = default;

QString CalibrationPage::factorDisplay(const std::string& text, bool r0)
{
    const auto number = core::singleNumber(text);
    if (!number) return QString::fromStdString(text);
    const double value = core::toSingle(*number);
    return QString::fromStdString(r0 ? core::formatFixed(value, 4)
                                     : core::formatExponent(value, 5));
}

FactorTexts CalibrationPage::channelFactors(int channel) const
{
    FactorTexts texts;
    if (channel < 0 || channel >= channelCount) return texts;
    const auto& edits = factorEdits_[static_cast<std::size_t>(channel)];
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = edits[i]->text();
    return texts;
}

void CalibrationPage::setChannelFactors(int channel, const FactorTexts& texts)
{
    if (channel < 0 || channel >= channelCount) return;
    const auto& edits = factorEdits_[static_cast<std::size_t>(channel)];
    for (std::size_t i = 0; i < texts.size(); ++i) edits[i]->setText(texts[i]);
}

void CalibrationPage::applySettings(const core::AppSettings& settings)
{
    ui_->gbRref->setVisible(settings.rrefVisible);
    ui_->edRRef1->setText(QString::fromStdString(settings.rref1));
    ui_->edRRef2->setText(QString::fromStdString(settings.rref2));
}

void CalibrationPage::storeSettings(core::AppSettings& settings) const
{
    settings.rref1 = ui_->edRRef1->text().toStdString();
    settings.rref2 = ui_->edRRef2->text().toStdString();
}

void CalibrationPage::selectionChanged(QevHandle previous, QevHandle /*current*/)
{
    pendingChange_.reset();
    replaced_.reset();
    if (previous == 0) return;  // what was typed while none was selected stays
    for (const auto& edits : factorEdits_)
        for (QLineEdit* edit : edits) edit->clear();
    ui_->edRK->clear();
    ui_->edRB->clear();
    previous_.reset();
    showPreviousCorrection();
}

void CalibrationPage::transferFailed(core::CompletionId id)
{
    if (id == core::CompletionId::ReadRrefCorrection) pendingChange_.reset();
    if (id == core::CompletionId::WriteRrefCorrection || id == core::CompletionId::CorrectRref)
        replaced_.reset();
}

void CalibrationPage::onReadFactorsClicked(int channel)
{
    if (device_.selectedHandle() == 0) return;
    status_.setStatusText(StatusPanel::Transfer, {});
    for (QLineEdit* edit : factorEdits_[static_cast<std::size_t>(channel)]) edit->clear();
    device_.session().readChannelFactors(channel + 1);
}

void CalibrationPage::onFactorsRead(int channel, const core::Completion& done)
{
    const auto* factors = done.record<core::ChannelFactors>();
    if (!factors) return;
    const auto& edits = factorEdits_[static_cast<std::size_t>(channel)];
    edits[0]->setText(factorDisplay(factors->r0, true));
    edits[1]->setText(factorDisplay(factors->a, false));
    edits[2]->setText(factorDisplay(factors->b, false));
    edits[3]->setText(factorDisplay(factors->c, false));
}

void CalibrationPage::onWriteFactorsClicked(int channel)
{
    const auto& edits = factorEdits_[static_cast<std::size_t>(channel)];
    // In order, stopping at the first bad one: the edits after it keep what was typed.
    for (std::size_t i = 0; i < edits.size(); ++i)
        if (!checkNumber(edits[i], core::checkFactor(i, normalized(edits[i])))) return;
    if (device_.selectedHandle() == 0) return;
    const QString question =
        changeQuestion(device_.selectedSerial(), channel + 1, message(Message::ChangeFactors));
    if (currentPrompts().ask(this, QMessageBox::Warning, question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    status_.setStatusText(StatusPanel::Transfer, {});
    const core::ChannelFactors factors{
        edits[0]->text().toStdString(), edits[1]->text().toStdString(),
        edits[2]->text().toStdString(), edits[3]->text().toStdString()};
    device_.session().writeChannelFactors(channel + 1, factors);
}

void CalibrationPage::onReadCorrectionClicked()
{
    if (device_.selectedHandle() == 0) return;
    status_.setStatusText(StatusPanel::Transfer, {});
    ui_->edRK->clear();
    ui_->edRB->clear();
    device_.session().readRrefCorrection();
}

void CalibrationPage::onResetCorrectionClicked()
{
    if (device_.selectedHandle() == 0) return;
    CorrectionChange change;
    change.kind = CorrectionChange::Kind::Reset;
    change.values = core::RrefCorrection{"1.0", "0.0"};
    beginCorrectionChange(std::move(change));
}

void CalibrationPage::onWriteBackClicked()
{
    if (device_.selectedHandle() == 0 || !previous_) return;
    CorrectionChange change;
    change.kind = CorrectionChange::Kind::WriteBack;
    change.values = *previous_;
    beginCorrectionChange(std::move(change));
}

void CalibrationPage::onCorrectAtPointClicked(int point)
{
    QLineEdit* edit = point == 1 ? ui_->edRRef1 : ui_->edRRef2;
    if (!checkNumber(edit, core::checkReferenceResistance(normalized(edit)))) return;
    if (device_.selectedHandle() == 0) return;
    CorrectionChange change;
    change.kind = CorrectionChange::Kind::Point;
    change.point = point;
    change.resistance = edit->text().toStdString();
    beginCorrectionChange(std::move(change));
}

// The question shows the values the device holds now, not what the edits last showed (they
// may be empty, or older than a change made meanwhile): they are read first.
void CalibrationPage::beginCorrectionChange(CorrectionChange change)
{
    change.handle = device_.selectedHandle();
    pendingChange_ = std::move(change);
    onReadCorrectionClicked();
}

void CalibrationPage::onCorrectionRead(const core::Completion& done)
{
    const auto* correction = done.record<core::RrefCorrection>();
    if (!correction) return;
    ui_->edRK->setText(QString::fromStdString(correction->k));
    ui_->edRB->setText(QString::fromStdString(correction->b));
    if (!pendingChange_) return;
    const CorrectionChange change = *std::exchange(pendingChange_, std::nullopt);
    if (!confirmCorrectionChange(change, *correction)) return;
    // The question's own event loop may have seen the thermometer go or another one chosen.
    if (device_.selectedHandle() == 0 || device_.selectedHandle() != change.handle) return;
    status_.setStatusText(StatusPanel::Transfer, {});
    replaced_ = *correction;
    if (change.kind == CorrectionChange::Kind::Point)
        device_.session().correctRref(change.point, change.resistance);
    else
        device_.session().writeRrefCorrection(change.values);
}

bool CalibrationPage::confirmCorrectionChange(const CorrectionChange& change,
                                              const core::RrefCorrection& current)
{
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    QString what;
    switch (change.kind) {
        case CorrectionChange::Kind::Point:
            what = tr("The internal reference resistor will be corrected at point %1 against "
                      "R%1 = %2 Ohm.")
                       .arg(change.point)
                       .arg(text(change.resistance));
            break;
        case CorrectionChange::Kind::Reset:
            what = tr("The correction of the internal reference resistor will be reset to "
                      "k = %1, b = %2.")
                       .arg(text(change.values.k), text(change.values.b));
            break;
        case CorrectionChange::Kind::WriteBack:
            what = tr("The correction of the internal reference resistor will be set back to "
                      "k = %1, b = %2.")
                       .arg(text(change.values.k), text(change.values.b));
            break;
    }
    const QString question = what + QLatin1Char('\n') +
                             tr("Now: k = %1, b = %2").arg(text(current.k), text(current.b)) +
                             QLatin1Char('\n') + tr("Proceed?");
    return currentPrompts().ask(this, QMessageBox::Warning,
                                changeQuestion(device_.selectedSerial(), bothChannels, question),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CalibrationPage::onCorrectionChanged()
{
    onWritten();
    if (!replaced_) return;
    // Only numbers can be written back; a device that answered otherwise offers nothing.
    if (core::singleNumber(replaced_->k) && core::singleNumber(replaced_->b))
        previous_ = replaced_;
    else
        previous_.reset();
    replaced_.reset();
    showPreviousCorrection();
}

void CalibrationPage::showPreviousCorrection()
{
    const bool shown = previous_.has_value();
    ui_->lbPrevRCoef->setVisible(shown);
    ui_->RestoreRCoefBtn->setVisible(shown);
    if (!shown) return;
    ui_->lbPrevRCoef->setText(
        tr("Before the last change: k = %1, b = %2")
            .arg(QString::fromStdString(previous_->k), QString::fromStdString(previous_->b)));
}

void CalibrationPage::onWritten()
{
    status_.setStatusText(StatusPanel::Transfer, QStringLiteral("OK"));
}

std::string CalibrationPage::normalized(QLineEdit* field)
{
    field->setText(QString::fromStdString(core::normalizeDecimal(field->text().toStdString())));
    return field->text().toStdString();
}

bool CalibrationPage::checkNumber(QLineEdit* field, const std::optional<core::FieldError>& error)
{
    if (!error) return true;
    field->setFocus();
    showMessage(this, QMessageBox::NoIcon, message(Message::InvalidFactors));
    return false;
}

void CalibrationPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        showPreviousCorrection();
    }
    QWidget::changeEvent(event);
}
