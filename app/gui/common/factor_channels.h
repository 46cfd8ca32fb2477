// SPDX-License-Identifier: GPL-3.0-or-later
// What the calculator needs of the calibration page: the factor texts of a channel, moved
// unchanged in both directions (nothing goes to the device; the page's Write button does that).
#pragma once

#include <QString>

#include <array>

using FactorTexts = std::array<QString, 4>;  // R0, A, B, C

class FactorChannels
{
public:
    static constexpr int channelCount = 2;

    virtual ~FactorChannels() = default;
    // The page's four factor texts of channel 0 or 1.
    virtual FactorTexts channelFactors(int channel) const = 0;
    // Puts the four texts into channel 0 or 1's edits.
    virtual void setChannelFactors(int channel, const FactorTexts& texts) = 0;
};
