// The library instance.
//
// Lock order: instance lock, then controller lock, then a device's lock, then the lock of a
// device's read channel; the data-handler table's lock is innermost and nothing is called
// while it is held. Both paths that need the instance and the controller take them in that
// order: QevEnumerate holds the instance lock and visits (controller lock); the monitor thread
// takes the instance lock first, then rescans (controller lock), and reads the controller's
// hook under the controller lock alone, releasing it before the call. So no two threads can
// hold one of these locks each while waiting for the other.
//
// What waits for a device. The exports that use one device (send, receive, flush, serial
// number) hold the instance lock only to look the handle up; the transfer runs under the
// device's own locks, and a read waits under its channel's lock alone. So a device that is
// slow to answer, or never ends its answer, holds up no other handle, no enumeration and no
// rescan. The device-change handler runs on the monitor thread after the rescan, with no lock
// held, so that it may call QevEnumerate itself.
//
// Waiting for threads. Read threads are stopped (and joined) only by threads that hold the
// instance lock. A read thread never waits for a lock unconditionally: it tries the device
// lock and the instance lock and gives up once it is asked to stop, and it delivers data with
// the instance lock held, so a data handler that calls back into the library never waits for
// the instance lock either. The monitor thread, which does wait for the instance lock, is
// stopped by QevDeinit before it takes any lock.
#include "instance.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "hid/read_thread.h"
#include "transport.h"

namespace qev {

namespace {

thread_local int handler_depth = 0;         // plug, unplug, enumerate, data
thread_local int change_handler_depth = 0;  // device-change

// Marks the calling thread as running one of the program's handlers.
class Scoped_call
{
public:
    explicit Scoped_call(int& depth) : depth_(depth) { ++depth_; }
    ~Scoped_call() { --depth_; }
    Scoped_call(const Scoped_call&) = delete;
    Scoped_call& operator=(const Scoped_call&) = delete;

private:
    int& depth_;
};
struct Handler_call : Scoped_call
{
    Handler_call() : Scoped_call(handler_depth) {}
};
struct Change_handler_call : Scoped_call
{
    Change_handler_call() : Scoped_call(change_handler_depth) {}
};

// ASCII letters only: the names compared against are plain ASCII.
bool equal_ignoring_case(const std::wstring& text, const wchar_t* expected)
{
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
    const std::size_t length = std::wcslen(expected);
    if (text.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (lower(text[i]) != lower(expected[i])) return false;
    return true;
}

bool is_thermometer(hid::Device& device)
{
    return equal_ignoring_case(device.manufacturer(), L"solvek") &&
           equal_ignoring_case(device.product(), L"qev thermometer");
}

std::atomic<Qev*> the_instance{nullptr};
std::mutex lifecycle_mutex;  // QevInit and QevDeinit

}  // namespace

Handler_slots& handler_slots()
{
    static Handler_slots slots;
    return slots;
}

void Data_handler_table::set(QevHandle handle, QevDataHandler handler)
{
    std::lock_guard lock(mutex_);
    if (handler)
        handlers_[handle] = handler;
    else
        handlers_.erase(handle);
}

std::optional<QevDataHandler> Data_handler_table::find(QevHandle handle) const
{
    std::lock_guard lock(mutex_);
    const auto it = handlers_.find(handle);
    if (it == handlers_.end()) return std::nullopt;
    return it->second;
}

Data_handler_table& data_handler_table()
{
    static Data_handler_table table;
    return table;
}

bool in_handler()
{
    return handler_depth > 0;
}

bool in_any_handler()
{
    return handler_depth > 0 || change_handler_depth > 0;
}

Qev::Qev(std::unique_ptr<hid::Backend> backend) : hid::Controller(std::move(backend))
{
    // The list-changed hook runs inside a rescan, under the instance lock: it only notes
    // that the device-change handler is due.
    set_hooks([this] { list_changed_ = true; },
              [this](const hid::Device_ptr& device, std::size_t) {
                  std::lock_guard lock(mutex_);
                  if (is_thermometer(*device)) scan_[device->handle()] = device;
                  return true;
              },
              [this](bool forced) { on_os_device_change(forced); });
}

void Qev::on_os_device_change(bool forced)
{
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        rescan(forced);
        due = std::exchange(list_changed_, false) && hooks_enabled_;
    }
    if (due) device_change_hook();
}

Qev::~Qev()
{
    stop_monitor();
    std::lock_guard lock(mutex_);
    hooks_enabled_ = false;
    for (const auto& [handle, device] : handles_)
        if (device) device->close();
    handles_.clear();
    scan_.clear();
}

void Qev::start()
{
    // Started before the first inventory, so that no change can fall between the two.
    start_monitor();
    std::lock_guard lock(mutex_);
    rescan(true);
    list_changed_ = false;  // the first inventory announces nothing
}

void Qev::enable_hooks()
{
    std::lock_guard lock(mutex_);
    hooks_enabled_ = true;
}

hid::Device_ptr Qev::valid_device(QevHandle handle) const
{
    const auto it = handles_.find(handle);
    if (it == handles_.end() || !it->second || !it->second->connected()) return nullptr;
    return it->second;
}

hid::Device_ptr Qev::device_for_call(QevHandle handle) const
{
    std::lock_guard lock(mutex_);
    return valid_device(handle);
}

bool Qev::is_handle_valid(QevHandle handle)
{
    std::lock_guard lock(mutex_);
    return valid_device(handle) != nullptr;
}

void Qev::enumerate()
{
    std::lock_guard lock(mutex_);
    scan_.clear();
    visit();

    // Withdraw, from the highest handle down, every handle whose thermometer is gone.
    for (auto entry = handles_.rbegin(); entry != handles_.rend(); ++entry) {
        auto& device = entry->second;
        if (!device) continue;
        const bool present = std::any_of(scan_.rbegin(), scan_.rend(), [&](const auto& scanned) {
            return scanned.second->identity() == device->identity();
        });
        if (present && device->connected()) continue;
        device->close();
        unplug_hook(entry->first);
        device.reset();
    }
    std::erase_if(handles_, [](const auto& entry) { return !entry.second; });

    // Thermometers already announced keep their handles.
    std::erase_if(scan_, [&](const auto& scanned) {
        return std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
            return entry.second->identity() == scanned.second->identity() &&
                   entry.second->connected();
        });
    });

    // Announce the new ones, from the lowest handle up.
    for (const auto& [handle, device] : scan_) {
        handles_[handle] = device;
        if (const auto handler = data_handler_table().find(handle))
            device->set_data_handler(delivery(handle, *handler));
        device->open();
        plug_hook(handle);
    }
    scan_.clear();

    for (const auto& entry : handles_)
        if (!enumerate_hook(entry.first)) break;
}

QevHandle Qev::checkout_by_serial_number(const wchar_t* serial)
{
    std::lock_guard lock(mutex_);
    for (const auto& [handle, device] : handles_)
        if (device && device->serial_number() == serial) return handle;
    return 0;
}

hid::Data_handler Qev::delivery(QevHandle handle, QevDataHandler handler)
{
    return [this, handle, handler](std::span<const std::uint8_t> report, std::size_t length) {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!hid::detail::Read_thread::lock_unless_stopping(lock)) return;
        const auto payload = input_payload(report, length);
        if (payload.status != Input_payload::ok) return;
        Handler_call call;
        handler(handle, payload.bytes.data(), static_cast<int>(payload.bytes.size()));
    };
}

void Qev::set_data_handler(QevHandle handle, QevDataHandler handler)
{
    std::lock_guard lock(mutex_);
    const auto entry = handles_.find(handle);
    if (entry != handles_.end() && entry->second) {
        const auto& device = entry->second;
        // Its own read thread cannot wait for itself to end.
        if (device->is_read_thread()) return;
        device->set_data_handler(handler ? delivery(handle, handler) : hid::Data_handler());
    }
    data_handler_table().set(handle, handler);
}

QevResult Qev::send(QevHandle handle, const void* data, int size)
{
    const auto device = device_for_call(handle);
    if (!device) return QevInvalidHandle;
    if (!data) return QevInvalidParameter;
    if (size <= 0) return QevOk;
    const auto result = send_message(
        *device, std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)));
    return result != QevOk && device->stale() ? QevInvalidHandle : result;
}

QevResult Qev::receive(QevHandle handle, void* buffer, int size, int timeout_ms, int* received)
{
    const auto device = device_for_call(handle);
    if (!device) return QevInvalidHandle;
    if (!buffer || timeout_ms <= 0) return QevInvalidParameter;
    if (size <= 0) {
        if (received) *received = 0;
        return QevOk;
    }
    int copied = 0;
    const auto result = receive_message(
        *device, std::span(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size)),
        timeout_ms, copied);
    // A node found to belong to another device was never read: the handle was stale.
    if (result != QevOk && device->stale()) return QevInvalidHandle;
    if (received) *received = copied;
    return result;
}

QevResult Qev::get_serial_number(QevHandle handle, wchar_t* buffer, int count)
{
    const auto device = device_for_call(handle);
    if (!device) return QevInvalidHandle;
    if (!buffer || count <= 0) return QevInvalidParameter;
    const auto serial = device->serial_number();
    if (device->stale()) return QevInvalidHandle;
    const std::size_t length = std::min(serial.size(), static_cast<std::size_t>(count) - 1);
    std::copy_n(serial.begin(), length, buffer);
    buffer[length] = L'\0';
    return QevOk;
}

QevResult Qev::flush_input_queue(QevHandle handle)
{
    const auto device = device_for_call(handle);
    if (!device) return QevInvalidHandle;
    if (device->flush()) return QevOk;
    return device->stale() ? QevInvalidHandle : QevApiError;
}

void Qev::plug_hook(QevHandle handle)
{
    if (const auto handler = handler_slots().plug.load()) {
        Handler_call call;
        handler(handle);
    }
}

void Qev::unplug_hook(QevHandle handle)
{
    data_handler_table().set(handle, nullptr);
    if (const auto handler = handler_slots().unplug.load()) {
        Handler_call call;
        handler(handle);
    }
}

bool Qev::enumerate_hook(QevHandle handle)
{
    const auto handler = handler_slots().enumerate.load();
    if (!handler) return false;
    Handler_call call;
    return handler(handle);
}

void Qev::device_change_hook()
{
    if (const auto handler = handler_slots().device_change.load()) {
        Change_handler_call call;
        handler();
    }
}

Qev* instance()
{
    return the_instance.load(std::memory_order_acquire);
}

bool create_instance()
{
    // A handler runs only while the instance exists.
    if (in_any_handler()) return instance() != nullptr;
    std::lock_guard lock(lifecycle_mutex);
    if (instance()) return true;
    auto created = std::make_unique<Qev>(hid::make_backend());
    created->start();
    Qev* published = created.release();
    the_instance.store(published, std::memory_order_release);
    published->enable_hooks();
    return true;
}

void destroy_instance()
{
    // Destroying the instance under a running handler would pull the ground from under it (and
    // the monitor thread cannot wait for itself to end).
    if (in_any_handler()) return;
    std::lock_guard lock(lifecycle_mutex);
    std::unique_ptr<Qev> destroyed(the_instance.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace qev
