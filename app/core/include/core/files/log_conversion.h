// SPDX-License-Identifier: GPL-3.0-or-later
// The device log put on a recording, as if it had been recorded live: each log record becomes
// a sample (T1 and T2 from the record, R1 and R2 without a value) spaced by a time step. The
// window's Log page ("See on chart") and qevctl's `log read --qev` both run it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/base/measurement.h"
#include "core/base/plain_time.h"
#include "core/recording/recording.h"

namespace core {

inline constexpr int defaultLogStep = 10;
inline constexpr int minLogStep = 1;
inline constexpr int maxLogStep = 3600;

// The time step of the text the user typed, in seconds: a whole number (an optional sign and
// digits, spaces and tabs around them), limited to 1..3600; anything else gives 10.
int logStep(std::string_view text);

// The step the device's own logging period gives (its "time log" answer, LogText::period):
// a whole number of seconds, digits only (spaces around them allowed), within 1..3600;
// nothing for any other answer, so that the step the user has stays.
std::optional<int> deviceLogStep(std::string_view period);

// Called for every sample the conversion appends, with its chart time (to plot it).
using LogSampleHandler = std::function<void(PlainTime x, const Measurement& sample)>;

// Clears `recording` (a new segment: the time origin becomes day 1 of the current month),
// adds the segment header and appends one sample per log record at time origin + i * step:
//   - the first line of `log` (split at spaces, tabs and a carriage return) fixes k, the
//     numbers per record, and is the first record (an empty first line gives one sample
//     without values);
//   - the rest of the text is read as whitespace-separated pieces in groups of k; a group
//     that cannot be read whole (the end of the text) adds nothing;
//   - a record's first piece is T1, its second T2 (parseValue; a piece that is no number
//     gives NaN); further pieces are skipped. With k = 0 only the first line counts: a group
//     of no pieces would never end the text.
// `step` is taken as logStep limits it. Returns the number of samples appended.
std::size_t putLogOnRecording(Recording& recording, std::string_view log, int step,
                              const LogSampleHandler& onSample = {});

}  // namespace core
