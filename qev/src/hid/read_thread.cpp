// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/read_thread.h"

#include <algorithm>
#include <memory>

#include "hid/device.h"

namespace hid::detail {

namespace {

thread_local ReadThread* currentReadThread = nullptr;

// How long a read thread waits before trying a busy lock again.
constexpr std::chrono::milliseconds lockRetry{1};
constexpr std::chrono::milliseconds pollInterval{Device::readPollIntervalMs};

}  // namespace

ReadThread* ReadThread::current()
{
    return currentReadThread;
}

bool ReadThread::lockUnlessStopping(std::unique_lock<std::recursive_mutex>& lock)
{
    ReadThread* self = currentReadThread;
    if (!self) {
        lock.lock();
        return true;
    }
    while (!lock.try_lock())
        if (!self->pause(lockRetry)) return false;
    // The lock may come free just as a stop is requested; it is then given back, so that success
    // always means the caller may go on.
    if (self->stopping()) {
        lock.unlock();
        return false;
    }
    return true;
}

void ReadThread::start(DataHandler handler, std::size_t reportLength)
{
    stop();
    buffer_.assign(reportLength, 0);
    handler_ = std::move(handler);
    // stop() leaves the flag set, so it must be cleared before the thread exists, or the loop
    // would end at once.
    stop_.store(false, std::memory_order_release);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        stop_.store(true);
        handler_ = nullptr;
        throw;
    }
}

void ReadThread::stop()
{
    if (!thread_.joinable()) return;
    {
        // Without the mutex, the flag could change between the check in pause() and its sleep; the
        // wake-up would be lost and the pause would run its full time.
        std::lock_guard lock(wakeMutex_);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    thread_.join();
    handler_ = nullptr;
}

bool ReadThread::pause(std::chrono::milliseconds time)
{
    std::unique_lock lock(wakeMutex_);
    return !wake_.wait_for(lock, time, [this] { return stopping(); });
}

void ReadThread::run()
{
    currentReadThread = this;
    try {
        readLoop();
    } catch (...) {
        // Nothing can be reported from here; the data path ends until it is switched again.
    }
    currentReadThread = nullptr;
}

void ReadThread::readLoop()
{
    std::shared_ptr<OpenNode> node;
    while (!stopping()) {
        if (!node) {
            {
                std::unique_lock lock(device_.mutex_, std::defer_lock);
                if (!lockUnlessStopping(lock)) return;
                node = device_.transferNode();
            }
            // Gone or closed: try again later rather than spinning.
            if (!node) {
                pause(pollInterval);
                continue;
            }
        }
        std::fill(buffer_.begin(), buffer_.end(), 0);
        std::size_t got = 0;
        // The time-out is what lets the loop notice a stop request.
        const auto status = node->read(buffer_, Device::readPollIntervalMs, got);
        if (stopping()) return;
        if (status == ReadStatus::Ok) {
            if (got > 0)
                handler_(std::span<const std::uint8_t>(buffer_.data(), got), buffer_.size());
        } else if (status == ReadStatus::Error) {
            // A node whose device went is the unplug itself, also where no udevd reports it.
            if (node->node().gone()) {
                std::unique_lock lock(device_.mutex_, std::defer_lock);
                if (!lockUnlessStopping(lock)) return;
                device_.markGone();
            }
            node.reset();
            pause(pollInterval);
        }
    }
}

}  // namespace hid::detail
