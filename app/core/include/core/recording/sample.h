// SPDX-License-Identifier: GPL-3.0-or-later
// One sample of a recording: its chart time and the four values, 24 bytes.
#pragma once

#include <cstddef>

#include "core/base/measurement.h"
#include "core/base/plain_time.h"

namespace core {

// The four values a thermometer measures: T1, R1, T2, R2.
constexpr std::size_t sampleChannels = 4;

// A sample as the chart keeps it: its chart time and T1, R1, T2, R2 (NaN: no value).
struct Sample
{
    PlainTime time = 0;
    Measurement values;
};
static_assert(sizeof(Sample) == 24);

}  // namespace core
