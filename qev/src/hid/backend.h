// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform seam of the HID layer: everything the library needs from the operating
// system's HID access, and nothing of the library's own logic (tables, diffing, framing,
// result codes). Three implementations: hidraw (libudev + /dev/hidraw*, Linux), windows
// (SetupAPI + Hid.dll) and sim (the simulated HID bus of libqevsim).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hid {

// One HID interface present on the machine.
struct InterfaceInfo
{
    std::string path;        // what open() takes
    std::uint64_t identity;  // equal for one connection across rescans, new after a replug
};

struct Attributes
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
};

// Report lengths as the library counts them: the largest report plus one byte for the
// report id, also for devices that do not use report ids. 0 when unknown.
struct ReportLengths
{
    std::uint16_t input = 0;
    std::uint16_t output = 0;
};

enum class Access {
    ReadWrite,  // reports can be read and written
    QueryOnly,  // attributes and strings only
};

enum class ReadStatus {
    Ok,       // one report was read
    Timeout,  // no report within the time-out
    Error,    // the read failed or the device is gone
};

enum class StringKind { Manufacturer, Product, SerialNumber };

// One open device node. Every call may fail (the device can vanish at any moment); the
// failures are reported through the results, never by exceptions. The library opens a
// thermometer's node once and uses it from several threads: at most one read or flush at a
// time, at most one write at a time, the two (and the queries) possibly at once; it may destroy
// a node on any thread.
class Node
{
public:
    virtual ~Node() = default;

    // The identity of the connection the node was opened on, as listInterfaces() gives it,
    // found from the opened node itself; 0 when it cannot be told. A path names whichever
    // device holds it when it is opened: this tells whether that is still the one listed.
    virtual std::uint64_t identity() const = 0;

    virtual bool attributes(Attributes& out) = 0;
    // A USB string of the device; nullopt when the query fails.
    virtual std::optional<std::wstring> string(StringKind kind) = 0;
    // The USB string at an index (index 0 is the language list); nullopt when it fails.
    virtual std::optional<std::wstring> indexedString(int index) = 0;
    virtual ReportLengths reportLengths() = 0;

    // Writes one output report: report.size() is the output report length, byte 0 the
    // report id. False when the write failed or the node is query-only. May block until the
    // device takes the report (a USB device: up to the kernel's time-out of 5 s).
    virtual bool writeReport(std::span<const std::uint8_t> report) = 0;

    // Reads one input report into buffer (sized to the input report length), report id in
    // byte 0 also for devices without report ids; `got` is the number of bytes stored.
    // Waits at most timeoutMs (> 0) for a report.
    virtual ReadStatus readReport(std::span<std::uint8_t> buffer, int timeoutMs,
                                  std::size_t& got) = 0;

    // Discards the input reports already queued for this node. False when it failed.
    virtual bool flushInput() = 0;

    // Whether the device this node was opened on has left the machine (the node reports a
    // hang-up, or the device's own entry is gone), whatever holds its node's name now. Asked
    // after a failure, and before writing, so that a node never reaches a device that took
    // the name over.
    virtual bool gone() { return false; }

    // Exclusive use among processes: takes the node's lock without waiting; false when
    // another process (another open node) holds it. Held until the node is destroyed.
    virtual bool tryLock() { return true; }
    // Whether another open node holds the lock now, without taking it: nullopt when none
    // does; the holder's process id where the system tells it, else 0.
    virtual std::optional<int> lockHolder() { return std::nullopt; }
};

// listInterfaces() and open() may be called from several threads at once (the monitor's
// thread rescanning, callers' threads, read threads opening their node).
class Backend
{
public:
    virtual ~Backend() = default;

    // Every HID interface present now, in a stable order.
    virtual std::vector<InterfaceInfo> listInterfaces() = 0;

    // Opens a node; nullptr when it cannot be opened with that access.
    virtual std::unique_ptr<Node> open(const std::string& path, Access access) = 0;

    // Starts the change monitor: onChange runs on the monitor's own thread each time a HID
    // interface was added or removed, and after each wakeMonitor(). stopMonitor() ends that
    // thread and returns after it has ended; a later startMonitor() works again.
    virtual void startMonitor(std::function<void()> onChange) = 0;
    virtual void stopMonitor() = 0;
    // Makes the monitor's thread call onChange soon, as if a device had come or gone: the
    // library found a device gone from its node itself (a system without udevd sends no
    // event). Never waits and takes no lock a caller may hold; does nothing without a monitor.
    virtual void wakeMonitor() = 0;
};

// The backend QEV_BACKEND names: "sim", or the system's own, which is also the one when it is
// unset ("hidraw" on Linux, "windows" on Windows). Throws hid::Error when the backend is
// unknown or cannot start.
std::unique_ptr<Backend> makeBackend();

}  // namespace hid
