// One HID interface as the library holds it: identity, flags, channels, cached USB strings,
// report lengths and the data path's read thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "hid/backend.h"
#include "hid/read_thread.h"
#include "qev.h"

namespace hid {

class Device;
using DevicePtr = std::shared_ptr<Device>;

namespace detail {

// The node input reports are read from. Reads wait without the device lock, so the node has
// a lock of its own: it sees one call at a time, and lives on while a read that started before
// the channel was closed finishes.
class ReadChannel
{
public:
    explicit ReadChannel(std::unique_ptr<Node> node) : node_(std::move(node)) {}
    ReadStatus read(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got);
    bool flush();

private:
    std::mutex mutex_;
    const std::unique_ptr<Node> node_;
};

}  // namespace detail

// Every operation takes the device lock (recursive). The channels may only be used while the
// device is connected and either opened (announced) or in a controller callback.
class Device
{
public:
    // Opens the interface read/write, else query-only, and identifies it; then draws the
    // device's handle. Throws DeviceCannotBeOpened or DeviceCannotBeIdentified.
    Device(std::shared_ptr<Backend> backend, InterfaceInfo info);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Equal for one connection across rescans, new after a replug.
    std::uint64_t identity() const { return info_.identity; }
    QevHandle handle() const { return handle_; }

    bool connected() const;
    bool opened() const;
    // Whether a (re)open found the device's node taken over by another connection; the device
    // then counts as gone.
    bool stale() const;
    void setInCallback(bool inCallback);

    // USB strings, cut at their first NUL; empty when unknown. Manufacturer, product and serial
    // number are cached once non-empty. A serial number equal to the string at index 0 (the
    // language list, which some devices answer instead) counts as none.
    std::wstring manufacturer();
    std::wstring product();
    std::wstring serialNumber();

    // The device release number (bcdDevice) of the attributes read when the device was built.
    std::uint16_t releaseNumber() const { return releaseNumber_; }

    // Fetched once, on first use; zero while they cannot be read.
    ReportLengths reportLengths();

    // One output report of reportLengths().output bytes. False when it failed.
    bool writeReport(std::span<const std::uint8_t> report);
    // One input report from the read channel; waits without holding the device lock.
    ReadStatus readReport(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got);
    // Discards the input already queued on both channels. False when it failed.
    bool flush();

    // Replaces the data handler, restarting the read thread; an empty handler stops it.
    void setDataHandler(DataHandler handler);
    // True on this device's own read thread.
    bool isReadThread() const { return readThread_.isCurrent(); }

    // Sets the opened flag of a connected device and starts its data path if one is set.
    bool open();
    // Stops the data path, closes the channels and clears the opened flag.
    void close();
    // The device left the machine: closes the channels and clears the connected flag. A
    // running read thread keeps running (it fails to read) until the device is closed.
    void disconnect();
    // Closes both channels; the controller does it after a visit of a device not opened.
    void closeChannels();

    static constexpr int readPollIntervalMs = 50;

private:
    friend class detail::ReadThread;

    bool channelsAllowed() const { return connected_ && (opened_ || inCallback_); }
    // Opens the device's node, unless it belongs to another connection by now.
    std::unique_ptr<Node> openNode(Access access);
    bool openReadWriteChannel();
    // The read channel, opened on first use; nullptr when the device may not be read.
    std::shared_ptr<detail::ReadChannel> readChannel();
    std::wstring cachedString(std::wstring& cache, StringKind kind);
    void startReadingIfArmed();

    const std::shared_ptr<Backend> backend_;
    const InterfaceInfo info_;
    mutable std::recursive_mutex mutex_;
    bool connected_ = true;
    bool opened_ = false;
    bool inCallback_ = false;
    bool stale_ = false;
    bool readWriteAccess_ = false;
    std::unique_ptr<Node> readWriteChannel_;
    std::shared_ptr<detail::ReadChannel> readChannel_;
    std::wstring manufacturer_;
    std::wstring product_;
    std::wstring serialNumber_;
    ReportLengths reportLengths_;
    std::uint16_t releaseNumber_ = 0;
    DataHandler dataHandler_;
    QevHandle handle_ = 0;
    // Last: destroyed (and stopped) before the state it reads.
    detail::ReadThread readThread_{*this};
};

}  // namespace hid
