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

// Text lines are located through one arena offset per block of lines and each line's length.
constexpr std::size_t lines_per_block = 64;
// A length that does not fit two bytes is kept aside; its two bytes hold this mark.
constexpr std::uint16_t long_line = 0xFFFF;

}  // namespace

struct Values_store::Impl
{
    // A run of consecutive lines of one kind.
    struct Run
    {
        std::uint64_t first_line;
        std::uint64_t first_item;  // index into samples or the text lines
        bool sample;
    };
    std::vector<Run> runs;
    Chunked<Sample_record, 4096> samples;
    Chunked<char, 65536> arena;                  // the text lines' bytes, one after the other
    Chunked<std::uint16_t, 32768> text_lengths;  // per text line, or long_line
    Chunked<std::uint64_t, 4096> block_starts;   // arena offset of text line k * lines_per_block
    std::vector<std::pair<std::uint64_t, std::uint64_t>> long_lengths;  // (text line, length)

    std::size_t text_count() const { return text_lengths.size(); }

    const Run& run_of(std::size_t line) const
    {
        auto it = std::upper_bound(runs.begin(), runs.end(), line,
                                   [](std::size_t l, const Run& r) { return l < r.first_line; });
        return *(it - 1);
    }
    std::uint64_t text_length(std::size_t item) const
    {
        const std::uint16_t length = text_lengths[item];
        if (length != long_line) return length;
        const auto it =
            std::lower_bound(long_lengths.begin(), long_lengths.end(), std::uint64_t(item),
                             [](const std::pair<std::uint64_t, std::uint64_t>& e, std::uint64_t i) {
                                 return e.first < i;
                             });
        return it->second;
    }
    // Arena offset of text line `item`: its block's start plus at most 63 lengths.
    std::uint64_t text_start(std::size_t item) const
    {
        const std::size_t block = item / lines_per_block;
        std::uint64_t start = block_starts[block];
        for (std::size_t i = block * lines_per_block; i < item; ++i) start += text_length(i);
        return start;
    }
    void append_text(std::string_view line)
    {
        const std::size_t item = text_count();
        if (item % lines_per_block == 0) block_starts.push_back(arena.size());
        arena.append(line.data(), line.size());
        if (line.size() < long_line) {
            text_lengths.push_back(static_cast<std::uint16_t>(line.size()));
        } else {
            text_lengths.push_back(long_line);
            long_lengths.emplace_back(item, line.size());
        }
    }
    void begin_run(bool sample, std::size_t line)
    {
        if (!runs.empty() && runs.back().sample == sample) return;
        runs.push_back({line, sample ? samples.size() : text_count(), sample});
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
    impl_->append_text(line);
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
    line_prefix_to(index, out, std::string::npos);
}

std::size_t Values_store::line_prefix_to(std::size_t index, std::string& out,
                                         std::size_t max_bytes) const
{
    out.clear();
    if (index >= line_count_) return 0;
    const Impl::Run& run = impl_->run_of(index);
    const std::size_t item = run.first_item + (index - run.first_line);
    if (run.sample) {
        const Sample_record& r = impl_->samples[item];
        out.resize(max_sample_line_chars);
        const std::size_t length = FormatSampleLineTo(
            out.data(), r.time, Measurement{{r.values[0], r.values[1], r.values[2], r.values[3]}});
        out.resize(std::min(length, max_bytes));
        return length;
    }
    const std::uint64_t begin = impl_->text_start(item);
    const std::uint64_t length = impl_->text_length(item);
    const std::uint64_t shown = std::min<std::uint64_t>(length, max_bytes);
    out.reserve(shown);
    impl_->arena.for_each_piece(begin, begin + shown, [&](const char* p, std::size_t n) {
        out.append(p, n);
        return true;
    });
    return length;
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
    // Lines are gathered into pieces of up to this size; a longer line goes out on its own.
    constexpr std::size_t buffer_size = 65536;
    std::vector<char> buffer(buffer_size);
    std::size_t used = 0;
    const auto flush = [&] {
        const bool done = used == 0 || out(std::string_view(buffer.data(), used));
        used = 0;
        return done;
    };
    const auto& runs = impl_->runs;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t end_line = r + 1 < runs.size() ? runs[r + 1].first_line : line_count_;
        const std::size_t count = end_line - runs[r].first_line;
        const std::size_t first = runs[r].first_item;
        if (!runs[r].sample) {
            std::uint64_t begin = impl_->text_start(first);
            for (std::size_t k = first; k < first + count; ++k) {
                const std::uint64_t end = begin + impl_->text_length(k);
                const std::size_t length = static_cast<std::size_t>(end - begin);
                if (buffer_size - used < length + crlf.size() && !flush()) return false;
                const bool alone = length + crlf.size() > buffer_size;
                if (!impl_->arena.for_each_piece(begin, end, [&](const char* p, std::size_t n) {
                        if (alone) return out(std::string_view(p, n));
                        std::memcpy(buffer.data() + used, p, n);
                        used += n;
                        return true;
                    }))
                    return false;
                std::memcpy(buffer.data() + used, crlf.data(), crlf.size());
                used += crlf.size();
                begin = end;
            }
            continue;
        }
        for (std::size_t k = first; k < first + count; ++k) {
            if (buffer_size - used < max_sample_line_chars + crlf.size() && !flush()) return false;
            const Sample_record& s = impl_->samples[k];
            used += FormatSampleLineTo(
                buffer.data() + used, s.time,
                Measurement{{s.values[0], s.values[1], s.values[2], s.values[3]}});
            buffer[used++] = '\r';
            buffer[used++] = '\n';
        }
    }
    return flush();
}

bool Values_store::for_each_line(const std::function<bool(std::string_view)>& line) const
{
    std::string text_line;
    char sample_line[max_sample_line_chars];
    const auto& runs = impl_->runs;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t end_line = r + 1 < runs.size() ? runs[r + 1].first_line : line_count_;
        const std::size_t count = end_line - runs[r].first_line;
        const std::size_t first = runs[r].first_item;
        if (runs[r].sample) {
            for (std::size_t k = first; k < first + count; ++k) {
                const Sample_record& s = impl_->samples[k];
                const std::size_t n = FormatSampleLineTo(
                    sample_line, s.time,
                    Measurement{{s.values[0], s.values[1], s.values[2], s.values[3]}});
                if (!line(std::string_view(sample_line, n))) return false;
            }
            continue;
        }
        std::uint64_t begin = impl_->text_start(first);
        for (std::size_t k = first; k < first + count; ++k) {
            const std::uint64_t end = begin + impl_->text_length(k);
            text_line.clear();
            impl_->arena.for_each_piece(begin, end, [&](const char* p, std::size_t n) {
                text_line.append(p, n);
                return true;
            });
            if (!line(text_line)) return false;
            begin = end;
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
           impl_->text_lengths.memory_bytes() + impl_->block_starts.memory_bytes() +
           impl_->long_lengths.capacity() * sizeof(impl_->long_lengths[0]);
}

}  // namespace core
