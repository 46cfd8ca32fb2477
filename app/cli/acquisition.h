// SPDX-License-Identifier: GPL-3.0-or-later
// What measure and record share: the stop request of the signals, waiting on the steady clock
// until a deadline or a stop, one measurement, and the unit of the device's temperatures.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/base/measurement.h"
#include "device.h"

namespace cli {

// Sleeps until `deadline`, or less when a stop was requested; a service manager's watchdog
// hears meanwhile that the program is alive (service_manager.h), and the wait's work (if any)
// runs every tenth of a second.
void sleepUntil(std::chrono::steady_clock::time_point deadline);
// What runs while a command waits (the broker's publisher is pumped); empty for nothing.
void setWaitWork(std::function<void()> work);

// `seconds` (within core::maxDuration) on the steady clock.
std::chrono::steady_clock::duration secondsToDuration(double seconds);

// One measurement: the session's result code (0: `values` holds what the device answered).
int measureOnce(Session& session, core::Measurement& values);
// The same in two steps, so that several thermometers measure at once: queue the measurement
// on each session, then take each one's result.
void startMeasurement(Session& session);
int finishMeasurement(Session& session, core::Measurement& values);

// The unit of the device's temperatures as a name suffix, "degC" or "degF" (the device may
// be set to either); empty when the device answers neither. Nonzero `failure` when the
// settings could not be read.
std::string temperatureUnit(Session& session, int& failure);

// Decimals of channel i: temperatures 4, resistances 5, as the device and the .qev file.
inline int decimalsOf(std::size_t channel)
{
    return channel % 2 == 0 ? 4 : 5;
}

inline constexpr const char* channelNames[4] = {"T1", "R1", "T2", "R2"};

}  // namespace cli
