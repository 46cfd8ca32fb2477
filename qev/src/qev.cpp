// SPDX-License-Identifier: LGPL-2.1-or-later
// The fourteen exports. None lets an exception out: an unexpected failure inside becomes
// QevApiError where a result is returned, and "nothing happened" elsewhere.
#include "qev.h"

#include "instance.h"

using qev::handlerSlots;
using qev::instance;

extern "C" {

// Failure has one form here: createInstance returning false and an exception both come back as
// false.
bool QevInit(void)
{
    try {
        return qev::createInstance();
    } catch (...) {
        return false;
    }
}

// There is no result to report a failure through, so the empty catch swallows it and the caller
// sees a normal return.
void QevDeinit(void)
{
    try {
        qev::destroyInstance();
    } catch (...) {
    }
}

// Without an instance the && stops before the call, so every handle counts as invalid before
// QevInit and after QevDeinit.
bool QevIsHandleValid(QevHandle handle)
{
    try {
        auto* lib = instance();
        return lib && lib->isHandleValid(handle);
    } catch (...) {
        return false;
    }
}

// The exchange hands back the handler that was in the slot before, so a caller can put it back
// later. The slot belongs to the process, so this works with no instance; nullptr empties it. The
// three setters below work the same way.
QevPlugHandler QevSetPlugHandler(QevPlugHandler handler)
{
    return handlerSlots().plug.exchange(handler);
}

QevUnplugHandler QevSetUnplugHandler(QevUnplugHandler handler)
{
    return handlerSlots().unplug.exchange(handler);
}

QevEnumerateHandler QevSetEnumerateHandler(QevEnumerateHandler handler)
{
    return handlerSlots().enumerate.exchange(handler);
}

QevDeviceChangeHandler QevSetDeviceChangeHandler(QevDeviceChangeHandler handler)
{
    return handlerSlots().deviceChange.exchange(handler);
}

void QevSetDataHandler(QevHandle handle, QevDataHandler handler)
{
    try {
        // With no instance the handler goes straight into the process-wide table, which is kept
        // across instances, so one set before QevInit is not lost.
        if (auto* lib = instance())
            lib->setDataHandler(handle, handler);
        else
            qev::dataHandlerTable().set(handle, handler);
    } catch (...) {
    }
}

void QevEnumerate(void)
{
    try {
        // From inside a plug, unplug, enumerate or data handler the tables are being walked; a
        // nested update could only harm. The device-change handler runs outside all of that.
        if (qev::inHandler()) return;
        // With no instance this is a silent no-op.
        if (auto* lib = instance()) lib->enumerate();
    } catch (...) {
    }
}

QevHandle QevCheckoutBySerialNumber(const wchar_t* serial)
{
    try {
        auto* lib = instance();
        // A null serial is stopped here and never reaches the instance. It gives 0, as do a
        // missing instance and an exception.
        return serial && lib ? lib->checkoutBySerialNumber(serial) : 0;
    } catch (...) {
        return 0;
    }
}

// Without an instance no handle can be valid, so the answer is QevInvalidHandle and not
// QevApiError, which is kept for exceptions.
QevResult QevSend(QevHandle handle, const void* data, int size)
{
    try {
        auto* lib = instance();
        return lib ? lib->send(handle, data, size) : QevInvalidHandle;
    } catch (...) {
        return QevApiError;
    }
}

// With no instance neither buffer nor received is written, so a caller must look at the result
// before using them.
QevResult QevReceive(QevHandle handle, void* buffer, int size, int timeoutMs, int* received)
{
    try {
        auto* lib = instance();
        return lib ? lib->receive(handle, buffer, size, timeoutMs, received) : QevInvalidHandle;
    } catch (...) {
        return QevApiError;
    }
}

// count is in wchar_t elements, not bytes.
QevResult QevGetSerialNumber(QevHandle handle, wchar_t* buffer, int count)
{
    try {
        auto* lib = instance();
        return lib ? lib->getSerialNumber(handle, buffer, count) : QevInvalidHandle;
    } catch (...) {
        return QevApiError;
    }
}

QevResult QevFlushInputQueue(QevHandle handle)
{
    try {
        auto* lib = instance();
        return lib ? lib->flushInputQueue(handle) : QevInvalidHandle;
    } catch (...) {
        return QevApiError;
    }
}

}  // extern "C"
