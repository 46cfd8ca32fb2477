// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/controller.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace hid {

namespace {

// Marks a device as being in a controller callback, so that the callback may query it.
class CallbackScope
{
public:
    explicit CallbackScope(Device& device) : device_(device) { device_.setInCallback(true); }
    ~CallbackScope() { device_.setInCallback(false); }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    Device& device_;
};

}  // namespace

Controller::Controller(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

Controller::~Controller()
{
    stopMonitor();
    std::lock_guard lock(controllerMutex_);
    listChangedHook_ = nullptr;
    visitor_ = nullptr;
    osDeviceChangeHook_ = nullptr;
    for (const auto& device : devices_)
        if (device->opened()) device->disconnect();
    devices_.clear();
}

void Controller::setHooks(std::function<void()> listChanged, Visitor visitor,
                          std::function<void(bool forced)> osDeviceChange)
{
    std::lock_guard lock(controllerMutex_);
    listChangedHook_ = std::move(listChanged);
    visitor_ = std::move(visitor);
    osDeviceChangeHook_ = std::move(osDeviceChange);
}

std::vector<DevicePtr> Controller::listDevices(std::vector<InterfaceInfo> interfaces)
{
    std::lock_guard lock(controllerMutex_);
    std::vector<DevicePtr> fresh;
    for (auto& interface : interfaces) {
        try {
            fresh.push_back(std::make_shared<Device>(backend_, std::move(interface)));
        } catch (const std::exception&) {
            // Not usable now; the next rescan tries again.
        }
    }
    return fresh;
}

void Controller::rescan(bool forced)
{
    std::lock_guard lock(controllerMutex_);
    auto present = backend_->listInterfaces();
    std::vector<std::uint64_t> listed;
    listed.reserve(present.size());
    for (const auto& interface : present) listed.push_back(interface.identity);
    bool changed = forced;

    // Keep a device only while it is connected and still present, from the last to the first.
    std::vector<bool> gone(devices_.size(), false);
    for (std::size_t i = devices_.size(); i-- > 0;) {
        const auto& device = devices_[i];
        bool found = false;
        if (device->connected()) {
            for (std::size_t j = present.size(); j-- > 0 && !found;)
                found = present[j].identity == device->identity();
        }
        if (!found) {
            device->disconnect();
            departed_.insert(device->identity());
            gone[i] = true;
            changed = true;
        }
    }
    std::vector<DevicePtr> kept;
    kept.reserve(devices_.size() + present.size());
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (!gone[i]) kept.push_back(std::move(devices_[i]));
    devices_ = std::move(kept);

    // A device already held keeps its object (and handle), and its node is not opened again:
    // only interfaces new to the list become device objects. A connection that has gone never
    // comes back under its identity: one still listed is its entry on the way out (its node
    // reported the unplug before sysfs let go of it).
    std::erase_if(present, [&](const InterfaceInfo& interface) {
        return departed_.count(interface.identity) != 0 ||
               std::any_of(devices_.begin(), devices_.end(), [&](const DevicePtr& device) {
                   return device->identity() == interface.identity;
               });
    });
    // Entries on the way out are gone for good once the listing no longer shows them.
    std::erase_if(departed_, [&](std::uint64_t identity) {
        return std::none_of(listed.begin(), listed.end(),
                            [&](std::uint64_t other) { return other == identity; });
    });
    bool appended = false;
    for (auto& device : listDevices(std::move(present))) {
        devices_.push_back(std::move(device));
        appended = true;
    }
    if ((appended || changed) && listChangedHook_) listChangedHook_();
}

std::size_t Controller::visit()
{
    std::lock_guard lock(controllerMutex_);
    std::size_t count = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const DevicePtr device = devices_[i];
        if (!device->connected()) continue;
        ++count;
        if (!visitor_) continue;
        bool goOn = true;
        {
            CallbackScope scope(*device);
            goOn = visitor_(device, i);
        }
        // Close whatever the visitor opened on a device nobody has announced.
        if (!device->opened()) device->closeChannels();
        if (!goOn) break;
    }
    return count;
}

void Controller::startMonitor()
{
    backend_->startMonitor([this] { onMonitorChange(); });
    monitoring_ = true;
}

void Controller::stopMonitor()
{
    if (!monitoring_) return;
    backend_->stopMonitor();
    monitoring_ = false;
}

void Controller::onMonitorChange()
{
    // The hook is called without the controller lock: it takes the instance lock, which
    // always comes before the controller lock.
    std::function<void(bool)> hook;
    {
        std::lock_guard lock(controllerMutex_);
        hook = osDeviceChangeHook_;
    }
    try {
        if (hook) hook(false);
    } catch (...) {
        // Out of memory or a failing system call: the next change rescans again.
    }
}

}  // namespace hid
