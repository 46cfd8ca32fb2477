// SPDX-License-Identifier: LGPL-2.1-or-later
// The per-device read thread of the data path: reads input reports and hands each one to the
// device's data handler.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace hid {

class Device;

// Receives one input report as read (report id in byte 0) and the device's input report
// length. The span is valid during the call.
using DataHandler =
    std::function<void(std::span<const std::uint8_t> report, std::size_t reportLength)>;

namespace detail {

// Threads that stop a read thread may hold the device lock and the instance lock while they
// wait for it to end. A read thread therefore never waits for a lock unconditionally: it only
// tries it and gives up as soon as it is asked to stop.
class ReadThread
{
public:
    explicit ReadThread(Device& device) : device_(device) {}
    ~ReadThread() { stop(); }
    ReadThread(const ReadThread&) = delete;
    ReadThread& operator=(const ReadThread&) = delete;

    // Starts reading reports of reportLength bytes into a fresh buffer, after stopping a
    // thread that runs. Throws what std::thread throws when no thread can be created.
    void start(DataHandler handler, std::size_t reportLength);
    // Asks the thread to stop and waits until it has ended. Returns at once when none runs.
    void stop();
    bool running() const { return thread_.joinable(); }
    bool isCurrent() const { return current() == this; }

    // The read thread the caller runs on; nullptr on any other thread.
    static ReadThread* current();
    // Takes lock. On a read thread it only tries, pausing between attempts, and fails (lock
    // not taken) once that thread is asked to stop; other threads simply wait for the lock.
    static bool lockUnlessStopping(std::unique_lock<std::recursive_mutex>& lock);

private:
    void run();
    void readLoop();
    bool stopping() const { return stop_.load(std::memory_order_acquire); }
    // Waits for the given time; returns false (at once) when the thread is asked to stop.
    bool pause(std::chrono::milliseconds time);

    Device& device_;
    std::vector<std::uint8_t> buffer_;
    std::atomic<bool> stop_{true};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    DataHandler handler_;
    std::thread thread_;
};

}  // namespace detail
}  // namespace hid
