// SPDX-License-Identifier: GPL-3.0-or-later
// A umockdev testbed of hidraw devices: USB thermometers (and any other HID device) as the
// hidraw backend sees them in sysfs and /dev, with a scripted peer behind each device node.
//
// Use it from a test program started under umockdev-wrapper (CMake: qev_add_gtest(... UMOCKDEV)).
// One testbed at a time per process; create it before anything that reads /sys or /dev.
//
// Each plugged device is a usbDevice (manufacturer, product, serial, busnum, devnum, bcdDevice)
// with a usb_interface, a hid device (reportDescriptor, HID_ID) and a hidraw class device whose
// node /dev/hidrawN answers HIDIOCGRDESCSIZE, HIDIOCGRDESC and HIDIOCGRAWINFO. Plugging takes
// the lowest free hidraw number, a new USB device number and a new hid sequence number, as the
// kernel does, and sends "add" uevents, parents first; the node answers before its hidraw
// device is announced. Unplugging sends "remove" uevents and removes the sysfs entries and the
// node. A descriptor talks to the device that was plugged at its node when it was opened, so
// that one opened while its device goes fails like the others, and one kept across a replug
// on the same node never reaches the new device.
//
// The peer of a thermometer assembles the lines the host writes (output reports of 65 bytes:
// report id 0, payload length, two zero bytes, payload) and answers each line from its chat
// table. Answers end with 0x04 and go out as 64-byte input reports without report id (the
// thermometer's descriptor has none; hidraw hands them over like that).
//
// Emulation limits, so that tests do not stumble on them:
// - umockdev cannot emulate poll(): a node always polls readable. A read with nothing queued
//   is held by the peer for a few milliseconds and then fails with EAGAIN, as a non-blocking
//   read of an empty hidraw node does; a blocking read would hang, so open nodes with
//   O_NONBLOCK (the backend does).
// - One input queue per device, shared by all of its open descriptors (hidraw gives each
//   descriptor its own copy). A read waiting on one descriptor also holds writes on that same
//   descriptor back for those few milliseconds.
// - libumockdev-preload records every failed open() of a /dev path in a fixed table of 50
//   entries and aborts the process when it is full. The testbed clears those records when it
//   is created and destroyed and when refuseAccess() changes; keep a refused node to a few
//   dozen open attempts in between.
// - umockdev's uevent sender aborts the process when a listener's socket is full. A monitor
//   that is held up while it handles an event (by a device-change handler that waits) takes
//   no more events meanwhile: plug and unplug a few devices at a time, not in a loop of dozens.
// - To make a node refuse read/write while running as root, the testbed drops
//   CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the process's effective capabilities
//   (threads started later inherit that). canRefuseAccess() says whether it worked.
// - libumockdev-preload aborts the process when a descriptor's emulation handler goes while a
//   client is connecting, so each node path keeps its handler until the testbed goes. Close
//   every descriptor of the testbed's nodes (destroy backends and nodes, QevDeinit) before
//   the testbed itself.
//
// umockdev runs the ioctl, read and write emulation on a worker thread of its own with a
// private GLib main context; the testbed needs no main loop of its own. The peer's state is
// shared with the test's thread under a lock, so every method may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "thermometer_descriptor.h"

namespace qev_test {

using Bytes = std::vector<std::uint8_t>;

struct ChatLine
{
    std::string expect;  // a line the host writes, without its line feed
    std::string answer;  // what the device answers; 0x04 is appended
};

struct HidDeviceSpec
{
    std::optional<std::string> manufacturer = "solvek";  // nullopt: no such sysfs attribute
    std::optional<std::string> product = "qev thermometer";
    std::optional<std::string> serial;
    std::uint16_t vendorId = 0x16c0;
    std::uint16_t productId = 0x05df;
    std::uint16_t version = 0x0100;
    Bytes reportDescriptor = thermometerReportDescriptor();
    bool onUsb = true;  // false: a hid device without USB parent (Bluetooth over uhid)
};

// A USB boot keyboard: a HID device that is not a thermometer.
HidDeviceSpec keyboard();

class HidrawTestbed
{
public:
    // Why the testbed cannot work in this process (not started under umockdev-wrapper);
    // nullopt when it can. The text starts with "umockdev cannot run".
    static std::optional<std::string> unavailableReason();

    HidrawTestbed();
    ~HidrawTestbed();
    HidrawTestbed(const HidrawTestbed&) = delete;
    HidrawTestbed& operator=(const HidrawTestbed&) = delete;

    // Plugs a thermometer named by its serial number; returns its node ("/dev/hidrawN").
    std::string plugThermometer(const std::string& serial);
    // Plugs any HID device under a name of the test's choosing (unique among plugged ones).
    std::string plug(const std::string& name, HidDeviceSpec spec);
    // Unplugs: descriptors still open fail from now on (reads EIO, writes and ioctls ENODEV),
    // then "remove" uevents (unless withheld, as on a system without udevd), then the sysfs
    // entries and the node go. Does nothing for a name that is not plugged.
    enum class Uevents { Sent, Withheld };
    void unplug(const std::string& name, Uevents uevents = Uevents::Sent);
    // How many times a descriptor was opened on the device's node while it was plugged.
    std::size_t opens(const std::string& name) const;
    bool plugged(const std::string& name) const;
    std::string node(const std::string& name) const;
    std::string sysfsPath(const std::string& name) const;  // the hidraw class device

    // The answers of the device's peer (replacing earlier ones). The first entry whose
    // expected line equals a written line answers it; when a later entry expects the same
    // line, the used one is dropped, so equal lines get their answers in turn and the last
    // keeps answering. Lines without an entry get no answer.
    void setChat(const std::string& name, std::vector<ChatLine> chat);
    // Queues an answer (0x04 appended) or one raw input report, as if the device sent it.
    void sendAnswer(const std::string& name, std::string_view text);
    void sendReport(const std::string& name, Bytes report);
    // After this many more input reports have been read, the device is unplugged (as
    // unplug()); the rest of its queued input is lost. 0 unplugs at the next read.
    void unplugAfterReports(const std::string& name, std::size_t reports);

    // What the host wrote: raw output reports, and the complete lines (without line feed)
    // assembled from well-formed ones.
    std::vector<Bytes> writtenReports(const std::string& name) const;
    std::vector<std::string> writtenLines(const std::string& name) const;
    // Waits until the host has written at least `count` lines; false on time-out.
    bool waitForLines(const std::string& name, std::size_t count,
                      std::chrono::milliseconds timeout) const;

    // Makes open() of the node fail with EACCES (or work again).
    static bool canRefuseAccess();
    void refuseAccess(const std::string& name, bool refuse = true);
    // Lets processes of other users (a child of the test run as an unprivileged user, which
    // inherits the testbed through UMOCKDEV_DIR and LD_PRELOAD) use the testbed: its folder
    // and the emulation's sockets. The nodes keep their modes. Call after plugging.
    void shareWithOtherUsers();

    // The input reports of a message as the thermometer sends them (0x04 not appended).
    static std::vector<Bytes> thermometerReports(std::string_view message);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace qev_test
