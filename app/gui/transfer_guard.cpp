// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer_guard.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

#include "prompts.h"

TransferGuard::TransferGuard(StatusLine& status, QWidget* window)
    : QObject(window), status_(status), window_(window)
{
}

void TransferGuard::observe(const core::Completion& completion)
{
    if (!core::isLongTransfer(completion.id)) return;
    if (completion.result < 0) {
        progressId_ = completion.id;
        // The last progress value may be 101 by rounding.
        percent_ = std::min(-completion.result, 100);
    } else if (progressId_ == completion.id) {
        progressId_.reset();
        percent_ = 0;
    }
    showWait();
    announce();
}

void TransferGuard::announce()
{
    const QString text = runningText();
    if (text == lastRunningText_) return;
    lastRunningText_ = text;
    emit transferChanged();
}

std::optional<core::CompletionId> TransferGuard::pendingTransfer() const
{
    if (!session_) return std::nullopt;
    return session_->activity().transfer;
}

int TransferGuard::percentOf(core::CompletionId id) const
{
    return progressId_ == id ? percent_ : 0;
}

QString TransferGuard::runningText() const
{
    const auto transfer = pendingTransfer();
    if (!transfer) return {};
    const int percent = percentOf(*transfer);
    switch (*transfer) {
        case core::CompletionId::ReadLog:
            return tr("A log download is running (%1 %).").arg(percent);
        case core::CompletionId::ReadScript:
            return tr("A script download is running (%1 %).").arg(percent);
        default:
            return tr("A script upload is running (%1 %).").arg(percent);
    }
}

QString TransferGuard::question(core::CompletionId id) const
{
    const int percent = percentOf(id);
    switch (id) {
        case core::CompletionId::ReadLog:
            return tr("A log download is running (%1 %). Wait until it ends?").arg(percent);
        case core::CompletionId::ReadScript:
            return tr("A script download is running (%1 %). Wait until it ends?").arg(percent);
        default:
            return tr("A script upload is running (%1 %). Wait until it ends?").arg(percent);
    }
}

bool TransferGuard::mayClose(std::function<void()> close)
{
    // Asked again while it waits: the user wants out; the transfer ends where that is safe.
    if (waiting_ == Waiting::Close) {
        hurry(core::DeviceSession::EndSoon::StopWrites);
        return false;
    }
    if (!session_) return true;
    const auto activity = session_->activity();
    if (activity.idle) return true;
    // Short commands (a measurement, a settings write) end within seconds: the window waits
    // for them without a question.
    if (activity.transfer &&
        currentPrompts().ask(window_, QMessageBox::Question, question(*activity.transfer),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    wait(Waiting::Close, std::move(close));
    return false;
}

bool TransferGuard::mayEnd(std::function<void()> close)
{
    signalled_ = true;
    if (waiting_ == Waiting::Close) {
        hurry(core::DeviceSession::EndSoon::StopWrites);
        return false;
    }
    if (!session_ || session_->activity().idle) return true;
    // A download is worth nothing to a program that ends; the script the user sent arrives
    // whole (an upload takes seconds, the session manager's patience is longer).
    wait(Waiting::Close, std::move(close));
    hurry(core::DeviceSession::EndSoon::FinishWrites);
    return false;
}

bool TransferGuard::maySwitch(const QString& serial, std::function<void()> switchTo)
{
    if (waiting_ == Waiting::Close) return false;
    const auto transfer = pendingTransfer();
    if (!transfer) {
        // This choice is the last word: an earlier one still waiting is dropped.
        if (waiting_ == Waiting::Switch) stopWaiting();
        return true;
    }
    if (currentPrompts().ask(window_, QMessageBox::Question, question(*transfer),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    wait(Waiting::Switch, std::move(switchTo), serial);
    return false;
}

void TransferGuard::wait(Waiting waiting, std::function<void()> then, const QString& serial)
{
    waiting_ = waiting;
    then_ = std::move(then);
    switchSerial_ = serial;
    showWait();
    // The transfer may have ended while the question was open.
    settle();
}

void TransferGuard::hurry(core::DeviceSession::EndSoon how)
{
    hurrying_ = true;
    if (session_) session_->endSoon(how);
    showWait();
    // Only queued commands may have been left: nothing will complete then.
    settle();
}

void TransferGuard::showWait()
{
    if (waiting_ == Waiting::None) return;
    const auto transfer = pendingTransfer();
    QString text;
    if (hurrying_ && transfer)
        text = tr("Ending the transfer early, then closing");
    else if (transfer && waiting_ == Waiting::Close)
        text = tr("%1 % done, then closing").arg(percentOf(*transfer));
    else if (transfer)
        text = tr("%1 % done, then switching to %2").arg(percentOf(*transfer)).arg(switchSerial_);
    if (text == shownWait_) return;
    // The panel is the pages' too: only a text of the wait's own is replaced.
    if (shownWait_.isEmpty() || status_.statusText(StatusPanel::Transfer) == shownWait_)
        status_.setStatusText(StatusPanel::Transfer, text);
    shownWait_ = text;
}

void TransferGuard::stopWaiting()
{
    waiting_ = Waiting::None;
    then_ = {};
    if (!shownWait_.isEmpty() && status_.statusText(StatusPanel::Transfer) == shownWait_)
        status_.setStatusText(StatusPanel::Transfer, {});
    shownWait_.clear();
}

void TransferGuard::settle()
{
    announce();
    if (waiting_ == Waiting::None || settling_) return;
    const auto ready = [this] {
        if (!session_) return true;
        const auto activity = session_->activity();
        // A close waits for everything; a switch only for the transfer (setHandle drops the
        // rest and waits for a short command itself).
        return waiting_ == Waiting::Close ? activity.idle : !activity.transfer;
    };
    if (!ready()) return;
    // Queued: the completion that made the session idle is dispatched first (a page's "done"
    // message included), and the shell's continuation runs outside of it.
    settling_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, ready] {
            settling_ = false;
            if (waiting_ == Waiting::None || !ready()) return;
            auto then = std::exchange(then_, {});
            stopWaiting();
            if (then) then();
            // The close did not happen after all (the user kept unsaved data): back to normal.
            hurrying_ = false;
        },
        Qt::QueuedConnection);
}
