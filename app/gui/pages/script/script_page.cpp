// SPDX-License-Identifier: GPL-3.0-or-later
#include "script_page.h"

#include <QEvent>
#include <QFile>
#include <QMessageBox>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/base/atomic_file.h"
#include "core/base/regular_file.h"
#include "core/device/protocol.h"
#include "messages.h"
#include "prompts.h"
#include "ui_script_page.h"

ScriptPage::ScriptPage(DeviceAccess& device, StatusLine& status, TabAccess& tabs, QWidget* parent)
    : QWidget(parent),
      device_(device),
      status_(status),
      tabs_(tabs),
      ui_(std::make_unique<Ui::ScriptPage>())
{
    ui_->setupUi(this);
    ui_->ScriptProgressPnl->hide();
    showInfo();

    for (QWidget* control :
         {static_cast<QWidget*>(ui_->UpdateScriptInfoBtn),
          static_cast<QWidget*>(ui_->StartScriptBtn), static_cast<QWidget*>(ui_->StopScriptBtn),
          static_cast<QWidget*>(ui_->ReadScriptBtn), static_cast<QWidget*>(ui_->WriteScriptBtn),
          static_cast<QWidget*>(ui_->VerifyScriptBtn), static_cast<QWidget*>(ui_->EraseScriptBtn),
          static_cast<QWidget*>(ui_->SendScriptCmdBtn), static_cast<QWidget*>(ui_->OpenScriptBtn),
          static_cast<QWidget*>(ui_->SaveScriptBtn), static_cast<QWidget*>(ui_->ClearScriptCode)})
        device.addDeviceControl(control);

    connect(ui_->UpdateScriptInfoBtn, &QPushButton::clicked, this,
            &ScriptPage::onUpdateInfoClicked);
    connect(ui_->StartScriptBtn, &QPushButton::clicked, this, [this] { onRunClicked(true); });
    connect(ui_->StopScriptBtn, &QPushButton::clicked, this, [this] { onRunClicked(false); });
    connect(ui_->SendScriptCmdBtn, &QPushButton::clicked, this, &ScriptPage::onSendClicked);
    connect(ui_->edScriptCmd, &QLineEdit::returnPressed, this, &ScriptPage::onSendClicked);
    connect(ui_->OpenScriptBtn, &QPushButton::clicked, this, &ScriptPage::onOpenClicked);
    connect(ui_->SaveScriptBtn, &QPushButton::clicked, this, &ScriptPage::onSaveClicked);
    connect(ui_->ClearScriptCode, &QPushButton::clicked, this, &ScriptPage::onClearClicked);
    connect(ui_->ReadScriptBtn, &QPushButton::clicked, this, [this] { onReadClicked(false); });
    connect(ui_->VerifyScriptBtn, &QPushButton::clicked, this, [this] { onReadClicked(true); });
    connect(ui_->WriteScriptBtn, &QPushButton::clicked, this, &ScriptPage::onWriteClicked);
    connect(ui_->EraseScriptBtn, &QPushButton::clicked, this, &ScriptPage::onEraseClicked);

    const auto ok = [this](const core::Completion&) {
        status_.setStatusText(StatusPanel::Transfer, QStringLiteral("OK"));
    };
    device.setCompletionHandler(
        core::CompletionId::ReadScriptInfo,
        resultHandler([this](const core::Completion& done) { onInfoRead(done); }));
    device.setCompletionHandler(core::CompletionId::RunScript, resultHandler(ok));
    device.setCompletionHandler(
        core::CompletionId::PassToScript, resultHandler([this](const core::Completion& done) {
            if (const auto* reply = done.record<core::ScriptReply>())
                ui_->ScriptMemo->appendPlainText(
                    QString::fromUtf8(reply->text.data(), qsizetype(reply->text.size())));
        }));
    device.setCompletionHandler(
        core::CompletionId::ReadScript,
        resultHandler([this](const core::Completion& done) { onScriptRead(done); }));
    device.setCompletionHandler(
        core::CompletionId::WriteScript,
        resultHandler([this](const core::Completion& done) { onScriptWritten(done); }));
    device.setCompletionHandler(
        core::CompletionId::EraseScript, resultHandler([this, ok](const core::Completion& done) {
            ok(done);
            refreshInfo();
            showMessage(this, QMessageBox::Information, message(Message::ScriptRemoved));
        }));
}

ScriptPage::~ScriptPage() = default;

QString ScriptPage::hexText(const core::ScriptBytes& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    // Every offset as wide as the last one: the columns stay in line.
    int offsetDigits = 4;
    if (!bytes.empty())
        for (std::size_t last = (bytes.size() - 1) >> 16; last != 0; last >>= 4) ++offsetDigits;
    const std::size_t lines = (bytes.size() + hexBytesPerLine - 1) / hexBytesPerLine;
    QString text;
    text.reserve(qsizetype(lines) * (offsetDigits + 2 + 1) + qsizetype(bytes.size()) * 3);
    for (std::size_t offset = 0; offset < bytes.size(); offset += hexBytesPerLine) {
        if (offset > 0) text += QLatin1Char('\n');
        for (int shift = 4 * (offsetDigits - 1); shift >= 0; shift -= 4)
            text += QLatin1Char(digits[(offset >> shift) & 0xf]);
        text += QLatin1Char(' ');
        const std::size_t end = std::min(bytes.size(), offset + hexBytesPerLine);
        for (std::size_t i = offset; i < end; ++i) {
            text += QLatin1Char(' ');
            text += QLatin1Char(digits[bytes[i] >> 4]);
            text += QLatin1Char(digits[bytes[i] & 0xf]);
        }
    }
    return text;
}

void ScriptPage::transferFailed(core::CompletionId id)
{
    if (id == core::CompletionId::ReadScript || id == core::CompletionId::WriteScript)
        endTransfer();
    // What the device holds now is unknown: a failed upload may have left no script.
    if (id == core::CompletionId::WriteScript || id == core::CompletionId::EraseScript) {
        info_.reset();
        showInfo();
    }
}

void ScriptPage::languageChanged()
{
    showInfo();
}

// The state shown was the previous thermometer's script: back to "not read".
void ScriptPage::selectionChanged(QevHandle /*previous*/, QevHandle /*current*/)
{
    info_.reset();
    showInfo();
}

void ScriptPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui_->retranslateUi(this);
        showInfo();
    }
    QWidget::changeEvent(event);
}

// --- info, start and stop, commands ---

void ScriptPage::onUpdateInfoClicked()
{
    if (device_.selectedHandle() == 0) return;
    requestInfo();
}

void ScriptPage::requestInfo()
{
    status_.setStatusText(StatusPanel::Transfer, {});
    refreshInfo();
}

// The labels again after the script changed or was read, leaving the Transfer panel to what
// the transfer said.
void ScriptPage::refreshInfo()
{
    if (device_.selectedHandle() == 0) return;
    info_ = core::ScriptInfo{};
    showInfo();
    device_.session().readScriptInfo();
}

void ScriptPage::onInfoRead(const core::Completion& done)
{
    if (const auto* info = done.record<core::ScriptInfo>()) info_ = *info;
    showInfo();
}

// "-" until the first request; empty while one is on its way.
void ScriptPage::showInfo()
{
    if (!info_) {
        for (QLabel* label : {ui_->lbScriptSize, ui_->lbScriptStarted, ui_->lbScriptErrorCode})
            label->setText(QStringLiteral("-"));
        return;
    }
    const auto text = [](const std::string& s) {
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    };
    ui_->lbScriptSize->setText(text(info_->size));
    ui_->lbScriptStarted->setText(
        info_->size.empty() && info_->running.empty()
            ? QString()
            : message(info_->running == "0" ? Message::NoTrace : Message::Yes));
    ui_->lbScriptErrorCode->setText(text(info_->errorCode));
}

void ScriptPage::onRunClicked(bool start)
{
    if (device_.selectedHandle() == 0) return;
    status_.setStatusText(StatusPanel::Transfer, {});
    device_.session().runScript(start);
    requestInfo();
}

void ScriptPage::onSendClicked()
{
    ui_->ScriptMemo->clear();
    const std::string command = ui_->edScriptCmd->text().trimmed().toStdString();
    if (command.empty() || device_.selectedHandle() == 0) return;
    device_.session().passToScript(command);
}

// --- the inner buffer ---

void ScriptPage::setBuffer(core::ScriptBytes bytes)
{
    buffer_ = std::move(bytes);
    // One plain text set at once; the editor wraps it (no rich-text document per byte).
    ui_->edScriptCode->setPlainText(hexText(buffer_));
}

void ScriptPage::onOpenClicked()
{
    const QString name =
        currentPrompts().openFileName(this, {tr("Open script file"),
                                             tr("Script files (*.amx);;All files (*)"),
                                             QStringLiteral("amx"),
                                             {},
                                             false,
                                             documentsFolder()});
    if (name.isEmpty()) return;
    setBuffer({});
    // Only a regular file no larger than a thermometer's script flash: a FIFO or a device
    // would block the window, /dev/zero would fill the memory.
    core::FileError error;
    const auto content =
        core::readRegularFile(QFile::encodeName(name).toStdString(),
                              static_cast<std::uint64_t>(core::protocol::maxScriptSize), error);
    if (!content) {
        showMessage(this, QMessageBox::Warning, message(Message::LoadFailed));
        return;
    }
    setBuffer(core::ScriptBytes(content->begin(), content->end()));
}

// The buffer replaces the file only once written whole; a file that cannot be written is
// reported, never passed over in silence.
void ScriptPage::onSaveClicked()
{
    const QString name =
        currentPrompts().saveFileName(this, {tr("Save script to file"),
                                             tr("Script files (*.amx);;All files (*)"),
                                             QStringLiteral("amx"),
                                             {},
                                             true,
                                             documentsFolder()});
    if (name.isEmpty()) return;
    const std::string_view bytes(reinterpret_cast<const char*>(buffer_.data()), buffer_.size());
    if (!core::writeFileAtomically(name.toStdString(), bytes))
        showMessage(this, QMessageBox::Warning, message(Message::SaveFailed));
}

void ScriptPage::onClearClicked()
{
    setBuffer({});
}

// --- transfers ---

void ScriptPage::beginTransfer()
{
    status_.setStatusText(StatusPanel::Transfer, {});
    tabs_.setTabEnabled(ScriptTab, false);
    ui_->ScriptProgressBar->setValue(0);
    ui_->ScriptProgressPnl->show();
    ui_->ScriptProgressPnl->raise();
}

void ScriptPage::endTransfer()
{
    ui_->ScriptProgressPnl->hide();
    tabs_.setTabEnabled(ScriptTab, true);
}

void ScriptPage::showProgress(int result)
{
    // The last progress value may be 101 by rounding; the bar shows it as full.
    ui_->ScriptProgressBar->setValue(std::min(-result, 100));
}

void ScriptPage::onReadClicked(bool compare)
{
    if (device_.selectedHandle() == 0) return;
    if (!compare) setBuffer({});
    comparing_ = compare;
    beginTransfer();
    device_.session().readScript();
}

void ScriptPage::onScriptRead(const core::Completion& done)
{
    if (done.result < 0) return showProgress(done.result);
    endTransfer();
    refreshInfo();
    const auto* bytes = done.record<core::ScriptBytes>();
    const core::ScriptBytes read = bytes ? *bytes : core::ScriptBytes{};
    if (comparing_)
        showMessage(this, QMessageBox::Information,
                    message(read == buffer_ ? Message::ScriptMatches : Message::ScriptDiffers));
    else
        setBuffer(read);
}

void ScriptPage::onWriteClicked()
{
    if (device_.selectedHandle() == 0) return;
    // An empty buffer erases the device's script (the session's upload of nothing): the
    // question says so.
    const QString question = buffer_.empty()
                                 ? tr("The inner buffer is empty: the script in the device "
                                      "will be erased.\nProceed?")
                                 : message(Message::UpdateScript);
    if (currentPrompts().ask(this, QMessageBox::Warning, question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    erasing_ = buffer_.empty();
    beginTransfer();
    device_.session().writeScript(buffer_);
}

void ScriptPage::onScriptWritten(const core::Completion& done)
{
    if (done.result < 0) return showProgress(done.result);
    endTransfer();
    refreshInfo();
    showMessage(this, QMessageBox::Information,
                erasing_ ? message(Message::ScriptRemoved) : message(Message::ScriptSent));
}

void ScriptPage::onEraseClicked()
{
    if (device_.selectedHandle() == 0) return;
    if (currentPrompts().ask(this, QMessageBox::Warning, message(Message::DeleteScript),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    status_.setStatusText(StatusPanel::Transfer, {});
    device_.session().eraseScript();
}
