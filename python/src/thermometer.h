// SPDX-License-Identifier: GPL-3.0-or-later
// qev.Thermometer: one thermometer driven through the program's device session
// (core::DeviceSession), one request at a time. Every request waits for its final completion
// with the GIL released, so that other Python threads run meanwhile; the progress of a long
// transfer reaches its callback on the caller's thread; Ctrl+C (KeyboardInterrupt) or an
// exception from the callback ends a download at once and lets a script upload complete
// (DeviceSession::endSoon), and is raised once the session has let the request go.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "clock.h"
#include "core/device/device_session.h"

namespace qevpy {

namespace py = pybind11;

// Runs session requests one at a time and waits for each. Thread-safe: a request from a second
// Python thread waits until the first has completed.
class SessionRunner
{
public:
    using Request = std::function<void(core::DeviceSession& session)>;

    explicit SessionRunner(QevHandle handle);
    // Terminates the session (a running command completes first) and joins its worker.
    ~SessionRunner();
    SessionRunner(const SessionRunner&) = delete;
    SessionRunner& operator=(const SessionRunner&) = delete;

    // Queues `request` and returns the final completion of `id`, or an earlier failure. With
    // the GIL held on entry; `progress` (None or a callable taking the percentage) is called
    // with it. A request may be empty: the completion of a command queued before is awaited
    // (the read-back that a reference correction's write queues).
    core::Completion run(core::CompletionId id, const Request& request,
                         const py::object& progress = py::none());

private:
    void receive(core::Completion completion);

    std::mutex callMutex_;  // one request at a time
    std::mutex mutex_;      // guards completions_
    std::condition_variable arrived_;
    std::deque<core::Completion> completions_;
    std::atomic<std::size_t> arrivals_{0};  // completions received so far
    core::DeviceSession session_;           // last: its worker reports into the members above
};

class Thermometer
{
public:
    Thermometer(const std::string& serial, const py::object& simulate,
                std::shared_ptr<PaceClock> clock);
    ~Thermometer();
    Thermometer(const Thermometer&) = delete;
    Thermometer& operator=(const Thermometer&) = delete;

    void close();
    bool closed() const { return !runner_; }
    const std::string& serial() const { return serial_; }
    const std::shared_ptr<PaceClock>& clock() const { return clock_; }

    // A failed completion as the DeviceFailure it raises; the completion otherwise.
    core::Completion run(const char* operation, core::CompletionId id,
                         const SessionRunner::Request& request,
                         const py::object& progress = py::none());

    py::object measure();
    // The values of one measurement (the session's result code on failure, 0 on success).
    int measureValues(core::Measurement& values);

    py::dict record(const std::string& path, double duration, double interval,
                    const py::object& onSample);

private:
    SessionRunner& runner();

    std::string serial_;
    QevHandle handle_ = 0;
    std::shared_ptr<PaceClock> clock_;
    std::unique_ptr<SessionRunner> runner_;
};

void registerThermometer(py::module_& module);

}  // namespace qevpy
