// SPDX-License-Identifier: LGPL-2.1-or-later
// The sensor model: what the firmware measures. Two channels (a platinum sensor in the room or
// in the bath, a fixed resistor, or an open input) read against the internal reference with
// its error and noise, the filter's samples, and when the next sample and log record are due.
// Not thread-safe: the firmware calls it under the thermometer's lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "settings.h"
#include "sim/thermometer.h"

namespace sim {

// Clamps a bath program into what the bath can do (at most 1000 set points within the
// platinum scale, a hold of at least 1 s, no negative time constant or noise).
void normalize(BathProgram& bath);

class SensorModel
{
public:
    // Takes the physics of the options: channels, reference, noise and seed, bath.
    void setPhysics(const ThermometerOptions& options);

    // Brings the samples and the log up to device time nowMs, handing each log record due to
    // record. After a long gap only what can still matter is computed: the last samples the
    // filter can see, the last logCapacity records.
    void catchUp(std::int64_t nowMs, const Settings& settings, std::size_t logCapacity,
                 const std::function<void(const LogRecord&)>& record);

    // Power-on at nowMs: the filter starts empty, a sample is due at once, a record one log
    // step later.
    void restart(std::int64_t nowMs, const Settings& settings);
    // A new measuring period starts with a sample now; a new log step one step from now.
    void sampleFrom(std::int64_t nowMs) { nextSampleMs_ = nowMs; }
    void logFrom(std::int64_t nowMs, int logS) { nextLogMs_ = nowMs + periodMs(logS); }

    // Channel i's reading as "tr" reports it: the filter's mean or the latest sample; none
    // without a sensor.
    std::optional<double> reading(std::size_t i, const Settings& settings) const;
    // Channel i's latest unfiltered sample; none without a sensor.
    std::optional<double> latest(std::size_t i) const;

private:
    double rawResistance(std::size_t i, std::int64_t ms) const;
    void takeSample(std::int64_t ms, const Settings& settings);

    std::array<ChannelOptions, 2> channels_;
    double referenceGain_ = 1;
    double referenceOffset_ = 0;
    double resistanceNoise_ = 0;
    std::uint64_t seed_ = 1;
    BathProgram bath_;

    // Raw resistances per channel since the last step, newest last.
    std::array<std::deque<double>, 2> windows_;
    std::int64_t nextSampleMs_ = 0;
    std::int64_t nextLogMs_ = 0;
};

}  // namespace sim
