// SPDX-License-Identifier: GPL-3.0-or-later
// The points of one channel of the chart's samples as the tests read them: (time, value) of
// every sample whose value of the channel is finite, in the order they were appended.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/recording/sample_series.h"

namespace gui_test {

struct ChannelPoint
{
    double key = 0;
    double value = 0;
};

inline std::vector<ChannelPoint> channelPoints(const core::SampleSeries& samples,
                                               std::size_t channel)
{
    std::vector<ChannelPoint> out;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (core::isPointValue(samples[i].values[channel]))
            out.push_back({samples[i].time, samples[i].values[channel]});
    return out;
}

}  // namespace gui_test
