// SPDX-License-Identifier: GPL-3.0-or-later
// What a broker hands the remote view, and what a user types as a broker's URL: the sample and
// status messages, the JSON reader under them, the ISO times and the URLs. Whatever the bytes,
// none may crash or hang; a message read is written back and read again to the same record,
// and a URL read is written back and read again to the same URL.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include "core/device/broker_messages.h"

namespace {

// Equal, NaN equal to NaN.
bool same(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

bool sameUrl(const core::BrokerUrl& a, const core::BrokerUrl& b)
{
    return a.tls == b.tls && a.host == b.host && a.port == b.port && a.prefix == b.prefix &&
           a.serial == b.serial;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)core::parseJsonObject(text);
    (void)core::parseIsoTime(text);

    // A sample: what is written of it reads back as written (the text is the fixed point).
    if (const auto sample = core::parseSampleMessage(text)) {
        const std::string written = core::formatSampleMessage(*sample);
        const auto again = core::parseSampleMessage(written);
        if (!again || core::formatSampleMessage(*again) != written) std::abort();
        if (again->seq != sample->seq) std::abort();
        for (std::size_t c = 0; c < 4; ++c)
            if (std::isfinite(sample->values[c]) != std::isfinite(again->values[c])) std::abort();
        const auto third = core::parseSampleMessage(core::formatSampleMessage(*again));
        for (std::size_t c = 0; c < 4; ++c)
            if (!third || !same(third->values[c], again->values[c])) std::abort();
    }
    if (const auto status = core::parseStatusMessage(text)) {
        const std::string written = core::formatStatusMessage(*status);
        const auto again = core::parseStatusMessage(written);
        if (!again || core::formatStatusMessage(*again) != written) std::abort();
        if (again->online != status->online || again->serial != status->serial) std::abort();
    }

    // URLs: what reads, written back, reads the same.
    if (const auto url = core::parseBrokerUrl(text)) {
        const auto again = core::parseBrokerUrl(core::formatBrokerUrl(*url));
        if (!again || !sameUrl(*again, *url)) std::abort();
    }
    if (const auto url = core::parseRemoteUrl(text)) {
        const auto again = core::parseRemoteUrl(core::formatBrokerUrl(*url, true));
        if (!again || !sameUrl(*again, *url)) std::abort();
        if (!url->serial.empty() && !core::isTopicLevel(url->serial)) std::abort();
    }
    return 0;
}
