// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "types.h"

namespace qevpy {

core::PlainTime SystemClock::wallNow() const
{
    return core::systemClock().wallNow();
}

double SystemClock::monotonicNow() const
{
    return core::systemClock().monotonicNow();
}

void SystemClock::sleepUntil(double deadline)
{
    // In steps, so that Ctrl+C ends a long wait within a tenth of a second.
    for (;;) {
        const double left = deadline - monotonicNow();
        if (!(left > 0)) return;
        {
            py::gil_scoped_release released;
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.1)));
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
}

ManualClock::ManualClock(core::PlainTime wallStart, double start)
    : clock_(sim::ManualClock::create(start)), wallStart_(wallStart), start_(start)
{
}

core::PlainTime ManualClock::wallNow() const
{
    return wallStart_ + (clock_->now() - start_);
}

double ManualClock::monotonicNow() const
{
    return clock_->now();
}

void ManualClock::sleepUntil(double deadline)
{
    const double left = deadline - clock_->now();
    if (left > 0) clock_->advance(left);
}

void ManualClock::advance(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        throw py::value_error("a manual clock moves forward by a finite number of seconds");
    clock_->advance(seconds);
}

std::shared_ptr<PaceClock> systemPaceClock()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

void registerClocks(py::module_& module, py::module_& simModule)
{
    py::class_<PaceClock, std::shared_ptr<PaceClock>>(module, "Clock")
        .def(
            "now", [](const PaceClock& clock) { return toDatetime(clock.wallNow()); },
            "The local date and time now (a naive datetime.datetime).")
        .def("monotonic", &PaceClock::monotonicNow,
             "Seconds on a monotonic scale whose zero is arbitrary.")
        .def("sleep_until", &PaceClock::sleepUntil, py::arg("deadline"),
             "Returns once monotonic() has reached `deadline`.")
        .def(
            "sleep",
            [](PaceClock& clock, double seconds) {
                clock.sleepUntil(clock.monotonicNow() + seconds);
            },
            py::arg("seconds"), "Waits `seconds` (a manual clock advances by them).");
    py::class_<SystemClock, PaceClock, std::shared_ptr<SystemClock>>(
        module, "SystemClock",
        "The system's clocks: local wall time and a monotonic time; its waits release the "
        "GIL and end early with KeyboardInterrupt.");
    module.def(
        "system_clock", [] { return systemPaceClock(); },
        "The system clock every thermometer uses unless given another.");

    py::class_<ManualClock, PaceClock, std::shared_ptr<ManualClock>>(
        simModule, "ManualClock",
        "A clock that moves only when advanced, or when something waits on it (a recording's "
        "or a stream's interval passes at once). Simulated thermometers given it take their "
        "device time from it, so that a bath program of hours plays in moments.")
        .def(py::init([](const py::object& wallStart, double start) {
                 const core::PlainTime wall =
                     wallStart.is_none() ? core::systemClock().wallNow() : fromDatetime(wallStart);
                 return std::make_shared<ManualClock>(std::floor(wall), start);
             }),
             py::arg("wall_start") = py::none(), py::arg("start") = 0.0,
             "wall_start: the local date and time it starts at (default now, to the second); "
             "start: its monotonic time, the simulated thermometers' device time, at the "
             "start.")
        .def("advance", &ManualClock::advance, py::arg("seconds"), "Moves the clock forward.");
}

}  // namespace qevpy
