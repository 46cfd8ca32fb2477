// SPDX-License-Identifier: GPL-3.0-or-later
// The "Console" page: a raw terminal to the selected thermometer. A line typed after the
// prompt ">" goes to the thermometer as UTF-8 with a line feed, through the session's queue
// (DeviceSession::sendConsoleLine), so that it never goes out in the middle of a command;
// whatever the thermometer sends while no command runs arrives through the library's data
// path (core::ConsoleFeed, on the read thread, switched by the session) and is appended here
// once the page's posted event comes. "clr" clears the console; Up and Down recall the last
// ten lines. While a long transfer runs, a line above the console says so.
//
// A page of the main window (page.h): it reaches the shell only through DeviceAccess (the
// session), and the shell reaches it only through its Page hooks. It listens to the selected
// thermometer while its tab is shown (shown, hidden, selectionChanging, selectionChanged) and is
// editable, with lime text, while a thermometer is selected.
#pragma once

#include <QString>
#include <QStringDecoder>
#include <QWidget>

#include "command_history.h"
#include "core/device/console_feed.h"
#include "page.h"

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QTimer;

class ConsolePage final : public QWidget, public Page
{
    Q_OBJECT
public:
    // The prompt follows the last activity (Enter, received text) after this delay.
    static constexpr int promptDelayMs = 60;
    // Lines kept; the oldest go first, so a device that floods the console cannot grow the
    // window's memory without bound.
    static constexpr int maxLines = 10000;

    // `device` must outlive the page, and its session must outlive the page's listening
    // (the shell hides the page before it destroys the session). The console starts
    // read-only, with its prompt.
    explicit ConsolePage(DeviceAccess& device, QWidget* parent = nullptr);
    ~ConsolePage() override;

    // --- Page ---
    void shown() override;
    void hidden() override;
    void selectionChanging(QevHandle previous, QevHandle next) override;
    void selectionChanged(QevHandle previous, QevHandle current) override;
    void transferChanged(const QString& text) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Its test reads the history, which only the keys show otherwise.
    friend class ConsolePageTest;

    // The session hands the feed what the selected thermometer says while no command runs;
    // detaching stops the prompt timer too. Text already received still shows.
    void attach();
    void detach();
    void setEditable(bool editable);
    bool onKeyPressed(const QKeyEvent& key);
    void onEnter();
    void onPromptTimerTimeout();
    void showReceived();
    // Appends `text` to the last line (line feeds make new lines) and puts the caret at the end.
    void append(const QString& text);
    void replaceLastLine(const QString& text);
    void retranslate();

    DeviceAccess& device_;
    QLabel* transferLine_ = nullptr;
    QString transfer_;
    QPlainTextEdit* edit_ = nullptr;
    QTimer* promptTimer_ = nullptr;
    CommandHistory history_;
    // Keeps a character's incomplete bytes for the next chunk.
    QStringDecoder decoder_{QStringDecoder::Utf8};
    // The received text ended in a carriage return: a line feed right after it is the same
    // line break.
    bool afterCarriageReturn_ = false;
    // The session hands the feed what arrives (attach, until detach).
    bool listening_ = false;
    // The page's tab is the current one.
    bool shown_ = false;
    // Last: destroyed first, so that the read thread is stopped before anything it posts to.
    core::ConsoleFeed feed_;
};
