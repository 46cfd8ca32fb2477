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

#include <cstddef>
#include <string>

#include "core/measurement.h"
#include "core/plain_time.h"
#include "core/values_store.h"

namespace core {

// Room needed by FormatSampleLineTo.
constexpr std::size_t max_sample_line_chars = 320;

// Writes the sample line of `sample` at `recording_time` (seconds since day 1, 00:00; rounded
// to the millisecond, then cut to whole seconds) to `out` and returns its length.
std::size_t FormatSampleLineTo(char* out, double recording_time, const Measurement& sample);
std::string FormatSampleLine(double recording_time, const Measurement& sample);

// Text of current-value label `channel` (0..3): "%8.3f" for temperatures, "%7.3f" for
// resistances when the value is finite, else "     ---".
std::string FormatCurrentValue(std::size_t channel, float value);

// A segment header line: ">" and `wall` formatted "dd/mm/yyyy hh:nn:ss".
std::string FormatSegmentHeader(Plain_time wall);

// The time base and the "Values" text of the recording. The chart series belong to the GUI:
// it adds the finite values of each sample (IsFiniteValue) at the chart time used here.
class Recording
{
public:
    // Starts empty with a new segment (BeginSegment with no data). `clock` must outlive it.
    explicit Recording(const Clock& clock = SystemClock());

    // BeginSegment: the segment starts now. If series 0 holds points (`series0_has_points`),
    // the time origin becomes `largest_x`, the largest chart time of the plotted data, and
    // false is returned. Otherwise the origin becomes day 1, 00:00 of the current month and
    // true is returned (the caller then shows the time axis ending at the origin).
    bool begin_segment(bool series0_has_points, Plain_time largest_x);

    // AddSegmentHeader: appends ">" and the wall-clock time now.
    void add_segment_header();

    // The chart time of a measurement completed now.
    Plain_time sample_time() const;

    // AppendSample's line: appends the sample line of `sample` at chart time `x`.
    void append_sample(Plain_time x, const Measurement& sample);

    // ClearRecording's part: empties the "Values" text and begins a new segment.
    void clear();

    // Sets the time base as a loaded file defines it (origin: a month start).
    void set_time_base(Plain_time time_origin, Plain_time segment_start);

    Plain_time time_origin() const { return time_origin_; }
    // Wall-clock time at which the segment began (or a loaded file's header time).
    Plain_time segment_start() const { return segment_start_; }
    // Day 1, 00:00 of the recording: the zero of the sample lines' day and time fields.
    Plain_time day_origin() const { return day_origin_; }
    // Seconds since day 1, 00:00 of chart time `x`.
    double recording_time(Plain_time x) const { return x - day_origin_; }

    Values_store& values() { return values_; }
    const Values_store& values() const { return values_; }
    const Clock& clock() const { return clock_; }

private:
    const Clock& clock_;
    Values_store values_;
    Plain_time time_origin_ = 0;
    Plain_time segment_start_ = 0;
    double segment_start_monotonic_ = 0;
    Plain_time day_origin_ = 0;
};

}  // namespace core
