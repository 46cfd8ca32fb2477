// The instrument behind the virtual thermometer: two platinum sensors measured against an
// internal reference, the firmware's conversion and filter, its settings, log and script
// flash, and the text commands that reach them. sim/README.md documents every command.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>

#include "flash_file.h"
#include "sim/thermometer.h"

namespace sim {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Samples kept per channel: the longest filter, plus room for the jump test to settle after
// a long gap in which samples are skipped.
constexpr std::size_t maxFilterLength = 100;
constexpr std::int64_t samplesReplayed = 2 * maxFilterLength;
constexpr std::int64_t maxLogRange = 1000;   // records per "log range" answer
constexpr std::int64_t maxDataRange = 1024;  // bytes per "script data" answer
constexpr std::size_t maxPdataBytes = 16;
constexpr double maxShown = 1e7;  // larger magnitudes show as over-range

// --- numbers in and out, independent of the process locale ---

std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Decimal integer with an optional sign; magnitudes beyond 10^15 saturate, so that they fail
// the range check instead of the syntax check.
bool parseInteger(std::string_view text, std::int64_t& out)
{
    bool negative = false;
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') return false;
        value = std::min<std::int64_t>(value * 10 + (ch - '0'), 1'000'000'000'000'000);
    }
    out = negative ? -value : value;
    return true;
}

bool parseNumber(std::string_view text, double& out)
{
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
    }
    if (text.empty()) return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool parseHexByte(std::string_view text, std::uint8_t& out)
{
    if (text.empty() || text.size() > 2) return false;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value) || std::fabs(value) >= maxShown) return "inf";
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, end);
    // A value that rounds to zero has no sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string scientific(double value, int decimals)
{
    if (!std::isfinite(value)) return "inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::scientific, decimals);
    std::string text(buffer, end);
    for (auto& ch : text)
        if (ch == 'e') ch = 'E';
    return text;
}

std::string shortest(double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// The device keeps a value exactly as it prints it, so that what is read back is what it
// computes with.
double keptFixed(double value, int decimals)
{
    double kept = value;
    parseNumber(fixed(value, decimals), kept);
    return kept;
}

double keptScientific(double value, int decimals)
{
    double kept = value;
    parseNumber(scientific(value, decimals), kept);
    return kept;
}

std::string answer(std::string text)
{
    return text + "\r\n";
}
std::string ok()
{
    return "ok\r\n";
}
std::string error(std::string_view what)
{
    return "error: " + std::string(what) + "\r\n";
}

const std::string unknownCommand = "unknown command";
const std::string badArguments = "bad arguments";
const std::string outOfRange = "out of range";

// --- noise: a pure function of seed, channel, kind and time ---

std::uint64_t splitmix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

double gauss(std::uint64_t seed, int channel, int kind, std::int64_t ms)
{
    const std::uint64_t h1 =
        splitmix(seed ^ splitmix(static_cast<std::uint64_t>(ms) * 4 + channel * 2 + kind));
    const std::uint64_t h2 = splitmix(h1);
    const double u1 = (static_cast<double>(h1 >> 11) + 1.0) * 0x1p-53;  // (0, 1]
    const double u2 = static_cast<double>(h2 >> 11) * 0x1p-53;          // [0, 1)
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::size_t maxBathSteps = 1000;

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
}

}  // namespace

// --- Callendar-van Dusen ---

double cvdResistance(const CvdFactors& f, double t)
{
    if (t >= 0) return f.r0 * (1 + f.a * t + f.b * t * t);
    return f.r0 * (1 + f.a * t + f.b * t * t + f.c * (t - 100) * t * t * t);
}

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
        if (!parseNumber(trimmed(step), value) || value < -200 || value > 850) return std::nullopt;
        bath.steps.push_back(value);
    }
    if (bath.steps.size() > maxBathSteps) return std::nullopt;
    if (fields.size() > 1 && (!parseNumber(trimmed(fields[1]), bath.hold) || bath.hold < 1))
        return std::nullopt;
    if (fields.size() > 2 &&
        (!parseNumber(trimmed(fields[2]), bath.timeConstant) || bath.timeConstant < 0))
        return std::nullopt;
    normalize(bath);
    return bath;
}

// --- ManualClock ---

ManualClock::ManualClock(double startSeconds)
    : microseconds_(static_cast<std::int64_t>(std::llround(startSeconds * 1e6)))
{
}

std::shared_ptr<ManualClock> ManualClock::create(double startSeconds)
{
    return std::shared_ptr<ManualClock>(new ManualClock(startSeconds));
}

double ManualClock::now() const
{
    return static_cast<double>(microseconds_.load()) * 1e-6;
}

void ManualClock::advance(double seconds)
{
    microseconds_.fetch_add(static_cast<std::int64_t>(std::llround(seconds * 1e6)));
}

TimeSource ManualClock::source()
{
    return [self = shared_from_this()] { return self->now(); };
}

// --- options ---

ThermometerOptions::ThermometerOptions()
{
    // Two sensors close to, but not exactly, the IEC set, in a slowly breathing room.
    channels[0].sensor = {100.0183, 3.90872e-3, -5.7712e-7, -4.2051e-12};
    channels[0].temperature = 22.40;
    channels[0].waveAmplitude = 0.08;
    channels[0].wavePeriod = 1200;
    channels[1].sensor = {99.9768, 3.90791e-3, -5.7804e-7, -4.1647e-12};
    channels[1].temperature = 22.95;
    channels[1].waveAmplitude = 0.05;
    channels[1].wavePeriod = 1700;
}

ThermometerOptions ThermometerOptions::realistic()
{
    ThermometerOptions options;
    options.latency = std::chrono::milliseconds(5);
    options.usbTiming = true;
    return options;
}

ThermometerOptions ThermometerOptions::fromEnvironment()
{
    ThermometerOptions options = realistic();
    // Milliseconds from a command to its answer; 0 also drops the USB timing, for measuring
    // the host's own speed.
    if (const char* text = std::getenv("QEV_SIM_LATENCY")) {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && ms >= 0 && ms <= 60000) {
            options.latency = std::chrono::milliseconds(ms);
            options.usbTiming = ms > 0;
        } else {
            std::fprintf(stderr, "QEV_SIM_LATENCY=%s is not a number of milliseconds; ignored\n",
                         text);
        }
    }
    if (const char* text = std::getenv("QEV_SIM_PAGES")) {
        unsigned long count = 0;
        unsigned long size = 0;
        char extra = 0;
        if (std::sscanf(text, "%lux%lu%c", &count, &size, &extra) == 2) {
            options.pageCount = count;
            options.pageSize = size;
        } else {
            std::fprintf(stderr, "QEV_SIM_PAGES=%s is not COUNTxSIZE; ignored\n", text);
        }
    }
    if (const char* text = std::getenv("QEV_SIM_BATH")) {
        if (auto bath = parseBathProgram(text))
            options.bath = std::move(*bath);
        else
            std::fprintf(stderr, "QEV_SIM_BATH=%s is not a bath program; ignored\n", text);
    }
    return options;
}

// --- the instrument's state ---

struct ChannelState
{
    CvdFactors stored = iec60751;
    int filterLength = 10;
    double filterThreshold = 0.5;  // °C; 0: no jump test
    std::deque<double> window;     // raw resistances since the last jump, newest last
};

struct CalibrationPoint
{
    double raw;
    double reference;
};

struct Thermometer::State
{
    ThermometerOptions options;
    TimeSource clock;
    double origin = 0;  // clock reading at device time 0
    std::int64_t lastMs = 0;
    bool powered = true;

    // settings (flash)
    int sampleS = 1;
    int logS = 60;
    int shutdownMin = 0;
    bool fahrenheit = false;
    int decimals = 3;
    bool autostart = false;
    bool filter = false;
    std::array<ChannelState, 2> channels;
    double k = 1.0;
    double b = 0.0;
    std::array<std::optional<CalibrationPoint>, 2> points;
    std::deque<LogRecord> log;

    // script flash
    Bytes flash;
    std::vector<long> storedFill;  // per page: bytes stored since the last fix or erase; -1
    std::size_t scriptSize = 0;
    bool scriptValid = false;

    // The flash file while a host holds the thermometer: open and locked (flock), written in
    // place, so that the lock stays on the one file every process opens. Claims counts the
    // connections holding it (a replugged thermometer's old one may not have let go yet).
    flash::File flashLock = flash::invalidFile;
    int claims = 0;
    std::string flashText;  // the file's text as last read or written here

    // RAM
    bool running = false;
    bool pageOpen = false;
    Bytes page;
    std::size_t pageFill = 0;
    std::int64_t nextSampleMs = 0;
    std::int64_t nextLogMs = 0;
    std::int64_t nextUnsolicitedMs = 0;

    std::size_t capacity() const { return options.pageCount * options.pageSize; }
    std::int64_t periodMs(double seconds) const
    {
        return std::max<std::int64_t>(1, std::llround(seconds * 1000));
    }

    std::int64_t nowMs()
    {
        double seconds = clock() - origin;
        if (!std::isfinite(seconds)) return lastMs;
        seconds = std::clamp(seconds, 0.0, 1e12);
        lastMs = std::max(lastMs, static_cast<std::int64_t>(std::llround(seconds * 1000)));
        return lastMs;
    }

    // The flash file: one "key values..." line per item, numbers in the C locale.
    void saveFlash()
    {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(17);
        out << "settings " << sampleS << ' ' << logS << ' ' << shutdownMin << ' ' << fahrenheit
            << ' ' << decimals << ' ' << autostart << ' ' << filter << '\n';
        for (const auto& ch : channels)
            out << "channel " << ch.stored.r0 << ' ' << ch.stored.a << ' ' << ch.stored.b << ' '
                << ch.stored.c << ' ' << ch.filterLength << ' ' << ch.filterThreshold << '\n';
        out << "reference " << k << ' ' << b << '\n';
        for (std::size_t p = 0; p < points.size(); ++p)
            if (points[p])
                out << "point " << p << ' ' << points[p]->raw << ' ' << points[p]->reference
                    << '\n';
        for (const auto& record : log)
            out << "record " << record.t1 << ' ' << record.t2 << ' ' << record.decimals << '\n';
        out << "script " << scriptSize << ' ' << scriptValid << ' ' << flash.size();
        for (unsigned char byte : flash) out << ' ' << static_cast<int>(byte);
        out << "\nfill";
        for (long fill : storedFill) out << ' ' << fill;
        out << '\n';
        std::string text = out.str();
        if (text == flashText) return;
        // In place, never renamed over: a lock on the file must stay on the file.
        const flash::File file =
            flashLock != flash::invalidFile ? flashLock : flash::open(options.flashFile, true);
        if (file == flash::invalidFile) return;
        if (flash::writeWhole(file, text)) flashText = std::move(text);
        if (file != flashLock) flash::close(file);
    }

    // Reads the flash file when the thermometer is created, unless another process holds it
    // (and may be writing it): the claim reads it then.
    void loadFlashFile()
    {
        const flash::File file = flash::open(options.flashFile, false);
        if (file == flash::invalidFile) return;
        if (flash::tryLock(file, flash::Lock::Shared)) {
            if (auto text = flash::readWhole(file)) loadFlash(*text);
        }
        flash::close(file);
    }

    bool claimFlash()
    {
        if (options.flashFile.empty()) return true;
        if (flashLock == flash::invalidFile) {
            const flash::File file = flash::open(options.flashFile, true);
            // No file to share: nobody else can hold it either.
            if (file == flash::invalidFile) return true;
            if (!flash::tryLock(file, flash::Lock::Exclusive)) {
                flash::close(file);
                return false;
            }
            flashLock = file;
            // Another process may have changed the flash since: a power-on with that flash.
            if (auto text = flash::readWhole(file); text && *text != flashText) {
                log.clear();
                points = {};
                loadFlash(*text);
                running = autostart && scriptValid;
            }
        }
        ++claims;
        return true;
    }

    void releaseFlash()
    {
        if (claims == 0 || --claims > 0) return;
        flash::close(flashLock);
        flashLock = flash::invalidFile;
    }

    // Reads the flash file's text. An item that does not read whole or lies outside what the
    // device keeps (a file written by hand, or damaged) stays at the factory state: a real
    // flash never holds it, and the commands count on its ranges.
    void loadFlash(const std::string& text)
    {
        flashText = text;
        std::istringstream file(text);
        file.imbue(std::locale::classic());
        std::string line;
        std::size_t channel = 0;
        const auto within = [](double value, double low, double high) {
            return value >= low && value <= high;
        };
        while (std::getline(file, line)) {
            std::istringstream in(line);
            in.imbue(std::locale::classic());
            std::string key;
            in >> key;
            if (key == "settings") {
                int sample = 0, log = 0, shutdown = 0, places = 0;
                bool unitF = false, start = false, filtered = false;
                if (in >> sample >> log >> shutdown >> unitF >> places >> start >> filtered &&
                    within(sample, 1, 3600) && within(log, 1, 3600) && within(shutdown, 0, 64800) &&
                    within(places, 1, 3)) {
                    sampleS = sample;
                    logS = log;
                    shutdownMin = shutdown;
                    fahrenheit = unitF;
                    decimals = places;
                    autostart = start;
                    filter = filtered;
                }
            } else if (key == "channel" && channel < channels.size()) {
                auto& ch = channels[channel++];
                CvdFactors factors;
                int length = 0;
                double threshold = 0;
                if (in >> factors.r0 >> factors.a >> factors.b >> factors.c >> length >>
                        threshold &&
                    factors.r0 > 0 && factors.r0 <= 1e5 && std::isfinite(factors.a) &&
                    std::isfinite(factors.b) && std::isfinite(factors.c) && length >= 1 &&
                    length <= static_cast<int>(maxFilterLength) && within(threshold, 0, 100)) {
                    ch.stored = factors;
                    ch.filterLength = length;
                    ch.filterThreshold = threshold;
                }
            } else if (key == "reference") {
                double newK = 0, newB = 0;
                if (in >> newK >> newB && within(newK, 0.5, 2) && within(newB, -100, 100)) {
                    k = newK;
                    b = newB;
                }
            } else if (key == "point") {
                std::size_t p = 0;
                CalibrationPoint point{};
                if (in >> p >> point.raw >> point.reference && p < points.size() && point.raw > 0 &&
                    point.raw <= 1e6 && point.reference > 0 && point.reference <= 1e5)
                    points[p] = point;
            } else if (key == "record") {
                // from_chars, unlike a stream, reads back the "inf" of a value without a number.
                std::string t1, t2;
                LogRecord record;
                const auto number = [](const std::string& field, double& value) {
                    const auto end = field.data() + field.size();
                    return std::from_chars(field.data(), end, value).ptr == end;
                };
                if (in >> t1 >> t2 >> record.decimals && number(t1, record.t1) &&
                    number(t2, record.t2) && within(record.decimals, 1, 3))
                    appendLog(record);
            } else if (key == "script") {
                std::size_t size = 0;
                bool valid = false;
                std::size_t bytes = 0;
                in >> size >> valid >> bytes;
                // Another geometry: the script does not fit this flash.
                if (!in || bytes != capacity() || size > bytes) continue;
                Bytes stored(bytes);
                for (auto& byte : stored) {
                    int value = 0;
                    in >> value;
                    byte = static_cast<std::uint8_t>(value);
                }
                if (!in) continue;
                flash = std::move(stored);
                scriptSize = size;
                scriptValid = valid;
            } else if (key == "fill") {
                std::vector<long> fill;
                for (long value = 0; in >> value;) fill.push_back(value);
                const bool fits = std::all_of(fill.begin(), fill.end(), [this](long value) {
                    return value >= -1 && value <= static_cast<long>(options.pageSize);
                });
                if (fill.size() == storedFill.size() && fits) storedFill = std::move(fill);
            }
        }
    }

    void formatFlash()
    {
        flash.assign(capacity(), 0xff);
        storedFill.assign(options.pageCount, -1);
        scriptSize = 0;
        scriptValid = false;
        running = false;
        pageOpen = false;
        page.clear();
        pageFill = 0;
    }

    // --- physics ---

    double rawResistance(int i, std::int64_t ms) const
    {
        const ChannelOptions& ch = options.channels[static_cast<std::size_t>(i)];
        if (!ch.connected) return nan;
        double r;
        if (ch.resistor) {
            r = *ch.resistor;
        } else if (!options.bath.steps.empty()) {
            const double t = static_cast<double>(ms) * 1e-3;
            const double temperature = bathTemperature(options.bath, t) +
                                       options.bath.noise * gauss(options.seed, i, 0, ms);
            r = cvdResistance(ch.sensor, temperature);
        } else {
            const double t = static_cast<double>(ms) * 1e-3;
            double temperature = ch.temperature + ch.noise * gauss(options.seed, i, 0, ms);
            if (ch.wavePeriod > 0)
                temperature +=
                    ch.waveAmplitude * std::sin(2 * std::numbers::pi * t / ch.wavePeriod + 2.1 * i);
            r = cvdResistance(ch.sensor, temperature);
        }
        return options.referenceGain * r + options.referenceOffset +
               options.resistanceNoise * gauss(options.seed, i, 1, ms);
    }

    double corrected(double raw) const { return k * raw + b; }

    double shownTemperature(int i, double raw) const
    {
        const double t =
            cvdTemperature(channels[static_cast<std::size_t>(i)].stored, corrected(raw));
        return fahrenheit ? t * 1.8 + 32 : t;
    }

    static double meanOfLast(const std::deque<double>& window, std::size_t n)
    {
        n = std::min(n, window.size());
        double sum = 0;
        for (auto it = window.end() - static_cast<std::ptrdiff_t>(n); it != window.end(); ++it)
            sum += *it;
        return sum / static_cast<double>(n);
    }

    void takeSample(std::int64_t ms)
    {
        for (int i = 0; i < 2; ++i) {
            ChannelState& ch = channels[static_cast<std::size_t>(i)];
            const double raw = rawResistance(i, ms);
            if (!std::isfinite(raw)) {
                ch.window.clear();
                continue;
            }
            // A change larger than the threshold is a real step: restart the average there.
            if (!ch.window.empty() && ch.filterThreshold > 0) {
                const auto length = static_cast<std::size_t>(ch.filterLength);
                const auto& stored = ch.stored;
                const double jump =
                    cvdTemperature(stored, corrected(raw)) -
                    cvdTemperature(stored, corrected(meanOfLast(ch.window, length)));
                if (!(std::fabs(jump) <= ch.filterThreshold)) ch.window.clear();
            }
            ch.window.push_back(raw);
            if (ch.window.size() > maxFilterLength) ch.window.pop_front();
        }
    }

    void appendLog(const LogRecord& record)
    {
        log.push_back(record);
        while (log.size() > options.logCapacity) log.pop_front();
    }

    // Brings samples and log records up to now. After a long gap only what can still matter
    // is computed: the last samples the filter can see, the last records the log can hold.
    void catchUp()
    {
        if (!powered) return;
        const std::int64_t now = nowMs();
        if (nextSampleMs <= now) {
            const std::int64_t step = periodMs(sampleS);
            std::int64_t n = (now - nextSampleMs) / step + 1;
            if (n > samplesReplayed) {
                nextSampleMs += (n - samplesReplayed) * step;
                n = samplesReplayed;
                for (auto& ch : channels) ch.window.clear();
            }
            for (; n > 0; --n, nextSampleMs += step) takeSample(nextSampleMs);
        }
        if (nextLogMs <= now) {
            const std::int64_t step = periodMs(logS);
            std::int64_t n = (now - nextLogMs) / step + 1;
            const auto keep = static_cast<std::int64_t>(options.logCapacity);
            if (n > keep) {
                nextLogMs += (n - keep) * step;
                n = keep;
            }
            for (; n > 0; --n, nextLogMs += step) {
                LogRecord record;
                record.decimals = decimals;
                record.t1 = shownTemperature(0, rawResistance(0, nextLogMs));
                record.t2 = shownTemperature(1, rawResistance(1, nextLogMs));
                appendLog(record);
            }
        }
    }

    // --- commands ---

    std::string measurement() const
    {
        std::string text;
        for (int i = 0; i < 2; ++i) {
            const ChannelState& ch = channels[static_cast<std::size_t>(i)];
            double t = inf, r = inf;
            if (!ch.window.empty()) {
                const double raw =
                    filter ? meanOfLast(ch.window, static_cast<std::size_t>(ch.filterLength))
                           : ch.window.back();
                r = corrected(raw);
                t = shownTemperature(i, raw);
            }
            if (i) text += ' ';
            text += fixed(t, 4) + ' ' + fixed(r, 5);
        }
        return answer(text);
    }

    static bool parseChannel(std::string_view word, std::size_t& index, std::string& failure)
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

    std::string factorsCommand(const std::vector<std::string_view>& w, bool set)
    {
        if (w.size() != (set ? 6u : 2u)) return error(badArguments);
        std::size_t c = 0;
        std::string failure;
        if (!parseChannel(w[1], c, failure)) return failure;
        CvdFactors& stored = channels[c].stored;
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

    std::string filtersCommand(const std::vector<std::string_view>& w, bool set)
    {
        if (w.size() != (set ? 4u : 2u)) return error(badArguments);
        std::size_t c = 0;
        std::string failure;
        if (!parseChannel(w[1], c, failure)) return failure;
        ChannelState& ch = channels[c];
        if (!set)
            return answer(std::to_string(ch.filterLength) + ' ' + shortest(ch.filterThreshold));
        std::int64_t length = 0;
        double threshold = 0;
        if (!parseInteger(w[2], length) || !parseNumber(w[3], threshold))
            return error(badArguments);
        if (length < 1 || length > static_cast<std::int64_t>(maxFilterLength) || threshold < 0 ||
            threshold > 100)
            return error(outOfRange);
        ch.filterLength = static_cast<int>(length);
        ch.filterThreshold = threshold;
        return ok();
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

    std::string timeSetting(const std::vector<std::string_view>& w)
    {
        if (w.size() < 2) return error(badArguments);
        if (w[1] == "sample")
            return integerSetting(w, 2, sampleS, 1, 3600, [this](int v) {
                sampleS = v;
                nextSampleMs = lastMs;  // the new pace starts with a sample now
            });
        if (w[1] == "log")
            return integerSetting(w, 2, logS, 1, 3600, [this](int v) {
                logS = v;
                nextLogMs = lastMs + periodMs(v);
            });
        if (w[1] == "shutdown")
            return integerSetting(w, 2, shutdownMin, 0, 64800, [this](int v) { shutdownMin = v; });
        return error(unknownCommand);
    }

    std::string unitSetting(const std::vector<std::string_view>& w)
    {
        if (w.size() == 1) return answer(fahrenheit ? "F" : "C");
        if (w.size() != 2) return error(badArguments);
        if (w[1] == "C" || w[1] == "c")
            fahrenheit = false;
        else if (w[1] == "F" || w[1] == "f")
            fahrenheit = true;
        else
            return error(outOfRange);
        return ok();
    }

    std::string rrefCommand(const std::vector<std::string_view>& w, bool set)
    {
        if (!set) {
            if (w.size() != 1) return error(badArguments);
            return answer(fixed(k, 8) + ' ' + fixed(b, 6));
        }
        if (w.size() != 3) return error(badArguments);
        double newK = 0, newB = 0;
        if (!parseNumber(w[1], newK) || !parseNumber(w[2], newB)) return error(badArguments);
        if (newK < 0.5 || newK > 2 || std::fabs(newB) > 100) return error(outOfRange);
        k = keptFixed(newK, 8);
        b = keptFixed(newB, 6);
        points = {};  // a correction set by hand starts a new calibration
        return ok();
    }

    // Correction against a known resistance connected to channel 1: one point scales, two
    // points fit the line through both.
    std::string calibrate(const std::vector<std::string_view>& w)
    {
        if (w.size() != 3) return error(badArguments);
        std::int64_t p = 0;
        double reference = 0;
        if (!parseInteger(w[1], p) || !parseNumber(w[2], reference)) return error(badArguments);
        if ((p != 0 && p != 1) || !(reference > 0 && reference <= 1e5)) return error(outOfRange);
        const auto& window = channels[0].window;
        if (window.empty()) return error("no sensor");
        const double raw = window.back();
        const auto& other = points[static_cast<std::size_t>(1 - p)];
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
        k = keptFixed(newK, 8);
        b = keptFixed(newB, 6);
        points[static_cast<std::size_t>(p)] = CalibrationPoint{raw, reference};
        return ok();
    }

    std::string logCommand(const std::vector<std::string_view>& w)
    {
        if (w.size() < 2) return error(badArguments);
        if (w[1] == "count") {
            if (w.size() != 2) return error(badArguments);
            return answer(std::to_string(log.size()));
        }
        if (w[1] == "clr") {
            if (w.size() != 2) return error(badArguments);
            log.clear();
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

    std::vector<std::string> scriptCommand(std::string_view line,
                                           const std::vector<std::string_view>& w)
    {
        if (w.size() < 2) return {error(badArguments)};
        const std::string_view sub = w[1];
        const bool bare = w.size() == 2;
        auto needsStopped = [this]() -> std::optional<std::string> {
            if (running) return error("script running");
            return std::nullopt;
        };
        if (sub == "info") {
            if (!bare) return {error(badArguments)};
            return {answer(std::to_string(scriptValid ? scriptSize : 0) + ' ' +
                           (running ? "1" : "0") + ' ' + std::to_string(options.scriptError))};
        }
        if (sub == "start") {
            if (!bare) return {error(badArguments)};
            if (!scriptValid) return {error("no script")};
            running = true;
            return {ok()};
        }
        if (sub == "stop") {
            if (!bare) return {error(badArguments)};
            if (!options.scriptRefusesStop) running = false;
            return {ok()};
        }
        if (sub == "pass") {
            if (bare) return {error(badArguments)};
            if (!running) return {error("script not running")};
            // The command is the rest of the line, as typed.
            const auto text = line.substr(static_cast<std::size_t>(w[2].data() - line.data()));
            return {ok(), answer("echo: " + std::string(text))};
        }
        if (sub == "data") {
            std::int64_t first = 0, end = 0;
            if (w.size() != 4 || !parseInteger(w[2], first) || !parseInteger(w[3], end))
                return {error(badArguments)};
            if (first < 0 || end < first || end > static_cast<std::int64_t>(capacity()) ||
                end - first > maxDataRange)
                return {error(outOfRange)};
            static constexpr char digits[] = "0123456789abcdef";
            std::string text;
            for (auto i = first; i < end; ++i) {
                if (i > first) text += ' ';
                const std::uint8_t byte = flash[static_cast<std::size_t>(i)];
                text += digits[byte >> 4];
                text += digits[byte & 15];
            }
            return {answer(text)};
        }
        if (sub == "pcount" || sub == "psize") {
            if (!bare) return {error(badArguments)};
            return {answer(std::to_string(sub == "pcount" ? options.pageCount : options.pageSize))};
        }
        if (sub == "pbegin") {
            if (!bare) return {error(badArguments)};
            if (auto e = needsStopped()) return {*e};
            page.assign(options.pageSize, 0xff);
            pageFill = 0;
            pageOpen = true;
            return {ok()};
        }
        if (sub == "pdata") {
            if (bare || w.size() - 2 > maxPdataBytes) return {error(badArguments)};
            std::uint8_t bytes[maxPdataBytes];
            const std::size_t n = w.size() - 2;
            for (std::size_t i = 0; i < n; ++i)
                if (!parseHexByte(w[i + 2], bytes[i])) return {error(badArguments)};
            if (!pageOpen) return {error("no page")};
            if (pageFill + n > page.size()) return {error("page full")};
            std::copy(bytes, bytes + n, page.begin() + static_cast<std::ptrdiff_t>(pageFill));
            pageFill += n;
            return {ok()};
        }
        if (sub == "pstore") {
            std::int64_t j = 0;
            if (w.size() != 3 || !parseInteger(w[2], j)) return {error(badArguments)};
            if (j < 0 || j >= static_cast<std::int64_t>(options.pageCount))
                return {error(outOfRange)};
            if (auto e = needsStopped()) return {*e};
            if (!pageOpen) return {error("no page")};
            const auto index = static_cast<std::size_t>(j);
            std::copy(page.begin(), page.end(),
                      flash.begin() + static_cast<std::ptrdiff_t>(index * options.pageSize));
            storedFill[index] = static_cast<long>(pageFill);
            pageOpen = false;
            // The old script is damaged from the first stored page on.
            scriptValid = false;
            scriptSize = 0;
            return {ok()};
        }
        if (sub == "pfix") {
            std::int64_t size = 0;
            if (w.size() != 3 || !parseInteger(w[2], size)) return {error(badArguments)};
            if (size < 1 || size > static_cast<std::int64_t>(capacity()))
                return {error(outOfRange)};
            if (auto e = needsStopped()) return {*e};
            // Valid only when the pages stored since the last fix hold exactly `size` bytes
            // from the start: full pages, then the last one with the rest.
            const auto total = static_cast<std::size_t>(size);
            const std::size_t ps = options.pageSize;
            const std::size_t pages = (total + ps - 1) / ps;
            bool complete = true;
            for (std::size_t j = 0; j < pages; ++j) {
                const std::size_t expected = j + 1 < pages ? ps : total - j * ps;
                if (storedFill[j] != static_cast<long>(expected)) complete = false;
            }
            std::fill(storedFill.begin(), storedFill.end(), -1);
            if (!complete) {
                scriptValid = false;
                scriptSize = 0;
                return {error("size mismatch")};
            }
            scriptValid = true;
            scriptSize = total;
            return {ok()};
        }
        if (sub == "erase") {
            if (!bare) return {error(badArguments)};
            if (auto e = needsStopped()) return {*e};
            formatFlash();
            return {ok()};
        }
        if (sub == "autostart")
            return {integerSetting(w, 2, autostart ? 1 : 0, 0, 1,
                                   [this](int v) { autostart = v != 0; })};
        return {error(unknownCommand)};
    }

    std::vector<std::string> execute(std::string_view line)
    {
        if (!powered) return {};
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto w = splitWords(line);
        if (w.empty()) return {};
        catchUp();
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
            return {integerSetting(w, 1, decimals, 1, 3, [this](int v) { decimals = v; })};
        if (command == "filter")
            return {integerSetting(w, 1, filter ? 1 : 0, 0, 1, [this](int v) { filter = v != 0; })};
        if (command == "get_rcoef") return {rrefCommand(w, false)};
        if (command == "set_rcoef") return {rrefCommand(w, true)};
        if (command == "rclb") return {calibrate(w)};
        if (command == "log") return {logCommand(w)};
        if (command == "script") return scriptCommand(line, w);
        return {error(unknownCommand)};
    }

    void apply(ThermometerOptions o)
    {
        // Settle what happened under the old options first.
        catchUp();
        normalize(o);
        const bool reformat = o.pageCount != options.pageCount || o.pageSize != options.pageSize;
        const bool newPeriod = o.unsolicitedPeriod != options.unsolicitedPeriod;
        if (!o.clock) o.clock = TimeSource(steadySeconds);
        // Device time goes on from where it is, whatever the new clock reads.
        const double deviceSeconds = clock() - origin;
        clock = o.clock;
        origin = clock() - deviceSeconds;
        if (!std::isfinite(origin)) origin = 0;
        options = std::move(o);
        if (reformat) formatFlash();
        while (log.size() > options.logCapacity) log.pop_front();
        if (newPeriod) nextUnsolicitedMs = nowMs() + periodMs(options.unsolicitedPeriod);
    }

    void powerOn()
    {
        if (powered) return;
        powered = true;
        const std::int64_t now = nowMs();
        for (auto& ch : channels) ch.window.clear();
        nextSampleMs = now;
        nextLogMs = now + periodMs(logS);
        nextUnsolicitedMs = now + periodMs(options.unsolicitedPeriod);
        pageOpen = false;
        running = autostart && scriptValid;
    }

    void powerOff()
    {
        if (!powered) return;
        catchUp();
        powered = false;
        running = false;
        pageOpen = false;
    }
};

// --- Thermometer ---

Thermometer::Thermometer(ThermometerOptions options) : state_(std::make_unique<State>())
{
    State& s = *state_;
    std::vector<LogRecord> initial = std::move(options.initialLog);
    normalize(options);
    s.options = std::move(options);
    if (!s.options.clock) s.options.clock = TimeSource(steadySeconds);
    s.clock = s.options.clock;
    s.origin = s.clock();
    if (!std::isfinite(s.origin)) s.origin = 0;
    s.formatFlash();
    for (const auto& record : initial) s.appendLog(record);
    if (!s.options.flashFile.empty()) s.loadFlashFile();
    // Created is powered on: a stored script starts when autostart is set.
    s.running = s.autostart && s.scriptValid;
    s.nextSampleMs = 0;
    s.nextLogMs = s.periodMs(s.logS);
    s.nextUnsolicitedMs = s.periodMs(s.options.unsolicitedPeriod);
}

Thermometer::~Thermometer()
{
    flash::close(state_->flashLock);
}

std::vector<std::string> Thermometer::execute(std::string_view line)
{
    std::lock_guard lock(mutex_);
    auto answers = state_->execute(line);
    if (!state_->options.flashFile.empty()) state_->saveFlash();
    return answers;
}

std::optional<std::string> Thermometer::unsolicited()
{
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.powered || s.options.unsolicitedPeriod <= 0) return std::nullopt;
    const std::int64_t now = s.nowMs();
    if (now < s.nextUnsolicitedMs) return std::nullopt;
    // Lines missed while nobody listened are not made up for.
    const std::int64_t step = s.periodMs(s.options.unsolicitedPeriod);
    s.nextUnsolicitedMs += ((now - s.nextUnsolicitedMs) / step + 1) * step;
    return s.options.unsolicitedText + "\r\n";
}

Thermometer::AnswerPlan Thermometer::planAnswer(bool commandAnswer)
{
    std::lock_guard lock(mutex_);
    ThermometerOptions& o = state_->options;
    AnswerPlan plan{Fault::None, o.faultAfterReports, o.latency, o.usbTiming, o.tricklePeriod};
    if (!commandAnswer || o.fault == Fault::None) return plan;
    plan.fault = o.fault;
    if (o.faultAnswers > 0 && --o.faultAnswers == 0) o.fault = Fault::None;
    return plan;
}

bool Thermometer::usbTiming() const
{
    std::lock_guard lock(mutex_);
    return state_->options.usbTiming;
}

bool Thermometer::claimFlash()
{
    std::lock_guard lock(mutex_);
    return state_->claimFlash();
}

void Thermometer::releaseFlash()
{
    std::lock_guard lock(mutex_);
    state_->releaseFlash();
}

void Thermometer::powerOff()
{
    std::lock_guard lock(mutex_);
    state_->powerOff();
}

void Thermometer::powerOn()
{
    std::lock_guard lock(mutex_);
    state_->powerOn();
}

bool Thermometer::powered() const
{
    std::lock_guard lock(mutex_);
    return state_->powered;
}

ThermometerOptions Thermometer::options() const
{
    std::lock_guard lock(mutex_);
    return state_->options;
}

void Thermometer::setOptions(ThermometerOptions options)
{
    std::lock_guard lock(mutex_);
    state_->apply(std::move(options));
}

void Thermometer::updateOptions(const std::function<void(ThermometerOptions&)>& change)
{
    std::lock_guard lock(mutex_);
    ThermometerOptions options = state_->options;
    change(options);
    state_->apply(std::move(options));
}

double Thermometer::seconds() const
{
    std::lock_guard lock(mutex_);
    return static_cast<double>(state_->nowMs()) * 1e-3;
}

std::vector<LogRecord> Thermometer::log() const
{
    std::lock_guard lock(mutex_);
    state_->catchUp();
    return {state_->log.begin(), state_->log.end()};
}

void Thermometer::setLog(std::vector<LogRecord> records)
{
    std::lock_guard lock(mutex_);
    state_->catchUp();
    state_->log.clear();
    for (const auto& record : records) state_->appendLog(record);
}

Bytes Thermometer::script() const
{
    std::lock_guard lock(mutex_);
    const State& s = *state_;
    if (!s.scriptValid) return {};
    return Bytes(s.flash.begin(), s.flash.begin() + static_cast<std::ptrdiff_t>(s.scriptSize));
}

bool Thermometer::scriptRunning() const
{
    std::lock_guard lock(mutex_);
    return state_->running;
}

}  // namespace sim
