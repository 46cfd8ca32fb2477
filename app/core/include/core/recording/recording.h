// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's time base and the line formats of the "Values" text.
//
// Chart time x of a sample = time origin + (completion - segment start), measured on the
// monotonic clock so that a change of the wall clock never bends the time axis; header lines
// carry the wall-clock time. The time origin is day 1 of a month at 00:00 for a new recording,
// or the largest chart time of the data when a recording continues.
//
// A sample line is "d;hh:nn:ss" followed by "; " and each of the four values, "%9.4f" for
// temperatures and "%9.5f" for resistances, always with a decimal point:
//     1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567
// "d" counts days from the recording's day origin (day 1 of the origin's month), so within
// that month it is the day of the month; a recording running past the month's end goes on
// with day 32, 33, ... rather than starting again at 1, which the data-file reader places
// correctly. A value that is not finite is written as printf writes it ("      nan",
// "      inf"), which the reader never takes for a finite number.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/measurement.h"
#include "core/base/plain_time.h"
#include "core/recording/recording_lines.h"
#include "core/recording/sample_series.h"

namespace core {

// Room needed by formatSampleLineTo.
constexpr std::size_t maxSampleLineChars = 320;

// Writes the sample line of `sample` at `recordingTime` (seconds since day 1, 00:00; rounded
// to the millisecond, then cut to whole seconds) to `out` and returns its length.
std::size_t formatSampleLineTo(char* out, double recordingTime, const Measurement& sample);
std::string formatSampleLine(double recordingTime, const Measurement& sample);

// What readSampleLine finds in a sample line.
struct SampleLineFields
{
    int day = 0;                     // the "d" field
    int secondOfDay = 0;             // "hh:nn:ss" in seconds
    std::array<double, 4> values{};  // the four numbers, as parseValue reads them
    Measurement sample;              // the values as the record keeps them (toSingle)

    double recordingTime() const { return (day - 1.0) * secondsPerDay + secondOfDay; }
};

// The quick way back from formatSampleLineTo, for opening files the program wrote: true when
// `line` is exactly what formatSampleLineTo writes for fields.recordingTime() and
// fields.sample, so that the line may be kept as that record. Decides only the common
// lines: a day from 1 to 9,999,999, every value finite or a plain "nan" / "inf", at most
// 15 digits each. False for anything else, which the caller reads the general way (and
// `fields` is then unspecified).
bool readSampleLine(std::string_view line, SampleLineFields& fields);

// Text of current-value label `channel` (a chart channel, lod_index.h): "%8.3f" for
// temperatures and the differences (mK, mΩ), "%7.3f" for resistances when the value is
// finite, else "     ---".
std::string formatCurrentValue(std::size_t channel, float value);

// A segment header line: ">" and `wall` formatted "dd/mm/yyyy hh:nn:ss", then, when a serial
// number is given, a space and the serial of the thermometer that records the segment:
//     >14/12/2026 09:30:05 QEV00417
// Of the serial only printable ASCII other than ";" is written (anything else becomes "?"),
// so that the line stays one field of ASCII for every reader.
std::string formatSegmentHeader(PlainTime wall, std::string_view serial = {});

// What a segment header line tells every reader: the date and time after its ">" ("d/m/y" and
// optionally "h:n:s", as parseDateTime reads them with `format`'s separators) and, after white
// space, the thermometer's serial number (empty in files written before headers named it).
// Nothing when the line is no header or holds no such date and time; a date followed by
// anything but a time of day is no header either (">14.12.2012 10.20.30").
struct SegmentHeader
{
    PlainTime start = 0;
    std::string serial;
};
std::optional<SegmentHeader> parseSegmentHeader(std::string_view line,
                                                const FormatSettings& format = fixedFormat);

// What the header lines of a recording say about it: the date and time of its first header and
// the thermometers' serial numbers, each once, in the order they first appear (none for files
// written before headers named them). Reads the lines kept as text only.
struct HeaderSummary
{
    std::optional<PlainTime> firstStart;
    std::vector<std::string> serials;
};
HeaderSummary summarizeHeaders(const RecordingLines& lines);

// A recording, kept once: its samples (chart time and T1, R1, T2, R2, with the chart's
// level-of-detail index) and its lines (the "Values" text: a sample line formatted from its
// sample, any other line kept as text), with the time base that places new samples. Save,
// Export, Copy, the journal and the chart all read this one store.
//
// Threading: one thread (the owner's) changes it and reads its lines; the samples may also be
// read on other threads as SampleSeries allows, and lines().snapshot() hands the lines to
// another thread.
class Recording
{
public:
    // Starts empty with a new segment (beginSegment with no data). `clock` must outlive it.
    explicit Recording(const Clock& clock = systemClock());
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // A new segment starts now. When series 0 (T1) holds points, the time origin becomes the
    // largest chart time of all the data (hidden channels included, so that a new segment
    // never lands on data that are merely hidden) and false is returned. Otherwise the origin
    // becomes day 1, 00:00 of the current month and true is returned (the caller then shows the
    // time axis ending at the origin); sample lines already there keep their day and time.
    bool beginSegment();

    // Appends ">" and the wall-clock time now, and the serial number of the thermometer
    // recording the segment when it is known (formatSegmentHeader).
    void addSegmentHeader(std::string_view serial = {});

    // The chart time of a measurement completed now.
    PlainTime sampleTime() const;

    // Appends a sample at chart time `x` and its sample line; readers of the samples see it at
    // once. A time that cannot be placed (not finite) gives no sample: the line is kept as
    // the text the formatter writes for it.
    void appendSample(PlainTime x, const Measurement& values);

    // Appends a line kept exactly as given (without its line break; it must not contain CR or
    // LF): a header, an empty line, a line of a loaded file that holds no sample.
    void appendLine(std::string_view line);

    // A loaded line, read from a file as the sample `values` at chart time `x`: the sample is
    // appended quietly (seen after publish()), and the line is its sample line when that
    // formats back to `line` byte for byte (the text reads back the same either way), else it
    // is kept as text, with the sample only when one of its values makes a point. Returns true
    // when the line is a sample line.
    bool appendLoadedSample(std::string_view line, PlainTime x, const Measurement& values);

    // A loaded sample whose line is known to be exactly its sample line (readSampleLine said
    // so for x - dayOrigin()), appended quietly.
    void appendLoadedSampleLine(PlainTime x, const Measurement& values);

    // Makes the samples appended quietly visible to readers (the end of a load).
    void publish() { samples_.publish(); }

    // Empties the samples and the lines and begins a new segment (a month-start origin).
    void clear();

    // Sets the time base as a loaded file defines it (origin: a month start).
    void setTimeBase(PlainTime timeOrigin, PlainTime segmentStart);

    // The time base as a whole, for recordings of several thermometers on one: a recording
    // that takes another's (adoptTimeBase, same clock) gives a sample of one moment the same
    // chart time and sample line time as the other; a thermometer that joins later or comes
    // back starts where the others are, instead of continuing after its own last sample.
    struct TimeBase
    {
        PlainTime timeOrigin = 0;
        PlainTime dayOrigin = 0;
        PlainTime segmentStart = 0;
        double segmentStartMonotonic = 0;
    };
    TimeBase timeBase() const
    {
        return {timeOrigin_, dayOrigin_, segmentStart_, segmentStartMonotonic_};
    }
    void adoptTimeBase(const TimeBase& base);

    PlainTime timeOrigin() const { return timeOrigin_; }
    // Wall-clock time at which the segment began (or a loaded file's header time).
    PlainTime segmentStart() const { return segmentStart_; }
    // Day 1, 00:00 of the recording: the zero of new sample lines' day and time fields.
    PlainTime dayOrigin() const { return dayOrigin_; }
    // Seconds since day 1, 00:00 of chart time `x`.
    double recordingTime(PlainTime x) const { return x - dayOrigin_; }

    // Every sample; channel i (T1, R1, T2, R2) is series i of the chart.
    const SampleSeries& samples() const { return samples_; }
    // The "Values" text, line by line.
    const RecordingLines& lines() const { return lines_; }
    // Where each segment header (a line beginning with ">") stands: its line and the samples
    // appended before it, so that a reader of absolute times knows which header each sample
    // follows (a sample's lines are formatted, so the lines alone do not say it cheaply), and
    // the chart time its segment began at, so that a sample's wall-clock time is the header's
    // plus (its chart time - origin). A loaded header's origin follows beginSegment's rule for
    // the samples before it: the largest time of the data once T1 had a point, else the day
    // origin.
    struct HeaderPlace
    {
        std::size_t line = 0;
        std::size_t samplesBefore = 0;
        PlainTime origin = 0;
        bool operator==(const HeaderPlace&) const = default;
    };
    const std::vector<HeaderPlace>& headerPlaces() const { return headerPlaces_; }
    const Clock& clock() const { return clock_; }

    // Heap bytes of the samples and the lines.
    std::size_t memoryBytes() const { return samples_.memoryBytes() + lines_.memoryBytes(); }

private:
    // The sample (seen at once or after publish()) and its sample line; a time that cannot be
    // placed keeps the line as text.
    void appendSampleAndLine(PlainTime x, const Measurement& values, bool quietly);

    const Clock& clock_;
    // A line about to be appended: noted when it is a segment header beginning at chart time
    // `origin`.
    void noteHeader(std::string_view line, PlainTime origin);

    SampleSeries samples_;
    RecordingLines lines_;
    std::vector<HeaderPlace> headerPlaces_;
    PlainTime timeOrigin_ = 0;
    PlainTime segmentStart_ = 0;
    double segmentStartMonotonic_ = 0;
    PlainTime dayOrigin_ = 0;
};

}  // namespace core
