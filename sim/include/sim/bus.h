// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated HID bus: the "machine" of virtual HID devices that the library's sim backend
// sees in place of the operating system's HID devices. Tests and the virtual thermometer plug
// and unplug devices here; every plug and unplug raises a change notification, as the operating
// system would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// On Windows a file lock is a byte range that the holder alone may read and write: the lock
// file is locked at this offset, far past anything written, so that its content stays
// readable. Whoever asks who holds a lock file (the library's sim backend) tests this byte.
inline constexpr std::uint64_t windowsLockOffset = std::uint64_t{1} << 62;

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// What a virtual HID device shows to the host.
struct DeviceConfig
{
    std::optional<std::wstring> manufacturer = L"solvek";  // nullopt: the query fails
    std::optional<std::wstring> product = L"qev thermometer";
    std::optional<std::wstring> serialNumber;                          // nullopt: the query fails
    std::optional<std::wstring> string0 = std::wstring(1, L'\x0409');  // index 0: languages
    bool openable = true;      // false: the node cannot be opened at all
    bool readWrite = true;     // false: the node opens query-only
    bool identifiable = true;  // false: the attributes query fails
    std::uint16_t vendorId = 0x16c0;
    std::uint16_t productId = 0x05df;
    std::uint16_t version = 0x0100;
    std::uint16_t inputReportLength = 65;  // including the report id byte
    std::uint16_t outputReportLength = 65;
};

class Device;

// The device's own side: what it does with the reports the host writes.
class Peer
{
public:
    virtual ~Peer() = default;
    // Called on the host's thread for every output report written (report id in byte 0),
    // without any bus or device lock held.
    virtual void onOutputReport(Device& device, std::span<const std::uint8_t> report) = 0;
    // Called on the host's thread before it waits for input, so that a peer with output of its
    // own (unsolicited lines, log records) can queue it. No lock is held.
    virtual void onInputWanted(Device& /*device*/) {}
    // The host takes the device for its exclusive use (the library's lock on a node), and lets
    // it go again; onClaim answers false while another host (another process) holds it. A
    // peer whose state lives in a file that processes share locks that file here. No lock held.
    virtual bool onClaim(Device& /*device*/) { return true; }
    virtual void onRelease(Device& /*device*/) {}
    // The file whose flock(2) lock tells who holds the device; empty when there is none.
    virtual std::string lockFile() const { return {}; }
};

enum class ReadStatus { Ok, Timeout, Gone };

class Device
{
public:
    // A device off the bus, at the path "sim:<identity>".
    Device(std::uint64_t identity, DeviceConfig config);
    Device(std::uint64_t identity, std::string path, DeviceConfig config);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    std::uint64_t identity() const { return identity_; }
    const std::string& path() const { return path_; }
    const DeviceConfig& config() const { return config_; }
    bool plugged() const;

    // --- the device's side (tests, peers) ---

    // Queues one input report (report id in byte 0). It becomes readable `delay` after the
    // later of now and the moment the previously queued report became readable, so that a
    // peer can model the bus's pace report by report. Dropped once the device is unplugged.
    void pushInput(Bytes report, Clock::duration delay = Clock::duration::zero());
    // Queued input reports, readable or not yet.
    std::size_t pendingInput() const;
    // The output reports the host wrote while no peer was attached, oldest first; at most
    // the last 65536 are kept.
    std::vector<Bytes> takeOutput();
    void setPeer(std::shared_ptr<Peer> peer);
    std::shared_ptr<Peer> peer() const;
    // Makes the host's next `count` serial-number queries fail, as a flaky device's do.
    void failSerialQueries(int count);

    // --- the host's side (the library's sim backend) ---

    bool hostWrite(std::span<const std::uint8_t> report);
    // Waits up to timeoutMs for a readable report. `gone` once the device is unplugged.
    ReadStatus hostRead(Bytes& report, int timeoutMs);
    // Drops the reports that are already readable; reports still "on the wire" stay.
    void hostFlush();
    // The serial-number string as the host's query gets it; nullopt when the query fails
    // (no serial configured, a failure injected, or the device is unplugged).
    std::optional<std::wstring> hostSerialNumber();
    // Exclusive use by one host (the peer's onClaim, onRelease and lockFile; a device without
    // a peer is always free).
    bool hostClaim();
    void hostRelease();
    // The file (UTF-8 name) whose lock says who holds the device; empty when none.
    std::string lockFile() const;

private:
    friend class Bus;
    void markUnplugged();

    struct TimedReport
    {
        Clock::time_point ready;
        Bytes data;
    };

    const std::uint64_t identity_;
    const std::string path_;
    const DeviceConfig config_;

    mutable std::mutex mutex_;
    std::condition_variable inputReady_;
    bool plugged_ = true;
    std::deque<TimedReport> input_;
    std::deque<Bytes> output_;
    std::shared_ptr<Peer> peer_;
    int failingSerialQueries_ = 0;
};

class Bus
{
public:
    // The process-wide bus.
    static Bus& instance();

    // Plugs a new device. It gets a new identity, and the path "sim:hidrawN" with the lowest N
    // no plugged device has: as Linux names hidraw nodes, a path is used again once its device
    // is gone, while the identity never is.
    std::shared_ptr<Device> plug(DeviceConfig config, std::shared_ptr<Peer> peer = nullptr);
    // Unplugs a device: it leaves the bus, its pending and future host reads fail.
    void unplug(const std::shared_ptr<Device>& device);
    // The same without a change notification, as on a system without udevd: the host can only
    // notice it from the device itself.
    void unplugSilently(const std::shared_ptr<Device>& device);
    // Unplugs every device (a test's clean slate).
    void unplugAll();

    std::vector<std::shared_ptr<Device>> devices() const;
    std::shared_ptr<Device> find(const std::string& path) const;

    // Change notifications: the callback runs on the thread that plugged or unplugged,
    // without the bus lock held. Returns a token for unsubscribe().
    int subscribe(std::function<void()> onChange);
    void unsubscribe(int token);

    // Plugs virtual thermometers (sim/thermometer.h, realistic options) for the serial numbers
    // QEV_SIM_DEVICES lists (comma-separated; one device when unset), once per process and
    // only if nothing has been plugged before.
    void populateFromEnvironment();

private:
    Bus() = default;
    // Takes the device off the bus; false when it was not on it.
    bool remove(const std::shared_ptr<Device>& device);
    void notify();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Device>> devices_;
    std::vector<std::pair<int, std::function<void()>>> subscribers_;
    std::uint64_t nextIdentity_ = 1;
    int nextToken_ = 1;
    bool touched_ = false;
    std::mutex notifyMutex_;  // keeps notifications of concurrent changes in order
};

// Serial numbers from QEV_SIM_DEVICES (comma-separated, blanks around each trimmed, empty
// entries dropped); one default serial when the variable is unset.
std::vector<std::wstring> serialsFromEnvironment();

}  // namespace sim
