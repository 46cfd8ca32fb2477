#include "hid/read_thread.h"

#include <algorithm>
#include <memory>

#include "hid/device.h"

namespace hid::detail {

namespace {

thread_local Read_thread* current_read_thread = nullptr;

// How long a read thread waits before trying a busy lock again.
constexpr std::chrono::milliseconds lock_retry{1};
constexpr std::chrono::milliseconds poll_interval{Device::read_poll_interval_ms};

}  // namespace

Read_thread* Read_thread::current()
{
    return current_read_thread;
}

bool Read_thread::lock_unless_stopping(std::unique_lock<std::recursive_mutex>& lock)
{
    Read_thread* self = current_read_thread;
    if (!self) {
        lock.lock();
        return true;
    }
    while (!lock.try_lock())
        if (!self->pause(lock_retry)) return false;
    if (self->stopping()) {
        lock.unlock();
        return false;
    }
    return true;
}

void Read_thread::start(Data_handler handler, std::size_t report_length)
{
    stop();
    buffer_.assign(report_length, 0);
    handler_ = std::move(handler);
    stop_.store(false, std::memory_order_release);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        stop_.store(true);
        handler_ = nullptr;
        throw;
    }
}

void Read_thread::stop()
{
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(wake_mutex_);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    thread_.join();
    handler_ = nullptr;
}

bool Read_thread::pause(std::chrono::milliseconds time)
{
    std::unique_lock lock(wake_mutex_);
    return !wake_.wait_for(lock, time, [this] { return stopping(); });
}

void Read_thread::run()
{
    current_read_thread = this;
    try {
        read_loop();
    } catch (...) {
        // Nothing can be reported from here; the data path ends until it is switched again.
    }
    current_read_thread = nullptr;
}

void Read_thread::read_loop()
{
    std::shared_ptr<Read_channel> channel;
    while (!stopping()) {
        if (!channel) {
            {
                std::unique_lock lock(device_.mutex_, std::defer_lock);
                if (!lock_unless_stopping(lock)) return;
                channel = device_.read_channel();
            }
            // Gone or closed: try again later rather than spinning.
            if (!channel) {
                pause(poll_interval);
                continue;
            }
        }
        std::fill(buffer_.begin(), buffer_.end(), 0);
        std::size_t got = 0;
        // The time-out is what lets the loop notice a stop request.
        const auto status = channel->read(buffer_, Device::read_poll_interval_ms, got);
        if (stopping()) return;
        if (status == Read_status::ok) {
            if (got > 0)
                handler_(std::span<const std::uint8_t>(buffer_.data(), got), buffer_.size());
        } else if (status == Read_status::error) {
            channel.reset();
            pause(poll_interval);
        }
    }
}

}  // namespace hid::detail
