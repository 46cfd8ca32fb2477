// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "wire_text.h"

namespace sim {

using namespace wire;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::int64_t maxLogRange = 1000;   // records per "log range" answer
constexpr std::int64_t maxDataRange = 1024;  // bytes per "script data" answer
constexpr std::size_t maxPdataBytes = 16;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void normalize(ThermometerOptions& o)
{
    normalize(o.bath);
    o.pageCount = std::clamp<std::size_t>(o.pageCount, 1, 1024);
    o.pageSize = std::clamp<std::size_t>(o.pageSize, 16, 4096);
    o.logCapacity = std::clamp<std::size_t>(o.logCapacity, 1, 1'000'000);
    if (!(o.unsolicitedPeriod >= 0) || !std::isfinite(o.unsolicitedPeriod)) o.unsolicitedPeriod = 0;
    o.latency = std::max(o.latency, std::chrono::microseconds::zero());
    o.faultAfterReports = std::max(o.faultAfterReports, 0);
    o.tricklePeriod = std::max(o.tricklePeriod, std::chrono::milliseconds::zero());
    if (o.faultAnswers == 0) o.fault = Fault::None;
    o.initialLog.clear();  // used once, at creation
    if (!o.clock) o.clock = TimeSource(steadySeconds);
}

bool parseChannel(std::string_view word, std::size_t& index, std::string& failure)
{
    std::int64_t c = 0;
    if (!parseInteger(word, c)) {
        failure = error(badArguments);
        return false;
    }
    if (c != 1 && c != 2) {
        failure = error(outOfRange);
        return false;
    }
    index = static_cast<std::size_t>(c - 1);
    return true;
}

// A whole-number setting: read without a value, write with one.
template <typename Apply>
std::string integerSetting(const std::vector<std::string_view>& w, std::size_t at, int current,
                           std::int64_t lo, std::int64_t hi, Apply apply)
{
    if (w.size() == at) return answer(std::to_string(current));
    if (w.size() != at + 1) return error(badArguments);
    std::int64_t value = 0;
    if (!parseInteger(w[at], value)) return error(badArguments);
    if (value < lo || value > hi) return error(outOfRange);
    apply(static_cast<int>(value));
    return ok();
}

}  // namespace

Firmware::Firmware(ThermometerOptions options)
{
    std::vector<LogRecord> initial = std::move(options.initialLog);
    normalize(options);
    options_ = std::move(options);
    clock_ = options_.clock;
    origin_ = clock_();
    if (!std::isfinite(origin_)) origin_ = 0;
    sensors_.setPhysics(options_);
    flash_.configure(options_);
    for (const auto& record : initial) flash_.appendLog(record);
    flash_.loadFile();
    // Created is powered on: a stored script starts when autostart is set.
    running_ = flash_.settings().autostart && flash_.scriptValid();
    sensors_.restart(0, flash_.settings());
    nextUnsolicitedMs_ = periodMs(options_.unsolicitedPeriod);
}

std::int64_t Firmware::nowMs()
{
    double seconds = clock_() - origin_;
    if (!std::isfinite(seconds)) return lastMs_;
    seconds = std::clamp(seconds, 0.0, 1e12);
    lastMs_ = std::max(lastMs_, static_cast<std::int64_t>(std::llround(seconds * 1000)));
    return lastMs_;
}

void Firmware::catchUp()
{
    if (!powered_) return;
    sensors_.catchUp(nowMs(), flash_.settings(), options_.logCapacity,
                     [this](const LogRecord& record) { flash_.appendLog(record); });
}

void Firmware::format()
{
    flash_.erase();
    running_ = false;
    pageOpen_ = false;
    page_.clear();
    pageFill_ = 0;
}

void Firmware::setLog(const std::vector<LogRecord>& records)
{
    catchUp();
    flash_.clearLog();
    for (const auto& record : records) flash_.appendLog(record);
}

bool Firmware::claimFlash()
{
    const FlashStore::Claim claim = flash_.claim();
    if (claim == FlashStore::Claim::Reloaded)
        running_ = flash_.settings().autostart && flash_.scriptValid();
    return claim != FlashStore::Claim::Busy;
}

std::optional<std::string> Firmware::unsolicited()
{
    if (!powered_ || options_.unsolicitedPeriod <= 0) return std::nullopt;
    const std::int64_t now = nowMs();
    if (now < nextUnsolicitedMs_) return std::nullopt;
    // Lines missed while nobody listened are not made up for.
    const std::int64_t step = periodMs(options_.unsolicitedPeriod);
    nextUnsolicitedMs_ += ((now - nextUnsolicitedMs_) / step + 1) * step;
    return options_.unsolicitedText + "\r\n";
}

void Firmware::apply(ThermometerOptions o)
{
    // Settle what happened under the old options first.
    catchUp();
    normalize(o);
    const bool newPeriod = o.unsolicitedPeriod != options_.unsolicitedPeriod;
    // Device time goes on from where it is, whatever the new clock reads.
    const double deviceSeconds = clock_() - origin_;
    clock_ = o.clock;
    origin_ = clock_() - deviceSeconds;
    if (!std::isfinite(origin_)) origin_ = 0;
    options_ = std::move(o);
    sensors_.setPhysics(options_);
    if (flash_.configure(options_)) format();
    if (newPeriod) nextUnsolicitedMs_ = nowMs() + periodMs(options_.unsolicitedPeriod);
}

void Firmware::powerOn()
{
    if (powered_) return;
    powered_ = true;
    const std::int64_t now = nowMs();
    sensors_.restart(now, flash_.settings());
    nextUnsolicitedMs_ = now + periodMs(options_.unsolicitedPeriod);
    pageOpen_ = false;
    running_ = flash_.settings().autostart && flash_.scriptValid();
}

void Firmware::powerOff()
{
    if (!powered_) return;
    catchUp();
    powered_ = false;
    running_ = false;
    pageOpen_ = false;
}

// --- commands ---

std::vector<std::string> Firmware::execute(std::string_view line)
{
    if (!powered_) return {};
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto w = splitWords(line);
    if (w.empty()) return {};
    catchUp();
    Settings& s = flash_.settings();
    const std::string_view command = w[0];
    if (command == "tr") {
        if (w.size() != 1) return {error(badArguments)};
        return {measurement()};
    }
    if (command == "get_tcoef") return {factorsCommand(w, false)};
    if (command == "set_tcoef") return {factorsCommand(w, true)};
    if (command == "get_fparam") return {filtersCommand(w, false)};
    if (command == "set_fparam") return {filtersCommand(w, true)};
    if (command == "time") return {timeSetting(w)};
    if (command == "tunit") return {unitSetting(w)};
    if (command == "decimal")
        return {integerSetting(w, 1, s.decimals, 1, 3, [&s](int v) { s.decimals = v; })};
    if (command == "filter")
        return {integerSetting(w, 1, s.filter ? 1 : 0, 0, 1, [&s](int v) { s.filter = v != 0; })};
    if (command == "get_rcoef") return {referenceCommand(w, false)};
    if (command == "set_rcoef") return {referenceCommand(w, true)};
    if (command == "rclb") return {calibrate(w)};
    if (command == "log") return {logCommand(w)};
    if (command == "script") return scriptCommand(line, w);
    return {error(unknownCommand)};
}

std::string Firmware::measurement() const
{
    const Settings& s = flash_.settings();
    std::string text;
    for (std::size_t i = 0; i < 2; ++i) {
        double t = inf, r = inf;
        if (const auto raw = sensors_.reading(i, s)) {
            r = s.corrected(*raw);
            t = s.shownTemperature(i, *raw);
        }
        if (i) text += ' ';
        text += fixed(t, 4) + ' ' + fixed(r, 5);
    }
    return answer(text);
}

std::string Firmware::factorsCommand(const Words& w, bool set)
{
    if (w.size() != (set ? 6u : 2u)) return error(badArguments);
    std::size_t c = 0;
    std::string failure;
    if (!parseChannel(w[1], c, failure)) return failure;
    CvdFactors& stored = flash_.settings().channels[c].stored;
    if (!set)
        return answer(fixed(stored.r0, 5) + ' ' + scientific(stored.a, 6) + ' ' +
                      scientific(stored.b, 6) + ' ' + scientific(stored.c, 6));
    double v[4];
    for (std::size_t i = 0; i < 4; ++i)
        if (!parseNumber(w[i + 2], v[i])) return error(badArguments);
    if (!(v[0] > 0 && v[0] <= 1e5)) return error(outOfRange);
    stored = {keptFixed(v[0], 5), keptScientific(v[1], 6), keptScientific(v[2], 6),
              keptScientific(v[3], 6)};
    return ok();
}

std::string Firmware::filtersCommand(const Words& w, bool set)
{
    if (w.size() != (set ? 4u : 2u)) return error(badArguments);
    std::size_t c = 0;
    std::string failure;
    if (!parseChannel(w[1], c, failure)) return failure;
    ChannelSettings& ch = flash_.settings().channels[c];
    if (!set) return answer(std::to_string(ch.filterLength) + ' ' + shortest(ch.filterThreshold));
    std::int64_t length = 0;
    double threshold = 0;
    if (!parseInteger(w[2], length) || !parseNumber(w[3], threshold)) return error(badArguments);
    if (length < 1 || length > static_cast<std::int64_t>(maxFilterLength) || threshold < 0 ||
        threshold > 100)
        return error(outOfRange);
    ch.filterLength = static_cast<int>(length);
    ch.filterThreshold = threshold;
    return ok();
}

std::string Firmware::timeSetting(const Words& w)
{
    if (w.size() < 2) return error(badArguments);
    Settings& s = flash_.settings();
    if (w[1] == "sample")
        return integerSetting(w, 2, s.sampleS, 1, 3600, [this, &s](int v) {
            s.sampleS = v;
            sensors_.sampleFrom(lastMs_);  // the new pace starts with a sample now
        });
    if (w[1] == "log")
        return integerSetting(w, 2, s.logS, 1, 3600, [this, &s](int v) {
            s.logS = v;
            sensors_.logFrom(lastMs_, v);
        });
    if (w[1] == "shutdown")
        return integerSetting(w, 2, s.shutdownMin, 0, 64800, [&s](int v) { s.shutdownMin = v; });
    return error(unknownCommand);
}

std::string Firmware::unitSetting(const Words& w)
{
    Settings& s = flash_.settings();
    if (w.size() == 1) return answer(s.fahrenheit ? "F" : "C");
    if (w.size() != 2) return error(badArguments);
    if (w[1] == "C" || w[1] == "c")
        s.fahrenheit = false;
    else if (w[1] == "F" || w[1] == "f")
        s.fahrenheit = true;
    else
        return error(outOfRange);
    return ok();
}

std::string Firmware::referenceCommand(const Words& w, bool set)
{
    Settings& s = flash_.settings();
    if (!set) {
        if (w.size() != 1) return error(badArguments);
        return answer(fixed(s.k, 8) + ' ' + fixed(s.b, 6));
    }
    if (w.size() != 3) return error(badArguments);
    double newK = 0, newB = 0;
    if (!parseNumber(w[1], newK) || !parseNumber(w[2], newB)) return error(badArguments);
    if (newK < 0.5 || newK > 2 || std::fabs(newB) > 100) return error(outOfRange);
    s.k = keptFixed(newK, 8);
    s.b = keptFixed(newB, 6);
    s.points = {};  // a correction set by hand starts a new calibration
    return ok();
}

// Correction against a known resistance connected to channel 1: one point scales, two points
// fit the line through both.
std::string Firmware::calibrate(const Words& w)
{
    if (w.size() != 3) return error(badArguments);
    std::int64_t p = 0;
    double reference = 0;
    if (!parseInteger(w[1], p) || !parseNumber(w[2], reference)) return error(badArguments);
    if ((p != 0 && p != 1) || !(reference > 0 && reference <= 1e5)) return error(outOfRange);
    const auto latest = sensors_.latest(0);
    if (!latest) return error("no sensor");
    const double raw = *latest;
    Settings& s = flash_.settings();
    const auto& other = s.points[static_cast<std::size_t>(1 - p)];
    double newK, newB;
    if (other) {
        if (std::fabs(raw - other->raw) < 1.0) return error("correction out of range");
        newK = (reference - other->reference) / (raw - other->raw);
        newB = reference - newK * raw;
    } else {
        newK = reference / raw;
        newB = 0;
    }
    if (!(newK >= 0.9 && newK <= 1.1 && std::fabs(newB) <= 10))
        return error("correction out of range");
    s.k = keptFixed(newK, 8);
    s.b = keptFixed(newB, 6);
    s.points[static_cast<std::size_t>(p)] = CalibrationPoint{raw, reference};
    return ok();
}

std::string Firmware::logCommand(const Words& w)
{
    if (w.size() < 2) return error(badArguments);
    const auto& log = flash_.log();
    if (w[1] == "count") {
        if (w.size() != 2) return error(badArguments);
        return answer(std::to_string(log.size()));
    }
    if (w[1] == "clr") {
        if (w.size() != 2) return error(badArguments);
        flash_.clearLog();
        return ok();
    }
    if (w[1] == "range") {
        std::int64_t first = 0, last = 0;
        if (w.size() != 4 || !parseInteger(w[2], first) || !parseInteger(w[3], last))
            return error(badArguments);
        if (first < 1 || last < first || last > static_cast<std::int64_t>(log.size()) ||
            last - first >= maxLogRange)
            return error(outOfRange);
        std::string text;
        for (auto i = first; i <= last; ++i) {
            const LogRecord& r = log[static_cast<std::size_t>(i - 1)];
            text += fixed(r.t1, r.decimals) + ' ' + fixed(r.t2, r.decimals) + "\r\n";
        }
        return text;
    }
    return error(unknownCommand);
}

std::vector<std::string> Firmware::scriptCommand(std::string_view line, const Words& w)
{
    if (w.size() < 2) return {error(badArguments)};
    const std::string_view sub = w[1];
    const bool bare = w.size() == 2;
    Settings& s = flash_.settings();
    auto needsStopped = [this]() -> std::optional<std::string> {
        if (running_) return error("script running");
        return std::nullopt;
    };
    if (sub == "info") {
        if (!bare) return {error(badArguments)};
        return {answer(std::to_string(flash_.scriptSize()) + ' ' + (running_ ? "1" : "0") + ' ' +
                       std::to_string(options_.scriptError))};
    }
    if (sub == "start") {
        if (!bare) return {error(badArguments)};
        if (!flash_.scriptValid()) return {error("no script")};
        running_ = true;
        return {ok()};
    }
    if (sub == "stop") {
        if (!bare) return {error(badArguments)};
        if (!options_.scriptRefusesStop) running_ = false;
        return {ok()};
    }
    if (sub == "pass") {
        if (bare) return {error(badArguments)};
        if (!running_) return {error("script not running")};
        // The command is the rest of the line, as typed.
        const auto text = line.substr(static_cast<std::size_t>(w[2].data() - line.data()));
        return {ok(), answer("echo: " + std::string(text))};
    }
    if (sub == "data") {
        std::int64_t first = 0, end = 0;
        if (w.size() != 4 || !parseInteger(w[2], first) || !parseInteger(w[3], end))
            return {error(badArguments)};
        if (first < 0 || end < first || end > static_cast<std::int64_t>(flash_.capacity()) ||
            end - first > maxDataRange)
            return {error(outOfRange)};
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (auto i = first; i < end; ++i) {
            if (i > first) text += ' ';
            const std::uint8_t byte = flash_.byte(static_cast<std::size_t>(i));
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return {answer(text)};
    }
    if (sub == "pcount" || sub == "psize") {
        if (!bare) return {error(badArguments)};
        return {answer(std::to_string(sub == "pcount" ? flash_.pageCount() : flash_.pageSize()))};
    }
    if (sub == "pbegin") {
        if (!bare) return {error(badArguments)};
        if (auto e = needsStopped()) return {*e};
        page_.assign(flash_.pageSize(), 0xff);
        pageFill_ = 0;
        pageOpen_ = true;
        return {ok()};
    }
    if (sub == "pdata") {
        if (bare || w.size() - 2 > maxPdataBytes) return {error(badArguments)};
        std::uint8_t bytes[maxPdataBytes];
        const std::size_t n = w.size() - 2;
        for (std::size_t i = 0; i < n; ++i)
            if (!parseHexByte(w[i + 2], bytes[i])) return {error(badArguments)};
        if (!pageOpen_) return {error("no page")};
        if (pageFill_ + n > page_.size()) return {error("page full")};
        std::copy(bytes, bytes + n, page_.begin() + static_cast<std::ptrdiff_t>(pageFill_));
        pageFill_ += n;
        return {ok()};
    }
    if (sub == "pstore") {
        std::int64_t j = 0;
        if (w.size() != 3 || !parseInteger(w[2], j)) return {error(badArguments)};
        if (j < 0 || j >= static_cast<std::int64_t>(flash_.pageCount())) return {error(outOfRange)};
        if (auto e = needsStopped()) return {*e};
        if (!pageOpen_) return {error("no page")};
        flash_.storePage(static_cast<std::size_t>(j), page_, pageFill_);
        pageOpen_ = false;
        return {ok()};
    }
    if (sub == "pfix") {
        std::int64_t size = 0;
        if (w.size() != 3 || !parseInteger(w[2], size)) return {error(badArguments)};
        if (size < 1 || size > static_cast<std::int64_t>(flash_.capacity()))
            return {error(outOfRange)};
        if (auto e = needsStopped()) return {*e};
        if (!flash_.fixScript(static_cast<std::size_t>(size))) return {error("size mismatch")};
        return {ok()};
    }
    if (sub == "erase") {
        if (!bare) return {error(badArguments)};
        if (auto e = needsStopped()) return {*e};
        format();
        return {ok()};
    }
    if (sub == "autostart")
        return {
            integerSetting(w, 2, s.autostart ? 1 : 0, 0, 1, [&s](int v) { s.autostart = v != 0; })};
    return {error(unknownCommand)};
}

}  // namespace sim
