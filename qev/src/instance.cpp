// SPDX-License-Identifier: LGPL-2.1-or-later
// The library instance.
//
// Lock order: instance lock, then controller lock, then a device's lock. A device's claim
// lock comes after the instance lock and before the device's lock and its node's input lock;
// the input lock and the writer's lock are never held while a device or instance lock is
// taken. The data-handler table's lock is innermost and nothing is called while it is held.
// Both paths that need the instance and the controller take them in that order: QevEnumerate
// holds the instance lock and visits (controller lock); the monitor thread takes the instance
// lock first, then rescans (controller lock), and reads the controller's hook under the
// controller lock alone, releasing it before the call. So no two threads can hold one of these
// locks each while waiting for the other.
//
// What waits for a device. The exports that use one device (send, receive, flush, serial
// number) hold the instance lock only to look the handle up; the transfer runs without it:
// a read waits under its node's input lock alone, a write on the device's writer thread, whose
// caller waits without any lock and gives up at the write limit. So a device that is slow to
// answer, never ends its answer or stops taking output holds up no other handle, no
// enumeration and no rescan. The device-change handler runs on the monitor thread after the
// rescan, with no lock held, so that it may call QevEnumerate itself.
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
#include "qev_thermometer.h"
#include "transport.h"

namespace qev {

namespace {

thread_local int handlerDepth = 0;        // plug, unplug, enumerate, data
thread_local int changeHandlerDepth = 0;  // device-change

// Marks the calling thread as running one of the program's handlers.
class ScopedCall
{
public:
    explicit ScopedCall(int& depth) : depth_(depth) { ++depth_; }
    ~ScopedCall() { --depth_; }
    ScopedCall(const ScopedCall&) = delete;
    ScopedCall& operator=(const ScopedCall&) = delete;

private:
    int& depth_;
};
struct HandlerCall : ScopedCall
{
    HandlerCall() : ScopedCall(handlerDepth) {}
};
struct ChangeHandlerCall : ScopedCall
{
    ChangeHandlerCall() : ScopedCall(changeHandlerDepth) {}
};

bool namesThermometer(hid::Device& device)
{
    return qev::isThermometer<wchar_t>(device.manufacturer(), device.product());
}

std::atomic<Instance*> theInstance{nullptr};
std::mutex lifecycleMutex;  // QevInit and QevDeinit

}  // namespace

HandlerSlots& handlerSlots()
{
    static HandlerSlots slots;
    return slots;
}

void DataHandlerTable::set(QevHandle handle, QevDataHandler handler)
{
    std::lock_guard lock(mutex_);
    if (handler)
        handlers_[handle] = handler;
    else
        handlers_.erase(handle);
}

std::optional<QevDataHandler> DataHandlerTable::find(QevHandle handle) const
{
    std::lock_guard lock(mutex_);
    const auto it = handlers_.find(handle);
    if (it == handlers_.end()) return std::nullopt;
    return it->second;
}

DataHandlerTable& dataHandlerTable()
{
    static DataHandlerTable table;
    return table;
}

bool inHandler()
{
    return handlerDepth > 0;
}

bool inAnyHandler()
{
    return handlerDepth > 0 || changeHandlerDepth > 0;
}

Instance::Instance(std::unique_ptr<hid::Backend> backend) : hid::Controller(std::move(backend))
{
    // The list-changed hook runs inside a rescan, under the instance lock: it only notes
    // that the device-change handler is due.
    setHooks([this] { listChanged_ = true; },
             [this](const hid::DevicePtr& device, std::size_t) {
                 std::lock_guard lock(mutex_);
                 if (namesThermometer(*device)) scan_[device->handle()] = device;
                 return true;
             },
             [this](bool forced) { onOsDeviceChange(forced); });
}

void Instance::onOsDeviceChange(bool forced)
{
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        rescan(forced);
        due = std::exchange(listChanged_, false) && hooksEnabled_;
    }
    if (due) deviceChangeHook();
}

Instance::~Instance()
{
    stopMonitor();
    std::lock_guard lock(mutex_);
    hooksEnabled_ = false;
    for (const auto& [handle, device] : handles_)
        if (device) device->close();
    handles_.clear();
    scan_.clear();
}

void Instance::start()
{
    // Started before the first inventory, so that no change can fall between the two.
    startMonitor();
    std::lock_guard lock(mutex_);
    rescan(true);
    listChanged_ = false;  // the first inventory announces nothing
}

void Instance::enableHooks()
{
    std::lock_guard lock(mutex_);
    hooksEnabled_ = true;
}

hid::DevicePtr Instance::validDevice(QevHandle handle) const
{
    const auto it = handles_.find(handle);
    if (it == handles_.end() || !it->second || !it->second->connected()) return nullptr;
    return it->second;
}

hid::DevicePtr Instance::deviceForCall(QevHandle handle) const
{
    std::lock_guard lock(mutex_);
    return validDevice(handle);
}

bool Instance::isHandleValid(QevHandle handle)
{
    std::lock_guard lock(mutex_);
    return validDevice(handle) != nullptr;
}

void Instance::enumerate()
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
        unplugHook(entry->first);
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
        if (const auto handler = dataHandlerTable().find(handle))
            device->setDataHandler(delivery(handle, *handler));
        device->open();
        plugHook(handle);
    }
    scan_.clear();

    for (const auto& entry : handles_)
        if (!enumerateHook(entry.first)) break;
}

QevHandle Instance::checkoutBySerialNumber(const wchar_t* serial)
{
    std::lock_guard lock(mutex_);
    for (const auto& [handle, device] : handles_)
        if (device && device->serialNumber() == serial) return handle;
    return 0;
}

hid::DataHandler Instance::delivery(QevHandle handle, QevDataHandler handler)
{
    return [this, handle, handler](std::span<const std::uint8_t> report, std::size_t length) {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!hid::detail::ReadThread::lockUnlessStopping(lock)) return;
        const auto payload = inputPayload(report, length);
        if (payload.status != InputPayload::Ok) return;
        HandlerCall call;
        handler(handle, payload.bytes.data(), static_cast<int>(payload.bytes.size()));
    };
}

void Instance::setDataHandler(QevHandle handle, QevDataHandler handler)
{
    std::lock_guard lock(mutex_);
    const auto entry = handles_.find(handle);
    if (entry != handles_.end() && entry->second) {
        const auto& device = entry->second;
        // Its own read thread cannot wait for itself to end.
        if (device->isReadThread()) return;
        device->setDataHandler(handler ? delivery(handle, handler) : hid::DataHandler());
    }
    dataHandlerTable().set(handle, handler);
}

namespace {

// The result of a claim that did not make the device ready.
QevResult refusal(hid::Device::Use use)
{
    switch (use) {
        case hid::Device::Use::Busy:
            return QevDeviceBusy;
        case hid::Device::Use::NoAccess:
            return QevAccessDenied;
        case hid::Device::Use::Gone:
        case hid::Device::Use::Ready:
            break;
    }
    return QevInvalidHandle;
}

}  // namespace

QevResult Instance::send(QevHandle handle, const void* data, int size)
{
    const auto device = deviceForCall(handle);
    if (!device) return QevInvalidHandle;
    if (!data) return QevInvalidParameter;
    if (size <= 0) return QevOk;
    if (const auto use = device->claim(); use != hid::Device::Use::Ready) return refusal(use);
    return sendMessage(
        *device, std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)));
}

QevResult Instance::receive(QevHandle handle, void* buffer, int size, int timeoutMs, int* received)
{
    const auto device = deviceForCall(handle);
    if (!device) return QevInvalidHandle;
    if (!buffer || timeoutMs <= 0) return QevInvalidParameter;
    if (size <= 0) {
        // The probe: whether the handle could be used now, taking and reading nothing.
        const auto available = device->availability();
        if (received) *received = available.use == hid::Device::Use::Busy ? available.holder : 0;
        return available.use == hid::Device::Use::Ready ? QevOk : refusal(available.use);
    }
    if (const auto use = device->claim(); use != hid::Device::Use::Ready) {
        if (received) *received = 0;
        return refusal(use);
    }
    // Gone before the call: the handle was already invalid (a device that goes during the
    // receive makes it fail with QevApiError instead).
    if (!device->present()) return QevInvalidHandle;
    int copied = 0;
    const auto result = receiveMessage(
        *device, std::span(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size)),
        timeoutMs, copied);
    if (received) *received = copied;
    return result;
}

QevResult Instance::getSerialNumber(QevHandle handle, wchar_t* buffer, int count)
{
    const auto device = deviceForCall(handle);
    if (!device) return QevInvalidHandle;
    if (!buffer || count <= 0) return QevInvalidParameter;
    const auto serial = device->serialNumber();
    // The query found the device gone (its node taken over, or its entry removed).
    if (!device->connected()) return QevInvalidHandle;
    const std::size_t length = std::min(serial.size(), static_cast<std::size_t>(count) - 1);
    std::copy_n(serial.begin(), length, buffer);
    buffer[length] = L'\0';
    return QevOk;
}

QevResult Instance::flushInputQueue(QevHandle handle)
{
    const auto device = deviceForCall(handle);
    if (!device) return QevInvalidHandle;
    if (const auto use = device->claim(); use != hid::Device::Use::Ready) return refusal(use);
    if (device->flush()) return QevOk;
    return device->connected() ? QevApiError : QevInvalidHandle;
}

void Instance::plugHook(QevHandle handle)
{
    if (const auto handler = handlerSlots().plug.load()) {
        HandlerCall call;
        handler(handle);
    }
}

void Instance::unplugHook(QevHandle handle)
{
    dataHandlerTable().set(handle, nullptr);
    if (const auto handler = handlerSlots().unplug.load()) {
        HandlerCall call;
        handler(handle);
    }
}

bool Instance::enumerateHook(QevHandle handle)
{
    const auto handler = handlerSlots().enumerate.load();
    if (!handler) return false;
    HandlerCall call;
    return handler(handle);
}

void Instance::deviceChangeHook()
{
    if (const auto handler = handlerSlots().deviceChange.load()) {
        ChangeHandlerCall call;
        handler();
    }
}

Instance* instance()
{
    return theInstance.load(std::memory_order_acquire);
}

bool createInstance()
{
    // A handler runs only while the instance exists.
    if (inAnyHandler()) return instance() != nullptr;
    std::lock_guard lock(lifecycleMutex);
    if (instance()) return true;
    auto created = std::make_unique<Instance>(hid::makeBackend());
    created->start();
    Instance* published = created.release();
    theInstance.store(published, std::memory_order_release);
    published->enableHooks();
    return true;
}

void destroyInstance()
{
    // Destroying the instance under a running handler would pull the ground from under it (and
    // the monitor thread cannot wait for itself to end).
    if (inAnyHandler()) return;
    std::lock_guard lock(lifecycleMutex);
    std::unique_ptr<Instance> destroyed(theInstance.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace qev
