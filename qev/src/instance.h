// SPDX-License-Identifier: LGPL-2.1-or-later
// The library instance and the process-wide state that outlives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "hid/controller.h"
#include "qev.h"

namespace qev {

// The handler slots: written by atomic exchange, read at the moment of each call.
struct HandlerSlots
{
    std::atomic<QevPlugHandler> plug{nullptr};
    std::atomic<QevUnplugHandler> unplug{nullptr};
    std::atomic<QevEnumerateHandler> enumerate{nullptr};
    std::atomic<QevDeviceChangeHandler> deviceChange{nullptr};
};
HandlerSlots& handlerSlots();

// The data handlers by handle, kept across instances. Its lock is the innermost of the
// library: nothing is called while it is held.
class DataHandlerTable
{
public:
    void set(QevHandle handle, QevDataHandler handler);
    std::optional<QevDataHandler> find(QevHandle handle) const;

private:
    mutable std::mutex mutex_;
    std::map<QevHandle, QevDataHandler> handlers_;
};
DataHandlerTable& dataHandlerTable();

// Whether the calling thread is running a plug, unplug, enumerate or data handler (the tables
// are being walked, or a read thread would have to stop itself).
bool inHandler();
// Whether it is running any handler, the device-change handler included.
bool inAnyHandler();

class Instance final : public hid::Controller
{
public:
    explicit Instance(std::unique_ptr<hid::Backend> backend);
    ~Instance() override;

    // Starts the monitor and takes the first inventory; no handler is called.
    void start();
    // From now on the list-changed hook reaches the device-change handler.
    void enableHooks();

    bool isHandleValid(QevHandle handle);
    void enumerate();
    QevHandle checkoutBySerialNumber(const wchar_t* serial);
    void setDataHandler(QevHandle handle, QevDataHandler handler);
    QevResult send(QevHandle handle, const void* data, int size);
    QevResult receive(QevHandle handle, void* buffer, int size, int timeoutMs, int* received);
    QevResult getSerialNumber(QevHandle handle, wchar_t* buffer, int count);
    QevResult flushInputQueue(QevHandle handle);

private:
    // The handle's device while it is announced and connected; nullptr otherwise. The caller
    // holds the instance lock.
    hid::DevicePtr validDevice(QevHandle handle) const;
    // The same, under the instance lock taken for the look-up only: the device is then used
    // without it, so that a device that is slow to answer holds up no other caller.
    hid::DevicePtr deviceForCall(QevHandle handle) const;
    void onOsDeviceChange(bool forced);
    hid::DataHandler delivery(QevHandle handle, QevDataHandler handler);
    void arm(const hid::DevicePtr& device, QevHandle handle, QevDataHandler handler);

    void plugHook(QevHandle handle);
    void unplugHook(QevHandle handle);
    bool enumerateHook(QevHandle handle);
    void deviceChangeHook();

    // Recursive: handlers call back into the library on the thread that holds it.
    mutable std::recursive_mutex mutex_;
    std::map<QevHandle, hid::DevicePtr> handles_;  // announced, not yet withdrawn
    std::map<QevHandle, hid::DevicePtr> scan_;     // thermometers present, during enumerate
    bool hooksEnabled_ = false;
    bool listChanged_ = false;  // set by a rescan; the device-change handler is due
};

// The instance, nullptr while there is none.
Instance* instance();
// QevInit and QevDeinit.
bool createInstance();
void destroyInstance();

}  // namespace qev
