// SPDX-License-Identifier: LGPL-2.1-or-later
// One HID interface as the library holds it: identity, flags, its one open node, cached USB
// strings, report lengths, exclusive use, the writer and the data path's read thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hid/backend.h"
#include "hid/read_thread.h"
#include "hid/report_writer.h"
#include "qev.h"

namespace hid {

class Device;
using DevicePtr = std::shared_ptr<Device>;

namespace detail {

// The device's node with the lock of its input side: reads and flushes wait without the device
// lock, one at a time, while writes go through the writer. A read that started before the
// device let go of its node finishes on it.
class OpenNode
{
public:
    explicit OpenNode(std::unique_ptr<Node> node) : node_(std::move(node)) {}
    Node& node() { return *node_; }
    ReadStatus read(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got);
    bool flush();

private:
    std::mutex readMutex_;
    const std::unique_ptr<Node> node_;
};

}  // namespace detail

// Every operation takes the device lock (recursive), never across a wait for the device: a
// read waits under its node's lock alone, a write on the writer's thread. The node may only be
// used while the device is connected and either opened (announced) or in a controller
// callback.
//
// The node: opened query-only when the device is listed (on hidraw that opens no file, so a
// device that is not a thermometer is never opened), read/write once when it is announced, and
// kept while it is announced. A node that reports its device gone (a hang-up, an error of a
// vanished device, its entry gone) makes the device disconnected at once and wakes the
// backend's monitor, which rescans: a system without udevd sends no event for an unplug.
class Device
{
public:
    // Opens the interface query-only and identifies it; then draws the device's handle.
    // Throws DeviceCannotBeOpened or DeviceCannotBeIdentified.
    Device(std::shared_ptr<Backend> backend, InterfaceInfo info);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Equal for one connection across rescans, new after a replug.
    std::uint64_t identity() const { return info_.identity; }
    QevHandle handle() const { return handle_; }

    bool connected() const;
    bool opened() const;
    void setInCallback(bool inCallback);

    // USB strings, cut at their first NUL; empty when unknown. Manufacturer, product and serial
    // number are cached once non-empty. A serial number equal to the string at index 0 (the
    // language list, which some devices answer instead) counts as none. A string is only taken
    // while the device is still there: the parent's strings of a vanished one may already be a
    // newcomer's on the same port.
    std::wstring manufacturer();
    std::wstring product();
    std::wstring serialNumber();

    // Fetched once, on first use; zero while they cannot be read.
    ReportLengths reportLengths();

    // Exclusive use among processes. The first claim takes the node's lock and discards what
    // was queued before it (the kernel hands every reader of a hidraw node every input report:
    // another program's answers); later claims find it taken. Ready once claimed; Busy while
    // another process holds the node; NoAccess when it opened query-only; Gone when the device
    // is gone or not announced.
    enum class Use { Ready, Busy, NoAccess, Gone };
    Use claim();
    // The same without taking anything; holder is the other process's id (0 when unknown).
    struct Availability
    {
        Use use;
        int holder = 0;
    };
    Availability availability();

    // Writes the reports (each reportLength bytes, back to back) as one message, each report
    // to be taken within writeLimit. Gone: the device was found gone (before the first report
    // or by a failed one).
    enum class WriteStatus { Written, Failed, TimedOut, Gone };
    struct WriteOutcome
    {
        WriteStatus status;
        std::size_t written;
    };
    WriteOutcome writeReports(std::vector<std::uint8_t> reports, std::size_t reportLength);
    // Whether the device is still there, asking its node (see gone()); marks it gone if not.
    bool present();
    // One input report; waits without holding the device lock.
    ReadStatus readReport(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got);
    // Discards the input already queued on the node. False when it failed.
    bool flush();

    // Replaces the data handler, restarting the read thread; an empty handler stops it. A data
    // path claims the device; while another process holds it, no thread runs (the first later
    // claim starts it).
    void setDataHandler(DataHandler handler);
    // True on this device's own read thread.
    bool isReadThread() const { return readThread_.isCurrent(); }

    // Opens the node read/write (query-only when refused), sets the opened flag of a connected
    // device and starts its data path if one is set.
    bool open();
    // Stops the data path, closes the node (releasing the lock) and clears the opened flag.
    void close();
    // The device left the machine: closes the node and clears the connected flag. A running
    // read thread keeps running (it fails to read) until the device is closed.
    void disconnect();
    // Closes the node of a device not opened; the controller does it after a visit.
    void closeChannels();

    static constexpr int readPollIntervalMs = 50;
    // How long one output report may take to be taken by the device.
    static constexpr std::chrono::milliseconds writeLimit{1000};

private:
    friend class detail::ReadThread;

    bool channelsAllowed() const { return connected_ && (opened_ || inCallback_); }
    // The node for queries, opened query-only when the device has none (caller holds mutex_);
    // nullptr when the device may not be queried.
    std::shared_ptr<detail::OpenNode> queryNode();
    // The node for transfers while claimed; nullptr otherwise.
    std::shared_ptr<detail::OpenNode> transferNode();
    // Opens the device's path, unless it belongs to another connection by now (then
    // `taken` is set).
    std::unique_ptr<Node> openOwnNode(Access access, bool& taken) const;
    // Called after a failure on node: when the device has gone, marks it so. True if gone.
    bool checkGone(const std::shared_ptr<detail::OpenNode>& node);
    void markGone();
    std::wstring cachedString(std::wstring& cache, StringKind kind);
    void startReadingIfArmed();

    const std::shared_ptr<Backend> backend_;
    const InterfaceInfo info_;
    mutable std::recursive_mutex mutex_;
    std::mutex claimMutex_;  // one claim at a time: its flush must not hit a claimed device
    bool connected_ = true;
    bool opened_ = false;
    bool inCallback_ = false;
    bool readWriteAccess_ = false;
    bool claimed_ = false;
    std::shared_ptr<detail::OpenNode> node_;
    std::wstring manufacturer_;
    std::wstring product_;
    std::wstring serialNumber_;
    ReportLengths reportLengths_;
    DataHandler dataHandler_;
    QevHandle handle_ = 0;
    detail::ReportWriter writer_;
    // Last: destroyed (and stopped) before the state it reads.
    detail::ReadThread readThread_{*this};
};

}  // namespace hid
