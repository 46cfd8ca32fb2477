// The console page as the shell drives it: its data path and its editable state. The console
// page registers itself with MainWindow::setConsoleControl.
#pragma once

#include "qev.h"

class ConsoleControl
{
public:
    virtual ~ConsoleControl() = default;
    // Switches the console's data path on for `handle` (QevSetDataHandler).
    virtual void attach(QevHandle handle) = 0;
    // Stops the prompt timer and switches the data path off for `handle`.
    virtual void detach(QevHandle handle) = 0;
    // Editable with lime text (a thermometer is selected) or read-only with grey text.
    virtual void setEditable(bool editable) = 0;
    // Received text is waiting (posted by MainWindow::postConsoleText).
    virtual void consoleText() = 0;
};
