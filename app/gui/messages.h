// The program's messages, looked up by id: the English text is the default and the installed
// translation (Qt Linguist, context "TMainFrm" or "TCalcFrm", disambiguation "IDS_n") gives
// the text of the current language at the moment of the call.
#pragma once

#include <QString>

// IDS_n of the main window and the settings dialog; empty for an id that does not exist.
QString Ids(int id);

// IDS_n of the calculator window; empty for an id that does not exist.
QString CalcIds(int id);
