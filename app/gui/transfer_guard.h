// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the window from closing, and the session from being pointed at another thermometer,
// in the middle of a long transfer (a log or script download, a script upload): the session
// completes every command it runs, so that the thermometer's flash is never left half-written,
// and the window must neither freeze meanwhile nor go without saying so.
//
// The shell asks it before it closes (mayClose, or mayEnd on a termination signal) and before
// it re-points the session (maySwitch). With a transfer on its way it asks the user "A script
// upload is running (n %). Wait until it ends?"; on Yes it keeps the shell's continuation and
// calls it once the session is idle, showing the progress in the Transfer panel meanwhile; on
// No nothing happens. A second close while waiting, or a second signal, ends sooner where that
// is safe (DeviceSession::endSoon: a download at once, an upload at its next safe point). It
// also gives the console the running transfer's text.
//
// User-interface thread only. The shell tells it of every completion (observe before the
// dispatch, settle after it) and of every change of the selection (settle).
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "core/device/device_session.h"
#include "page.h"

class QWidget;

class TransferGuard final : public QObject
{
    Q_OBJECT

public:
    // `status` and `window` (parent of the question) must outlive it.
    TransferGuard(StatusLine& status, QWidget* window);

    // The session is created during start-up; null: nothing ever waits.
    void setSession(core::DeviceSession* session) { session_ = session; }

    // A completion before it is dispatched: the transfer's progress and end.
    void observe(const core::Completion& completion);
    // After a completion was dispatched, or the selection changed: the waiting continuation
    // runs (queued) once the session is idle.
    void settle();

    // The user closes the window: true when it may close now. Otherwise the window stays
    // open (the caller ignores the close): a transfer on its way is asked about, and on Yes
    // (or when only short commands are left) `close` runs once the session is idle. Asked
    // again while it waits, the transfer ends at its next safe point, then `close` runs.
    bool mayClose(std::function<void()> close);
    // A termination signal: nothing is asked. True when the window may close now; otherwise
    // a download ends at once and an upload or erase completes, then `close` runs. A second
    // call (a second signal) ends an upload at its next safe point.
    bool mayEnd(std::function<void()> close);
    // The user chose the thermometer `serial`: true when the session may be re-pointed now.
    // Otherwise, with a transfer on its way, the user is asked, and on Yes `switchTo` runs
    // once the session is idle; false then, and the selection stays as it was meanwhile.
    // While the window waits to close, nothing is switched.
    bool maySwitch(const QString& serial, std::function<void()> switchTo);

    // The program is ending on a signal: completions are no longer worth showing (a page's
    // message box would wait for a user who is gone).
    bool endingOnSignal() const { return signalled_; }
    // A close or a signal ends the running transfer early: its failure is not worth a box.
    bool hurrying() const { return hurrying_; }

    // "A script upload is running (42 %)." for the running or queued long transfer; empty
    // when none is on its way.
    QString runningText() const;

signals:
    // The running transfer, its progress or runningText's language changed.
    void transferChanged();

private:
    enum class Waiting { None, Close, Switch };

    std::optional<core::CompletionId> pendingTransfer() const;
    int percentOf(core::CompletionId id) const;
    QString question(core::CompletionId id) const;
    // Keeps `then` for when the session is idle and shows the wait.
    void wait(Waiting waiting, std::function<void()> then, const QString& serial = {});
    void hurry(core::DeviceSession::EndSoon how);
    void showWait();
    // Forgets the continuation and the wait's text in the Transfer panel.
    void stopWaiting();
    // transferChanged, when runningText changed.
    void announce();

    StatusLine& status_;
    QWidget* window_;
    core::DeviceSession* session_ = nullptr;

    // The last progress seen, and of which transfer.
    std::optional<core::CompletionId> progressId_;
    int percent_ = 0;

    Waiting waiting_ = Waiting::None;
    std::function<void()> then_;
    QString switchSerial_;
    QString shownWait_;  // what the Transfer panel shows of the wait
    QString lastRunningText_;
    bool settling_ = false;
    bool signalled_ = false;
    bool hurrying_ = false;
};
