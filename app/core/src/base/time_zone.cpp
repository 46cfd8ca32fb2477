// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/time_zone.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace core {

namespace {

class SystemTimeZone final : public TimeZone
{
public:
    std::optional<double> utcOf(PlainTime local) const override
    {
        const std::lock_guard lock(mutex_);
        return unixTimeOfLocal(local);  // the zone decides whether summer time applied
    }

    int offsetAt(double utc) const override
    {
        if (!std::isfinite(utc)) return 0;
        // The local calendar time of the instant, read as if it were UTC, minus the instant.
        const double seconds = std::floor(utc);
        return static_cast<int>(
            std::lround(localPlainTime(static_cast<std::time_t>(seconds), 0) - seconds));
    }

private:
    // mktime reads TZ and the zone files into state of the C library that it also changes.
    mutable std::mutex mutex_;
};

}  // namespace

const TimeZone& systemTimeZone()
{
    static const SystemTimeZone zone;
    return zone;
}

std::string formatIsoDateTime(double utc, const TimeZone& zone)
{
    const int offset = zone.offsetAt(utc);
    // The local time of the instant, rounded to the millisecond once.
    const double local = std::round((utc + offset) * 1000) / 1000;
    const CivilTime t = splitPlainTime(local);
    const int minutes = std::abs(offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, t.millisecond, offset < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

}  // namespace core
