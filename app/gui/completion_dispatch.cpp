// SPDX-License-Identifier: GPL-3.0-or-later
#include "completion_dispatch.h"

#include "messages.h"
#include "prompts.h"

CompletionDispatch::CompletionDispatch(StatusLine& status, QWidget* window)
    : QObject(window), status_(status), window_(window)
{
}

void CompletionDispatch::setHandler(core::CompletionId id, CompletionHandler handler)
{
    handlers_[id] = std::move(handler);
}

void CompletionDispatch::dispatchQuietly(const core::Completion& completion)
{
    const auto handler = handlers_.find(completion.id);
    if (handler != handlers_.end() && handler->second) handler->second(completion);
    if (completion.result > 0) emit requestFailed(completion.id);
}

void CompletionDispatch::addListener(core::CompletionId id,
                                     std::function<void(const core::Completion&)> listener)
{
    listeners_.emplace(id, std::move(listener));
}

void CompletionDispatch::dispatch(const core::Completion& completion)
{
    const int result = completion.result;
    FailureReport report = FailureReport::Shell;
    const auto handler = handlers_.find(completion.id);
    if (handler != handlers_.end() && handler->second) report = handler->second(completion);
    if (result == 0) {
        const auto [first, last] = listeners_.equal_range(completion.id);
        for (auto it = first; it != last; ++it) it->second(completion);
    }
    if (result <= 0) return;

    emit requestFailed(completion.id);
    if (report == FailureReport::Own) {
        emit failureReported();
        return;
    }
    const QString refusal =
        QString::fromUtf8(completion.deviceError.data(), qsizetype(completion.deviceError.size()));
    status_.setStatusText(
        StatusPanel::Transfer,
        QStringLiteral("xfer: ") + (refusal.isEmpty() ? resultText(result) : refusal));

    // One message box at a time: a thermometer that stopped answering fails every request,
    // and each box would run an event loop of its own inside the last one.
    if (!errorBoxOpen_) {
        Message box = Message::OperationFailed;
        if (result == core::ResultCannotStopScript) box = Message::CannotStopScript;
        if (result == core::ResultFlashParamsUnknown) box = Message::FlashParamsUndefined;
        if (result == core::ResultScriptTooLarge) box = Message::ScriptTooLarge;
        errorBoxOpen_ = true;
        showMessage(window_, QMessageBox::Warning,
                    refusal.isEmpty()
                        ? message(box)
                        : tr("The thermometer refused the request:\n%1").arg(refusal));
        errorBoxOpen_ = false;
    }

    emit failureReported();
}
