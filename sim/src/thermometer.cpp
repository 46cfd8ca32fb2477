// The instrument behind the virtual thermometer: two platinum sensors measured against an
// internal reference, the firmware's conversion and filter, its settings, log and script
// flash, and the text commands that reach them. sim/README.md documents every command.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <numbers>

#include "sim/thermometer.h"

namespace sim {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Samples kept per channel: the longest filter, plus room for the jump test to settle after
// a long gap in which samples are skipped.
constexpr std::size_t max_filter_length = 100;
constexpr std::int64_t samples_replayed = 2 * max_filter_length;
constexpr std::int64_t max_log_range = 1000;   // records per "log range" answer
constexpr std::int64_t max_data_range = 1024;  // bytes per "script data" answer
constexpr std::size_t max_pdata_bytes = 16;
constexpr double max_shown = 1e7;  // larger magnitudes show as over-range

// --- numbers in and out, independent of the process locale ---

std::vector<std::string_view> split_words(std::string_view line)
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
bool parse_integer(std::string_view text, std::int64_t& out)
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

bool parse_number(std::string_view text, double& out)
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

bool parse_hex_byte(std::string_view text, std::uint8_t& out)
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
    if (!std::isfinite(value) || std::fabs(value) >= max_shown) return "inf";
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
double kept_fixed(double value, int decimals)
{
    double kept = value;
    parse_number(fixed(value, decimals), kept);
    return kept;
}

double kept_scientific(double value, int decimals)
{
    double kept = value;
    parse_number(scientific(value, decimals), kept);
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

const std::string unknown_command = "unknown command";
const std::string bad_arguments = "bad arguments";
const std::string out_of_range = "out of range";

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

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::size_t max_bath_steps = 1000;

void normalize(Bath_program& bath)
{
    const Bath_program defaults;
    if (bath.steps.size() > max_bath_steps) bath.steps.resize(max_bath_steps);
    // Within the platinum scale, so that every set point reads as a temperature.
    for (double& step : bath.steps)
        step = std::isfinite(step) ? std::clamp(step, -200.0, 850.0) : 0;
    if (!std::isfinite(bath.hold)) bath.hold = defaults.hold;
    bath.hold = std::max(bath.hold, 1.0);
    if (!(bath.time_constant >= 0) || !std::isfinite(bath.time_constant)) bath.time_constant = 0;
    if (!std::isfinite(bath.start)) bath.start = 0;
    if (!std::isfinite(bath.initial)) bath.initial = defaults.initial;
    bath.initial = std::clamp(bath.initial, -200.0, 850.0);
    if (!(bath.noise >= 0) || !std::isfinite(bath.noise)) bath.noise = 0;
}

void normalize(Thermometer_options& o)
{
    normalize(o.bath);
    o.page_count = std::clamp<std::size_t>(o.page_count, 1, 1024);
    o.page_size = std::clamp<std::size_t>(o.page_size, 16, 4096);
    o.log_capacity = std::clamp<std::size_t>(o.log_capacity, 1, 1'000'000);
    if (!(o.unsolicited_period >= 0) || !std::isfinite(o.unsolicited_period))
        o.unsolicited_period = 0;
    o.latency = std::max(o.latency, std::chrono::microseconds::zero());
    o.fault_after_reports = std::max(o.fault_after_reports, 0);
    o.trickle_period = std::max(o.trickle_period, std::chrono::milliseconds::zero());
    if (o.fault_answers == 0) o.fault = Fault::none;
    o.initial_log.clear();  // used once, at creation
}

}  // namespace

// --- Callendar-van Dusen ---

double cvd_resistance(const Cvd_factors& f, double t)
{
    if (t >= 0) return f.r0 * (1 + f.a * t + f.b * t * t);
    return f.r0 * (1 + f.a * t + f.b * t * t + f.c * (t - 100) * t * t * t);
}

double cvd_temperature(const Cvd_factors& f, double r)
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

double bath_temperature(const Bath_program& bath, double seconds)
{
    if (bath.steps.empty() || !(seconds >= bath.start)) return bath.initial;
    const auto approach = [&bath](double from, double to, double elapsed) {
        return bath.time_constant > 0 ? to + (from - to) * std::exp(-elapsed / bath.time_constant)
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

std::optional<Bath_program> parse_bath_program(std::string_view text)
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
    Bath_program bath;
    for (const std::string_view step : split(fields[0], ',')) {
        double value = 0;
        if (!parse_number(trimmed(step), value) || value < -200 || value > 850) return std::nullopt;
        bath.steps.push_back(value);
    }
    if (bath.steps.size() > max_bath_steps) return std::nullopt;
    if (fields.size() > 1 && (!parse_number(trimmed(fields[1]), bath.hold) || bath.hold < 1))
        return std::nullopt;
    if (fields.size() > 2 &&
        (!parse_number(trimmed(fields[2]), bath.time_constant) || bath.time_constant < 0))
        return std::nullopt;
    normalize(bath);
    return bath;
}

// --- Manual_clock ---

Manual_clock::Manual_clock(double start_seconds)
    : microseconds_(static_cast<std::int64_t>(std::llround(start_seconds * 1e6)))
{
}

std::shared_ptr<Manual_clock> Manual_clock::create(double start_seconds)
{
    return std::shared_ptr<Manual_clock>(new Manual_clock(start_seconds));
}

double Manual_clock::now() const
{
    return static_cast<double>(microseconds_.load()) * 1e-6;
}

void Manual_clock::advance(double seconds)
{
    microseconds_.fetch_add(static_cast<std::int64_t>(std::llround(seconds * 1e6)));
}

Time_source Manual_clock::source()
{
    return [self = shared_from_this()] { return self->now(); };
}

// --- options ---

Thermometer_options::Thermometer_options()
{
    // Two sensors close to, but not exactly, the IEC set, in a slowly breathing room.
    channels[0].sensor = {100.0183, 3.90872e-3, -5.7712e-7, -4.2051e-12};
    channels[0].temperature = 22.40;
    channels[0].wave_amplitude = 0.08;
    channels[0].wave_period = 1200;
    channels[1].sensor = {99.9768, 3.90791e-3, -5.7804e-7, -4.1647e-12};
    channels[1].temperature = 22.95;
    channels[1].wave_amplitude = 0.05;
    channels[1].wave_period = 1700;
}

Thermometer_options Thermometer_options::realistic()
{
    Thermometer_options options;
    options.latency = std::chrono::milliseconds(5);
    options.usb_timing = true;
    return options;
}

Thermometer_options Thermometer_options::from_environment()
{
    Thermometer_options options = realistic();
    if (const char* text = std::getenv("QEV_SIM_BATH")) {
        if (auto bath = parse_bath_program(text))
            options.bath = std::move(*bath);
        else
            std::fprintf(stderr, "QEV_SIM_BATH=%s is not a bath program; ignored\n", text);
    }
    return options;
}

// --- the instrument's state ---

struct Channel_state
{
    Cvd_factors stored = iec_60751;
    int filter_length = 10;
    double filter_threshold = 0.5;  // °C; 0: no jump test
    std::deque<double> window;      // raw resistances since the last jump, newest last
};

struct Calibration_point
{
    double raw;
    double reference;
};

struct Thermometer::State
{
    Thermometer_options options;
    Time_source clock;
    double origin = 0;  // clock reading at device time 0
    std::int64_t last_ms = 0;
    bool powered = true;

    // settings (flash)
    int sample_s = 1;
    int log_s = 60;
    int shutdown_min = 0;
    bool fahrenheit = false;
    int decimals = 3;
    bool autostart = false;
    bool filter = false;
    std::array<Channel_state, 2> channels;
    double k = 1.0;
    double b = 0.0;
    std::array<std::optional<Calibration_point>, 2> points;
    std::deque<Log_record> log;

    // script flash
    Bytes flash;
    std::vector<long> stored_fill;  // per page: bytes stored since the last fix or erase; -1
    std::size_t script_size = 0;
    bool script_valid = false;

    // RAM
    bool running = false;
    bool page_open = false;
    Bytes page;
    std::size_t page_fill = 0;
    std::int64_t next_sample_ms = 0;
    std::int64_t next_log_ms = 0;
    std::int64_t next_unsolicited_ms = 0;

    std::size_t capacity() const { return options.page_count * options.page_size; }
    std::int64_t period_ms(double seconds) const
    {
        return std::max<std::int64_t>(1, std::llround(seconds * 1000));
    }

    std::int64_t now_ms()
    {
        double seconds = clock() - origin;
        if (!std::isfinite(seconds)) return last_ms;
        seconds = std::clamp(seconds, 0.0, 1e12);
        last_ms = std::max(last_ms, static_cast<std::int64_t>(std::llround(seconds * 1000)));
        return last_ms;
    }

    void format_flash()
    {
        flash.assign(capacity(), 0xff);
        stored_fill.assign(options.page_count, -1);
        script_size = 0;
        script_valid = false;
        running = false;
        page_open = false;
        page.clear();
        page_fill = 0;
    }

    // --- physics ---

    double raw_resistance(int i, std::int64_t ms) const
    {
        const Channel_options& ch = options.channels[static_cast<std::size_t>(i)];
        if (!ch.connected) return nan;
        double r;
        if (ch.resistor) {
            r = *ch.resistor;
        } else if (!options.bath.steps.empty()) {
            const double t = static_cast<double>(ms) * 1e-3;
            const double temperature = bath_temperature(options.bath, t) +
                                       options.bath.noise * gauss(options.seed, i, 0, ms);
            r = cvd_resistance(ch.sensor, temperature);
        } else {
            const double t = static_cast<double>(ms) * 1e-3;
            double temperature = ch.temperature + ch.noise * gauss(options.seed, i, 0, ms);
            if (ch.wave_period > 0)
                temperature += ch.wave_amplitude *
                               std::sin(2 * std::numbers::pi * t / ch.wave_period + 2.1 * i);
            r = cvd_resistance(ch.sensor, temperature);
        }
        return options.reference_gain * r + options.reference_offset +
               options.resistance_noise * gauss(options.seed, i, 1, ms);
    }

    double corrected(double raw) const { return k * raw + b; }

    double shown_temperature(int i, double raw) const
    {
        const double t =
            cvd_temperature(channels[static_cast<std::size_t>(i)].stored, corrected(raw));
        return fahrenheit ? t * 1.8 + 32 : t;
    }

    static double mean_of_last(const std::deque<double>& window, std::size_t n)
    {
        n = std::min(n, window.size());
        double sum = 0;
        for (auto it = window.end() - static_cast<std::ptrdiff_t>(n); it != window.end(); ++it)
            sum += *it;
        return sum / static_cast<double>(n);
    }

    void take_sample(std::int64_t ms)
    {
        for (int i = 0; i < 2; ++i) {
            Channel_state& ch = channels[static_cast<std::size_t>(i)];
            const double raw = raw_resistance(i, ms);
            if (!std::isfinite(raw)) {
                ch.window.clear();
                continue;
            }
            // A change larger than the threshold is a real step: restart the average there.
            if (!ch.window.empty() && ch.filter_threshold > 0) {
                const auto length = static_cast<std::size_t>(ch.filter_length);
                const auto& stored = ch.stored;
                const double jump =
                    cvd_temperature(stored, corrected(raw)) -
                    cvd_temperature(stored, corrected(mean_of_last(ch.window, length)));
                if (!(std::fabs(jump) <= ch.filter_threshold)) ch.window.clear();
            }
            ch.window.push_back(raw);
            if (ch.window.size() > max_filter_length) ch.window.pop_front();
        }
    }

    void append_log(const Log_record& record)
    {
        log.push_back(record);
        while (log.size() > options.log_capacity) log.pop_front();
    }

    // Brings samples and log records up to now. After a long gap only what can still matter
    // is computed: the last samples the filter can see, the last records the log can hold.
    void catch_up()
    {
        if (!powered) return;
        const std::int64_t now = now_ms();
        if (next_sample_ms <= now) {
            const std::int64_t step = period_ms(sample_s);
            std::int64_t n = (now - next_sample_ms) / step + 1;
            if (n > samples_replayed) {
                next_sample_ms += (n - samples_replayed) * step;
                n = samples_replayed;
                for (auto& ch : channels) ch.window.clear();
            }
            for (; n > 0; --n, next_sample_ms += step) take_sample(next_sample_ms);
        }
        if (next_log_ms <= now) {
            const std::int64_t step = period_ms(log_s);
            std::int64_t n = (now - next_log_ms) / step + 1;
            const auto keep = static_cast<std::int64_t>(options.log_capacity);
            if (n > keep) {
                next_log_ms += (n - keep) * step;
                n = keep;
            }
            for (; n > 0; --n, next_log_ms += step) {
                Log_record record;
                record.decimals = decimals;
                record.t1 = shown_temperature(0, raw_resistance(0, next_log_ms));
                record.t2 = shown_temperature(1, raw_resistance(1, next_log_ms));
                append_log(record);
            }
        }
    }

    // --- commands ---

    std::string measurement() const
    {
        std::string text;
        for (int i = 0; i < 2; ++i) {
            const Channel_state& ch = channels[static_cast<std::size_t>(i)];
            double t = inf, r = inf;
            if (!ch.window.empty()) {
                const double raw =
                    filter ? mean_of_last(ch.window, static_cast<std::size_t>(ch.filter_length))
                           : ch.window.back();
                r = corrected(raw);
                t = shown_temperature(i, raw);
            }
            if (i) text += ' ';
            text += fixed(t, 4) + ' ' + fixed(r, 5);
        }
        return answer(text);
    }

    static bool parse_channel(std::string_view word, std::size_t& index, std::string& failure)
    {
        std::int64_t c = 0;
        if (!parse_integer(word, c)) {
            failure = error(bad_arguments);
            return false;
        }
        if (c != 1 && c != 2) {
            failure = error(out_of_range);
            return false;
        }
        index = static_cast<std::size_t>(c - 1);
        return true;
    }

    std::string tcoef(const std::vector<std::string_view>& w, bool set)
    {
        if (w.size() != (set ? 6u : 2u)) return error(bad_arguments);
        std::size_t c = 0;
        std::string failure;
        if (!parse_channel(w[1], c, failure)) return failure;
        Cvd_factors& stored = channels[c].stored;
        if (!set)
            return answer(fixed(stored.r0, 5) + ' ' + scientific(stored.a, 6) + ' ' +
                          scientific(stored.b, 6) + ' ' + scientific(stored.c, 6));
        double v[4];
        for (std::size_t i = 0; i < 4; ++i)
            if (!parse_number(w[i + 2], v[i])) return error(bad_arguments);
        if (!(v[0] > 0 && v[0] <= 1e5)) return error(out_of_range);
        stored = {kept_fixed(v[0], 5), kept_scientific(v[1], 6), kept_scientific(v[2], 6),
                  kept_scientific(v[3], 6)};
        return ok();
    }

    std::string fparam(const std::vector<std::string_view>& w, bool set)
    {
        if (w.size() != (set ? 4u : 2u)) return error(bad_arguments);
        std::size_t c = 0;
        std::string failure;
        if (!parse_channel(w[1], c, failure)) return failure;
        Channel_state& ch = channels[c];
        if (!set)
            return answer(std::to_string(ch.filter_length) + ' ' + shortest(ch.filter_threshold));
        std::int64_t length = 0;
        double threshold = 0;
        if (!parse_integer(w[2], length) || !parse_number(w[3], threshold))
            return error(bad_arguments);
        if (length < 1 || length > static_cast<std::int64_t>(max_filter_length) || threshold < 0 ||
            threshold > 100)
            return error(out_of_range);
        ch.filter_length = static_cast<int>(length);
        ch.filter_threshold = threshold;
        return ok();
    }

    // A whole-number setting: read without a value, write with one.
    template <typename Apply>
    std::string integer_setting(const std::vector<std::string_view>& w, std::size_t at, int current,
                                std::int64_t lo, std::int64_t hi, Apply apply)
    {
        if (w.size() == at) return answer(std::to_string(current));
        if (w.size() != at + 1) return error(bad_arguments);
        std::int64_t value = 0;
        if (!parse_integer(w[at], value)) return error(bad_arguments);
        if (value < lo || value > hi) return error(out_of_range);
        apply(static_cast<int>(value));
        return ok();
    }

    std::string time_setting(const std::vector<std::string_view>& w)
    {
        if (w.size() < 2) return error(bad_arguments);
        if (w[1] == "sample")
            return integer_setting(w, 2, sample_s, 1, 3600, [this](int v) {
                sample_s = v;
                next_sample_ms = last_ms;  // the new pace starts with a sample now
            });
        if (w[1] == "log")
            return integer_setting(w, 2, log_s, 1, 3600, [this](int v) {
                log_s = v;
                next_log_ms = last_ms + period_ms(v);
            });
        if (w[1] == "shutdown")
            return integer_setting(w, 2, shutdown_min, 0, 64800,
                                   [this](int v) { shutdown_min = v; });
        return error(unknown_command);
    }

    std::string unit_setting(const std::vector<std::string_view>& w)
    {
        if (w.size() == 1) return answer(fahrenheit ? "F" : "C");
        if (w.size() != 2) return error(bad_arguments);
        if (w[1] == "C" || w[1] == "c")
            fahrenheit = false;
        else if (w[1] == "F" || w[1] == "f")
            fahrenheit = true;
        else
            return error(out_of_range);
        return ok();
    }

    std::string rcoef(const std::vector<std::string_view>& w, bool set)
    {
        if (!set) {
            if (w.size() != 1) return error(bad_arguments);
            return answer(fixed(k, 8) + ' ' + fixed(b, 6));
        }
        if (w.size() != 3) return error(bad_arguments);
        double new_k = 0, new_b = 0;
        if (!parse_number(w[1], new_k) || !parse_number(w[2], new_b)) return error(bad_arguments);
        if (new_k < 0.5 || new_k > 2 || std::fabs(new_b) > 100) return error(out_of_range);
        k = kept_fixed(new_k, 8);
        b = kept_fixed(new_b, 6);
        points = {};  // a correction set by hand starts a new calibration
        return ok();
    }

    // Correction against a known resistance connected to channel 1: one point scales, two
    // points fit the line through both.
    std::string calibrate(const std::vector<std::string_view>& w)
    {
        if (w.size() != 3) return error(bad_arguments);
        std::int64_t p = 0;
        double reference = 0;
        if (!parse_integer(w[1], p) || !parse_number(w[2], reference)) return error(bad_arguments);
        if ((p != 0 && p != 1) || !(reference > 0 && reference <= 1e5)) return error(out_of_range);
        const auto& window = channels[0].window;
        if (window.empty()) return error("no sensor");
        const double raw = window.back();
        const auto& other = points[static_cast<std::size_t>(1 - p)];
        double new_k, new_b;
        if (other) {
            if (std::fabs(raw - other->raw) < 1.0) return error("correction out of range");
            new_k = (reference - other->reference) / (raw - other->raw);
            new_b = reference - new_k * raw;
        } else {
            new_k = reference / raw;
            new_b = 0;
        }
        if (!(new_k >= 0.9 && new_k <= 1.1 && std::fabs(new_b) <= 10))
            return error("correction out of range");
        k = kept_fixed(new_k, 8);
        b = kept_fixed(new_b, 6);
        points[static_cast<std::size_t>(p)] = Calibration_point{raw, reference};
        return ok();
    }

    std::string log_command(const std::vector<std::string_view>& w)
    {
        if (w.size() < 2) return error(bad_arguments);
        if (w[1] == "count") {
            if (w.size() != 2) return error(bad_arguments);
            return answer(std::to_string(log.size()));
        }
        if (w[1] == "clr") {
            if (w.size() != 2) return error(bad_arguments);
            log.clear();
            return ok();
        }
        if (w[1] == "range") {
            std::int64_t first = 0, last = 0;
            if (w.size() != 4 || !parse_integer(w[2], first) || !parse_integer(w[3], last))
                return error(bad_arguments);
            if (first < 1 || last < first || last > static_cast<std::int64_t>(log.size()) ||
                last - first >= max_log_range)
                return error(out_of_range);
            std::string text;
            for (auto i = first; i <= last; ++i) {
                const Log_record& r = log[static_cast<std::size_t>(i - 1)];
                text += fixed(r.t1, r.decimals) + ' ' + fixed(r.t2, r.decimals) + "\r\n";
            }
            return text;
        }
        return error(unknown_command);
    }

    std::vector<std::string> script_command(std::string_view line,
                                            const std::vector<std::string_view>& w)
    {
        if (w.size() < 2) return {error(bad_arguments)};
        const std::string_view sub = w[1];
        const bool bare = w.size() == 2;
        auto needs_stopped = [this]() -> std::optional<std::string> {
            if (running) return error("script running");
            return std::nullopt;
        };
        if (sub == "info") {
            if (!bare) return {error(bad_arguments)};
            return {answer(std::to_string(script_valid ? script_size : 0) + ' ' +
                           (running ? "1" : "0") + ' ' + std::to_string(options.script_error))};
        }
        if (sub == "start") {
            if (!bare) return {error(bad_arguments)};
            if (!script_valid) return {error("no script")};
            running = true;
            return {ok()};
        }
        if (sub == "stop") {
            if (!bare) return {error(bad_arguments)};
            if (!options.script_refuses_stop) running = false;
            return {ok()};
        }
        if (sub == "pass") {
            if (bare) return {error(bad_arguments)};
            if (!running) return {error("script not running")};
            // The command is the rest of the line, as typed.
            const auto text = line.substr(static_cast<std::size_t>(w[2].data() - line.data()));
            return {ok(), answer("echo: " + std::string(text))};
        }
        if (sub == "data") {
            std::int64_t first = 0, end = 0;
            if (w.size() != 4 || !parse_integer(w[2], first) || !parse_integer(w[3], end))
                return {error(bad_arguments)};
            if (first < 0 || end < first || end > static_cast<std::int64_t>(capacity()) ||
                end - first > max_data_range)
                return {error(out_of_range)};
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
            if (!bare) return {error(bad_arguments)};
            return {
                answer(std::to_string(sub == "pcount" ? options.page_count : options.page_size))};
        }
        if (sub == "pbegin") {
            if (!bare) return {error(bad_arguments)};
            if (auto e = needs_stopped()) return {*e};
            page.assign(options.page_size, 0xff);
            page_fill = 0;
            page_open = true;
            return {ok()};
        }
        if (sub == "pdata") {
            if (bare || w.size() - 2 > max_pdata_bytes) return {error(bad_arguments)};
            std::uint8_t bytes[max_pdata_bytes];
            const std::size_t n = w.size() - 2;
            for (std::size_t i = 0; i < n; ++i)
                if (!parse_hex_byte(w[i + 2], bytes[i])) return {error(bad_arguments)};
            if (!page_open) return {error("no page")};
            if (page_fill + n > page.size()) return {error("page full")};
            std::copy(bytes, bytes + n, page.begin() + static_cast<std::ptrdiff_t>(page_fill));
            page_fill += n;
            return {ok()};
        }
        if (sub == "pstore") {
            std::int64_t j = 0;
            if (w.size() != 3 || !parse_integer(w[2], j)) return {error(bad_arguments)};
            if (j < 0 || j >= static_cast<std::int64_t>(options.page_count))
                return {error(out_of_range)};
            if (auto e = needs_stopped()) return {*e};
            if (!page_open) return {error("no page")};
            const auto index = static_cast<std::size_t>(j);
            std::copy(page.begin(), page.end(),
                      flash.begin() + static_cast<std::ptrdiff_t>(index * options.page_size));
            stored_fill[index] = static_cast<long>(page_fill);
            page_open = false;
            // The old script is damaged from the first stored page on.
            script_valid = false;
            script_size = 0;
            return {ok()};
        }
        if (sub == "pfix") {
            std::int64_t size = 0;
            if (w.size() != 3 || !parse_integer(w[2], size)) return {error(bad_arguments)};
            if (size < 1 || size > static_cast<std::int64_t>(capacity()))
                return {error(out_of_range)};
            if (auto e = needs_stopped()) return {*e};
            // Valid only when the pages stored since the last fix hold exactly `size` bytes
            // from the start: full pages, then the last one with the rest.
            const auto total = static_cast<std::size_t>(size);
            const std::size_t ps = options.page_size;
            const std::size_t pages = (total + ps - 1) / ps;
            bool complete = true;
            for (std::size_t j = 0; j < pages; ++j) {
                const std::size_t expected = j + 1 < pages ? ps : total - j * ps;
                if (stored_fill[j] != static_cast<long>(expected)) complete = false;
            }
            std::fill(stored_fill.begin(), stored_fill.end(), -1);
            if (!complete) {
                script_valid = false;
                script_size = 0;
                return {error("size mismatch")};
            }
            script_valid = true;
            script_size = total;
            return {ok()};
        }
        if (sub == "erase") {
            if (!bare) return {error(bad_arguments)};
            if (auto e = needs_stopped()) return {*e};
            format_flash();
            return {ok()};
        }
        if (sub == "autostart")
            return {integer_setting(w, 2, autostart ? 1 : 0, 0, 1,
                                    [this](int v) { autostart = v != 0; })};
        return {error(unknown_command)};
    }

    std::vector<std::string> execute(std::string_view line)
    {
        if (!powered) return {};
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto w = split_words(line);
        if (w.empty()) return {};
        catch_up();
        const std::string_view command = w[0];
        if (command == "tr") {
            if (w.size() != 1) return {error(bad_arguments)};
            return {measurement()};
        }
        if (command == "get_tcoef") return {tcoef(w, false)};
        if (command == "set_tcoef") return {tcoef(w, true)};
        if (command == "get_fparam") return {fparam(w, false)};
        if (command == "set_fparam") return {fparam(w, true)};
        if (command == "time") return {time_setting(w)};
        if (command == "tunit") return {unit_setting(w)};
        if (command == "decimal")
            return {integer_setting(w, 1, decimals, 1, 3, [this](int v) { decimals = v; })};
        if (command == "filter")
            return {
                integer_setting(w, 1, filter ? 1 : 0, 0, 1, [this](int v) { filter = v != 0; })};
        if (command == "get_rcoef") return {rcoef(w, false)};
        if (command == "set_rcoef") return {rcoef(w, true)};
        if (command == "rclb") return {calibrate(w)};
        if (command == "log") return {log_command(w)};
        if (command == "script") return script_command(line, w);
        return {error(unknown_command)};
    }

    void apply(Thermometer_options o)
    {
        // Settle what happened under the old options first.
        catch_up();
        normalize(o);
        const bool reformat =
            o.page_count != options.page_count || o.page_size != options.page_size;
        const bool new_period = o.unsolicited_period != options.unsolicited_period;
        if (!o.clock) o.clock = Time_source(steady_seconds);
        // Device time goes on from where it is, whatever the new clock reads.
        const double device_seconds = clock() - origin;
        clock = o.clock;
        origin = clock() - device_seconds;
        if (!std::isfinite(origin)) origin = 0;
        options = std::move(o);
        if (reformat) format_flash();
        while (log.size() > options.log_capacity) log.pop_front();
        if (new_period) next_unsolicited_ms = now_ms() + period_ms(options.unsolicited_period);
    }

    void power_on()
    {
        if (powered) return;
        powered = true;
        const std::int64_t now = now_ms();
        for (auto& ch : channels) ch.window.clear();
        next_sample_ms = now;
        next_log_ms = now + period_ms(log_s);
        next_unsolicited_ms = now + period_ms(options.unsolicited_period);
        page_open = false;
        running = autostart && script_valid;
    }

    void power_off()
    {
        if (!powered) return;
        catch_up();
        powered = false;
        running = false;
        page_open = false;
    }
};

// --- Thermometer ---

Thermometer::Thermometer(Thermometer_options options) : state_(std::make_unique<State>())
{
    State& s = *state_;
    std::vector<Log_record> initial = std::move(options.initial_log);
    normalize(options);
    s.options = std::move(options);
    if (!s.options.clock) s.options.clock = Time_source(steady_seconds);
    s.clock = s.options.clock;
    s.origin = s.clock();
    if (!std::isfinite(s.origin)) s.origin = 0;
    s.format_flash();
    for (const auto& record : initial) s.append_log(record);
    s.next_sample_ms = 0;
    s.next_log_ms = s.period_ms(s.log_s);
    s.next_unsolicited_ms = s.period_ms(s.options.unsolicited_period);
}

Thermometer::~Thermometer() = default;

std::vector<std::string> Thermometer::execute(std::string_view line)
{
    std::lock_guard lock(mutex_);
    return state_->execute(line);
}

std::optional<std::string> Thermometer::unsolicited()
{
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.powered || s.options.unsolicited_period <= 0) return std::nullopt;
    const std::int64_t now = s.now_ms();
    if (now < s.next_unsolicited_ms) return std::nullopt;
    // Lines missed while nobody listened are not made up for.
    const std::int64_t step = s.period_ms(s.options.unsolicited_period);
    s.next_unsolicited_ms += ((now - s.next_unsolicited_ms) / step + 1) * step;
    return s.options.unsolicited_text + "\r\n";
}

Thermometer::Answer_plan Thermometer::plan_answer(bool command_answer)
{
    std::lock_guard lock(mutex_);
    Thermometer_options& o = state_->options;
    Answer_plan plan{Fault::none, o.fault_after_reports, o.latency, o.usb_timing, o.trickle_period};
    if (!command_answer || o.fault == Fault::none) return plan;
    plan.fault = o.fault;
    if (o.fault_answers > 0 && --o.fault_answers == 0) o.fault = Fault::none;
    return plan;
}

bool Thermometer::usb_timing() const
{
    std::lock_guard lock(mutex_);
    return state_->options.usb_timing;
}

void Thermometer::power_off()
{
    std::lock_guard lock(mutex_);
    state_->power_off();
}

void Thermometer::power_on()
{
    std::lock_guard lock(mutex_);
    state_->power_on();
}

bool Thermometer::powered() const
{
    std::lock_guard lock(mutex_);
    return state_->powered;
}

Thermometer_options Thermometer::options() const
{
    std::lock_guard lock(mutex_);
    return state_->options;
}

void Thermometer::set_options(Thermometer_options options)
{
    std::lock_guard lock(mutex_);
    state_->apply(std::move(options));
}

void Thermometer::update_options(const std::function<void(Thermometer_options&)>& change)
{
    std::lock_guard lock(mutex_);
    Thermometer_options options = state_->options;
    change(options);
    state_->apply(std::move(options));
}

double Thermometer::seconds() const
{
    std::lock_guard lock(mutex_);
    return static_cast<double>(state_->now_ms()) * 1e-3;
}

std::vector<Log_record> Thermometer::log() const
{
    std::lock_guard lock(mutex_);
    state_->catch_up();
    return {state_->log.begin(), state_->log.end()};
}

void Thermometer::set_log(std::vector<Log_record> records)
{
    std::lock_guard lock(mutex_);
    state_->catch_up();
    state_->log.clear();
    for (const auto& record : records) state_->append_log(record);
}

Bytes Thermometer::script() const
{
    std::lock_guard lock(mutex_);
    const State& s = *state_;
    if (!s.script_valid) return {};
    return Bytes(s.flash.begin(), s.flash.begin() + static_cast<std::ptrdiff_t>(s.script_size));
}

bool Thermometer::script_running() const
{
    std::lock_guard lock(mutex_);
    return state_->running;
}

}  // namespace sim
