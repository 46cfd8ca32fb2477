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

void CompletionDispatch::dispatch(const core::Completion& completion)
{
    const int result = completion.result;
    if (!errorTexts_) {
        std::array<QString, 9> texts;
        for (int code = 1; code <= 9; ++code)
            texts[static_cast<std::size_t>(code - 1)] = resultText(code);
        errorTexts_ = texts;
    }

    FailureReport report = FailureReport::Shell;
    const auto handler = handlers_.find(completion.id);
    if (handler != handlers_.end() && handler->second) report = handler->second(completion);
    if (result <= 0) return;

    emit requestFailed(completion.id);
    if (report == FailureReport::Own) {
        emit failureReported();
        return;
    }
    const QString text = result <= 9 ? (*errorTexts_)[static_cast<std::size_t>(result - 1)]
                                     : QString::number(result);
    status_.setStatusText(StatusPanel::Transfer, QStringLiteral("xfer: ") + text);

    // One message box at a time: a thermometer that stopped answering fails every request,
    // and each box would run an event loop of its own inside the last one.
    if (!errorBoxOpen_) {
        Message box = Message::OperationFailed;
        if (result == core::ResultCannotStopScript) box = Message::CannotStopScript;
        if (result == core::ResultFlashParamsUnknown) box = Message::FlashParamsUndefined;
        if (result == core::ResultScriptTooLarge) box = Message::ScriptTooLarge;
        errorBoxOpen_ = true;
        showMessage(window_, QMessageBox::Warning, message(box));
        errorBoxOpen_ = false;
    }

    emit failureReported();
}
