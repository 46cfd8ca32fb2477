// The HID layer's view of the machine: the list of every HID interface present, refreshed
// when the backend's monitor reports a change.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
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
    using Visitor = std::function<bool(const Device_ptr& device, std::size_t index)>;

    // The hooks are set once by the derived class, before the monitor starts.
    void set_hooks(std::function<void()> list_changed, Visitor visitor,
                   std::function<void(bool forced)> os_device_change);

    // A fresh device object for every interface present; interfaces that cannot be opened or
    // identified are left out (and tried again next time).
    std::vector<Device_ptr> list_devices();
    // Brings the list up to date: devices gone are disconnected and dropped, new ones
    // appended; the list-changed hook runs when something changed (always when forced).
    void rescan(bool forced);
    // Calls the visitor for each connected device; returns the number of those met.
    std::size_t visit();

    // The OS device-change hook runs on the monitor's thread, without the controller lock.
    void start_monitor();
    // Returns once the monitor's thread has ended. Call without holding any library lock.
    void stop_monitor();

    std::recursive_mutex controller_mutex_;

private:
    void on_monitor_change();

    const std::shared_ptr<Backend> backend_;
    std::function<void()> list_changed_hook_;
    Visitor visitor_;
    std::function<void(bool)> os_device_change_hook_;
    std::vector<Device_ptr> devices_;
    bool monitoring_ = false;
};

}  // namespace hid
