// SPDX-License-Identifier: LGPL-2.1-or-later
// The HID layer's view of the machine: the list of every HID interface present, refreshed
// when the backend's monitor reports a change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "hid/backend.h"
#include "hid/device.h"

namespace hid {

class Controller
{
public:
    explicit Controller(std::unique_ptr<Backend> backend);
    virtual ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

protected:
    // Called for each connected device of a visit with its index in the list; false stops.
    using Visitor = std::function<bool(const DevicePtr& device, std::size_t index)>;

    // The hooks are set once by the derived class, before the monitor starts.
    void setHooks(std::function<void()> listChanged, Visitor visitor,
                  std::function<void(bool forced)> osDeviceChange);

    // A fresh device object for each of the interfaces; interfaces that cannot be opened or
    // identified are left out (and tried again next time).
    std::vector<DevicePtr> listDevices(std::vector<InterfaceInfo> interfaces);
    // Brings the list up to date: devices gone are disconnected and dropped, new ones
    // appended (a device already held is not looked at again); the list-changed hook runs
    // when something changed (always when forced).
    void rescan(bool forced);
    // Calls the visitor for each connected device; returns the number of those met.
    std::size_t visit();

    // The OS device-change hook runs on the monitor's thread, without the controller lock.
    void startMonitor();
    // Returns once the monitor's thread has ended. Call without holding any library lock.
    void stopMonitor();

    std::recursive_mutex controllerMutex_;

private:
    void onMonitorChange();

    const std::shared_ptr<Backend> backend_;
    std::function<void()> listChangedHook_;
    Visitor visitor_;
    std::function<void(bool)> osDeviceChangeHook_;
    std::vector<DevicePtr> devices_;
    // Identities of devices dropped from the list while the listing still showed them.
    std::unordered_set<std::uint64_t> departed_;
    bool monitoring_ = false;
};

}  // namespace hid
