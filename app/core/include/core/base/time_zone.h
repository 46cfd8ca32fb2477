// SPDX-License-Identifier: GPL-3.0-or-later
// Time zones for what leaves the program with an absolute time (the analysis export's ISO 8601
// times with their UTC offset): the program keeps zone-less local times (plain_time.h), and a
// TimeZone says which instant such a local time was and how far from UTC that instant's local
// time is.
#pragma once

#include <optional>
#include <string>

#include "core/base/plain_time.h"

namespace core {

class TimeZone
{
public:
    virtual ~TimeZone() = default;
    // The instant (seconds since the Unix epoch, UTC) at which the clocks of this zone showed
    // `local`; for a local time a daylight-saving change skips or repeats, one of the nearest.
    // Nothing when the zone cannot tell.
    virtual std::optional<double> utcOf(PlainTime local) const = 0;
    // The zone's offset from UTC in seconds at the instant `utc` (east positive).
    virtual int offsetAt(double utc) const = 0;
};

// The zone of the process (TZ, else the system's), through the C library.
const TimeZone& systemTimeZone();

// A zone at a fixed offset from UTC, for tests and for files that must not depend on where they
// were written.
class FixedTimeZone final : public TimeZone
{
public:
    explicit FixedTimeZone(int offsetSeconds) : offset_(offsetSeconds) {}
    std::optional<double> utcOf(PlainTime local) const override { return local - offset_; }
    int offsetAt(double) const override { return offset_; }

private:
    int offset_;
};

// `utc` as the local time of `zone` in ISO 8601 with the offset and milliseconds:
// 2026-12-14T09:30:06.250+01:00 (Z is never used: the offset is always written).
std::string formatIsoDateTime(double utc, const TimeZone& zone);

}  // namespace core
