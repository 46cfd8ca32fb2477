// SPDX-License-Identifier: GPL-3.0-or-later
// The completion table and the reporting of failed requests.
//
// Every completion the session posts comes here (MainWindow::event) and goes to the handler
// registered for its id, with the completion's record: a success or progress value, and a
// failure too, so that a handler sees its request end (page.h, CompletionHandler). A failure
// is then reported here: first `requestFailed` lets the shell make waiting pages usable
// again; unless the handler reported it itself (FailureReport::Own), "xfer: " + the error text
// goes into the Transfer panel and a message box (one at a time: a box runs an event loop, in
// which further failures arrive); then `failureReported` lets the shell refresh the devices.
// When the thermometer refused in its own words ("error: no script"), those words are the
// error text and the box's message. Texts are those of the language at the moment of the
// failure.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>

#include "page.h"

class QWidget;

class CompletionDispatch final : public QObject
{
    Q_OBJECT

public:
    // `status` and `window` (parent of the message boxes) must outlive the dispatch.
    CompletionDispatch(StatusLine& status, QWidget* window);

    // Registers (or replaces) the handler of one id; ids without a handler do nothing but report
    // their failures.
    void setHandler(core::CompletionId id, CompletionHandler handler);
    // Hears every successful completion of `id` after its handler (the broker's link learns
    // the unit and factors the pages read); listeners cannot report failures.
    void addListener(core::CompletionId id, std::function<void(const core::Completion&)> listener);
    void dispatch(const core::Completion& completion);
    // The same without the report of a failure (a transfer ended early as the window closes):
    // the handler sees it, and `requestFailed` makes waiting pages usable again, no more.
    void dispatchQuietly(const core::Completion& completion);

signals:
    // A request of `id` failed; the failure is shown next.
    void requestFailed(core::CompletionId id);
    // The failure was shown.
    void failureReported();

private:
    StatusLine& status_;
    QWidget* window_;
    std::map<core::CompletionId, CompletionHandler> handlers_;
    std::multimap<core::CompletionId, std::function<void(const core::Completion&)>> listeners_;
    // The message box of a failed request is open (later failures only show in the panel).
    bool errorBoxOpen_ = false;
};
