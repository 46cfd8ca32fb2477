// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recording/lod_index.h"

namespace core {

namespace {

constexpr std::size_t leaf = LodIndex::blockSize(0);
constexpr std::size_t fanout = std::size_t{1} << LodIndex::fanoutBits;

}  // namespace

// Level 0 grows fastest; the chunks above it stay small so that a short recording does not
// hold much.
LodIndex::LodIndex()
    : blocks_{ChunkedArray<LodBlock>(10), ChunkedArray<LodBlock>(8), ChunkedArray<LodBlock>(6),
              ChunkedArray<LodBlock>(6),  ChunkedArray<LodBlock>(6), ChunkedArray<LodBlock>(6),
              ChunkedArray<LodBlock>(6)}
{
    static_assert(levels == 7);
}

void LodIndex::add(const Measurement& values)
{
    open_[0].add(values);
    ++count_;
    for (std::size_t k = 0; k < levels; ++k) {
        if ((count_ & (blockSize(k) - 1)) != 0) break;
        blocks_[k].pushBack(open_[k]);
        if (k + 1 < levels) open_[k + 1].merge(open_[k]);
        open_[k] = LodBlock{};
    }
}

void LodIndex::clear()
{
    for (auto& level : blocks_) level.clear();
    open_ = {};
    count_ = 0;
}

LodBlock LodIndex::range(const ChunkedArray<Sample>& samples, std::size_t a, std::size_t b,
                         bool differences) const
{
    return differences ? rangeOf<true>(samples, a, b) : rangeOf<false>(samples, a, b);
}

template <bool differences>
LodBlock LodIndex::rangeOf(const ChunkedArray<Sample>& samples, std::size_t a, std::size_t b) const
{
    LodBlock out;
    const auto scan = [&](std::size_t from, std::size_t to) {
        samples.forEachPiece(from, to, [&](const Sample* s, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                if constexpr (differences)
                    out.add(s[i].values);
                else
                    out.addMeasured(s[i].values);
            }
            return true;
        });
    };
    const auto take = [&](std::size_t k, std::size_t from, std::size_t to) {
        blocks_[k].forEachPiece(from, to, [&](const LodBlock* block, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                if constexpr (differences)
                    out.merge(block[i]);
                else
                    out.mergeMeasured(block[i]);
            }
            return true;
        });
    };
    // Blocks [i, j) of level k lie inside [a, b); the rest of the range is taken at the
    // level below.
    std::size_t i = (a + leaf - 1) >> leafBits;
    std::size_t j = b >> leafBits;
    if (i >= j) {
        scan(a, b);
        return out;
    }
    scan(a, i << leafBits);
    scan(j << leafBits, b);
    for (std::size_t k = 0;; ++k) {
        const std::size_t upI = (i + fanout - 1) >> fanoutBits;
        const std::size_t upJ = j >> fanoutBits;
        if (k + 1 == levels || upI >= upJ) {
            take(k, i, j);
            return out;
        }
        take(k, i, upI << fanoutBits);
        take(k, upJ << fanoutBits, j);
        i = upI;
        j = upJ;
    }
}

std::size_t LodIndex::firstPoint(const ChunkedArray<Sample>& samples, std::size_t channel,
                                 std::size_t a, std::size_t b) const
{
    std::size_t i = a;
    while (i < b) {
        if ((i & (leaf - 1)) != 0 || b - i < leaf) {
            if (isPointValue(channelValue(samples[i].values, channel))) return i;
            ++i;
            continue;
        }
        // The largest block that starts at i and ends within b.
        std::size_t k = 0;
        while (k + 1 < levels && (i & (blockSize(k + 1) - 1)) == 0 && b - i >= blockSize(k + 1))
            ++k;
        std::size_t e = i >> shift(k);
        if (blocks_[k][e].has(channel)) {
            while (k > 0) {
                --k;
                e <<= fanoutBits;
                while (!blocks_[k][e].has(channel)) ++e;
            }
            for (i = e << leafBits;; ++i)
                if (isPointValue(channelValue(samples[i].values, channel))) return i;
        }
        i += blockSize(k);
    }
    return b;
}

std::size_t LodIndex::lastPoint(const ChunkedArray<Sample>& samples, std::size_t channel,
                                std::size_t a, std::size_t b) const
{
    std::size_t j = b;  // samples [a, j) are left
    while (j > a) {
        if ((j & (leaf - 1)) != 0 || j - a < leaf) {
            --j;
            if (isPointValue(channelValue(samples[j].values, channel))) return j;
            continue;
        }
        // The largest block that ends at j and starts within a.
        std::size_t k = 0;
        while (k + 1 < levels && (j & (blockSize(k + 1) - 1)) == 0 && j - a >= blockSize(k + 1))
            ++k;
        std::size_t e = (j >> shift(k)) - 1;
        if (blocks_[k][e].has(channel)) {
            while (k > 0) {
                --k;
                e = (e << fanoutBits) + fanout - 1;
                while (!blocks_[k][e].has(channel)) --e;
            }
            for (j = (e + 1) << leafBits;;) {
                --j;
                if (isPointValue(channelValue(samples[j].values, channel))) return j;
            }
        }
        j -= blockSize(k);
    }
    return b;
}

std::size_t LodIndex::memoryBytes() const
{
    std::size_t bytes = 0;
    for (const auto& level : blocks_) bytes += level.memoryBytes();
    return bytes;
}

}  // namespace core
