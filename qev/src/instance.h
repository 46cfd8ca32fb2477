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
struct Handler_slots
{
    std::atomic<QevPlugHandler> plug{nullptr};
    std::atomic<QevUnplugHandler> unplug{nullptr};
    std::atomic<QevEnumerateHandler> enumerate{nullptr};
    std::atomic<QevDeviceChangeHandler> device_change{nullptr};
};
Handler_slots& handler_slots();

// The data handlers by handle, kept across instances. Its lock is the innermost of the
// library: nothing is called while it is held.
class Data_handler_table
{
public:
    void set(QevHandle handle, QevDataHandler handler);
    std::optional<QevDataHandler> find(QevHandle handle) const;

private:
    mutable std::mutex mutex_;
    std::map<QevHandle, QevDataHandler> handlers_;
};
Data_handler_table& data_handler_table();

// Whether the calling thread is running a plug, unplug, enumerate or data handler (the tables
// are being walked, or a read thread would have to stop itself).
bool in_handler();
// Whether it is running any handler, the device-change handler included.
bool in_any_handler();

class Qev final : public hid::Controller
{
public:
    explicit Qev(std::unique_ptr<hid::Backend> backend);
    ~Qev() override;

    // Starts the monitor and takes the first inventory; no handler is called.
    void start();
    // From now on the list-changed hook reaches the device-change handler.
    void enable_hooks();

    bool is_handle_valid(QevHandle handle);
    void enumerate();
    QevHandle checkout_by_serial_number(const wchar_t* serial);
    void set_data_handler(QevHandle handle, QevDataHandler handler);
    QevResult send(QevHandle handle, const void* data, int size);
    QevResult receive(QevHandle handle, void* buffer, int size, int timeout_ms, int* received);
    QevResult get_serial_number(QevHandle handle, wchar_t* buffer, int count);
    QevResult flush_input_queue(QevHandle handle);

private:
    // The handle's device while it is announced and connected; nullptr otherwise. The caller
    // holds the instance lock.
    hid::Device_ptr valid_device(QevHandle handle) const;
    // The same, under the instance lock taken for the look-up only: the device is then used
    // without it, so that a device that is slow to answer holds up no other caller.
    hid::Device_ptr device_for_call(QevHandle handle) const;
    void on_os_device_change(bool forced);
    hid::Data_handler delivery(QevHandle handle, QevDataHandler handler);
    void arm(const hid::Device_ptr& device, QevHandle handle, QevDataHandler handler);

    void plug_hook(QevHandle handle);
    void unplug_hook(QevHandle handle);
    bool enumerate_hook(QevHandle handle);
    void device_change_hook();

    // Recursive: handlers call back into the library on the thread that holds it.
    mutable std::recursive_mutex mutex_;
    std::map<QevHandle, hid::Device_ptr> handles_;  // announced, not yet withdrawn
    std::map<QevHandle, hid::Device_ptr> scan_;     // thermometers present, during enumerate
    bool hooks_enabled_ = false;
    bool list_changed_ = false;  // set by a rescan; the device-change handler is due
};

// The instance, nullptr while there is none.
Qev* instance();
// QevInit and QevDeinit.
bool create_instance();
void destroy_instance();

}  // namespace qev
