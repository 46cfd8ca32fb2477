#include "core/values_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/recording.h"

namespace core {

namespace {

// A vector of fixed-size chunks: elements never move, growth costs one chunk at a time. A copy
// shares the chunks: the original only ever writes elements past the copy's size, so both may
// be read, and the original grown, on different threads (snapshot()).
template <class T, std::size_t chunk>
class Chunked
{
public:
    void pushBack(const T& value)
    {
        if (size_ == chunks_.size() * chunk)
            chunks_.push_back(std::make_shared_for_overwrite<T[]>(chunk));
        chunks_[size_ / chunk][size_ % chunk] = value;
        ++size_;
    }
    // Appends `count` elements from `data`.
    void append(const T* data, std::size_t count)
    {
        while (count > 0) {
            if (size_ == chunks_.size() * chunk)
                chunks_.push_back(std::make_shared_for_overwrite<T[]>(chunk));
            const std::size_t offset = size_ % chunk;
            const std::size_t n = std::min(count, chunk - offset);
            std::copy_n(data, n, chunks_[size_ / chunk].get() + offset);
            data += n;
            count -= n;
            size_ += n;
        }
    }
    const T& operator[](std::size_t i) const { return chunks_[i / chunk][i % chunk]; }
    std::size_t size() const { return size_; }
    // Calls f(pointer, count) for the contiguous pieces of [begin, end).
    template <class F>
    bool forEachPiece(std::size_t begin, std::size_t end, F&& f) const
    {
        while (begin < end) {
            const std::size_t offset = begin % chunk;
            const std::size_t n = std::min(end - begin, chunk - offset);
            if (!f(chunks_[begin / chunk].get() + offset, n)) return false;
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
    std::size_t memoryBytes() const
    {
        return chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * chunk * sizeof(T);
    }

private:
    std::vector<std::shared_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

struct SampleRecord
{
    double time;
    float values[4];
};
static_assert(sizeof(SampleRecord) == 24);

constexpr std::string_view crlf = "\r\n";

// Text lines are located through one arena offset per block of lines and each line's length.
constexpr std::size_t linesPerBlock = 64;
// A length that does not fit two bytes is kept aside; its two bytes hold this mark.
constexpr std::uint16_t longLine = 0xFFFF;

}  // namespace

struct ValuesStore::Impl
{
    // A run of consecutive lines of one kind.
    struct Run
    {
        std::uint64_t firstLine;
        std::uint64_t firstItem;  // index into samples or the text lines
        bool sample;
    };
    std::vector<Run> runs;
    Chunked<SampleRecord, 4096> samples;
    Chunked<char, 65536> arena;                 // the text lines' bytes, one after the other
    Chunked<std::uint16_t, 32768> textLengths;  // per text line, or longLine
    Chunked<std::uint64_t, 4096> blockStarts;   // arena offset of text line k * linesPerBlock
    std::vector<std::pair<std::uint64_t, std::uint64_t>> longLengths;  // (text line, length)

    std::size_t textCount() const { return textLengths.size(); }

    const Run& runOf(std::size_t line) const
    {
        auto it = std::upper_bound(runs.begin(), runs.end(), line,
                                   [](std::size_t l, const Run& r) { return l < r.firstLine; });
        return *(it - 1);
    }
    std::uint64_t textLength(std::size_t item) const
    {
        const std::uint16_t length = textLengths[item];
        if (length != longLine) return length;
        const auto it =
            std::lower_bound(longLengths.begin(), longLengths.end(), std::uint64_t(item),
                             [](const std::pair<std::uint64_t, std::uint64_t>& e, std::uint64_t i) {
                                 return e.first < i;
                             });
        return it->second;
    }
    // Arena offset of text line `item`: its block's start plus at most 63 lengths.
    std::uint64_t textStart(std::size_t item) const
    {
        const std::size_t block = item / linesPerBlock;
        std::uint64_t start = blockStarts[block];
        for (std::size_t i = block * linesPerBlock; i < item; ++i) start += textLength(i);
        return start;
    }
    void appendText(std::string_view line)
    {
        const std::size_t item = textCount();
        if (item % linesPerBlock == 0) blockStarts.pushBack(arena.size());
        arena.append(line.data(), line.size());
        if (line.size() < longLine) {
            textLengths.pushBack(static_cast<std::uint16_t>(line.size()));
        } else {
            textLengths.pushBack(longLine);
            longLengths.emplace_back(item, line.size());
        }
    }
    void beginRun(bool sample, std::size_t line)
    {
        if (!runs.empty() && runs.back().sample == sample) return;
        runs.push_back({line, sample ? samples.size() : textCount(), sample});
    }
};

ValuesStore::ValuesStore() : impl_(std::make_unique<Impl>()) {}
ValuesStore::~ValuesStore() = default;
// A moved-from store is empty and usable.
ValuesStore::ValuesStore(ValuesStore&& other)
    : impl_(std::exchange(other.impl_, std::make_unique<Impl>())),
      lineCount_(std::exchange(other.lineCount_, 0))
{
}

ValuesStore& ValuesStore::operator=(ValuesStore&& other)
{
    if (this != &other) {
        impl_ = std::exchange(other.impl_, std::make_unique<Impl>());
        lineCount_ = std::exchange(other.lineCount_, 0);
    }
    return *this;
}

std::unique_ptr<const ValuesStore> ValuesStore::snapshot() const
{
    auto copy = std::make_unique<ValuesStore>();
    copy->impl_ = std::make_unique<Impl>(*impl_);
    copy->lineCount_ = lineCount_;
    return copy;
}

void ValuesStore::appendLine(std::string_view line)
{
    impl_->beginRun(false, lineCount_);
    impl_->appendText(line);
    ++lineCount_;
}

void ValuesStore::appendSample(double recordingTime, const Measurement& sample)
{
    impl_->beginRun(true, lineCount_);
    impl_->samples.pushBack({recordingTime, {sample[0], sample[1], sample[2], sample[3]}});
    ++lineCount_;
}

bool ValuesStore::appendLoadedSample(std::string_view line, double recordingTime,
                                     const Measurement& sample)
{
    char formatted[maxSampleLineChars];
    const std::size_t length = formatSampleLineTo(formatted, recordingTime, sample);
    const bool same = line.size() == length && std::memcmp(line.data(), formatted, length) == 0;
    if (same)
        appendSample(recordingTime, sample);
    else
        appendLine(line);
    return same;
}

std::size_t ValuesStore::recordCount() const
{
    return impl_->samples.size();
}

std::string ValuesStore::line(std::size_t index) const
{
    std::string out;
    lineTo(index, out);
    return out;
}

void ValuesStore::lineTo(std::size_t index, std::string& out) const
{
    linePrefixTo(index, out, std::string::npos);
}

std::size_t ValuesStore::linePrefixTo(std::size_t index, std::string& out,
                                      std::size_t maxBytes) const
{
    out.clear();
    if (index >= lineCount_) return 0;
    const Impl::Run& run = impl_->runOf(index);
    const std::size_t item = run.firstItem + (index - run.firstLine);
    if (run.sample) {
        const SampleRecord& r = impl_->samples[item];
        out.resize(maxSampleLineChars);
        const std::size_t length = formatSampleLineTo(
            out.data(), r.time, Measurement{{r.values[0], r.values[1], r.values[2], r.values[3]}});
        out.resize(std::min(length, maxBytes));
        return length;
    }
    const std::uint64_t begin = impl_->textStart(item);
    const std::uint64_t length = impl_->textLength(item);
    const std::uint64_t shown = std::min<std::uint64_t>(length, maxBytes);
    out.reserve(shown);
    impl_->arena.forEachPiece(begin, begin + shown, [&](const char* p, std::size_t n) {
        out.append(p, n);
        return true;
    });
    return length;
}

std::string ValuesStore::text() const
{
    std::string result;
    writeText([&](std::string_view piece) {
        result.append(piece);
        return true;
    });
    return result;
}

bool ValuesStore::writeText(const std::function<bool(std::string_view)>& out) const
{
    // Lines are gathered into pieces of up to this size; a longer line goes out on its own.
    constexpr std::size_t bufferSize = 65536;
    std::vector<char> buffer(bufferSize);
    std::size_t used = 0;
    const auto flush = [&] {
        const bool done = used == 0 || out(std::string_view(buffer.data(), used));
        used = 0;
        return done;
    };
    const auto& runs = impl_->runs;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t endLine = r + 1 < runs.size() ? runs[r + 1].firstLine : lineCount_;
        const std::size_t count = endLine - runs[r].firstLine;
        const std::size_t first = runs[r].firstItem;
        if (!runs[r].sample) {
            std::uint64_t begin = impl_->textStart(first);
            for (std::size_t k = first; k < first + count; ++k) {
                const std::uint64_t end = begin + impl_->textLength(k);
                const std::size_t length = static_cast<std::size_t>(end - begin);
                if (bufferSize - used < length + crlf.size() && !flush()) return false;
                const bool alone = length + crlf.size() > bufferSize;
                if (!impl_->arena.forEachPiece(begin, end, [&](const char* p, std::size_t n) {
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
            if (bufferSize - used < maxSampleLineChars + crlf.size() && !flush()) return false;
            const SampleRecord& s = impl_->samples[k];
            used += formatSampleLineTo(
                buffer.data() + used, s.time,
                Measurement{{s.values[0], s.values[1], s.values[2], s.values[3]}});
            buffer[used++] = '\r';
            buffer[used++] = '\n';
        }
    }
    return flush();
}

bool ValuesStore::forEachLine(const std::function<bool(std::string_view)>& line) const
{
    std::string textLine;
    char sampleLine[maxSampleLineChars];
    const auto& runs = impl_->runs;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t endLine = r + 1 < runs.size() ? runs[r + 1].firstLine : lineCount_;
        const std::size_t count = endLine - runs[r].firstLine;
        const std::size_t first = runs[r].firstItem;
        if (runs[r].sample) {
            for (std::size_t k = first; k < first + count; ++k) {
                const SampleRecord& s = impl_->samples[k];
                const std::size_t n = formatSampleLineTo(
                    sampleLine, s.time,
                    Measurement{{s.values[0], s.values[1], s.values[2], s.values[3]}});
                if (!line(std::string_view(sampleLine, n))) return false;
            }
            continue;
        }
        std::uint64_t begin = impl_->textStart(first);
        for (std::size_t k = first; k < first + count; ++k) {
            const std::uint64_t end = begin + impl_->textLength(k);
            textLine.clear();
            impl_->arena.forEachPiece(begin, end, [&](const char* p, std::size_t n) {
                textLine.append(p, n);
                return true;
            });
            if (!line(textLine)) return false;
            begin = end;
        }
    }
    return true;
}

bool ValuesStore::forEachTextLine(const std::function<bool(std::string_view)>& line) const
{
    std::string textLine;
    std::uint64_t begin = 0;  // the text lines lie one after the other in the arena
    for (std::size_t k = 0; k < impl_->textCount(); ++k) {
        const std::uint64_t end = begin + impl_->textLength(k);
        textLine.clear();
        impl_->arena.forEachPiece(begin, end, [&](const char* p, std::size_t n) {
            textLine.append(p, n);
            return true;
        });
        if (!line(textLine)) return false;
        begin = end;
    }
    return true;
}

void ValuesStore::clear()
{
    impl_ = std::make_unique<Impl>();
    lineCount_ = 0;
}

std::size_t ValuesStore::memoryBytes() const
{
    return sizeof(Impl) + impl_->runs.capacity() * sizeof(Impl::Run) +
           impl_->samples.memoryBytes() + impl_->arena.memoryBytes() +
           impl_->textLengths.memoryBytes() + impl_->blockStarts.memoryBytes() +
           impl_->longLengths.capacity() * sizeof(impl_->longLengths[0]);
}

}  // namespace core
