// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidraw_testbed.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace qev_test {

namespace {

constexpr std::size_t inputReportSize = 64;  // the thermometer's reports, without report id
constexpr std::size_t headerSize = 4;        // payload length (2 bytes), two zero bytes
constexpr std::size_t payloadCapacity = inputReportSize - headerSize;
constexpr guint readHoldMs = 5;  // how long a read with nothing queued waits before EAGAIN
constexpr int hidrawMajor = 244;
constexpr int preloadFdTableSize = 50;

struct PendingRead
{
    UMockdevIoctlClient* client;  // referenced while pending
    GSource* timer;               // owned by the worker's context; destroyed when served
};

struct Device
{
    std::string name;
    HidDeviceSpec spec;
    unsigned hidraw = 0;
    unsigned port = 0;
    std::string node;  // /dev/hidrawN
    std::string usb, interface, hid, hidrawPath;

    // Under Impl::mutex:
    bool gone = false;     // descriptors fail; sysfs removal is on its way
    bool removed = false;  // the sysfs entries and the node are gone
    std::deque<Bytes> input;
    std::vector<Bytes> written;
    std::vector<std::string> lines;
    std::string partialLine;
    std::vector<ChatLine> chat;
    std::optional<std::size_t> reportsUntilUnplug;
    std::size_t opens = 0;            // descriptors opened on the node while this device held it
    std::deque<PendingRead> pending;  // only touched on umockdev's worker thread
};

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

bool hasCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// Root opens any file whatever its mode; without these two capabilities a chmod'ed node
// refuses it as it would refuse a user.
void dropFileAccessOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header, data);
}

// libumockdev-preload keeps a record for every failed open() of a /dev path under fd -1 and
// drops one such record per close(-1).
void reapFailedOpenRecords()
{
    for (int i = 0; i < preloadFdTableSize; ++i) ::close(-1);
}

// A line's answer from the chat table (see setChat).
std::optional<std::string> chatAnswer(std::vector<ChatLine>& chat, const std::string& line)
{
    const auto first = std::find_if(chat.begin(), chat.end(),
                                    [&](const ChatLine& entry) { return entry.expect == line; });
    if (first == chat.end()) return std::nullopt;
    std::string answer = first->answer;
    const bool repeated = std::any_of(std::next(first), chat.end(),
                                      [&](const ChatLine& entry) { return entry.expect == line; });
    if (repeated) chat.erase(first);
    return answer;
}

}  // namespace

HidDeviceSpec keyboard()
{
    HidDeviceSpec spec;
    spec.manufacturer = "Logitech";
    spec.product = "USB Keyboard";
    spec.vendorId = 0x046d;
    spec.productId = 0xc31c;
    spec.reportDescriptor = {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15,
        0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
        0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91,
        0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00,
        0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
    };
    return spec;
}

std::vector<Bytes> HidrawTestbed::thermometerReports(std::string_view message)
{
    std::vector<Bytes> reports;
    for (std::size_t offset = 0; offset < message.size(); offset += payloadCapacity) {
        const std::size_t n = std::min(payloadCapacity, message.size() - offset);
        Bytes report(inputReportSize, 0);
        report[0] = static_cast<std::uint8_t>(n & 0xFF);
        report[1] = static_cast<std::uint8_t>(n >> 8);
        std::memcpy(report.data() + headerSize, message.data() + offset, n);
        reports.push_back(std::move(report));
    }
    return reports;
}

struct HidrawTestbed::Impl : std::enable_shared_from_this<Impl>
{
    // The devices' shared state. Never held while calling into umockdev, whose worker thread
    // takes it in the emulation callbacks.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, std::shared_ptr<Device>> devices;  // the latest device of each name
    // The device plugged at each hidraw number now; no entry while none is. Clients are bound
    // to the device present when they connect.
    std::map<unsigned, std::shared_ptr<Device>> atNode;
    GMainContext* worker = nullptr;  // umockdev's worker context, known once a client called
    std::deque<std::shared_ptr<Device>> toRemove;  // unplugged on the worker thread
    bool janitorBusy = false;
    bool stopping = false;

    // Serialises calls into the testbed (the test's threads and the janitor).
    std::mutex testbedMutex;
    UMockdevTestbed* testbed = nullptr;
    std::string root;
    // One emulation handler per node path for the testbed's whole life: detaching one while a
    // client connects resets that connection, and libumockdev-preload aborts the process.
    std::set<unsigned> attached;
    unsigned nextSequence = 1;
    unsigned nextDevnum = 2;  // 1 is the root hub
    std::thread janitor;      // removes devices unplugged mid-answer from sysfs

    Impl()
    {
        dropFileAccessOverride();
        reapFailedOpenRecords();
        testbed = umockdev_testbed_new();
        gchar* dir = umockdev_testbed_get_root_dir(testbed);
        root = dir;
        g_free(dir);
        ::mkdir((root + "/dev").c_str(), 0755);
    }

    ~Impl()
    {
        if (worker != nullptr) g_main_context_unref(worker);
    }

    void startJanitor()
    {
        janitor = std::thread([self = this] {
            std::unique_lock lock(self->mutex);
            for (;;) {
                self->changed.wait(lock, [&] { return self->stopping || !self->toRemove.empty(); });
                if (self->toRemove.empty()) return;
                auto device = std::move(self->toRemove.front());
                self->toRemove.pop_front();
                self->janitorBusy = true;
                lock.unlock();
                self->removeFromSysfs(*device);
                lock.lock();
                self->janitorBusy = false;
                self->changed.notify_all();
            }
        });
    }

    void stopJanitor()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (janitor.joinable()) janitor.join();
    }

    // Waits until devices unplugged on the worker thread are out of sysfs.
    void settle()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return toRemove.empty() && !janitorBusy; });
    }

    std::shared_ptr<Device> find(const std::string& name) const
    {
        std::lock_guard lock(mutex);
        const auto it = devices.find(name);
        if (it == devices.end()) throw std::invalid_argument("no device named " + name);
        return it->second;
    }

    // --- sysfs -------------------------------------------------------------------------

    std::string addDevice(const char* subsystem, const std::string& name, const std::string& parent,
                          const std::vector<std::pair<std::string, std::string>>& attributes,
                          const std::vector<std::pair<std::string, std::string>>& properties)
    {
        std::vector<gchar*> attrs;
        for (const auto& [key, value] : attributes) {
            attrs.push_back(const_cast<gchar*>(key.c_str()));
            attrs.push_back(const_cast<gchar*>(value.c_str()));
        }
        attrs.push_back(nullptr);
        std::vector<gchar*> props;
        for (const auto& [key, value] : properties) {
            props.push_back(const_cast<gchar*>(key.c_str()));
            props.push_back(const_cast<gchar*>(value.c_str()));
        }
        props.push_back(nullptr);
        gchar* path = umockdev_testbed_add_devicev(testbed, subsystem, name.c_str(),
                                                   parent.empty() ? nullptr : parent.c_str(),
                                                   attrs.data(), props.data());
        if (path == nullptr) throw std::runtime_error("umockdev cannot add " + name);
        std::string result = path;
        g_free(path);
        return result;
    }

    // Plugs a device as the kernel does, parents first. umockdev announces every device it
    // adds with an "add" uevent, so the node answers before its hidraw device appears.
    // Caller holds testbedMutex.
    void addToSysfs(const std::shared_ptr<Device>& device, unsigned sequence, unsigned devnum)
    {
        Device& d = *device;
        const HidDeviceSpec& spec = d.spec;
        const std::string vendor = hex(spec.vendorId, 4);
        const std::string product = hex(spec.productId, 4);
        std::string bus = "0005";  // Bluetooth
        if (spec.onUsb) {
            bus = "0003";
            const std::string port = "1-" + std::to_string(d.port);
            std::vector<std::pair<std::string, std::string>> attributes = {
                {"busnum", "1\n"},
                {"devnum", std::to_string(devnum) + "\n"},
                {"idVendor", hex(spec.vendorId, 4) + "\n"},
                {"idProduct", hex(spec.productId, 4) + "\n"},
                {"bcdDevice", hex(spec.version, 4) + "\n"},
            };
            // sysfs ends text attributes with a line feed; a missing string has no attribute.
            if (spec.manufacturer)
                attributes.emplace_back("manufacturer", *spec.manufacturer + "\n");
            if (spec.product) attributes.emplace_back("product", *spec.product + "\n");
            if (spec.serial) attributes.emplace_back("serial", *spec.serial + "\n");
            d.usb = addDevice("usb", "usb1/" + port, "", attributes,
                              {{"DEVTYPE", "usb_device"},
                               {"BUSNUM", "001"},
                               {"DEVNUM", hex(devnum, 3)},
                               {"PRODUCT", vendor + "/" + product + "/" + hex(spec.version, 1)}});
            d.interface = addDevice("usb", port + ":1.0", d.usb,
                                    {{"bInterfaceNumber", "00\n"}, {"bInterfaceClass", "03\n"}},
                                    {{"DEVTYPE", "usb_interface"}, {"INTERFACE", "3/0/0"}});
        }
        const std::string hidName = bus + ":" + vendor + ":" + product + "." + hex(sequence, 4);
        d.hid = addDevice(
            "hid", spec.onUsb ? hidName : "virtual/misc/uhid/" + hidName, d.interface, {},
            {{"HID_ID", bus + ":0000" + vendor + ":0000" + product},
             {"HID_NAME", spec.manufacturer.value_or("") + " " + spec.product.value_or("")},
             {"HID_UNIQ", spec.serial.value_or("")}});
        umockdev_testbed_set_attribute_binary(testbed, d.hid.c_str(), "report_descriptor",
                                              const_cast<guint8*>(spec.reportDescriptor.data()),
                                              static_cast<gint>(spec.reportDescriptor.size()));

        const std::string nodeFile = root + d.node;
        if (FILE* file = std::fopen(nodeFile.c_str(), "w")) std::fclose(file);
        ::chmod(nodeFile.c_str(), 0666);
        attach(d);
        {
            std::lock_guard lock(mutex);
            d.gone = false;
            atNode[d.hidraw] = device;
        }

        const std::string number = std::to_string(d.hidraw);
        d.hidrawPath = addDevice(
            "hidraw", "hidraw/hidraw" + number, d.hid,
            {{"dev", std::to_string(hidrawMajor) + ":" + number}},
            {{"DEVNAME", d.node}, {"MAJOR", std::to_string(hidrawMajor)}, {"MINOR", number}});
        // A class device links to its parent device, as in sysfs (umockdev makes no such link).
        ::symlink("../..", (root + d.hidrawPath + "/device").c_str());
    }

    void removeFromSysfs(Device& d, bool announce = true)
    {
        {
            std::lock_guard lock(testbedMutex);
            // The kernel takes a class device out of its class before it announces the
            // removal, so that whoever rescans on the event no longer finds it.
            ::unlink((root + "/sys/class/hidraw/hidraw" + std::to_string(d.hidraw)).c_str());
            // Children first, as the kernel removes them.
            for (const std::string* path : {&d.hidrawPath, &d.hid, &d.interface, &d.usb}) {
                if (path->empty()) continue;
                if (announce) umockdev_testbed_uevent(testbed, path->c_str(), "remove");
                umockdev_testbed_remove_device(testbed, path->c_str());
            }
            ::unlink((root + d.node).c_str());
        }
        std::lock_guard lock(mutex);
        d.removed = true;
        changed.notify_all();
    }

    // --- the peer, on umockdev's worker thread --------------------------------------------

    void noteWorker()
    {
        std::lock_guard lock(mutex);
        if (worker == nullptr) worker = g_main_context_ref_thread_default();
    }

    // Caller holds mutex.
    void go(const std::shared_ptr<Device>& d)
    {
        if (d->gone) return;
        d->gone = true;
        if (const auto it = atNode.find(d->hidraw); it != atNode.end() && it->second == d)
            atNode.erase(it);
        d->input.clear();
        d->reportsUntilUnplug.reset();
        changed.notify_all();
    }

    static void finish(PendingRead read, long result, int error, const Bytes* report = nullptr)
    {
        if (read.timer != nullptr) g_source_destroy(read.timer);
        if (report != nullptr) {
            UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(read.client);
            const auto n = static_cast<gint>(
                std::min(report->size(), static_cast<std::size_t>(buffer->data_len)));
            umockdev_ioctl_data_update(buffer, 0, const_cast<guint8*>(report->data()), n);
            result = n;  // hidraw drops the part of a report that does not fit
        }
        umockdev_ioctl_client_complete(read.client, result, error);
        g_object_unref(read.client);
    }

    // Answers the waiting reads of a device from its queue.
    void serve(const std::shared_ptr<Device>& d)
    {
        for (;;) {
            std::unique_lock lock(mutex);
            if (d->pending.empty()) return;
            if (!d->gone && d->reportsUntilUnplug == 0u) {
                go(d);
                toRemove.push_back(d);
            }
            if (d->gone) {
                PendingRead read = d->pending.front();
                d->pending.pop_front();
                lock.unlock();
                finish(read, -1, EIO);
                continue;
            }
            if (d->input.empty()) return;
            PendingRead read = d->pending.front();
            d->pending.pop_front();
            Bytes report = std::move(d->input.front());
            d->input.pop_front();
            if (d->reportsUntilUnplug && --*d->reportsUntilUnplug == 0) {
                go(d);
                toRemove.push_back(d);
            }
            lock.unlock();
            finish(read, 0, 0, &report);
        }
    }

    struct TimerData
    {
        std::weak_ptr<Impl> impl;
        std::shared_ptr<Device> device;
        UMockdevIoctlClient* client;
    };

    static gboolean readHeldTooLong(gpointer data)
    {
        auto* timer = static_cast<TimerData*>(data);
        const auto impl = timer->impl.lock();
        if (!impl) return G_SOURCE_REMOVE;
        std::unique_lock lock(impl->mutex);
        auto& pending = timer->device->pending;
        const auto it = std::find_if(pending.begin(), pending.end(), [&](const PendingRead& p) {
            return p.client == timer->client;
        });
        if (it == pending.end()) return G_SOURCE_REMOVE;
        PendingRead read = *it;
        pending.erase(it);
        lock.unlock();
        read.timer = nullptr;  // this source ends by returning G_SOURCE_REMOVE
        finish(read, -1, EAGAIN);
        return G_SOURCE_REMOVE;
    }

    void onRead(const std::shared_ptr<Device>& d, UMockdevIoctlClient* client)
    {
        noteWorker();
        GSource* timer = g_timeout_source_new(readHoldMs);
        g_source_set_callback(timer, readHeldTooLong, new TimerData{weak_from_this(), d, client},
                              [](gpointer data) { delete static_cast<TimerData*>(data); });
        {
            std::lock_guard lock(mutex);
            d->pending.push_back({static_cast<UMockdevIoctlClient*>(g_object_ref(client)), timer});
        }
        g_source_attach(timer, g_main_context_get_thread_default());
        g_source_unref(timer);  // the context keeps it until it fires or is destroyed
        serve(d);
    }

    void onWrite(const std::shared_ptr<Device>& d, UMockdevIoctlClient* client)
    {
        noteWorker();
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
        Bytes report(buffer->data, buffer->data + buffer->data_len);
        {
            std::unique_lock lock(mutex);
            if (d->gone) {
                lock.unlock();
                umockdev_ioctl_client_complete(client, -1, ENODEV);
                return;
            }
            d->written.push_back(report);
            // Report id 0, payload length, two zero bytes, payload.
            if (report.size() >= 5 && report[0] == 0) {
                const std::size_t n = report[1] | (std::size_t{report[2]} << 8);
                if (n <= report.size() - 5) {
                    d->partialLine.append(report.begin() + 5, report.begin() + 5 + n);
                    std::size_t end;
                    while ((end = d->partialLine.find('\n')) != std::string::npos) {
                        std::string line = d->partialLine.substr(0, end);
                        d->partialLine.erase(0, end + 1);
                        if (auto answer = chatAnswer(d->chat, line)) {
                            answer->push_back('\x04');
                            for (auto& r : thermometerReports(*answer))
                                d->input.push_back(std::move(r));
                        }
                        d->lines.push_back(std::move(line));
                    }
                }
            }
            changed.notify_all();
        }
        umockdev_ioctl_client_complete(client, static_cast<glong>(report.size()), 0);
        serve(d);
    }

    void onIoctl(const std::shared_ptr<Device>& d, UMockdevIoctlClient* client)
    {
        noteWorker();
        {
            std::lock_guard lock(mutex);
            if (d->gone) {
                umockdev_ioctl_client_complete(client, -1, ENODEV);
                return;
            }
        }
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const Bytes& descriptor = d->spec.reportDescriptor;
        if (request == HIDIOCGRDESCSIZE) {
            UMockdevIoctlData* size = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
            int value = static_cast<int>(descriptor.size());
            umockdev_ioctl_data_update(size, 0, reinterpret_cast<guint8*>(&value), sizeof value);
            g_object_unref(size);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else if (request == HIDIOCGRDESC) {
            UMockdevIoctlData* out =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
            std::uint32_t wanted = 0;
            std::memcpy(&wanted, out->data, sizeof wanted);
            if (wanted > HID_MAX_DESCRIPTOR_SIZE - 1) {
                g_object_unref(out);
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return;
            }
            const auto n = static_cast<gint>(std::min<std::size_t>(wanted, descriptor.size()));
            umockdev_ioctl_data_update(out, offsetof(hidraw_report_descriptor, value),
                                       const_cast<guint8*>(descriptor.data()), n);
            g_object_unref(out);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else if (request == HIDIOCGRAWINFO) {
            UMockdevIoctlData* out =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), nullptr);
            hidraw_devinfo info{};
            info.bustype = d->spec.onUsb ? 0x03 : 0x05;
            info.vendor = static_cast<__s16>(d->spec.vendorId);
            info.product = static_cast<__s16>(d->spec.productId);
            umockdev_ioctl_data_update(out, 0, reinterpret_cast<guint8*>(&info), sizeof info);
            g_object_unref(out);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else {
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
        }
    }

    struct HandlerData
    {
        std::weak_ptr<Impl> impl;
        std::shared_ptr<Device> device;
    };

    struct NodeData
    {
        std::weak_ptr<Impl> impl;
        unsigned hidraw;
    };

    static constexpr const char* boundDevice = "qev-testbed-device";

    // A client talks to the device that was plugged at its node when it connected; one that
    // connected while none was (an open racing an unplug) talks to a device already gone.
    static void bindClient(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
    {
        auto* node = static_cast<NodeData*>(data);
        std::shared_ptr<Device> device;
        if (const auto impl = node->impl.lock()) {
            std::lock_guard lock(impl->mutex);
            const auto it = impl->atNode.find(node->hidraw);
            if (it != impl->atNode.end()) {
                device = it->second;
                ++device->opens;
            }
        }
        if (!device) {
            device = std::make_shared<Device>();
            device->gone = device->removed = true;
        }
        g_object_set_data_full(G_OBJECT(client), boundDevice,
                               new std::shared_ptr<Device>(std::move(device)),
                               [](gpointer p) { delete static_cast<std::shared_ptr<Device>*>(p); });
    }

    template <void (Impl::*handle)(const std::shared_ptr<Device>&, UMockdevIoctlClient*)>
    static gboolean dispatch(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data)
    {
        auto* node = static_cast<NodeData*>(data);
        const auto impl = node->impl.lock();
        const auto* device = static_cast<const std::shared_ptr<Device>*>(
            g_object_get_data(G_OBJECT(client), boundDevice));
        if (impl && device != nullptr) {
            (impl.get()->*handle)(*device, client);
        } else {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
        }
        return TRUE;
    }

    void connect(UMockdevIoctlBase* handler, const char* signal, GCallback callback,
                 unsigned hidraw)
    {
        g_signal_connect_data(
            handler, signal, callback, new NodeData{weak_from_this(), hidraw},
            [](gpointer data, GClosure*) { delete static_cast<NodeData*>(data); }, GConnectFlags{});
    }

    // Attaches the emulation handler of a node path, once. Caller holds testbedMutex.
    void attach(const Device& d)
    {
        if (attached.count(d.hidraw) != 0) return;
        UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
        connect(handler, "client-connected", G_CALLBACK(&Impl::bindClient), d.hidraw);
        connect(handler, "handle-ioctl", G_CALLBACK(&Impl::dispatch<&Impl::onIoctl>), d.hidraw);
        connect(handler, "handle-read", G_CALLBACK(&Impl::dispatch<&Impl::onRead>), d.hidraw);
        connect(handler, "handle-write", G_CALLBACK(&Impl::dispatch<&Impl::onWrite>), d.hidraw);
        GError* error = nullptr;
        const bool done = umockdev_testbed_attach_ioctl(testbed, d.node.c_str(), handler, &error);
        g_object_unref(handler);  // the testbed and the clients keep it
        if (!done) {
            std::string why = error != nullptr ? error->message : "unknown error";
            g_clear_error(&error);
            throw std::runtime_error("umockdev cannot emulate " + d.node + ": " + why);
        }
        attached.insert(d.hidraw);
    }

    // Runs serve() for a device on the worker thread.
    void kick(const std::shared_ptr<Device>& d)
    {
        GMainContext* context = nullptr;
        {
            std::lock_guard lock(mutex);
            context = worker;
        }
        if (context == nullptr) return;  // no client has ever called: nothing waits
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* handler = static_cast<HandlerData*>(data);
                if (const auto impl = handler->impl.lock()) impl->serve(handler->device);
                return G_SOURCE_REMOVE;
            },
            new HandlerData{weak_from_this(), d},
            [](gpointer data) { delete static_cast<HandlerData*>(data); });
    }
};

std::optional<std::string> HidrawTestbed::unavailableReason()
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr)
        return "umockdev cannot run: the test was not started under umockdev-wrapper";
    return std::nullopt;
}

HidrawTestbed::HidrawTestbed() : impl_(std::make_shared<Impl>())
{
    impl_->startJanitor();
}

HidrawTestbed::~HidrawTestbed()
{
    impl_->settle();
    impl_->stopJanitor();
    std::vector<std::shared_ptr<Device>> remaining;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [name, device] : impl_->devices) {
            if (device->removed) continue;
            impl_->go(device);
            remaining.push_back(device);
        }
    }
    for (auto& device : remaining) impl_->removeFromSysfs(*device);

    // Let the worker fail what still waits, before the testbed and its thread go.
    GMainContext* context = impl_->worker;
    if (context != nullptr) {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        struct Barrier
        {
            std::weak_ptr<Impl> impl;
            std::shared_ptr<std::promise<void>> done;
        };
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* barrier = static_cast<Barrier*>(data);
                if (const auto impl = barrier->impl.lock()) {
                    std::vector<std::shared_ptr<Device>> all;
                    {
                        std::lock_guard lock(impl->mutex);
                        for (auto& [name, device] : impl->devices) all.push_back(device);
                    }
                    for (auto& device : all) impl->serve(device);
                }
                barrier->done->set_value();
                return G_SOURCE_REMOVE;
            },
            new Barrier{impl_, done}, [](gpointer data) { delete static_cast<Barrier*>(data); });
        finished.wait_for(std::chrono::seconds(5));
    }
    // Every descriptor is closed by now, so no client can be connecting: the handlers go.
    {
        std::lock_guard lock(impl_->testbedMutex);
        for (const unsigned hidraw : impl_->attached) {
            const std::string node = "/dev/hidraw" + std::to_string(hidraw);
            umockdev_testbed_detach_ioctl(impl_->testbed, node.c_str(), nullptr);
        }
        impl_->attached.clear();
    }
    // The testbed goes here, on the test's thread: its worker thread must not end itself.
    g_object_unref(impl_->testbed);
    impl_->testbed = nullptr;
    reapFailedOpenRecords();
}

std::string HidrawTestbed::plugThermometer(const std::string& serial)
{
    HidDeviceSpec spec;
    spec.serial = serial;
    return plug(serial, std::move(spec));
}

std::string HidrawTestbed::plug(const std::string& name, HidDeviceSpec spec)
{
    impl_->settle();
    auto d = std::make_shared<Device>();
    d->name = name;
    d->spec = std::move(spec);
    {
        std::lock_guard lock(impl_->mutex);
        const auto it = impl_->devices.find(name);
        if (it != impl_->devices.end() && !it->second->removed)
            throw std::invalid_argument("a device named " + name + " is plugged");
        // The lowest free hidraw number and USB port, as the kernel and a tidy bench give them.
        auto lowestFree = [&](auto used) {
            unsigned n = 0;
            while (std::any_of(impl_->devices.begin(), impl_->devices.end(), [&](const auto& e) {
                return !e.second->removed && used(*e.second, n);
            }))
                ++n;
            return n;
        };
        d->hidraw = lowestFree([](const Device& other, unsigned n) { return other.hidraw == n; });
        d->port = 1 + lowestFree([](const Device& other, unsigned n) {
                      return other.spec.onUsb && other.port == n + 1;
                  });
        d->node = "/dev/hidraw" + std::to_string(d->hidraw);
        impl_->devices[name] = d;  // reserves the numbers; not yet visible as plugged
        d->gone = true;
    }

    std::lock_guard testbedLock(impl_->testbedMutex);
    impl_->addToSysfs(d, impl_->nextSequence++, impl_->nextDevnum++);
    return d->node;
}

void HidrawTestbed::unplug(const std::string& name, Uevents uevents)
{
    impl_->settle();
    std::shared_ptr<Device> d;
    {
        std::lock_guard lock(impl_->mutex);
        const auto it = impl_->devices.find(name);
        if (it == impl_->devices.end() || it->second->removed) return;
        d = it->second;
        impl_->go(d);
    }
    impl_->kick(d);
    impl_->removeFromSysfs(*d, uevents == Uevents::Sent);
}

std::size_t HidrawTestbed::opens(const std::string& name) const
{
    const auto d = impl_->find(name);
    std::lock_guard lock(impl_->mutex);
    return d->opens;
}

bool HidrawTestbed::plugged(const std::string& name) const
{
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->devices.find(name);
    return it != impl_->devices.end() && !it->second->gone;
}

std::string HidrawTestbed::node(const std::string& name) const
{
    return impl_->find(name)->node;
}

std::string HidrawTestbed::sysfsPath(const std::string& name) const
{
    return impl_->find(name)->hidrawPath;
}

void HidrawTestbed::setChat(const std::string& name, std::vector<ChatLine> chat)
{
    const auto d = impl_->find(name);
    std::lock_guard lock(impl_->mutex);
    d->chat = std::move(chat);
}

void HidrawTestbed::sendAnswer(const std::string& name, std::string_view text)
{
    std::string answer(text);
    answer.push_back('\x04');
    const auto d = impl_->find(name);
    {
        std::lock_guard lock(impl_->mutex);
        if (d->gone) return;
        for (auto& report : thermometerReports(answer)) d->input.push_back(std::move(report));
    }
    impl_->kick(d);
}

void HidrawTestbed::sendReport(const std::string& name, Bytes report)
{
    const auto d = impl_->find(name);
    {
        std::lock_guard lock(impl_->mutex);
        if (d->gone) return;
        d->input.push_back(std::move(report));
    }
    impl_->kick(d);
}

void HidrawTestbed::unplugAfterReports(const std::string& name, std::size_t reports)
{
    const auto d = impl_->find(name);
    {
        std::lock_guard lock(impl_->mutex);
        if (d->gone) return;
        d->reportsUntilUnplug = reports;
    }
    impl_->kick(d);
}

std::vector<Bytes> HidrawTestbed::writtenReports(const std::string& name) const
{
    const auto d = impl_->find(name);
    std::lock_guard lock(impl_->mutex);
    return d->written;
}

std::vector<std::string> HidrawTestbed::writtenLines(const std::string& name) const
{
    const auto d = impl_->find(name);
    std::lock_guard lock(impl_->mutex);
    return d->lines;
}

bool HidrawTestbed::waitForLines(const std::string& name, std::size_t count,
                                 std::chrono::milliseconds timeout) const
{
    const auto d = impl_->find(name);
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return d->lines.size() >= count; });
}

bool HidrawTestbed::canRefuseAccess()
{
    return ::geteuid() != 0 || !hasCapability(CAP_DAC_OVERRIDE);
}

void HidrawTestbed::shareWithOtherUsers()
{
    namespace fs = std::filesystem;
    std::lock_guard testbedLock(impl_->testbedMutex);
    std::error_code ignored;
    fs::permissions(impl_->root,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ignored);
    // A client connects to its node's socket, which needs write permission on it.
    for (fs::recursive_directory_iterator it(impl_->root + "/ioctl", ignored), end;
         !ignored && it != end; it.increment(ignored))
        if (it->is_socket(ignored)) fs::permissions(it->path(), fs::perms::all, ignored);
}

void HidrawTestbed::refuseAccess(const std::string& name, bool refuse)
{
    const auto d = impl_->find(name);
    reapFailedOpenRecords();
    std::lock_guard testbedLock(impl_->testbedMutex);
    ::chmod((impl_->root + d->node).c_str(), refuse ? 0 : 0666);
}

}  // namespace qev_test
