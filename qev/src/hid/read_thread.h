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
using Data_handler =
    std::function<void(std::span<const std::uint8_t> report, std::size_t report_length)>;

namespace detail {

// Threads that stop a read thread may hold the device lock and the instance lock while they
// wait for it to end. A read thread therefore never waits for a lock unconditionally: it only
// tries it and gives up as soon as it is asked to stop.
class Read_thread
{
public:
    explicit Read_thread(Device& device) : device_(device) {}
    ~Read_thread() { stop(); }
    Read_thread(const Read_thread&) = delete;
    Read_thread& operator=(const Read_thread&) = delete;

    // Starts reading reports of report_length bytes into a fresh buffer, after stopping a
    // thread that runs. Throws what std::thread throws when no thread can be created.
    void start(Data_handler handler, std::size_t report_length);
    // Asks the thread to stop and waits until it has ended. Returns at once when none runs.
    void stop();
    bool running() const { return thread_.joinable(); }
    bool is_current() const { return current() == this; }

    // The read thread the caller runs on; nullptr on any other thread.
    static Read_thread* current();
    // Takes lock. On a read thread it only tries, pausing between attempts, and fails (lock
    // not taken) once that thread is asked to stop; other threads simply wait for the lock.
    static bool lock_unless_stopping(std::unique_lock<std::recursive_mutex>& lock);

private:
    void run();
    void read_loop();
    bool stopping() const { return stop_.load(std::memory_order_acquire); }
    // Waits for the given time; returns false (at once) when the thread is asked to stop.
    bool pause(std::chrono::milliseconds time);

    Device& device_;
    std::vector<std::uint8_t> buffer_;
    std::atomic<bool> stop_{true};
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    Data_handler handler_;
    std::thread thread_;
};

}  // namespace detail
}  // namespace hid
