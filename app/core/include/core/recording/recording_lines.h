// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a recording: its "Values" text, which is also the content of its .qev file.
//
// The lines are a view of the recording (core::Recording), not a second store of its data: a
// sample line is formatted when asked for from the recording's sample it stands for (its chart
// time against the day origin in effect when it was appended, and its four values), so a
// recorded or loaded sample costs the lines nothing but its place in a run. Only the lines that
// are not samples the formatter writes back byte for byte (segment headers, empty lines, a
// loaded line written another way) keep their bytes, in a chunked character arena, with two
// bytes for its length and one offset per 64 of them, so that even a file of empty lines takes
// at most about twice its size. No line costs a std::string, and nothing ever moves as the
// lines grow.
//
// Not thread-safe: the recording's thread owns them; snapshot() hands the lines so far to
// another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/chunked_array.h"
#include "core/base/plain_time.h"
#include "core/recording/lod_index.h"

namespace core {

class Recording;

class RecordingLines
{
public:
    RecordingLines(const RecordingLines&) = delete;
    RecordingLines& operator=(const RecordingLines&) = delete;

    std::size_t lineCount() const { return lineCount_; }
    bool empty() const { return lineCount_ == 0; }
    // Lines formatted from the recording's samples rather than kept as text.
    std::size_t sampleLineCount() const { return sampleLines_; }

    // Line `index` (< lineCount()) without its line break; beyond the end an empty one. lineTo
    // reuses `out`'s storage.
    std::string line(std::size_t index) const;
    void lineTo(std::size_t index, std::string& out) const;
    // The first `maxBytes` bytes of line `index` (all of it when shorter) into `out`; returns
    // the whole line's length. Costs the same for a line of any length.
    std::size_t linePrefixTo(std::size_t index, std::string& out, std::size_t maxBytes) const;

    // The whole text as a file holds it: every line followed by CR LF.
    std::string text() const;

    // Hands text() to `out` in pieces of up to about 64 KiB, in order. Stops and returns false
    // as soon as `out` returns false.
    bool writeText(const std::function<bool(std::string_view)>& out) const;

    // Calls `line` for every line in order (without line breaks); stops and returns false as
    // soon as it returns false. The view passed is valid during the call only.
    bool forEachLine(const std::function<bool(std::string_view)>& line) const;

    // The same for the lines kept as text only (headers and lines the formatter would not
    // write back), at a cost in proportion to their bytes, not to the sample lines.
    bool forEachTextLine(const std::function<bool(std::string_view)>& line) const;

    // Read-only lines as they are now that share their memory (and the samples they format)
    // with these, for reading on another thread while the recording goes on: it costs a pointer
    // per chunk of 16,384 samples or 64 KiB of text (and a copy of the short lists of runs and
    // of lines of 64 KiB), and nothing the recording does afterwards (appends, clear(),
    // destruction) changes it or frees what it reads. Each of the two is still used by one
    // thread at a time.
    std::unique_ptr<const RecordingLines> snapshot() const;

    // Heap bytes of the lines' own: the runs and the kept text (the samples are the
    // recording's, SampleSeries::memoryBytes).
    std::size_t memoryBytes() const;

private:
    friend class Recording;

    // A run of consecutive lines of one kind: sample lines of consecutive samples formatted
    // against one day origin, or lines kept as text.
    struct Run
    {
        std::uint64_t firstLine = 0;
        std::uint64_t firstItem = 0;  // the sample, or the index among the text lines
        PlainTime dayOrigin = 0;      // sample runs: the zero of their day and time fields
        bool sample = false;
    };

    // The lines of the recording whose samples are `samples` (the recording's, which outlive
    // them).
    explicit RecordingLines(const ChunkedArray<Sample>& samples);
    // A snapshot of `from`.
    struct Snapshot
    {
    };
    RecordingLines(const RecordingLines& from, Snapshot);

    // A line kept as it is (without its line break; it must not contain CR or LF).
    void appendText(std::string_view line);
    // A line formatted from sample `sample` against `dayOrigin`.
    void appendSampleLine(std::size_t sample, PlainTime dayOrigin);
    // Removes every line and returns the memory (a snapshot keeps what it shares).
    void clear();

    std::size_t textCount() const { return textLengths_.size(); }
    const Run& runOf(std::size_t line) const;
    std::uint64_t textLength(std::size_t item) const;
    // Arena offset of text line `item`: its block's start plus at most 63 lengths.
    std::uint64_t textStart(std::size_t item) const;
    std::size_t formatSample(char* out, const Run& run, std::size_t item) const;
    // Calls `line` for text lines [first, end).
    bool forEachText(std::size_t first, std::size_t end,
                     const std::function<bool(std::string_view)>& line) const;

    // A snapshot owns its share of the samples; the recording's lines read the recording's.
    std::unique_ptr<const ChunkedArray<Sample>> sharedSamples_;
    const ChunkedArray<Sample>* samples_;
    std::vector<Run> runs_;
    ChunkedArray<char> arena_;                 // the text lines' bytes, one after the other
    ChunkedArray<std::uint16_t> textLengths_;  // per text line, or longLine
    ChunkedArray<std::uint64_t> blockStarts_;  // arena offset of text line k * linesPerBlock
    std::vector<std::pair<std::uint64_t, std::uint64_t>> longLengths_;  // (text line, length)
    std::size_t lineCount_ = 0;
    std::size_t sampleLines_ = 0;
};

}  // namespace core
