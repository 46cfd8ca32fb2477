// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/log_conversion.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/base/numbers.h"
#include "core/base/text.h"

namespace core {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The pieces of `text` between runs of blanks.
std::vector<std::string_view> pieces(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) ++i;
        if (i > start) result.push_back(text.substr(start, i - start));
    }
    return result;
}

Measurement recordOf(const std::vector<std::string_view>& words, std::size_t first, std::size_t k)
{
    const float none = std::numeric_limits<float>::quiet_NaN();
    Measurement sample{{none, none, none, none}};
    if (k > 0) sample[0] = toSingle(parseValue(words[first]));
    if (k > 1) sample[2] = toSingle(parseValue(words[first + 1]));
    return sample;
}

}  // namespace

int logStep(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    text = text.substr(begin, end - begin);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return defaultLogStep;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return defaultLogStep;
        // Past the limit the exact value no longer matters.
        value = std::min<long long>(value * 10 + (c - '0'), 1'000'000'000);
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, minLogStep, maxLogStep));
}

std::optional<int> deviceLogStep(std::string_view period)
{
    period = trimmed(period);
    // Four digits at most: longer digit runs are beyond 3600 anyway and must not overflow.
    if (period.empty() || period.size() > 4 ||
        period.find_first_not_of("0123456789") != period.npos)
        return std::nullopt;
    int value = 0;
    for (const char c : period) value = value * 10 + (c - '0');
    if (value < minLogStep || value > maxLogStep) return std::nullopt;
    return value;
}

std::size_t putLogOnRecording(Recording& recording, std::string_view log, int step,
                              const LogSampleHandler& onSample)
{
    step = std::clamp(step, minLogStep, maxLogStep);
    recording.clear();
    recording.addSegmentHeader();

    std::size_t appended = 0;
    const auto append = [&](const Measurement& sample) {
        const PlainTime x = recording.timeOrigin() + static_cast<double>(appended) * step;
        recording.appendSample(x, sample);
        if (onSample) onSample(x, sample);
        ++appended;
    };

    const std::size_t lineEnd = std::min(log.find('\n'), log.size());
    const auto firstLine = pieces(log.substr(0, lineEnd));
    const std::size_t k = firstLine.size();
    append(recordOf(firstLine, 0, k));
    if (k == 0) return appended;

    const auto rest = pieces(log.substr(std::min(lineEnd + 1, log.size())));
    for (std::size_t first = 0; first + k <= rest.size(); first += k)
        append(recordOf(rest, first, k));
    return appended;
}

}  // namespace core
