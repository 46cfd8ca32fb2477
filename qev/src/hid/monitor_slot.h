// SPDX-License-Identifier: LGPL-2.1-or-later
// A backend's running change monitor: started (replacing one that runs), stopped and woken from
// any thread. The monitor is stopped outside the slot's lock: its thread may be in onChange, on
// the way to wake(). Monitor is constructed from start()'s arguments, stops in its destructor
// and has wake().
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace hid {

template <typename Monitor>
class MonitorSlot
{
public:
    ~MonitorSlot() { stop(); }

    template <typename... Arguments>
    void start(Arguments&&... arguments)
    {
        stop();
        auto started = std::make_unique<Monitor>(std::forward<Arguments>(arguments)...);
        std::lock_guard lock(mutex_);
        monitor_ = std::move(started);
    }

    // Returns once the monitor's thread has ended.
    void stop()
    {
        std::unique_ptr<Monitor> stopped;
        {
            std::lock_guard lock(mutex_);
            stopped = std::move(monitor_);
        }
    }

    // Does nothing without a monitor.
    void wake()
    {
        std::lock_guard lock(mutex_);
        if (monitor_) monitor_->wake();
    }

private:
    std::mutex mutex_;
    std::unique_ptr<Monitor> monitor_;
};

}  // namespace hid
