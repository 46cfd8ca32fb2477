// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/hidraw/hidraw_backend.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "hid/errors.h"
#include "hid/file_lock.h"
#include "hid/hidraw/report_descriptor.h"
#include "hid/hidraw/sysfs.h"
#include "hid/monitor_slot.h"

namespace hid {

namespace hidraw {

namespace {

using Clock = std::chrono::steady_clock;

// How long a write may wait for room in the kernel's output queue (a transport that answers
// EAGAIN; a USB device's write blocks instead, which the library's writer bounds).
constexpr std::chrono::milliseconds writeWait{1000};
constexpr std::chrono::milliseconds writeRetry{1};
// A flush reads at most this many reports (hidraw queues 64 per open file), so that a device
// that keeps sending cannot hold it forever.
constexpr int flushReadLimit = 1024;

// One deleter serves every libudev handle type: the pointer type selects the overload, so each
// handle drops its reference with the matching unref function.
struct UdevUnref
{
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevUnref>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevUnref>;

// Sole owner of a file descriptor, with -1 meaning none. Moving leaves -1 in the source, so a
// descriptor is closed exactly once.
class File
{
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    File& operator=(File&& other) noexcept
    {
        // Without this check a self-move would close the descriptor and then store -1.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The node is kept open while its thermometer is used, and the monitor's event descriptors
// for the instance's life, so none of them may be one of the standard streams: a program
// started with standard output closed would write its output into the thermometer (or stop
// the monitor).
int aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// libudev returns null for a property or attribute that is absent, and a string_view must not be
// built from null. The view borrows the text, so it must not outlive the udev object that owns it.
std::string_view textOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// FNV-1a, 64 bits.
std::uint64_t hash(std::string_view text)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // Where char is signed, a byte above 0x7F would otherwise be sign-extended and change the
        // upper bits of the hash too.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Gives the sort key for listing: "hidraw12" yields 12. A name without the prefix, or without
// digits after it, keeps the largest unsigned value and so sorts last.
unsigned hidrawNumber(std::string_view sysname)
{
    constexpr std::string_view prefix = "hidraw";
    unsigned number = std::numeric_limits<unsigned>::max();
    if (sysname.substr(0, prefix.size()) == prefix)
        std::from_chars(sysname.data() + prefix.size(), sysname.data() + sysname.size(), number);
    return number;
}

// Reads the leading hexadecimal digits and ignores whatever follows them: "00001234" gives 0x1234.
// No digits at all, or a value beyond 32 bits, gives nullopt.
std::optional<std::uint32_t> parseHex(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// Turns a deadline into a poll() timeout. Rounding up matters: with 0.3 ms left the result is 1,
// so 0 is returned only once the deadline has passed and poll() does not spin through the last
// fraction. The cap keeps the value within int.
int remainingMs(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

// Where a hidraw node's information lives in sysfs.
struct SysfsPaths
{
    std::string hidraw;  // the class device itself: it names the hid device by a sequence
                         // number never reused during a boot, so it exists exactly as long as
                         // the connection
    std::string hid;     // the hid device: uevent HID_ID, reportDescriptor
    std::string usb;     // the usbDevice: strings, bcdDevice; empty for a device not on USB
};

// The identity of a hidraw class device's connection: its sysfs path (which names the hid
// device with a sequence number never reused during a boot) with the USB bus and device
// numbers of its usbDevice (new on every enumeration).
std::uint64_t identityOf(udev_device* hidrawDevice)
{
    std::string key(textOrEmpty(udev_device_get_syspath(hidrawDevice)));
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(hidrawDevice, "usb", "usb_device")) {
        // The separators keep different inputs apart: without the colon, bus 1 device 12 and bus
        // 11 device 2 would both add "112". A device without a USB parent is identified by its
        // sysfs path alone.
        key += '\n';
        key += textOrEmpty(udev_device_get_sysattr_value(usb, "busnum"));
        key += ':';
        key += textOrEmpty(udev_device_get_sysattr_value(usb, "devnum"));
    }
    return hash(key);
}

SysfsPaths sysfsPathsOf(udev_device* hidrawDevice)
{
    SysfsPaths paths;
    paths.hidraw = textOrEmpty(udev_device_get_syspath(hidrawDevice));
    // Parents belong to the child device and are not released separately.
    if (udev_device* hidDevice =
            udev_device_get_parent_with_subsystem_devtype(hidrawDevice, "hid", nullptr))
        paths.hid = textOrEmpty(udev_device_get_syspath(hidDevice));
    if (udev_device* usbDevice =
            udev_device_get_parent_with_subsystem_devtype(hidrawDevice, "usb", "usb_device"))
        paths.usb = textOrEmpty(udev_device_get_syspath(usbDevice));
    return paths;
}

// Where an opened node's device lives in sysfs, and which connection it is.
struct Located
{
    SysfsPaths paths;
    // Stays 0 when a file was opened but no sysfs entry could be found for it.
    std::uint64_t identity = 0;
};

class HidrawNode final : public Node
{
public:
    HidrawNode(File file, Located located)
        : file_(std::move(file)), paths_(std::move(located.paths)), identity_(located.identity)
    {
    }

    std::uint64_t identity() const override { return identity_; }

    // Asks the open file first and falls back to the HID_ID property in sysfs when there is no
    // file or the ioctl fails. The result is built in a local, so out is untouched when false is
    // returned.
    bool attributes(Attributes& out) override
    {
        Attributes found;
        bool identified = false;
        hidraw_devinfo info{};
        if (file_ && ::ioctl(file_.get(), HIDIOCGRAWINFO, &info) == 0) {
            // The kernel structure holds both ids as signed 16-bit values; the cast restores ids
            // from 0x8000 upwards, which would otherwise appear negative.
            found.vendorId = static_cast<std::uint16_t>(info.vendor);
            found.productId = static_cast<std::uint16_t>(info.product);
            identified = true;
        } else if (!paths_.hid.empty()) {
            // HID_ID=bus:vendor:product, each in hexadecimal.
            if (const auto id = readUeventProperty(paths_.hid, "HID_ID")) {
                const std::string_view text = *id;
                // For "0003:00001234:0000ABCD" the colons are at 4 and 13, so the vendor is the 8
                // characters from 5 and the product starts at 14. A missing first colon makes
                // second npos as well, so one test covers both.
                const std::size_t first = text.find(':');
                const std::size_t second =
                    first == std::string_view::npos ? first : text.find(':', first + 1);
                if (second != std::string_view::npos) {
                    const auto vendor = parseHex(text.substr(first + 1, second - first - 1));
                    const auto product = parseHex(text.substr(second + 1));
                    if (vendor && product) {
                        found.vendorId = static_cast<std::uint16_t>(*vendor);
                        found.productId = static_cast<std::uint16_t>(*product);
                        identified = true;
                    }
                }
            }
        }
        if (!identified) return false;
        // The version is optional: a missing or unreadable bcdDevice does not fail the call. Its
        // digits are read as hexadecimal, so "0110" becomes 0x0110.
        if (!paths_.usb.empty()) {
            if (const auto bcd = readTextAttribute(paths_.usb, "bcdDevice")) {
                if (const auto version = parseHex(*bcd))
                    found.version = static_cast<std::uint16_t>(*version);
            }
        }
        out = found;
        return true;
    }

    std::optional<std::wstring> string(StringKind kind) override
    {
        if (paths_.usb.empty()) return std::nullopt;
        std::string_view name;
        switch (kind) {
            case StringKind::Manufacturer:
                name = "manufacturer";
                break;
            case StringKind::Product:
                name = "product";
                break;
            case StringKind::SerialNumber:
                name = "serial";
                break;
        }
        const auto text = readTextAttribute(paths_.usb, name);
        if (!text) return std::nullopt;
        return utf8ToWide(*text);
    }

    // The kernel keeps no USB string table that can be read by index.
    std::optional<std::wstring> indexedString(int /*index*/) override { return std::nullopt; }

    // Both lengths come from the cached layout. Without one the result is default-constructed, and
    // a later call can still succeed because a failed parse is not cached.
    ReportLengths reportLengths() override
    {
        const auto found = layout();
        if (!found) return {};
        return {found->input, found->output};
    }

    bool writeReport(std::span<const std::uint8_t> report) override
    {
        if (!file_ || report.empty()) return false;
        const auto deadline = Clock::now() + writeWait;
        for (;;) {
            const ssize_t n = ::write(file_.get(), report.data(), report.size());
            if (n >= 0) return static_cast<std::size_t>(n) == report.size();
            if (errno == EINTR) continue;
            if (errno == ENODEV || errno == ESHUTDOWN || errno == EIO) vanished_ = true;
            if (errno != EAGAIN || remainingMs(deadline) == 0) return false;
            // hidraw always polls writable, so poll() cannot tell when there is room.
            std::this_thread::sleep_for(writeRetry);
        }
    }

    ReadStatus readReport(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got) override
    {
        got = 0;
        if (!file_ || buffer.empty()) return ReadStatus::Error;
        // Reports without ids arrive without the id byte: read them behind byte 0.
        const auto found = layout();
        const std::size_t skip = found && found->numbered ? 0 : 1;
        if (buffer.size() <= skip) return ReadStatus::Error;
        const auto target = buffer.subspan(skip);

        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            pollfd readable{file_.get(), POLLIN, 0};
            const int ready = ::poll(&readable, 1, remainingMs(deadline));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return ReadStatus::Error;
            }
            if (ready == 0) return ReadStatus::Timeout;
            // hidraw signals a vanished device with POLLERR | POLLHUP (gone() tells it then).
            if ((readable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return ReadStatus::Error;

            const ssize_t n = ::read(file_.get(), target.data(), target.size());
            if (n > 0) {
                if (skip != 0) buffer[0] = 0;
                got = static_cast<std::size_t>(n) + skip;
                return ReadStatus::Ok;
            }
            if (n == 0) return ReadStatus::Error;
            if (errno == EIO || errno == ENODEV) {
                vanished_ = true;  // hidraw's answer once its device has gone
                return ReadStatus::Error;
            }
            if (errno != EAGAIN && errno != EINTR) return ReadStatus::Error;
            if (remainingMs(deadline) == 0) return ReadStatus::Timeout;
        }
    }

    // Drops queued reports one by one, using a zero poll timeout so that it does not wait for new
    // ones. An empty queue is success; an error or a vanished device is failure.
    bool flushInput() override
    {
        if (!file_) return false;
        // A short buffer is enough: hidraw drops the part of a report that does not fit.
        std::uint8_t discard[64];
        for (int i = 0; i < flushReadLimit; ++i) {
            pollfd readable{file_.get(), POLLIN, 0};
            const int ready = ::poll(&readable, 1, 0);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (ready == 0) return true;
            if ((readable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
            const ssize_t n = ::read(file_.get(), discard, sizeof discard);
            if (n > 0) continue;
            if (n < 0 && errno == EAGAIN) return true;
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        // Reaching the limit also counts as success, although a device that keeps sending may have
        // more input queued by then. Interrupted calls use up iterations too.
        return true;
    }

    // A vanished device's node fails reads with EIO and writes with ENODEV, polls with a
    // hang-up (its file stays bound to the device it was opened on), and its class device
    // leaves sysfs. All are asked: a node without a file (query-only) has only the last.
    bool gone() override
    {
        if (vanished_) return true;
        if (file_) {
            pollfd node{file_.get(), POLLIN, 0};
            if (::poll(&node, 1, 0) > 0 && (node.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return true;
        }
        if (paths_.hidraw.empty()) return false;
        return ::access(paths_.hidraw.c_str(), F_OK) != 0 && errno == ENOENT;
    }

    bool tryLock() override { return !file_ || tryLockExclusive(file_.get()); }

    std::optional<int> lockHolder() override
    {
        if (!file_) return std::nullopt;
        if (const auto state = flockState(file_.get()))
            return state->held ? std::optional<int>(state->holder) : std::nullopt;
        // Without /proc/locks the lock itself tells (taken and let go at once).
        if (!tryLockExclusive(file_.get())) return 0;
        ::flock(file_.get(), LOCK_UN);
        return std::nullopt;
    }

private:
    // Prefers the open file, whose descriptor belongs to the device it reaches, and uses the sysfs
    // copy when there is no file or an ioctl fails.
    std::optional<std::vector<std::uint8_t>> descriptor()
    {
        if (file_) {
            int size = 0;
            // The size is checked before it is used because it bounds the copy out of the
            // fixed-size value array below.
            if (::ioctl(file_.get(), HIDIOCGRDESCSIZE, &size) == 0 && size > 0 &&
                size <= HID_MAX_DESCRIPTOR_SIZE) {
                auto descriptor = std::make_unique<hidraw_report_descriptor>();
                // Must be set before the second ioctl: the kernel reads this field to learn how
                // many bytes to copy.
                descriptor->size = static_cast<std::uint32_t>(size);
                if (::ioctl(file_.get(), HIDIOCGRDESC, descriptor.get()) == 0)
                    return std::vector<std::uint8_t>(descriptor->value, descriptor->value + size);
            }
        }
        if (paths_.hid.empty()) return std::nullopt;
        return readFile(paths_.hid + "/report_descriptor", HID_MAX_DESCRIPTOR_SIZE);
    }

    // Parsed once; a descriptor that cannot be read or parsed is tried again next time.
    std::optional<ReportLayout> layout()
    {
        // Both readReport() and reportLengths() come through here, so the lock keeps threads in
        // these two calls from filling layout_ at once. Callers get a copy and need no lock
        // afterwards.
        std::lock_guard lock(layoutMutex_);
        if (!layout_) {
            if (const auto bytes = descriptor()) layout_ = parseReportDescriptor(*bytes);
        }
        return layout_;
    }

    const File file_;
    const SysfsPaths paths_;
    const std::uint64_t identity_;
    std::atomic<bool> vanished_{false};  // a read or write failed as on a vanished device
    std::mutex layoutMutex_;
    std::optional<ReportLayout> layout_;
};

// Calls onChange for every hidraw node that is added or removed, and after each wake(), on its
// own thread.
class Monitor
{
public:
    explicit Monitor(std::function<void()> onChange) : onChange_(std::move(onChange))
    {
        stop_ = File(aboveStandardStreams(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
        wake_ = File(aboveStandardStreams(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
        if (!stop_ || !wake_) throw BackendError("the device monitor cannot run: no eventfd");
        // A context of its own: libudev objects must not be shared between threads.
        udev_ = UdevPtr(udev_new());
        if (udev_) monitor_ = UdevMonitorPtr(udev_monitor_new_from_netlink(udev_.get(), "udev"));
        if (!monitor_ ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "hidraw", nullptr) <
                0 ||
            udev_monitor_enable_receiving(monitor_.get()) < 0) {
            // No udev events (no netlink in a sandbox): the thread still runs for wake().
            monitor_.reset();
        }
        thread_ = std::thread([this] { run(); });
    }

    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    ~Monitor()
    {
        signal(stop_);
        thread_.join();
    }

    void wake() { signal(wake_); }

private:
    static void signal(const File& event)
    {
        const std::uint64_t one = 1;
        while (::write(event.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void run()
    {
        for (;;) {
            const int monitorFd = monitor_ ? udev_monitor_get_fd(monitor_.get()) : -1;
            pollfd fds[3] = {
                {stop_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}, {monitorFd, POLLIN, 0}};
            if (::poll(fds, monitorFd >= 0 ? 3 : 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) return;

            bool changed = false;
            if (fds[1].revents != 0) {
                std::uint64_t count = 0;
                while (::read(wake_.get(), &count, sizeof count) < 0 && errno == EINTR) {
                }
                changed = true;
            }
            if (monitorFd >= 0 && (fds[2].revents & POLLERR) != 0) {
                // The socket overran and events were lost: clear the error, assume a change.
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(monitorFd, SOL_SOCKET, SO_ERROR, &error, &length);
                changed = true;
            }
            if (monitorFd >= 0 && fds[2].revents != 0) {
                while (udev_device* device = udev_monitor_receive_device(monitor_.get())) {
                    const std::string_view action = textOrEmpty(udev_device_get_action(device));
                    if (action == "add" || action == "remove") changed = true;
                    udev_device_unref(device);
                }
            }
            if (changed) notify();
            // The udev socket is unusable from now on; wake() still works.
            if (monitorFd >= 0 && (fds[2].revents & (POLLHUP | POLLNVAL)) != 0) monitor_.reset();
        }
    }

    // An exception leaving the thread's function would terminate the process, so whatever onChange
    // throws ends here.
    void notify()
    {
        try {
            onChange_();
        } catch (...) {
            // The handler's failure must not end the monitor.
        }
    }

    std::function<void()> onChange_;
    File stop_;
    File wake_;
    UdevPtr udev_;
    UdevMonitorPtr monitor_;
    std::thread thread_;
};

class HidrawBackend final : public Backend
{
public:
    HidrawBackend() : udev_(udev_new())
    {
        if (!udev_) throw BackendError("libudev cannot be used");
    }

    // Joins the monitor thread while the other members still exist, in case its callback is using
    // the backend.
    ~HidrawBackend() override { stopMonitor(); }

    std::vector<InterfaceInfo> listInterfaces() override
    {
        // Carries the sort keys next to each result; they are discarded once the order is fixed.
        struct Found
        {
            unsigned number;
            std::string syspath;
            InterfaceInfo info;
        };
        std::vector<Found> found;
        {
            std::lock_guard lock(udevMutex_);
            UdevEnumeratePtr enumerate(udev_enumerate_new(udev_.get()));
            if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0 ||
                udev_enumerate_scan_devices(enumerate.get()) < 0)
                return {};
            udev_list_entry* entry = nullptr;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
            {
                UdevDevicePtr device(
                    udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
                // A device can vanish between the scan and this lookup; it is skipped and the rest
                // are still listed.
                if (!device) continue;
                const char* node = udev_device_get_devnode(device.get());
                if (node == nullptr) continue;
                found.push_back({hidrawNumber(textOrEmpty(udev_device_get_sysname(device.get()))),
                                 std::string(textOrEmpty(udev_device_get_syspath(device.get()))),
                                 InterfaceInfo{node, identityOf(device.get())}});
            }
        }
        // Comparing numbers puts hidraw2 before hidraw10, which comparing names would not. The
        // sysfs path settles ties, such as entries whose name gave no number.
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            return std::tie(a.number, a.syspath) < std::tie(b.number, b.syspath);
        });
        std::vector<InterfaceInfo> interfaces;
        interfaces.reserve(found.size());
        for (auto& f : found) interfaces.push_back(std::move(f.info));
        return interfaces;
    }

    std::unique_ptr<Node> open(const std::string& path, Access access) override
    {
        if (access == Access::ReadWrite) {
            File file(aboveStandardStreams(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK)));
            if (!file) return nullptr;
            // Found through the open file, so that strings, reports and the identity are of the
            // device the file reaches even if the node was replaced meanwhile.
            struct stat status
            {
            };
            const bool byNumber = ::fstat(file.get(), &status) == 0 && S_ISCHR(status.st_mode);
            auto located = locate(path, byNumber ? std::optional(status.st_rdev) : std::nullopt);
            return std::make_unique<HidrawNode>(std::move(file), located.value_or(Located{}));
        }
        // Query-only: no file is opened (see hidrawBackend.h); the node and its sysfs entry
        // must exist.
        if (::access(path.c_str(), F_OK) != 0) return nullptr;
        auto located = locate(path, std::nullopt);
        if (!located) return nullptr;
        return std::make_unique<HidrawNode>(File(), std::move(*located));
    }

    void startMonitor(std::function<void()> onChange) override
    {
        monitor_.start(std::move(onChange));
    }
    void stopMonitor() override { monitor_.stop(); }
    // Called by a device on any thread, also the monitor's own.
    void wakeMonitor() override { monitor_.wake(); }

private:
    // The sysfs entry of a device node: by its device number when known, else by the node's
    // device number on disk, else by its name (hidrawN).
    std::optional<Located> locate(const std::string& path, std::optional<dev_t> number)
    {
        // Skipped when the caller already has the number from an open file, which stays right even
        // if the path now leads to another device.
        if (!number) {
            struct stat status
            {
            };
            if (::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode))
                number = status.st_rdev;
        }
        std::lock_guard lock(udevMutex_);
        UdevDevicePtr device;
        if (number) device.reset(udev_device_new_from_devnum(udev_.get(), 'c', *number));
        if (!device) {
            // The last path component serves as the kernel name: "/dev/hidraw3" gives "hidraw3",
            // and a path without a slash is used whole.
            const std::size_t slash = path.rfind('/');
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            device.reset(
                udev_device_new_from_subsystem_sysname(udev_.get(), "hidraw", name.c_str()));
        }
        // A device number can belong to any character device, so a path such as /dev/null would
        // resolve to an entry of another subsystem; it is rejected here.
        if (!device || textOrEmpty(udev_device_get_subsystem(device.get())) != "hidraw")
            return std::nullopt;
        return Located{sysfsPathsOf(device.get()), identityOf(device.get())};
    }

    std::mutex udevMutex_;  // libudev objects are not thread-safe
    UdevPtr udev_;
    MonitorSlot<Monitor> monitor_;
};

}  // namespace

}  // namespace hidraw

std::unique_ptr<Backend> makeHidrawBackend()
{
    return std::make_unique<hidraw::HidrawBackend>();
}

}  // namespace hid
