#include "core/values_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/recording.h"

namespace core {

namespace {

// A vector of fixed-size chunks: elements never move, growth costs one chunk at a time.
template <class T, std::size_t Chunk>
class Chunked
{
public:
    void push_back(const T& value)
    {
        if (size_ == chunks_.size() * Chunk)
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(Chunk));
        chunks_[size_ / Chunk][size_ % Chunk] = value;
        ++size_;
    }
    // Appends `count` elements from `data`.
    void append(const T* data, std::size_t count)
    {
        while (count > 0) {
            if (size_ == chunks_.size() * Chunk)
                chunks_.push_back(std::make_unique_for_overwrite<T[]>(Chunk));
            const std::size_t offset = size_ % Chunk;
            const std::size_t n = std::min(count, Chunk - offset);
            std::copy_n(data, n, chunks_[size_ / Chunk].get() + offset);
            data += n;
            count -= n;
            size_ += n;
        }
    }
    const T& operator[](std::size_t i) const { return chunks_[i / Chunk][i % Chunk]; }
    std::size_t size() const { return size_; }
    // Calls f(pointer, count) for the contiguous pieces of [begin, end).
    template <class F>
    bool for_each_piece(std::size_t begin, std::size_t end, F&& f) const
    {
        while (begin < end) {
            const std::size_t offset = begin % Chunk;
            const std::size_t n = std::min(end - begin, Chunk - offset);
            if (!f(chunks_[begin / Chunk].get() + offset, n)) return false;
            begin += n;
        }
        return true;
    }
    void clear()
    {
        chunks_.clear();
        chunks_.shrink_to_fit();
        size_ = 0;
    }
    std::size_t memory_bytes() const
    {
        return chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * Chunk * sizeof(T);
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

struct Sample_record
{
    double time;
    float values[4];
};
static_assert(sizeof(Sample_record) == 24);

constexpr std::string_view crlf = "\r\n";

}  // namespace

struct Values_store::Impl
{
    // A run of consecutive lines of one kind.
    struct Run
    {
        std::uint64_t first_line;
        std::uint64_t first_item;  // index into samples or text_starts
        bool sample;
    };
    std::vector<Run> runs;
    Chunked<Sample_record, 4096> samples;
    Chunked<char, 65536> arena;                // text lines, each followed by CR LF
    Chunked<std::uint64_t, 8192> text_starts;  // arena offset of each text line

    const Run& run_of(std::size_t line) const
    {
        auto it = std::upper_bound(runs.begin(), runs.end(), line,
                                   [](std::size_t l, const Run& r) { return l < r.first_line; });
        return *(it - 1);
    }
    // Arena range of text line `item`, without its CR LF.
    std::pair<std::uint64_t, std::uint64_t> text_range(std::size_t item) const
    {
        const std::uint64_t begin = text_starts[item];
        const std::uint64_t end =
            item + 1 < text_starts.size() ? text_starts[item + 1] : arena.size();
        return {begin, end - crlf.size()};
    }
    void begin_run(bool sample, std::size_t line)
    {
        if (!runs.empty() && runs.back().sample == sample) return;
        runs.push_back({line, sample ? samples.size() : text_starts.size(), sample});
    }
};

Values_store::Values_store() : impl_(std::make_unique<Impl>()) {}
Values_store::~Values_store() = default;
// A moved-from store is empty and usable.
Values_store::Values_store(Values_store&& other)
    : impl_(std::exchange(other.impl_, std::make_unique<Impl>())),
      line_count_(std::exchange(other.line_count_, 0))
{
}

Values_store& Values_store::operator=(Values_store&& other)
{
    if (this != &other) {
        impl_ = std::exchange(other.impl_, std::make_unique<Impl>());
        line_count_ = std::exchange(other.line_count_, 0);
    }
    return *this;
}

void Values_store::append_line(std::string_view line)
{
    impl_->begin_run(false, line_count_);
    impl_->text_starts.push_back(impl_->arena.size());
    impl_->arena.append(line.data(), line.size());
    impl_->arena.append(crlf.data(), crlf.size());
    ++line_count_;
}

void Values_store::append_sample(double recording_time, const Measurement& sample)
{
    impl_->begin_run(true, line_count_);
    impl_->samples.push_back({recording_time, {sample[0], sample[1], sample[2], sample[3]}});
    ++line_count_;
}

std::string Values_store::line(std::size_t index) const
{
    std::string out;
    line_to(index, out);
    return out;
}

void Values_store::line_to(std::size_t index, std::string& out) const
{
    out.clear();
    if (index >= line_count_) return;
    const Impl::Run& run = impl_->run_of(index);
    const std::size_t item = run.first_item + (index - run.first_line);
    if (run.sample) {
        const Sample_record& r = impl_->samples[item];
        out.resize(max_sample_line_chars);
        out.resize(FormatSampleLineTo(
            out.data(), r.time, Measurement{{r.values[0], r.values[1], r.values[2], r.values[3]}}));
        return;
    }
    const auto [begin, end] = impl_->text_range(item);
    out.reserve(end - begin);
    impl_->arena.for_each_piece(begin, end, [&](const char* p, std::size_t n) {
        out.append(p, n);
        return true;
    });
}

std::string Values_store::text() const
{
    std::string result;
    write_text([&](std::string_view piece) {
        result.append(piece);
        return true;
    });
    return result;
}

bool Values_store::write_text(const std::function<bool(std::string_view)>& out) const
{
    constexpr std::size_t buffer_size = 65536;
    std::vector<char> buffer;
    const auto& runs = impl_->runs;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t end_line = r + 1 < runs.size() ? runs[r + 1].first_line : line_count_;
        const std::size_t count = end_line - runs[r].first_line;
        const std::size_t first = runs[r].first_item;
        if (!runs[r].sample) {
            const std::uint64_t begin = impl_->text_starts[first];
            const std::uint64_t end = first + count < impl_->text_starts.size()
                                          ? impl_->text_starts[first + count]
                                          : impl_->arena.size();
            if (!impl_->arena.for_each_piece(begin, end, [&](const char* p, std::size_t n) {
                    return out(std::string_view(p, n));
                }))
                return false;
            continue;
        }
        buffer.resize(buffer_size);
        std::size_t used = 0;
        for (std::size_t k = first; k < first + count; ++k) {
            if (buffer_size - used < max_sample_line_chars + crlf.size()) {
                if (!out(std::string_view(buffer.data(), used))) return false;
                used = 0;
            }
            const Sample_record& s = impl_->samples[k];
            used += FormatSampleLineTo(
                buffer.data() + used, s.time,
                Measurement{{s.values[0], s.values[1], s.values[2], s.values[3]}});
            buffer[used++] = '\r';
            buffer[used++] = '\n';
        }
        if (used > 0 && !out(std::string_view(buffer.data(), used))) return false;
    }
    return true;
}

bool Values_store::for_each_line(const std::function<bool(std::string_view)>& line) const
{
    std::string text_line;
    char sample_line[max_sample_line_chars];
    const auto& runs = impl_->runs;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t end_line = r + 1 < runs.size() ? runs[r + 1].first_line : line_count_;
        const std::size_t count = end_line - runs[r].first_line;
        for (std::size_t k = runs[r].first_item; k < runs[r].first_item + count; ++k) {
            if (runs[r].sample) {
                const Sample_record& s = impl_->samples[k];
                const std::size_t n = FormatSampleLineTo(
                    sample_line, s.time,
                    Measurement{{s.values[0], s.values[1], s.values[2], s.values[3]}});
                if (!line(std::string_view(sample_line, n))) return false;
            } else {
                const auto [begin, end] = impl_->text_range(k);
                text_line.clear();
                impl_->arena.for_each_piece(begin, end, [&](const char* p, std::size_t n) {
                    text_line.append(p, n);
                    return true;
                });
                if (!line(text_line)) return false;
            }
        }
    }
    return true;
}

void Values_store::clear()
{
    impl_ = std::make_unique<Impl>();
    line_count_ = 0;
}

std::size_t Values_store::memory_bytes() const
{
    return sizeof(Impl) + impl_->runs.capacity() * sizeof(Impl::Run) +
           impl_->samples.memory_bytes() + impl_->arena.memory_bytes() +
           impl_->text_starts.memory_bytes();
}

}  // namespace core
