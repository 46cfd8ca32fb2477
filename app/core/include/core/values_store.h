// The "Values" text of a recording: a list of lines kept compactly.
//
// Lines the program writes for samples are kept as binary records (recording time and the
// four floats, 24 bytes) and formatted when asked for, also when they come from a loaded file;
// any other line (segment headers, a loaded sample line the formatter would not reproduce
// byte for byte) is kept as it is in a chunked character arena, with two bytes for its length
// and one offset per 64 lines, so that even a file of empty lines takes at most about twice
// its size. No line costs a std::string, and nothing is ever moved when the store
// grows, so a week of samples at one per second stays lean. Not thread-safe: one thread (the
// user-interface thread) owns it; snapshot() hands the lines so far to another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/measurement.h"

namespace core {

class ValuesStore
{
public:
    ValuesStore();
    ~ValuesStore();
    // Moving leaves the source empty and usable.
    ValuesStore(ValuesStore&&);
    ValuesStore& operator=(ValuesStore&&);
    ValuesStore(const ValuesStore&) = delete;
    ValuesStore& operator=(const ValuesStore&) = delete;

    // Appends a line kept exactly as given (without its line break; the line must not
    // contain CR or LF).
    void appendLine(std::string_view line);

    // Appends the sample line of `sample` at `recordingTime`, seconds since day 1, 00:00 of
    // the recording (see formatSampleLine in recording.h).
    void appendSample(double recordingTime, const Measurement& sample);

    // Appends `line`, read from a file as `sample` at `recordingTime`: kept as that record when
    // formatting the record gives `line` byte for byte (the text reads back the same either
    // way), else as text. Returns true when it is kept as a record.
    bool appendLoadedSample(std::string_view line, double recordingTime, const Measurement& sample);

    std::size_t lineCount() const { return lineCount_; }
    bool empty() const { return lineCount_ == 0; }
    // Lines kept as sample records rather than as text.
    std::size_t recordCount() const;

    // Line `index` (< lineCount()) without its line break. lineTo reuses `out`'s storage.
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

    // A read-only store of the lines so far that shares their memory with this one, for reading
    // on another thread while this store goes on: it costs a pointer per chunk of 4096 samples
    // or 64 KiB of text (and a copy of the short lists of runs and of lines of 64 KiB), and
    // nothing this store does afterwards (appends, clear(), destruction) changes it or frees
    // what it reads. Each of the two is still used by one thread at a time.
    std::unique_ptr<const ValuesStore> snapshot() const;

    // Removes every line and returns the memory (a snapshot keeps what it shares).
    void clear();

    // Heap bytes held by the store.
    std::size_t memoryBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::size_t lineCount_ = 0;
};

}  // namespace core
