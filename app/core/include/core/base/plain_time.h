// SPDX-License-Identifier: GPL-3.0-or-later
// Plain date-times: the program's one convention for points in time.
//
// A PlainTime is a date and time of a calendar without time zone, kept as seconds since
// 1970-01-01 00:00 of that calendar (a double; the chart shows it as a UTC date-time). The
// wall clock is converted to it by taking the local date and time as they read, so a
// daylight-saving change never moves samples already recorded. Chart times, header times,
// file-name times and the origins of the recording's time base are all PlainTime values.
//
// Recording time must not follow changes of the wall clock, so the Clock interface offers the
// local wall-clock time (for headers and names) and a monotonic clock (for elapsed time).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/numbers.h"

namespace core {

using PlainTime = double;

constexpr double secondsPerDay = 86400.0;

// The calendar fields of a PlainTime, rounded to the millisecond.
struct CivilTime
{
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The PlainTime of a calendar date and time (month 1..12, day 1..31; no range check).
PlainTime makePlainTime(int year, int month, int day, int hour = 0, int minute = 0,
                        double second = 0);

// Splits `time` into calendar fields after rounding it to the millisecond. A value that is
// not finite or lies beyond +-10^14 s gives 1970-01-01 00:00.
CivilTime splitPlainTime(PlainTime time);

// Day 1 of the month of `time`, 00:00.
PlainTime startOfMonth(PlainTime time);

// The local date and time of a system time (seconds and nanoseconds since the Unix epoch).
PlainTime localPlainTime(std::time_t seconds, long nanoseconds = 0);

// Formats `time` with a pattern of these tokens; every other character is copied:
//   d dd      day of the month without / with leading zero
//   m mm      month, or minutes when directly after an hour token (as in "ddmmyy-hhmmss")
//   yy yyyy   year, two or four digits
//   h hh      hour 0..23        n nn   minutes        s ss   seconds
//   /  :      the date and time separators of `format`
// Patterns the program uses: "dd/mm/yyyy hh:nn:ss", "ddmmyy-hhnnss", "ddmmyy-hhmmss", "h:nn:ss",
// " d h:nn:ss", "d h:nn:ss".
std::string formatPlainTime(PlainTime time, std::string_view pattern,
                            const FormatSettings& format = fixedFormat);

// The day of the recording on which `time` falls, counting from 1 on the day of `dayOrigin`
// (day 1, 00:00 of the recording's month): the day of the month within that month, then 32,
// 33, ... as the sample lines count days, never starting again at 1.
long long recordingDay(PlainTime time, PlainTime dayOrigin);

// formatPlainTime with "d" and "dd" the recording's day (recordingDay) in place of the day of
// the month: the chart's times, whose day counter must not wrap at a month's end.
std::string formatRecordingTime(PlainTime time, PlainTime dayOrigin, std::string_view pattern,
                                const FormatSettings& format = fixedFormat);

// A time of day "h:n:s" or "h:n" (hours 0..23, minutes and seconds 0..59, one or two digits
// each, the format's time separator) as seconds since midnight; spaces and tabs around it are
// allowed. Anything else gives nothing.
std::optional<double> parseTimeOfDay(std::string_view text,
                                     const FormatSettings& format = fixedFormat);

// A date "d/m/y" (day, month, year in this order; the format's date separator; a one- or
// two-digit year is taken as 20yy) optionally followed by white space and a time of day as
// parseTimeOfDay reads it. Spaces and tabs around it are allowed. The date must exist.
std::optional<PlainTime> parseDateTime(std::string_view text,
                                       const FormatSettings& format = fixedFormat);

// A calendar date "yyyy-mm-dd" (four-digit year, one- or two-digit month and day) as the
// PlainTime of its 00:00; spaces and tabs around it are allowed. The date must exist. The form
// of dates in the program's own files (certificates, calibration history), whatever the user's
// date format.
std::optional<PlainTime> parseIsoDate(std::string_view text);

// `time`'s date as "yyyy-mm-dd".
std::string formatIsoDate(PlainTime time);

// `time` (seconds since the Unix epoch, UTC) as ISO 8601 with milliseconds and the offset of
// the local time zone at that moment: 2026-12-15T10:35:07.123+01:00. What leaves the program
// for other systems (qevctl's JSON, the broker's messages) carries its zone this way.
std::string formatIsoTime(double unixSeconds);

// The Unix time of a local date and time (the zone's rules at that date; in the hour a
// daylight-saving change repeats, the one mktime picks). Nothing when it lies beyond time_t.
std::optional<double> unixTimeOfLocal(PlainTime local);

// The two clocks the recording needs. Tests use ManualClock.
class Clock
{
public:
    virtual ~Clock() = default;
    // The local wall-clock time now.
    virtual PlainTime wallNow() const = 0;
    // Seconds on a monotonic scale (its zero is arbitrary); not moved by clock changes.
    virtual double monotonicNow() const = 0;
    // Seconds since the Unix epoch (UTC) now, for times that leave the program with their
    // zone. By default the wall-clock time read in the local zone (unixTimeOfLocal); the
    // system's clock reads CLOCK_REALTIME itself.
    virtual double unixNow() const;
};

// The system's clocks (CLOCK_REALTIME in the local time zone, std::chrono::steady_clock).
const Clock& systemClock();

// The time of one tick of several recordings, read from another clock when the tick comes and
// held until the next: recordings started on one tick carry the same header time, and samples
// taken on one tick the same time, however long each thermometer takes to answer.
class TickClock final : public Clock
{
public:
    // `base` must outlive it.
    explicit TickClock(const Clock& base = systemClock()) : base_(&base) { tick(); }
    // The next tick: the time is `base`'s now.
    void tick()
    {
        wall_ = base_->wallNow();
        monotonic_ = base_->monotonicNow();
    }
    // Reads another clock from the next tick on (one that must outlive it).
    void setBase(const Clock& base) { base_ = &base; }
    PlainTime wallNow() const override { return wall_; }
    double monotonicNow() const override { return monotonic_; }

private:
    const Clock* base_;
    PlainTime wall_ = 0;
    double monotonic_ = 0;
};

// A clock that only moves when told to.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(PlainTime wall = 0, double monotonic = 0)
        : wall_(wall), monotonic_(monotonic)
    {
    }
    PlainTime wallNow() const override { return wall_; }
    double monotonicNow() const override { return monotonic_; }
    // Moves both clocks forward by `seconds`.
    void advance(double seconds)
    {
        wall_ += seconds;
        monotonic_ += seconds;
    }
    // Sets the wall clock alone, as a user changing the system time does.
    void setWall(PlainTime wall) { wall_ = wall; }

private:
    PlainTime wall_;
    double monotonic_;
};

}  // namespace core
