// SPDX-License-Identifier: GPL-3.0-or-later
// One reading of the thermometer's two channels.
#pragma once

#include <array>
#include <cstddef>

namespace core {

// Four single-precision values in the order T1, R1, T2, R2 (temperature and sensor resistance
// of channel 1, then of channel 2); channel index i = 0..3 follows this order, even indices
// are temperatures. NaN means no value; +infinity means the device answered "inf". All zero
// after construction.
struct Measurement
{
    std::array<float, 4> values{};

    float& operator[](std::size_t i) { return values[i]; }
    float operator[](std::size_t i) const { return values[i]; }
};

// The values in double precision (a sample as the file readers hand it on).
inline std::array<double, 4> widened(const Measurement& m)
{
    return {m[0], m[1], m[2], m[3]};
}

}  // namespace core
