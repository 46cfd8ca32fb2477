// SPDX-License-Identifier: LGPL-2.1-or-later
// The settings the firmware keeps in flash and converts every reading with: the flash store
// owns them, the sensor model and the command interpreter read them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "sim/thermometer.h"

namespace sim {

// The longest moving mean a channel's filter takes ("set_fparam").
inline constexpr std::size_t maxFilterLength = 100;

struct ChannelSettings
{
    CvdFactors stored = iec60751;
    int filterLength = 10;
    double filterThreshold = 0.5;  // °C; 0: no step test
};

// One point of "rclb": channel 1's raw reading against a known resistance.
struct CalibrationPoint
{
    double raw;
    double reference;
};

struct Settings
{
    int sampleS = 1;
    int logS = 60;
    int shutdownMin = 0;
    bool fahrenheit = false;
    int decimals = 3;
    bool autostart = false;
    bool filter = false;
    std::array<ChannelSettings, 2> channels;
    // The reference correction: R = k * raw + b.
    double k = 1.0;
    double b = 0.0;
    std::array<std::optional<CalibrationPoint>, 2> points;

    double corrected(double raw) const { return k * raw + b; }

    // What the device shows for channel i's raw reading: the inverse equation under the
    // channel's stored factors, in the chosen unit.
    double shownTemperature(std::size_t i, double raw) const
    {
        const double t = cvdTemperature(channels[i].stored, corrected(raw));
        return fahrenheit ? t * 1.8 + 32 : t;
    }
};

// A period in whole milliseconds of device time, at least one.
inline std::int64_t periodMs(double seconds)
{
    return std::max<std::int64_t>(1, std::llround(seconds * 1000));
}

}  // namespace sim
