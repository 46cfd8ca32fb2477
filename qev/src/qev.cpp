// The fourteen exports. None lets an exception out: an unexpected failure inside becomes
// QevApiError where a result is returned, and "nothing happened" elsewhere.
#include "qev.h"

#include "instance.h"

using qev::handler_slots;
using qev::instance;

extern "C" {

bool QevInit(void)
{
    try {
        return qev::create_instance();
    } catch (...) {
        return false;
    }
}

void QevDeinit(void)
{
    try {
        qev::destroy_instance();
    } catch (...) {
    }
}

bool QevIsHandleValid(QevHandle handle)
{
    try {
        auto* lib = instance();
        return lib && lib->is_handle_valid(handle);
    } catch (...) {
        return false;
    }
}

QevPlugHandler QevSetPlugHandler(QevPlugHandler handler)
{
    return handler_slots().plug.exchange(handler);
}

QevUnplugHandler QevSetUnplugHandler(QevUnplugHandler handler)
{
    return handler_slots().unplug.exchange(handler);
}

QevEnumerateHandler QevSetEnumerateHandler(QevEnumerateHandler handler)
{
    return handler_slots().enumerate.exchange(handler);
}

QevDeviceChangeHandler QevSetDeviceChangeHandler(QevDeviceChangeHandler handler)
{
    return handler_slots().device_change.exchange(handler);
}

void QevSetDataHandler(QevHandle handle, QevDataHandler handler)
{
    try {
        if (auto* lib = instance())
            lib->set_data_handler(handle, handler);
        else
            qev::data_handler_table().set(handle, handler);
    } catch (...) {
    }
}

void QevEnumerate(void)
{
    try {
        // From inside a plug, unplug, enumerate or data handler the tables are being walked; a
        // nested update could only harm. The device-change handler runs outside all of that.
        if (qev::in_handler()) return;
        if (auto* lib = instance()) lib->enumerate();
    } catch (...) {
    }
}

QevHandle QevCheckoutBySerialNumber(const wchar_t* serial)
{
    try {
        auto* lib = instance();
        return serial && lib ? lib->checkout_by_serial_number(serial) : 0;
    } catch (...) {
        return 0;
    }
}

QevResult QevSend(QevHandle handle, const void* data, int size)
{
    try {
        auto* lib = instance();
        return lib ? lib->send(handle, data, size) : QevInvalidHandle;
    } catch (...) {
        return QevApiError;
    }
}

QevResult QevReceive(QevHandle handle, void* buffer, int size, int timeout_ms, int* received)
{
    try {
        auto* lib = instance();
        return lib ? lib->receive(handle, buffer, size, timeout_ms, received) : QevInvalidHandle;
    } catch (...) {
        return QevApiError;
    }
}

QevResult QevGetSerialNumber(QevHandle handle, wchar_t* buffer, int count)
{
    try {
        auto* lib = instance();
        return lib ? lib->get_serial_number(handle, buffer, count) : QevInvalidHandle;
    } catch (...) {
        return QevApiError;
    }
}

QevResult QevFlushInputQueue(QevHandle handle)
{
    try {
        auto* lib = instance();
        return lib ? lib->flush_input_queue(handle) : QevInvalidHandle;
    } catch (...) {
        return QevApiError;
    }
}

}  // extern "C"
