// SPDX-License-Identifier: LGPL-2.1-or-later
// The output side of one device: writes its reports on a thread of its own, so that a write
// the kernel holds up holds up no caller beyond the write limit. (A USB device that stops
// taking output blocks write() on its hidraw node until the kernel's 5 s time-out, whatever
// O_NONBLOCK says; neither poll() nor a signal ends that wait sooner.)
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hid/backend.h"

namespace hid::detail {

class ReportWriter
{
public:
    enum class Status {
        Written,   // every report was taken
        Failed,    // a write failed; the reports after it were not sent
        TimedOut,  // a report was not taken within the limit; the rest is dropped (the one
                   // under way may still go out when the device takes it)
    };
    struct Outcome
    {
        Status status;
        std::size_t written;  // reports taken
    };

    ReportWriter() = default;
    // Waits for a write under way: the kernel ends every write in the end.
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Writes the reports (each reportLength bytes, back to back) through node in order, as
    // one message: the reports of two calls never mix. A call waits for the message before
    // it while that one goes on, and gives up (TimedOut) once no report has been taken for
    // `limit`, its own or the one before it. Throws what std::thread throws when the thread
    // cannot be started.
    Outcome write(std::shared_ptr<Node> node, std::vector<std::uint8_t> reports,
                  std::size_t reportLength, std::chrono::milliseconds limit);

private:
    using Clock = std::chrono::steady_clock;
    struct Job
    {
        std::shared_ptr<Node> node;
        std::vector<std::uint8_t> bytes;
        std::size_t length = 0;
        std::size_t written = 0;
        Clock::time_point progress;  // when the last report was taken (or the job began)
        bool abandoned = false;      // its caller gave up: write no more of it
        bool failed = false;
        bool finished = false;
        std::atomic<bool> done{false};  // finished, for the caller's spin without the lock
    };

    void run();

    // A write that the device takes at once (the simulator, a quick device) should not pay
    // two thread wake-ups of tens of microseconds each on a loaded machine: each side first
    // looks for a short while, yielding, before it sleeps on the condition variable.
    static constexpr std::chrono::microseconds callerSpin{50};
    static constexpr std::chrono::microseconds writerSpin{200};

    std::atomic<std::uint64_t> posted_{0};  // messages posted so far, for the writer's spin
    std::mutex mutex_;
    std::condition_variable jobPosted_;
    std::condition_variable jobEnded_;
    std::shared_ptr<Job> job_;  // the message being written; null while the writer is free
    bool stopping_ = false;
    std::thread thread_;  // started with the first message
};

}  // namespace hid::detail
