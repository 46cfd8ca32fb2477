// SPDX-License-Identifier: GPL-3.0-or-later
// The level-of-detail index of a sample sequence: a min/max mip-map over the four channels.
//
// Level 0 holds, for every block of `leaf` samples, the smallest and largest finite value of
// each chart channel (the four measured and their two differences); level k + 1 summarises `fanout`
// blocks of level k. Blocks are aligned to the sample index (not to time), so the smallest and
// largest value over any index range [a, b) come from at most 2 (fanout - 1) blocks per level plus
// 2 (leaf - 1) samples, and the first or last finite value of a channel in a range is found by
// skipping empty blocks. Only complete blocks are stored: the writer keeps the open ones aside and
// stores a block when its last sample arrives, so adding a sample costs O(1) amortised and a reader
// never sees a block change. 48 bytes per 16 samples at level 0, about 3.2 bytes per sample in all.
//
// Threading: as ChunkedArray. The index reads samples [a, b) of the array it is given; the
// caller must have published them and b must not exceed the samples added.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/base/chunked_array.h"
#include "core/base/measurement.h"
#include "core/base/plain_time.h"
#include "core/recording/sample.h"

namespace core {

// The chart's channels: the four measured ones and the differences between the thermometer's
// two channels, T1 - T2 in mK and R1 - R2 in mΩ (a comparison calibration's quantity of
// interest), each made from a sample's own values. The index keeps all six, so that the
// difference draws, scales and is hit exactly as a measured channel is.
constexpr std::size_t chartChannels = 6;
constexpr std::size_t temperatureDifference = 4;
constexpr std::size_t resistanceDifference = 5;

// Whether `value` makes a point on the chart.
inline bool isPointValue(float value)
{
    return std::isfinite(value);
}

// `a` - `b` in thousandths of their unit (mK from °C or K, mΩ from Ω), in double precision from
// the single-precision values; not a point unless both are.
inline float differenceValue(float a, float b)
{
    return static_cast<float>((static_cast<double>(a) - static_cast<double>(b)) * 1000.0);
}

// The value of chart channel `channel` (< chartChannels) of a sample's values.
inline float channelValue(const Measurement& values, std::size_t channel)
{
    if (channel < sampleChannels) return values[channel];
    const std::size_t first = channel - sampleChannels;  // T1 for T1 - T2, R1 for R1 - R2
    return differenceValue(values[first], values[first + 2]);
}

// The chart channels of a sample's values, all at once.
inline std::array<float, chartChannels> channelValues(const Measurement& values)
{
    return {values[0],
            values[1],
            values[2],
            values[3],
            differenceValue(values[0], values[2]),
            differenceValue(values[1], values[3])};
}

// The smallest and largest finite value of each chart channel over some samples; a channel
// without any has min > max (+inf and -inf).
struct LodBlock
{
    static constexpr float noneMin = std::numeric_limits<float>::infinity();

    std::array<float, chartChannels> min{noneMin, noneMin, noneMin, noneMin, noneMin, noneMin};
    std::array<float, chartChannels> max{-noneMin, -noneMin, -noneMin,
                                         -noneMin, -noneMin, -noneMin};

    bool has(std::size_t channel) const { return min[channel] <= max[channel]; }

    void add(const Measurement& values)
    {
        const std::array<float, chartChannels> v = channelValues(values);
        for (std::size_t c = 0; c < chartChannels; ++c) {
            const bool point = isPointValue(v[c]);
            min[c] = point && v[c] < min[c] ? v[c] : min[c];
            max[c] = point && v[c] > max[c] ? v[c] : max[c];
        }
    }

    // The measured channels only (the differences' stay as they are): for a query that shows
    // no difference, so that neither is worked out sample by sample nor merged block by block.
    void addMeasured(const Measurement& values)
    {
        for (std::size_t c = 0; c < sampleChannels; ++c) {
            const bool point = isPointValue(values[c]);
            min[c] = point && values[c] < min[c] ? values[c] : min[c];
            max[c] = point && values[c] > max[c] ? values[c] : max[c];
        }
    }

    void mergeMeasured(const LodBlock& other)
    {
        for (std::size_t c = 0; c < sampleChannels; ++c) {
            min[c] = other.min[c] < min[c] ? other.min[c] : min[c];
            max[c] = other.max[c] > max[c] ? other.max[c] : max[c];
        }
    }

    void merge(const LodBlock& other)
    {
        for (std::size_t c = 0; c < chartChannels; ++c) {
            min[c] = other.min[c] < min[c] ? other.min[c] : min[c];
            max[c] = other.max[c] > max[c] ? other.max[c] : max[c];
        }
    }
};

class LodIndex
{
public:
    static constexpr unsigned leafBits = 4;    // 16 samples per level-0 block
    static constexpr unsigned fanoutBits = 4;  // 16 blocks per block of the next level
    static constexpr std::size_t levels = 7;   // the top blocks hold 2^28 samples

    LodIndex();

    // Writer: the next sample of the sequence (call after storing it, before publishing it).
    void add(const Measurement& values);
    // Writer: forgets everything and returns the memory.
    void clear();

    // Smallest and largest finite values over samples [a, b) of `samples` (a <= b); without
    // `differences` those of the difference channels may leave out samples of the range.
    LodBlock range(const ChunkedArray<Sample>& samples, std::size_t a, std::size_t b,
                   bool differences = true) const;

    // Index of the first / last sample in [a, b) whose value of `channel` is finite, or b
    // when there is none.
    std::size_t firstPoint(const ChunkedArray<Sample>& samples, std::size_t channel, std::size_t a,
                           std::size_t b) const;
    std::size_t lastPoint(const ChunkedArray<Sample>& samples, std::size_t channel, std::size_t a,
                          std::size_t b) const;

    // A hint that the blocks around sample i will be read soon; only blocks within the
    // first `published` samples are touched (see the threading rule above).
    void prefetch(std::size_t i, std::size_t published) const
    {
        for (std::size_t k = 0; k < 2; ++k) {
            const std::size_t block = i >> shift(k);
            if (((block + 1) << shift(k)) <= published) blocks_[k].prefetch(block);
        }
    }

    // Writer: heap bytes held.
    std::size_t memoryBytes() const;

    // Samples summarised by one block of level k.
    static constexpr std::size_t blockSize(std::size_t k) { return std::size_t{1} << shift(k); }

private:
    template <bool differences>
    LodBlock rangeOf(const ChunkedArray<Sample>& samples, std::size_t a, std::size_t b) const;
    static constexpr unsigned shift(std::size_t k)
    {
        return leafBits + fanoutBits * static_cast<unsigned>(k);
    }

    std::array<ChunkedArray<LodBlock>, levels> blocks_;
    std::array<LodBlock, levels> open_{};  // writer: the blocks being filled
    std::size_t count_ = 0;                // writer: samples added
};

}  // namespace core
