// SPDX-License-Identifier: GPL-3.0-or-later
// How the program answers the signals that end or would kill it.
#pragma once

class MainWindow;

// SIGTERM, SIGHUP and SIGINT (on Windows, a console's Ctrl+C, Ctrl+Break, closing, logoff and
// shutdown) end the program without a question: the main window keeps a
// modified recording in a new autosave file and closes (MainWindow::endOnSignal). The handler
// only wakes the event loop; further signals while ending are ignored. SIGXFSZ is ignored, so
// that a write beyond the file-size limit fails like a full disk instead of killing the
// program. `window` must outlive the handling (it is the program's main window).
void handleProcessSignals(MainWindow& window);
