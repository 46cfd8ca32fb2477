// SPDX-License-Identifier: GPL-3.0-or-later
#include "usb_gadget.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "thermometer_descriptor.h"

namespace qev_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path gadgetRoot = "/sys/kernel/config/usb_gadget";
const fs::path controllers = "/sys/class/udc";
constexpr std::size_t reportLength = 64;  // f_hid's report, without the report id byte
constexpr auto settleTime = 10s;          // the host's USB enumeration under emulation

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void writeAttribute(const fs::path& path, std::string_view value)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open " + path.string());
    const ssize_t n = ::write(fd, value.data(), value.size());
    const int error = errno;
    ::close(fd);
    errno = error;
    if (n != static_cast<ssize_t>(value.size())) fail("cannot write " + path.string());
}

std::string readAttribute(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string value = text.str();
    while (!value.empty() && (value.back() == '\n' || value.back() == '\0')) value.pop_back();
    return value;
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Removes what remains of a gadget in configfs (configfs folders go with rmdir, bottom up).
void removeGadget(const fs::path& directory)
{
    std::error_code ignored;
    if (!fs::exists(directory, ignored)) return;
    if (!readAttribute(directory / "UDC").empty()) {
        try {
            writeAttribute(directory / "UDC", "\n");
        } catch (const std::exception&) {
        }
    }
    for (const auto& link : fs::directory_iterator(directory / "configs", ignored))
        for (const auto& entry : fs::directory_iterator(link.path(), ignored))
            if (entry.is_symlink(ignored)) fs::remove(entry.path(), ignored);
    for (const auto& sub :
         {"configs/c.1/strings/0x409", "configs/c.1", "functions/hid.usb0", "strings/0x409", ""})
        ::rmdir((directory / sub).c_str());
}

// The /dev node of a character device given as "major:minor".
std::string nodeOfDevice(const std::string& numbers)
{
    const std::string uevent = readAttribute(fs::path("/sys/dev/char") / numbers / "uevent");
    std::istringstream lines(uevent);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("DEVNAME=", 0) == 0) return "/dev/" + line.substr(8);
    return {};
}

}  // namespace

std::optional<std::string> gadgetsUnavailable()
{
    if (::geteuid() != 0) return "USB gadgets need root";
    if (!fs::exists(gadgetRoot)) return "configfs has no usb_gadget folder (libcomposite)";
    if (!fs::exists(controllers / "dummy_udc.0")) return "no dummy_udc.0 (dummy_hcd)";
    return std::nullopt;
}

std::string kernelWaitOf(pid_t thread)
{
    return readAttribute("/proc/self/task/" + std::to_string(thread) + "/wchan");
}

// Moves reports between the gadget's /dev/hidgN and the virtual thermometer's USB side, on two
// threads: output reports as the host writes them, input reports as the thermometer makes them.
class UsbGadget::Bridge
{
public:
    Bridge(int hidg, std::shared_ptr<sim::Thermometer> model, std::atomic<bool>& takingOutput)
        : hidg_(hidg), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), takingOutput_(takingOutput)
    {
        if (stop_ < 0) fail("no eventfd");
        device_ = std::make_shared<sim::Device>(1, sim::DeviceConfig{});
        device_->setPeer(std::make_shared<sim::ThermometerPeer>(std::move(model)));
        output_ = std::thread([this] { takeOutput(); });
        input_ = std::thread([this] { giveInput(); });
    }

    ~Bridge()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        const std::uint64_t one = 1;
        while (::write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        output_.join();
        input_.join();
        ::close(stop_);
        ::close(hidg_);
    }

    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    void outputSwitched()
    {
        // Under the lock, so that the output thread cannot miss it between test and wait.
        {
            std::lock_guard lock(mutex_);
        }
        changed_.notify_all();
    }

    std::size_t outputReports() const
    {
        std::lock_guard lock(mutex_);
        return outputReports_;
    }

private:
    // Waits until the gadget's node is ready for `events` or the bridge stops; false on stop.
    bool waitForNode(short events) const
    {
        for (;;) {
            pollfd fds[2] = {{hidg_, events, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (fds[1].revents != 0) return false;
            if (fds[0].revents != 0) return true;
        }
    }

    bool mayTakeOutput()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || takingOutput_.load(); });
        return !stopping_;
    }

    void takeOutput()
    {
        std::uint8_t buffer[reportLength];
        while (mayTakeOutput()) {
            if (!waitForNode(POLLIN)) return;
            // Stopped meanwhile: the report stays in the kernel, as it would in a hung device.
            if (!takingOutput_.load()) continue;
            const ssize_t n = ::read(hidg_, buffer, sizeof buffer);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;                      // the gadget went away
            sim::Bytes report(1 + reportLength, 0);  // the report id the host's hidraw dropped
            std::copy_n(buffer, n, report.begin() + 1);
            device_->hostWrite(report);
            std::lock_guard lock(mutex_);
            ++outputReports_;
        }
    }

    void giveInput()
    {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
            }
            sim::Bytes report;
            const auto status = device_->hostRead(report, 20);
            if (status == sim::ReadStatus::Gone) return;
            if (status == sim::ReadStatus::Timeout) continue;
            report.resize(1 + reportLength, 0);
            for (;;) {  // the gadget takes one report at a time
                const ssize_t n = ::write(hidg_, report.data() + 1, reportLength);
                if (n == static_cast<ssize_t>(reportLength)) break;
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno == EAGAIN && waitForNode(POLLOUT)) continue;
                return;
            }
        }
    }

    const int hidg_;
    const int stop_;
    std::atomic<bool>& takingOutput_;
    std::shared_ptr<sim::Device> device_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::size_t outputReports_ = 0;
    std::thread output_;
    std::thread input_;
};

UsbGadget::UsbGadget(GadgetStrings strings, int udc, sim::ThermometerOptions options)
    : strings_(std::move(strings)),
      udc_(udc),
      directory_(gadgetRoot / ("qev-" + strings_.serial)),
      model_(std::make_shared<sim::Thermometer>(std::move(options)))
{
    const fs::path d = directory_;
    removeGadget(d);  // left behind by a test that crashed
    fs::create_directory(d);
    writeAttribute(d / "idVendor", "0x16c0");
    writeAttribute(d / "idProduct", "0x05df");
    writeAttribute(d / "bcdDevice", "0x0100");
    writeAttribute(d / "bcdUSB", "0x0200");
    fs::create_directory(d / "strings/0x409");
    writeAttribute(d / "strings/0x409/manufacturer", strings_.manufacturer);
    writeAttribute(d / "strings/0x409/product", strings_.product);
    writeAttribute(d / "strings/0x409/serialnumber", strings_.serial);
    fs::create_directory(d / "configs/c.1");
    writeAttribute(d / "configs/c.1/MaxPower", "100");
    const fs::path function = d / "functions/hid.usb0";
    fs::create_directory(function);
    writeAttribute(function / "protocol", "0");
    writeAttribute(function / "subclass", "0");
    writeAttribute(function / "report_length", std::to_string(reportLength));
    const auto descriptor = thermometerReportDescriptor();
    writeAttribute(
        function / "report_desc",
        std::string_view(reinterpret_cast<const char*>(descriptor.data()), descriptor.size()));
    fs::create_symlink(function, d / "configs/c.1/hid.usb0");
}

UsbGadget::~UsbGadget()
{
    try {
        if (plugged()) unplug();
    } catch (const std::exception&) {
    }
    removeGadget(directory_);
}

void UsbGadget::plug()
{
    if (plugged()) return;
    const fs::path d = directory_;
    writeAttribute(d / "UDC", "dummy_udc." + std::to_string(udc_));
    std::string node;
    if (!waitFor(
            [&] {
                node = nodeOfDevice(readAttribute(d / "functions/hid.usb0/dev"));
                return !node.empty() && fs::exists(node);
            },
            settleTime))
        throw std::runtime_error("the gadget's /dev/hidgN did not appear");
    const int hidg = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (hidg < 0) fail("cannot open " + node);
    model_->powerOn();  // the thermometer is powered from the bus
    bridge_ = std::make_unique<Bridge>(hidg, model_, takingOutput_);
    if (!waitFor([&] { return !hostNode().empty(); }, settleTime))
        throw std::runtime_error("the host gave the gadget " + strings_.serial + " no hidraw node");
}

void UsbGadget::unplug()
{
    if (!plugged()) return;
    bridge_.reset();
    model_->powerOff();
    writeAttribute(fs::path(directory_) / "UDC", "\n");
    if (!waitFor([&] { return hostNode().empty(); }, settleTime))
        throw std::runtime_error("the host still shows the gadget " + strings_.serial);
}

std::string UsbGadget::hostNode() const
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", ignored)) {
        std::istringstream lines(readAttribute(entry.path() / "device/uevent"));
        for (std::string line; std::getline(lines, line);)
            if (line == "HID_UNIQ=" + strings_.serial)
                return "/dev/" + entry.path().filename().string();
    }
    return {};
}

void UsbGadget::setTakingOutput(bool taking)
{
    takingOutput_ = taking;
    if (bridge_) bridge_->outputSwitched();
}

std::size_t UsbGadget::outputReports() const
{
    return bridge_ ? bridge_->outputReports() : 0;
}

}  // namespace qev_test
