// Placeholder exports: no backend yet, so the library never has an instance.
#include "qev.h"

extern "C" {
bool QevInit(void) { return false; }
void QevDeinit(void) {}
bool QevIsHandleValid(QevHandle) { return false; }
QevPlugHandler QevSetPlugHandler(QevPlugHandler) { return nullptr; }
QevUnplugHandler QevSetUnplugHandler(QevUnplugHandler) { return nullptr; }
QevEnumerateHandler QevSetEnumerateHandler(QevEnumerateHandler) { return nullptr; }
QevDeviceChangeHandler QevSetDeviceChangeHandler(QevDeviceChangeHandler) { return nullptr; }
void QevSetDataHandler(QevHandle, QevDataHandler) {}
void QevEnumerate(void) {}
QevHandle QevCheckoutBySerialNumber(const wchar_t*) { return 0; }
QevResult QevSend(QevHandle, const void*, int) { return QevInvalidHandle; }
QevResult QevReceive(QevHandle, void*, int, int, int*) { return QevInvalidHandle; }
QevResult QevGetSerialNumber(QevHandle, wchar_t*, int) { return QevInvalidHandle; }
QevResult QevFlushInputQueue(QevHandle) { return QevInvalidHandle; }
}
