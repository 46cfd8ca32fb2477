// The level-of-detail index of a sample sequence: a min/max mip-map over the four channels.
//
// Level 0 holds, for every block of `leaf` samples, the smallest and largest finite value of
// each channel; level k + 1 summarises `fanout` blocks of level k. Blocks are aligned to the
// sample index (not to time), so the smallest and largest value over any index range [a, b)
// come from at most 2 (fanout - 1) blocks per level plus 2 (leaf - 1) samples, and the first
// or last finite value of a channel in a range is found by skipping empty blocks. Only
// complete blocks are stored: the writer keeps the open ones aside and stores a block when
// its last sample arrives, so adding a sample costs O(1) amortised and a reader never sees a
// block change. 32 bytes per 16 samples at level 0, about 2.1 bytes per sample in all.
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

// Whether `value` makes a point on the chart.
inline bool isPointValue(float value)
{
    return std::isfinite(value);
}

// The smallest and largest finite value of each channel over some samples; a channel without
// any has min > max (+inf and -inf).
struct LodBlock
{
    static constexpr float noneMin = std::numeric_limits<float>::infinity();

    std::array<float, sampleChannels> min{noneMin, noneMin, noneMin, noneMin};
    std::array<float, sampleChannels> max{-noneMin, -noneMin, -noneMin, -noneMin};

    bool has(std::size_t channel) const { return min[channel] <= max[channel]; }

    void add(const Measurement& values)
    {
        for (std::size_t c = 0; c < sampleChannels; ++c) {
            const float v = values[c];
            const bool point = isPointValue(v);
            min[c] = point && v < min[c] ? v : min[c];
            max[c] = point && v > max[c] ? v : max[c];
        }
    }

    void merge(const LodBlock& other)
    {
        for (std::size_t c = 0; c < sampleChannels; ++c) {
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

    // Smallest and largest finite values over samples [a, b) of `samples` (a <= b).
    LodBlock range(const ChunkedArray<Sample>& samples, std::size_t a, std::size_t b) const;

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
    static constexpr unsigned shift(std::size_t k)
    {
        return leafBits + fanoutBits * static_cast<unsigned>(k);
    }

    std::array<ChunkedArray<LodBlock>, levels> blocks_;
    std::array<LodBlock, levels> open_{};  // writer: the blocks being filled
    std::size_t count_ = 0;                // writer: samples added
};

}  // namespace core
