#include "core/lod_index.h"

namespace core {

namespace {

constexpr std::size_t leaf = Lod_index::block_size(0);
constexpr std::size_t fanout = std::size_t{1} << Lod_index::fanout_bits;

}  // namespace

// Level 0 grows fastest; the chunks above it stay small so that a short recording does not
// hold much.
Lod_index::Lod_index()
    : blocks_{Chunked_array<Lod_block>(10), Chunked_array<Lod_block>(8),
              Chunked_array<Lod_block>(6),  Chunked_array<Lod_block>(6),
              Chunked_array<Lod_block>(6),  Chunked_array<Lod_block>(6),
              Chunked_array<Lod_block>(6)}
{
    static_assert(levels == 7);
}

void Lod_index::add(const Measurement& values)
{
    open_[0].add(values);
    ++count_;
    for (std::size_t k = 0; k < levels; ++k) {
        if ((count_ & (block_size(k) - 1)) != 0) break;
        blocks_[k].push_back(open_[k]);
        if (k + 1 < levels) open_[k + 1].merge(open_[k]);
        open_[k] = Lod_block{};
    }
}

void Lod_index::clear()
{
    for (auto& level : blocks_) level.clear();
    open_ = {};
    count_ = 0;
}

Lod_block Lod_index::range(const Chunked_array<Sample>& samples, std::size_t a, std::size_t b) const
{
    Lod_block out;
    const auto scan = [&](std::size_t from, std::size_t to) {
        samples.for_each_piece(from, to, [&](const Sample* s, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) out.add(s[i].values);
            return true;
        });
    };
    const auto take = [&](std::size_t k, std::size_t from, std::size_t to) {
        blocks_[k].for_each_piece(from, to, [&](const Lod_block* block, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) out.merge(block[i]);
            return true;
        });
    };
    // Blocks [i, j) of level k lie inside [a, b); the rest of the range is taken at the
    // level below.
    std::size_t i = (a + leaf - 1) >> leaf_bits;
    std::size_t j = b >> leaf_bits;
    if (i >= j) {
        scan(a, b);
        return out;
    }
    scan(a, i << leaf_bits);
    scan(j << leaf_bits, b);
    for (std::size_t k = 0;; ++k) {
        const std::size_t up_i = (i + fanout - 1) >> fanout_bits;
        const std::size_t up_j = j >> fanout_bits;
        if (k + 1 == levels || up_i >= up_j) {
            take(k, i, j);
            return out;
        }
        take(k, i, up_i << fanout_bits);
        take(k, up_j << fanout_bits, j);
        i = up_i;
        j = up_j;
    }
}

std::size_t Lod_index::first_point(const Chunked_array<Sample>& samples, std::size_t channel,
                                   std::size_t a, std::size_t b) const
{
    std::size_t i = a;
    while (i < b) {
        if ((i & (leaf - 1)) != 0 || b - i < leaf) {
            if (IsPointValue(samples[i].values[channel])) return i;
            ++i;
            continue;
        }
        // The largest block that starts at i and ends within b.
        std::size_t k = 0;
        while (k + 1 < levels && (i & (block_size(k + 1) - 1)) == 0 && b - i >= block_size(k + 1))
            ++k;
        std::size_t e = i >> shift(k);
        if (blocks_[k][e].has(channel)) {
            while (k > 0) {
                --k;
                e <<= fanout_bits;
                while (!blocks_[k][e].has(channel)) ++e;
            }
            for (i = e << leaf_bits;; ++i)
                if (IsPointValue(samples[i].values[channel])) return i;
        }
        i += block_size(k);
    }
    return b;
}

std::size_t Lod_index::last_point(const Chunked_array<Sample>& samples, std::size_t channel,
                                  std::size_t a, std::size_t b) const
{
    std::size_t j = b;  // samples [a, j) are left
    while (j > a) {
        if ((j & (leaf - 1)) != 0 || j - a < leaf) {
            --j;
            if (IsPointValue(samples[j].values[channel])) return j;
            continue;
        }
        // The largest block that ends at j and starts within a.
        std::size_t k = 0;
        while (k + 1 < levels && (j & (block_size(k + 1) - 1)) == 0 && j - a >= block_size(k + 1))
            ++k;
        std::size_t e = (j >> shift(k)) - 1;
        if (blocks_[k][e].has(channel)) {
            while (k > 0) {
                --k;
                e = (e << fanout_bits) + fanout - 1;
                while (!blocks_[k][e].has(channel)) --e;
            }
            for (j = (e + 1) << leaf_bits;;) {
                --j;
                if (IsPointValue(samples[j].values[channel])) return j;
            }
        }
        j -= block_size(k);
    }
    return b;
}

std::size_t Lod_index::memory_bytes() const
{
    std::size_t bytes = 0;
    for (const auto& level : blocks_) bytes += level.memory_bytes();
    return bytes;
}

}  // namespace core
