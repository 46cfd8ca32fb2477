// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sensor_model.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "wire_text.h"

namespace sim {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Samples replayed after a long gap: the longest filter, plus room for the step test to
// settle.
constexpr std::int64_t samplesReplayed = 2 * maxFilterLength;
constexpr std::size_t maxBathSteps = 1000;

// --- noise: a pure function of seed, channel, kind and time ---

std::uint64_t splitmix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

double gauss(std::uint64_t seed, std::size_t channel, int kind, std::int64_t ms)
{
    const std::uint64_t h1 =
        splitmix(seed ^ splitmix(static_cast<std::uint64_t>(ms) * 4 + channel * 2 +
                                 static_cast<std::uint64_t>(kind)));
    const std::uint64_t h2 = splitmix(h1);
    const double u1 = (static_cast<double>(h1 >> 11) + 1.0) * 0x1p-53;  // (0, 1]
    const double u2 = static_cast<double>(h2 >> 11) * 0x1p-53;          // [0, 1)
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

double meanOfLast(const std::deque<double>& window, std::size_t n)
{
    n = std::min(n, window.size());
    double sum = 0;
    for (auto it = window.end() - static_cast<std::ptrdiff_t>(n); it != window.end(); ++it)
        sum += *it;
    return sum / static_cast<double>(n);
}

}  // namespace

// --- Callendar-van Dusen ---

double cvdResistance(const CvdFactors& f, double t)
{
    if (t >= 0) return f.r0 * (1 + f.a * t + f.b * t * t);
    return f.r0 * (1 + f.a * t + f.b * t * t + f.c * (t - 100) * t * t * t);
}

// The same search as the program's (core/calibration/cvd.h), written again on purpose: the
// simulator plays the device, and a fault shared with the program would hide itself (HACKING.md).
double cvdTemperature(const CvdFactors& f, double r)
{
    const double d = r / f.r0;
    double t0;
    if (f.b != 0)
        t0 = (std::sqrt(f.a * f.a - 4 * f.b * (1 - d)) - f.a) / (2 * f.b);
    else
        t0 = (d - 1) / f.a;
    if (!std::isfinite(t0)) return inf;
    if (!(d < 1)) return t0;
    // Halving on the full polynomial; bounded, since far from 0 °C the interval can stop
    // shrinking in double precision.
    double lo = t0 - 5, hi = t0 + 5, mid = t0;
    for (int i = 0; i < 64 && std::fabs(hi - lo) >= 0.0001; ++i) {
        mid = lo + (hi - lo) * 0.5;
        const double g = 1 - d + mid * (f.a + mid * (f.b + f.c * mid * (mid - 100)));
        if (g > 0)
            hi = mid;
        else
            lo = mid;
    }
    return mid;
}

// --- the bath ---

void normalize(BathProgram& bath)
{
    const BathProgram defaults;
    if (bath.steps.size() > maxBathSteps) bath.steps.resize(maxBathSteps);
    // Within the platinum scale, so that every set point reads as a temperature.
    for (double& step : bath.steps)
        step = std::isfinite(step) ? std::clamp(step, -200.0, 850.0) : 0;
    if (!std::isfinite(bath.hold)) bath.hold = defaults.hold;
    bath.hold = std::max(bath.hold, 1.0);
    if (!(bath.timeConstant >= 0) || !std::isfinite(bath.timeConstant)) bath.timeConstant = 0;
    if (!std::isfinite(bath.start)) bath.start = 0;
    if (!std::isfinite(bath.initial)) bath.initial = defaults.initial;
    bath.initial = std::clamp(bath.initial, -200.0, 850.0);
    if (!(bath.noise >= 0) || !std::isfinite(bath.noise)) bath.noise = 0;
}

double bathTemperature(const BathProgram& bath, double seconds)
{
    if (bath.steps.empty() || !(seconds >= bath.start)) return bath.initial;
    const auto approach = [&bath](double from, double to, double elapsed) {
        return bath.timeConstant > 0 ? to + (from - to) * std::exp(-elapsed / bath.timeConstant)
                                     : to;
    };
    const double since = seconds - bath.start;
    const std::size_t last = bath.steps.size() - 1;
    const double done = since / bath.hold;  // set points reached before the current one
    const std::size_t k =
        bath.hold > 0 && done < static_cast<double>(last) ? static_cast<std::size_t>(done) : last;
    double temperature = bath.initial;
    for (std::size_t i = 0; i < k; ++i)
        temperature = approach(temperature, bath.steps[i], bath.hold);
    return approach(temperature, bath.steps[k], since - static_cast<double>(k) * bath.hold);
}

std::optional<BathProgram> parseBathProgram(std::string_view text)
{
    const auto trimmed = [](std::string_view part) {
        const auto first = part.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view();
        return part.substr(first, part.find_last_not_of(" \t") - first + 1);
    };
    const auto split = [](std::string_view whole, char separator) {
        std::vector<std::string_view> parts;
        for (std::size_t from = 0;;) {
            const std::size_t at = whole.find(separator, from);
            parts.push_back(whole.substr(from, at == std::string_view::npos ? at : at - from));
            if (at == std::string_view::npos) return parts;
            from = at + 1;
        }
    };
    const std::vector<std::string_view> fields = split(text, '/');
    if (fields.size() > 3) return std::nullopt;
    BathProgram bath;
    for (const std::string_view step : split(fields[0], ',')) {
        double value = 0;
        if (!wire::parseNumber(trimmed(step), value) || value < -200 || value > 850)
            return std::nullopt;
        bath.steps.push_back(value);
    }
    if (bath.steps.size() > maxBathSteps) return std::nullopt;
    if (fields.size() > 1 && (!wire::parseNumber(trimmed(fields[1]), bath.hold) || bath.hold < 1))
        return std::nullopt;
    if (fields.size() > 2 &&
        (!wire::parseNumber(trimmed(fields[2]), bath.timeConstant) || bath.timeConstant < 0))
        return std::nullopt;
    normalize(bath);
    return bath;
}

// --- SensorModel ---

void SensorModel::setPhysics(const ThermometerOptions& options)
{
    channels_ = options.channels;
    referenceGain_ = options.referenceGain;
    referenceOffset_ = options.referenceOffset;
    resistanceNoise_ = options.resistanceNoise;
    seed_ = options.seed;
    bath_ = options.bath;
}

double SensorModel::rawResistance(std::size_t i, std::int64_t ms) const
{
    const ChannelOptions& ch = channels_[i];
    if (!ch.connected) return nan;
    double r;
    if (ch.resistor) {
        r = *ch.resistor;
    } else if (!bath_.steps.empty()) {
        const double t = static_cast<double>(ms) * 1e-3;
        const double temperature = bathTemperature(bath_, t) + bath_.noise * gauss(seed_, i, 0, ms);
        r = cvdResistance(ch.sensor, temperature);
    } else {
        const double t = static_cast<double>(ms) * 1e-3;
        double temperature = ch.temperature + ch.noise * gauss(seed_, i, 0, ms);
        if (ch.wavePeriod > 0)
            temperature += ch.waveAmplitude * std::sin(2 * std::numbers::pi * t / ch.wavePeriod +
                                                       2.1 * static_cast<double>(i));
        r = cvdResistance(ch.sensor, temperature);
    }
    return referenceGain_ * r + referenceOffset_ + resistanceNoise_ * gauss(seed_, i, 1, ms);
}

void SensorModel::takeSample(std::int64_t ms, const Settings& settings)
{
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        std::deque<double>& window = windows_[i];
        const ChannelSettings& ch = settings.channels[i];
        const double raw = rawResistance(i, ms);
        if (!std::isfinite(raw)) {
            window.clear();
            continue;
        }
        // A change larger than the threshold is a real step: restart the average there.
        if (!window.empty() && ch.filterThreshold > 0) {
            const auto length = static_cast<std::size_t>(ch.filterLength);
            const double jump =
                cvdTemperature(ch.stored, settings.corrected(raw)) -
                cvdTemperature(ch.stored, settings.corrected(meanOfLast(window, length)));
            if (!(std::fabs(jump) <= ch.filterThreshold)) window.clear();
        }
        window.push_back(raw);
        if (window.size() > maxFilterLength) window.pop_front();
    }
}

void SensorModel::catchUp(std::int64_t nowMs, const Settings& settings, std::size_t logCapacity,
                          const std::function<void(const LogRecord&)>& record)
{
    if (nextSampleMs_ <= nowMs) {
        const std::int64_t step = periodMs(settings.sampleS);
        std::int64_t n = (nowMs - nextSampleMs_) / step + 1;
        if (n > samplesReplayed) {
            nextSampleMs_ += (n - samplesReplayed) * step;
            n = samplesReplayed;
            for (auto& window : windows_) window.clear();
        }
        for (; n > 0; --n, nextSampleMs_ += step) takeSample(nextSampleMs_, settings);
    }
    if (nextLogMs_ <= nowMs) {
        const std::int64_t step = periodMs(settings.logS);
        std::int64_t n = (nowMs - nextLogMs_) / step + 1;
        const auto keep = static_cast<std::int64_t>(logCapacity);
        if (n > keep) {
            nextLogMs_ += (n - keep) * step;
            n = keep;
        }
        for (; n > 0; --n, nextLogMs_ += step) {
            LogRecord next;
            next.decimals = settings.decimals;
            next.t1 = settings.shownTemperature(0, rawResistance(0, nextLogMs_));
            next.t2 = settings.shownTemperature(1, rawResistance(1, nextLogMs_));
            record(next);
        }
    }
}

void SensorModel::restart(std::int64_t nowMs, const Settings& settings)
{
    for (auto& window : windows_) window.clear();
    sampleFrom(nowMs);
    logFrom(nowMs, settings.logS);
}

std::optional<double> SensorModel::reading(std::size_t i, const Settings& settings) const
{
    const std::deque<double>& window = windows_[i];
    if (window.empty()) return std::nullopt;
    if (!settings.filter) return window.back();
    return meanOfLast(window, static_cast<std::size_t>(settings.channels[i].filterLength));
}

std::optional<double> SensorModel::latest(std::size_t i) const
{
    if (windows_[i].empty()) return std::nullopt;
    return windows_[i].back();
}

}  // namespace sim
