// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration page as the calculator sees it: the texts of both channels, and how often
// they were written.
#pragma once

#include <array>

#include "factor_channels.h"

class ChannelsStandIn final : public FactorChannels
{
public:
    FactorTexts channelFactors(int channel) const override
    {
        return texts.at(static_cast<std::size_t>(channel));
    }
    void setChannelFactors(int channel, const FactorTexts& factors) override
    {
        texts.at(static_cast<std::size_t>(channel)) = factors;
        ++writes;
    }
    std::array<FactorTexts, 2> texts{};
    int writes = 0;
};
