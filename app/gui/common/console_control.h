// The console page as the shell drives it: its data path and its editable state. The shell
// calls these as the selection and the tabs change (MainWindow::setConsoleControl registers
// the page); all on the user-interface thread.
#pragma once

#include <QString>

#include "qev.h"

class ConsoleControl
{
public:
    virtual ~ConsoleControl() = default;
    // The console listens to `handle`, the selected thermometer: the session hands it what
    // the thermometer says while no command runs (DeviceSession::setConsoleFeed).
    virtual void attach(QevHandle handle) = 0;
    // Stops the prompt timer and stops listening to `handle`. Text already received still
    // shows.
    virtual void detach(QevHandle handle) = 0;
    // Editable with lime text (a thermometer is selected) or read-only with grey text.
    virtual void setEditable(bool editable) = 0;
    // What keeps the console from hearing the thermometer now: the text of a long transfer
    // on its way ("A script upload is running (42 %)."), or empty for none.
    virtual void showTransfer(const QString& text) = 0;
};
