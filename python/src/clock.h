// SPDX-License-Identifier: GPL-3.0-or-later
// The clocks a thermometer object paces itself by: the system's, or a manual clock shared
// with simulated thermometers (qev.sim.ManualClock), so that a script that steps a simulated
// bath through an hour runs in a moment. A clock gives the recording's two times (core::Clock:
// the local wall time for headers and samples, a monotonic time for elapsed time) and waits.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "core/base/plain_time.h"
#include "sim/thermometer.h"

namespace qevpy {

namespace py = pybind11;

class PaceClock : public core::Clock
{
public:
    // Returns once monotonicNow() has reached `deadline`. Called with the GIL held; the
    // system clock waits with it released and raises KeyboardInterrupt (py::error_already_set)
    // when a signal handler raised one meanwhile. A manual clock advances to the deadline.
    virtual void sleepUntil(double deadline) = 0;
};

class SystemClock final : public PaceClock
{
public:
    core::PlainTime wallNow() const override;
    double monotonicNow() const override;
    void sleepUntil(double deadline) override;
};

// A clock that moves only when told to (or when something waits on it): its monotonic time is
// the simulated thermometers' device time, its wall time runs along from `wallStart`.
class ManualClock final : public PaceClock
{
public:
    ManualClock(core::PlainTime wallStart, double start);
    core::PlainTime wallNow() const override;
    double monotonicNow() const override;
    void sleepUntil(double deadline) override;
    void advance(double seconds);
    // The time source simulated thermometers read (sim::ThermometerOptions::clock).
    sim::TimeSource source() const { return clock_->source(); }

private:
    std::shared_ptr<sim::ManualClock> clock_;
    core::PlainTime wallStart_;
    double start_;
};

// The system clock, one for the process.
std::shared_ptr<PaceClock> systemPaceClock();

void registerClocks(py::module_& module, py::module_& simModule);

}  // namespace qevpy
