// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recording/recording_lines.h"

#include <algorithm>
#include <cstring>

#include "core/recording/recording.h"

namespace core {

namespace {

constexpr std::string_view crlf = "\r\n";

// Text lines are located through one arena offset per block of lines and each line's length.
constexpr std::size_t linesPerBlock = 64;
// A length that does not fit two bytes is kept aside; its two bytes hold this mark.
constexpr std::uint16_t longLine = 0xFFFF;

constexpr unsigned arenaBits = 16;       // 64 KiB of text per chunk
constexpr unsigned textLengthBits = 15;  // 32,768 lengths
constexpr unsigned blockStartBits = 12;  // 4,096 blocks of 64 text lines

}  // namespace

RecordingLines::RecordingLines(const ChunkedArray<Sample>& samples)
    : samples_(&samples),
      arena_(arenaBits),
      textLengths_(textLengthBits),
      blockStarts_(blockStartBits)
{
}

RecordingLines::RecordingLines(const RecordingLines& from, Snapshot)
    : sharedSamples_(
          std::make_unique<const ChunkedArray<Sample>>(*from.samples_, from.samples_->size())),
      samples_(sharedSamples_.get()),
      runs_(from.runs_),
      arena_(from.arena_, from.arena_.size()),
      textLengths_(from.textLengths_, from.textLengths_.size()),
      blockStarts_(from.blockStarts_, from.blockStarts_.size()),
      longLengths_(from.longLengths_),
      lineCount_(from.lineCount_),
      sampleLines_(from.sampleLines_)
{
}

std::unique_ptr<const RecordingLines> RecordingLines::snapshot() const
{
    return std::unique_ptr<const RecordingLines>(new RecordingLines(*this, Snapshot{}));
}

void RecordingLines::appendText(std::string_view line)
{
    const std::size_t item = textCount();
    if (runs_.empty() || runs_.back().sample) runs_.push_back({lineCount_, item, 0, false});
    if (item % linesPerBlock == 0) blockStarts_.pushBack(arena_.size());
    arena_.append(line.data(), line.size());
    if (line.size() < longLine) {
        textLengths_.pushBack(static_cast<std::uint16_t>(line.size()));
    } else {
        textLengths_.pushBack(longLine);
        longLengths_.emplace_back(item, line.size());
    }
    ++lineCount_;
}

void RecordingLines::appendSampleLine(std::size_t sample, PlainTime dayOrigin)
{
    // A run goes on while its samples follow one another (a loaded line kept as text may have
    // taken a sample in between) and the day origin stays.
    const bool continues = !runs_.empty() && runs_.back().sample &&
                           runs_.back().dayOrigin == dayOrigin &&
                           runs_.back().firstItem + (lineCount_ - runs_.back().firstLine) == sample;
    if (!continues) runs_.push_back({lineCount_, sample, dayOrigin, true});
    ++lineCount_;
    ++sampleLines_;
}

void RecordingLines::clear()
{
    runs_ = decltype(runs_)();
    arena_.clear();
    textLengths_.clear();
    blockStarts_.clear();
    longLengths_ = decltype(longLengths_)();
    lineCount_ = 0;
    sampleLines_ = 0;
}

const RecordingLines::Run& RecordingLines::runOf(std::size_t line) const
{
    auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                               [](std::size_t l, const Run& r) { return l < r.firstLine; });
    return *(it - 1);
}

std::uint64_t RecordingLines::textLength(std::size_t item) const
{
    const std::uint16_t length = textLengths_[item];
    if (length != longLine) return length;
    const auto it = std::lower_bound(longLengths_.begin(), longLengths_.end(), std::uint64_t(item),
                                     [](const std::pair<std::uint64_t, std::uint64_t>& e,
                                        std::uint64_t i) { return e.first < i; });
    return it->second;
}

std::uint64_t RecordingLines::textStart(std::size_t item) const
{
    const std::size_t block = item / linesPerBlock;
    std::uint64_t start = blockStarts_[block];
    for (std::size_t i = block * linesPerBlock; i < item; ++i) start += textLength(i);
    return start;
}

std::size_t RecordingLines::formatSample(char* out, const Run& run, std::size_t item) const
{
    const Sample& sample = (*samples_)[item];
    return formatSampleLineTo(out, sample.time - run.dayOrigin, sample.values);
}

std::string RecordingLines::line(std::size_t index) const
{
    std::string out;
    lineTo(index, out);
    return out;
}

void RecordingLines::lineTo(std::size_t index, std::string& out) const
{
    linePrefixTo(index, out, std::string::npos);
}

std::size_t RecordingLines::linePrefixTo(std::size_t index, std::string& out,
                                         std::size_t maxBytes) const
{
    out.clear();
    if (index >= lineCount_) return 0;
    const Run& run = runOf(index);
    const std::size_t item = run.firstItem + (index - run.firstLine);
    if (run.sample) {
        out.resize(maxSampleLineChars);
        const std::size_t length = formatSample(out.data(), run, item);
        out.resize(std::min(length, maxBytes));
        return length;
    }
    const std::uint64_t begin = textStart(item);
    const std::uint64_t length = textLength(item);
    const std::uint64_t shown = std::min<std::uint64_t>(length, maxBytes);
    out.reserve(shown);
    arena_.forEachPiece(begin, begin + shown, [&](const char* p, std::size_t n) {
        out.append(p, n);
        return true;
    });
    return length;
}

std::string RecordingLines::text() const
{
    std::string result;
    writeText([&](std::string_view piece) {
        result.append(piece);
        return true;
    });
    return result;
}

bool RecordingLines::writeText(const std::function<bool(std::string_view)>& out) const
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
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        const std::size_t endLine = r + 1 < runs_.size() ? runs_[r + 1].firstLine : lineCount_;
        const std::size_t count = endLine - run.firstLine;
        const std::size_t first = run.firstItem;
        if (!run.sample) {
            std::uint64_t begin = textStart(first);
            for (std::size_t k = first; k < first + count; ++k) {
                const std::uint64_t end = begin + textLength(k);
                const std::size_t length = static_cast<std::size_t>(end - begin);
                if (bufferSize - used < length + crlf.size() && !flush()) return false;
                const bool alone = length + crlf.size() > bufferSize;
                if (!arena_.forEachPiece(begin, end, [&](const char* p, std::size_t n) {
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
            used += formatSample(buffer.data() + used, run, k);
            buffer[used++] = '\r';
            buffer[used++] = '\n';
        }
    }
    return flush();
}

bool RecordingLines::forEachLine(const std::function<bool(std::string_view)>& line) const
{
    char sampleLine[maxSampleLineChars];
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        const std::size_t endLine = r + 1 < runs_.size() ? runs_[r + 1].firstLine : lineCount_;
        const std::size_t count = endLine - run.firstLine;
        const std::size_t first = run.firstItem;
        if (run.sample) {
            for (std::size_t k = first; k < first + count; ++k)
                if (!line(std::string_view(sampleLine, formatSample(sampleLine, run, k))))
                    return false;
            continue;
        }
        if (!forEachText(first, first + count, line)) return false;
    }
    return true;
}

bool RecordingLines::forEachTextLine(const std::function<bool(std::string_view)>& line) const
{
    return forEachText(0, textCount(), line);
}

// The text lines lie one after the other in the arena.
bool RecordingLines::forEachText(std::size_t first, std::size_t end,
                                 const std::function<bool(std::string_view)>& line) const
{
    std::string textLine;
    std::uint64_t begin = first < end ? textStart(first) : 0;
    for (std::size_t k = first; k < end; ++k) {
        const std::uint64_t stop = begin + textLength(k);
        textLine.clear();
        arena_.forEachPiece(begin, stop, [&](const char* p, std::size_t n) {
            textLine.append(p, n);
            return true;
        });
        if (!line(textLine)) return false;
        begin = stop;
    }
    return true;
}

std::size_t RecordingLines::memoryBytes() const
{
    return runs_.capacity() * sizeof(Run) + arena_.memoryBytes() + textLengths_.memoryBytes() +
           blockStarts_.memoryBytes() + longLengths_.capacity() * sizeof(longLengths_[0]);
}

}  // namespace core
