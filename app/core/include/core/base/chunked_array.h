// SPDX-License-Identifier: GPL-3.0-or-later
// The one chunked container of core: an append-only array whose elements never move. It grows
// one fixed-size chunk at a time, so growth copies nothing, a reader on another thread can go on
// reading what was published while the writer appends, and a share of it (a snapshot a worker
// thread reads) costs a pointer per chunk instead of a copy of the elements.
//
// Threading: one writer thread calls pushBack, append, clear and the destructor; size() and
// memoryBytes() belong to it too. Another thread may read element i (operator[],
// forEachPiece) once the writer has published it: the writer stored element i before a
// release store of a count that the reader has loaded with acquire (the owner of the array
// keeps that count; see SampleSeries). Chunk directories that growth replaces stay alive
// until clear(), so a reader holding an old one still finds every published chunk. clear()
// and destruction need every such reader gone.
//
// Shares: ChunkedArray(from, count) holds the first `count` elements of `from` by sharing its
// chunks. The writer of `from` only ever writes elements past `count` into them, so the share
// may be read on another thread while `from` grows, is cleared or destroyed (its chunks live
// as long as a share holds them). A share is read-only: keep it const.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace core {

template <class T>
class ChunkedArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    // Chunks of 2^chunkBits elements.
    explicit ChunkedArray(unsigned chunkBits = 12)
        : bits_(chunkBits), mask_((std::size_t{1} << chunkBits) - 1)
    {
    }
    // A read-only share of the first `count` (<= from.size()) elements of `from`; made on the
    // writer's thread of `from`.
    ChunkedArray(const ChunkedArray& from, std::size_t count) : ChunkedArray(from.bits_)
    {
        const std::size_t chunks = (count + mask_) >> bits_;
        chunks_.assign(from.chunks_.begin(),
                       from.chunks_.begin() + static_cast<std::ptrdiff_t>(chunks));
        if (chunks > 0) {
            directoryCapacity_ = std::bit_ceil(std::max(minDirectory, chunks));
            auto directory = std::make_unique<T*[]>(directoryCapacity_);
            for (std::size_t i = 0; i < chunks; ++i) directory[i] = chunks_[i].get();
            directories_.push_back(std::move(directory));
            directoryBytes_ = directoryCapacity_ * sizeof(T*);
            directory_.store(directories_.back().get(), std::memory_order_release);
        }
        size_ = count;
    }
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;

    void pushBack(const T& value)
    {
        if ((size_ & mask_) == 0 && size_ >> bits_ == chunks_.size()) addChunk();
        chunks_[size_ >> bits_][size_ & mask_] = value;
        ++size_;
    }

    // Appends `count` elements from `data`.
    void append(const T* data, std::size_t count)
    {
        while (count > 0) {
            if ((size_ & mask_) == 0 && size_ >> bits_ == chunks_.size()) addChunk();
            const std::size_t offset = size_ & mask_;
            const std::size_t n = std::min(count, chunkSize() - offset);
            std::copy_n(data, n, chunks_[size_ >> bits_].get() + offset);
            data += n;
            count -= n;
            size_ += n;
        }
    }

    // A hint that element i (published, < size) will be read soon.
    void prefetch(std::size_t i) const
    {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(&(*this)[i]);
#else
        (void)i;
#endif
    }

    // Element i; from a reader thread only for published elements (see above).
    const T& operator[](std::size_t i) const
    {
        return directory_.load(std::memory_order_acquire)[i >> bits_][i & mask_];
    }

    // Calls f(pointer, count) for the contiguous pieces of [begin, end) in order; stops and
    // returns false as soon as f returns false.
    template <class F>
    bool forEachPiece(std::size_t begin, std::size_t end, F&& f) const
    {
        T* const* directory = directory_.load(std::memory_order_acquire);
        while (begin < end) {
            const std::size_t offset = begin & mask_;
            const std::size_t n = std::min(end - begin, chunkSize() - offset);
            if (!f(static_cast<const T*>(directory[begin >> bits_] + offset), n)) return false;
            begin += n;
        }
        return true;
    }

    // Writer only.
    std::size_t size() const
    {
        return size_;
    }
    std::size_t chunkSize() const
    {
        return mask_ + 1;
    }

    // Removes every element and returns the memory (shares keep the chunks they hold).
    void clear()
    {
        directory_.store(nullptr, std::memory_order_relaxed);
        chunks_ = decltype(chunks_)();
        directories_ = decltype(directories_)();
        directoryCapacity_ = 0;
        directoryBytes_ = 0;
        size_ = 0;
    }

    // Heap bytes held (chunks and directories; a share counts the chunks it holds).
    std::size_t memoryBytes() const
    {
        return chunks_.capacity() * sizeof(chunks_[0]) +
               chunks_.size() * (chunkSize() * sizeof(T) + chunkOverhead) +
               directories_.capacity() * sizeof(directories_[0]) + directoryBytes_;
    }

private:
    static constexpr std::size_t minDirectory = 8;
    // The shared owner's count beside each chunk (one allocation holds both).
    static constexpr std::size_t chunkOverhead = 16;

    void addChunk()
    {
        if (chunks_.size() == directoryCapacity_) {
            // A bigger directory; the old one stays for readers that still hold it.
            const std::size_t capacity = std::max(minDirectory, directoryCapacity_ * 2);
            auto directory = std::make_unique<T*[]>(capacity);
            for (std::size_t i = 0; i < chunks_.size(); ++i) directory[i] = chunks_[i].get();
            directories_.push_back(std::move(directory));
            directoryCapacity_ = capacity;
            directoryBytes_ += capacity * sizeof(T*);
            directory_.store(directories_.back().get(), std::memory_order_release);
        }
        chunks_.push_back(std::make_shared_for_overwrite<T[]>(chunkSize()));
        directories_.back()[chunks_.size() - 1] = chunks_.back().get();
    }

    unsigned bits_;
    std::size_t mask_;
    std::size_t size_ = 0;
    std::vector<std::shared_ptr<T[]>> chunks_;
    std::vector<std::unique_ptr<T*[]>> directories_;  // the last one is current
    std::size_t directoryCapacity_ = 0;
    std::size_t directoryBytes_ = 0;
    std::atomic<T* const*> directory_{nullptr};
};

}  // namespace core
