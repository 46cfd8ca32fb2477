// The console page as the shell drives it: its data path and its editable state. The shell
// calls these as the selection and the tabs change (MainWindow::setConsoleControl registers
// the page); all on the user-interface thread.
#pragma once

#include "qev.h"

class ConsoleControl
{
public:
    virtual ~ConsoleControl() = default;
    // Switches the console's data path on for `handle` (QevSetDataHandler), and off for the
    // thermometer it was on before.
    virtual void attach(QevHandle handle) = 0;
    // Stops the prompt timer and switches the data path off for `handle`. Text already
    // received still shows.
    virtual void detach(QevHandle handle) = 0;
    // Editable with lime text (a thermometer is selected) or read-only with grey text.
    virtual void setEditable(bool editable) = 0;
};
