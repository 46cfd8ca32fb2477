#include "hid/controller.h"

#include <exception>
#include <utility>

namespace hid {

namespace {

// Marks a device as being in a controller callback, so that the callback may query it.
class Callback_scope
{
public:
    explicit Callback_scope(Device& device) : device_(device) { device_.set_in_callback(true); }
    ~Callback_scope() { device_.set_in_callback(false); }
    Callback_scope(const Callback_scope&) = delete;
    Callback_scope& operator=(const Callback_scope&) = delete;

private:
    Device& device_;
};

}  // namespace

Controller::Controller(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

Controller::~Controller()
{
    stop_monitor();
    std::lock_guard lock(controller_mutex_);
    list_changed_hook_ = nullptr;
    visitor_ = nullptr;
    os_device_change_hook_ = nullptr;
    for (const auto& device : devices_)
        if (device->opened()) device->disconnect();
    devices_.clear();
}

void Controller::set_hooks(std::function<void()> list_changed, Visitor visitor,
                           std::function<void(bool forced)> os_device_change)
{
    std::lock_guard lock(controller_mutex_);
    list_changed_hook_ = std::move(list_changed);
    visitor_ = std::move(visitor);
    os_device_change_hook_ = std::move(os_device_change);
}

std::vector<Device_ptr> Controller::list_devices()
{
    std::lock_guard lock(controller_mutex_);
    std::vector<Device_ptr> fresh;
    for (auto& interface : backend_->list_interfaces()) {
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
    std::lock_guard lock(controller_mutex_);
    auto fresh = list_devices();
    bool changed = forced;

    // Keep a device only while it is connected and still present, from the last to the first.
    std::vector<bool> gone(devices_.size(), false);
    for (std::size_t i = devices_.size(); i-- > 0;) {
        const auto& device = devices_[i];
        bool present = false;
        if (device->connected()) {
            for (std::size_t j = fresh.size(); j-- > 0;) {
                if (fresh[j]->identity() == device->identity()) {
                    present = true;
                    break;
                }
            }
        }
        if (!present) {
            device->disconnect();
            gone[i] = true;
            changed = true;
        }
    }
    std::vector<Device_ptr> kept;
    kept.reserve(devices_.size() + fresh.size());
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (!gone[i]) kept.push_back(std::move(devices_[i]));
    devices_ = std::move(kept);

    // A device already held keeps its object (and handle); the fresh duplicate is dropped.
    bool appended = false;
    const std::size_t held = devices_.size();
    for (auto& device : fresh) {
        bool known = false;
        for (std::size_t i = 0; i < held && !known; ++i)
            known = devices_[i]->identity() == device->identity() && devices_[i]->connected();
        if (!known) {
            devices_.push_back(std::move(device));
            appended = true;
        }
    }
    if ((appended || changed) && list_changed_hook_) list_changed_hook_();
}

std::size_t Controller::visit()
{
    std::lock_guard lock(controller_mutex_);
    std::size_t count = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const Device_ptr device = devices_[i];
        if (!device->connected()) continue;
        ++count;
        if (!visitor_) continue;
        bool go_on = true;
        {
            Callback_scope scope(*device);
            go_on = visitor_(device, i);
        }
        // Close whatever the visitor opened on a device nobody has announced.
        if (!device->opened()) device->close_channels();
        if (!go_on) break;
    }
    return count;
}

void Controller::start_monitor()
{
    backend_->start_monitor([this] { on_monitor_change(); });
    monitoring_ = true;
}

void Controller::stop_monitor()
{
    if (!monitoring_) return;
    backend_->stop_monitor();
    monitoring_ = false;
}

void Controller::on_monitor_change()
{
    // The hook is called without the controller lock: it takes the instance lock, which
    // always comes before the controller lock.
    std::function<void(bool)> hook;
    {
        std::lock_guard lock(controller_mutex_);
        hook = os_device_change_hook_;
    }
    try {
        if (hook) hook(false);
    } catch (...) {
        // Out of memory or a failing system call: the next change rescans again.
    }
}

}  // namespace hid
