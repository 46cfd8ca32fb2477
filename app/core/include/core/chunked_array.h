// An append-only array whose elements never move: it grows one fixed-size chunk at a time, so
// growth copies nothing and a reader on another thread can go on reading what was published
// while the writer appends.
//
// Threading: one writer thread calls push_back, append, clear and the destructor; size() and
// memory_bytes() belong to it too. Another thread may read element i (operator[],
// for_each_piece) once the writer has published it: the writer stored element i before a
// release store of a count that the reader has loaded with acquire (the owner of the array
// keeps that count; see Sample_series). Chunk directories that growth replaces stay alive
// until clear(), so a reader holding an old one still finds every published chunk. clear()
// and destruction need every reader gone.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace core {

template <class T>
class Chunked_array
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    // Chunks of 2^chunk_bits elements.
    explicit Chunked_array(unsigned chunk_bits = 12)
        : bits_(chunk_bits), mask_((std::size_t{1} << chunk_bits) - 1)
    {
    }
    Chunked_array(const Chunked_array&) = delete;
    Chunked_array& operator=(const Chunked_array&) = delete;

    void push_back(const T& value)
    {
        if ((size_ & mask_) == 0 && size_ >> bits_ == chunks_.size()) add_chunk();
        chunks_[size_ >> bits_][size_ & mask_] = value;
        ++size_;
    }

    // Appends `count` elements from `data`.
    void append(const T* data, std::size_t count)
    {
        while (count > 0) {
            if ((size_ & mask_) == 0 && size_ >> bits_ == chunks_.size()) add_chunk();
            const std::size_t offset = size_ & mask_;
            const std::size_t n = std::min(count, chunk_size() - offset);
            std::copy_n(data, n, chunks_[size_ >> bits_].get() + offset);
            data += n;
            count -= n;
            size_ += n;
        }
    }

    // Element i; from a reader thread only for published elements (see above).
    const T& operator[](std::size_t i) const
    {
        return directory_.load(std::memory_order_acquire)[i >> bits_][i & mask_];
    }

    // Calls f(pointer, count) for the contiguous pieces of [begin, end) in order; stops and
    // returns false as soon as f returns false.
    template <class F>
    bool for_each_piece(std::size_t begin, std::size_t end, F&& f) const
    {
        T* const* directory = directory_.load(std::memory_order_acquire);
        while (begin < end) {
            const std::size_t offset = begin & mask_;
            const std::size_t n = std::min(end - begin, chunk_size() - offset);
            if (!f(static_cast<const T*>(directory[begin >> bits_] + offset), n)) return false;
            begin += n;
        }
        return true;
    }

    // Writer only.
    std::size_t size() const { return size_; }
    std::size_t chunk_size() const { return mask_ + 1; }

    // Removes every element and returns the memory.
    void clear()
    {
        directory_.store(nullptr, std::memory_order_relaxed);
        chunks_ = decltype(chunks_)();
        directories_ = decltype(directories_)();
        directory_capacity_ = 0;
        size_ = 0;
    }

    // Heap bytes held (chunks and directories).
    std::size_t memory_bytes() const
    {
        std::size_t bytes = chunks_.capacity() * sizeof(chunks_[0]) +
                            chunks_.size() * chunk_size() * sizeof(T) +
                            directories_.capacity() * sizeof(directories_[0]);
        for (std::size_t capacity = directory_capacity_; capacity >= min_directory; capacity /= 2)
            bytes += capacity * sizeof(T*);
        return bytes;
    }

private:
    static constexpr std::size_t min_directory = 8;

    void add_chunk()
    {
        if (chunks_.size() == directory_capacity_) {
            // A bigger directory; the old one stays for readers that still hold it.
            const std::size_t capacity = std::max(min_directory, directory_capacity_ * 2);
            auto directory = std::make_unique<T*[]>(capacity);
            for (std::size_t i = 0; i < chunks_.size(); ++i) directory[i] = chunks_[i].get();
            directories_.push_back(std::move(directory));
            directory_capacity_ = capacity;
            directory_.store(directories_.back().get(), std::memory_order_release);
        }
        chunks_.push_back(std::make_unique_for_overwrite<T[]>(chunk_size()));
        directories_.back()[chunks_.size() - 1] = chunks_.back().get();
    }

    unsigned bits_;
    std::size_t mask_;
    std::size_t size_ = 0;
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::vector<std::unique_ptr<T*[]>> directories_;  // the last one is current
    std::size_t directory_capacity_ = 0;
    std::atomic<T* const*> directory_{nullptr};
};

}  // namespace core
