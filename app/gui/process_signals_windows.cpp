// SPDX-License-Identifier: GPL-3.0-or-later
// handleProcessSignals on Windows: a console's control events (the program started from a
// console) end the program as signals do on Linux. Windows has no SIGXFSZ: a write beyond a
// quota fails like a full disk by itself.
#include <windows.h>

#include <QMetaObject>

#include "main_window.h"
#include "process_signals.h"

namespace {

MainWindow* endingWindow = nullptr;

// Runs on a thread of the system's own: it only queues the ending on the window's thread.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (!endingWindow) return FALSE;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            QMetaObject::invokeMethod(endingWindow, &MainWindow::endOnSignal, Qt::QueuedConnection);
            // The system ends the process once this returns from a close, logoff or
            // shutdown: the window gets its few seconds to keep the recording.
            if (event >= CTRL_CLOSE_EVENT) ::Sleep(5000);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void handleProcessSignals(MainWindow& window)
{
    endingWindow = &window;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
