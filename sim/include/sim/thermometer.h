// The virtual thermometer: the device's side of the text protocol, plugged into the simulated
// HID bus. Thermometer is the instrument (sensors, reference, filter, settings, log, script
// flash); Thermometer_peer is its USB side (reports, lines, timing, faults); plug_thermometer()
// puts one on the bus and returns the control object that tests and benchmarks use.
// Every command and answer form is listed in sim/README.md.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bus.h"

namespace sim {

// Callendar-van Dusen factors of one platinum sensor.
struct Cvd_factors
{
    double r0 = 100.0;
    double a = 3.9083e-3;
    double b = -5.775e-7;
    double c = -4.183e-12;
};

// The IEC 60751 set for Pt100 sensors: the factory setting of both channels.
inline constexpr Cvd_factors iec_60751{100.0, 3.9083e-3, -5.775e-7, -4.183e-12};

// Resistance at t (°C): the forward equation, with the C term below 0 °C.
double cvd_resistance(const Cvd_factors& f, double t);
// Temperature (°C) from resistance as the thermometer's firmware computes it: the root of
// the quadratic part, refined by halving to 0.0001 °C below R0. Not finite when the factors
// give no temperature.
double cvd_temperature(const Cvd_factors& f, double r);

// Time as the thermometer sees it: seconds on a monotonic clock.
using Time_source = std::function<double()>;

// A clock that tests move by hand, so that drift, log and "@" timing need no real waits.
// Thread-safe.
class Manual_clock : public std::enable_shared_from_this<Manual_clock>
{
public:
    static std::shared_ptr<Manual_clock> create(double start_seconds = 0);
    double now() const;
    void advance(double seconds);
    // A time source reading this clock (it keeps the clock alive).
    Time_source source();

private:
    explicit Manual_clock(double start_seconds);
    std::atomic<std::int64_t> microseconds_;
};

// One measuring input: what is connected to it and how its true temperature behaves.
struct Channel_options
{
    bool connected = true;           // false: T and R answer "inf"
    std::optional<double> resistor;  // a fixed resistor (ohms) in place of the sensor
    Cvd_factors sensor;              // the sensor's true factors
    double temperature = 22.5;       // mean true temperature, °C
    double wave_amplitude = 0.05;    // slow drift around it, °C
    double wave_period = 1200;       // s; 0: no drift
    double noise = 0.002;            // fluctuation of the true temperature, °C (sigma)
};

// A stirred bath that both sensors sit in, stepping through a list of set points, as in a
// comparison calibration: set point k is set at start + k * hold and approached exponentially
// from wherever the bath then is; after the last one's hold the bath stays at it.
struct Bath_program
{
    std::vector<double> steps;  // set points, °C (at most 1000); empty: no bath
    double hold = 1800;         // s each set point is held (at least 1)
    double time_constant = 90;  // s of the exponential approach; 0: at once
    double start = 0;           // device time (s) at which the first set point is set
    double initial = 22.5;      // °C of the bath before the start
    double noise = 0.0005;      // the bath's fluctuation at each sensor, °C (sigma)
};

// The bath's temperature (°C, without noise) at device time `seconds`.
double bath_temperature(const Bath_program& bath, double seconds);

// A program as QEV_SIM_BATH gives it: set points in °C separated by commas, optionally
// followed by "/" and the hold time and by "/" and the time constant, both in seconds, e.g.
// "-40,0,50,100,150" or "-40,0,50,100,150/1200/60". Spaces around numbers are allowed;
// anything else, an empty list, a set point outside -200..850 °C, a hold below 1 s or a
// negative time constant gives nothing.
std::optional<Bath_program> parse_bath_program(std::string_view text);

enum class Fault {
    none,
    no_answer,          // the command is carried out, its answer never sent
    no_end_byte,        // the answer comes without its 0x04
    oversized_report,   // the answer's first report declares one byte more than a report holds
    unplug_mid_answer,  // after fault_after_reports reports of the answer the device is unplugged
    garbage,            // random bytes (no 0x04) in place of the answer's text, then 0x04
    trickle,            // the answer's text one byte per report, trickle_period apart, no 0x04
};

// One record of the measurement log: the two temperatures as the device showed them.
struct Log_record
{
    double t1 = 0;
    double t2 = 0;
    int decimals = 3;  // digits after the point when printed; a value not finite prints "inf"
};

struct Thermometer_options
{
    Thermometer_options();
    // What `QevGraph --simulate` plugs: default physics, 5 ms answer latency, USB frame timing.
    static Thermometer_options realistic();
    // What the sim backend plugs for QEV_SIM_DEVICES: realistic(), with the bath program of
    // QEV_SIM_BATH when that is set (a text parse_bath_program does not take is reported on
    // stderr and ignored).
    static Thermometer_options from_environment();

    // --- physics ---
    std::array<Channel_options, 2> channels;
    // The internal reference's error: the raw reading is gain * R + offset (before k and b).
    double reference_gain = 1.0 + 32e-6;
    double reference_offset = 0.0021;  // ohms
    double resistance_noise = 0.0002;  // measurement noise, ohms (sigma)
    std::uint64_t seed = 1;            // noise is a pure function of seed, channel and time
    Time_source clock;                 // empty: the steady clock
    // With set points, every channel with a sensor is in this bath: its own temperature,
    // wave and noise are not used.
    Bath_program bath;

    // --- memory (flash); changing page geometry at run time erases the script ---
    std::size_t page_count = 8;           // 1..1024
    std::size_t page_size = 256;          // 16..4096
    std::size_t log_capacity = 10000;     // 1..1000000 records; the oldest are dropped
    std::vector<Log_record> initial_log;  // used when the thermometer is created

    // --- link ---
    std::chrono::microseconds latency{0};  // from a command line's LF to its answer
    bool usb_timing = false;               // input reports 1 ms apart, each host write takes 1 ms
    double unsolicited_period = 0;         // s between "@" lines; 0: none
    std::string unsolicited_text = "@ battery 87%";

    // --- script and faults ---
    bool script_refuses_stop = false;  // "script stop" answers "ok" but the script keeps running
    int script_error = 0;              // the error code "script info" reports
    Fault fault = Fault::none;
    int fault_answers = -1;       // command answers the fault spoils before it clears; -1: all
    int fault_after_reports = 1;  // unplug_mid_answer: reports that still go out
    std::chrono::milliseconds trickle_period{1500};  // trickle: from one report to the next
};

// The instrument. Every member is thread-safe.
class Thermometer
{
public:
    explicit Thermometer(Thermometer_options options = {});
    ~Thermometer();
    Thermometer(const Thermometer&) = delete;
    Thermometer& operator=(const Thermometer&) = delete;

    // The answers to one command line (its bytes without the LF; a trailing CR is ignored):
    // none for a blank line, two for an accepted "script pass", otherwise one. Each ends with
    // "\r\n"; the 0x04 is the link's business.
    std::vector<std::string> execute(std::string_view line);
    // An unsolicited "@" line when one is due (text with "\r\n"), at most one per call.
    std::optional<std::string> unsolicited();
    // How the link sends the next answer. A command answer takes (and counts down) the
    // fault; unsolicited texts never carry one.
    struct Answer_plan
    {
        Fault fault;
        int after_reports;
        std::chrono::microseconds latency;
        bool usb_timing;
        std::chrono::milliseconds trickle_period;
    };
    Answer_plan plan_answer(bool command_answer);
    bool usb_timing() const;

    // Power: off keeps the flash (factors, settings, log, script), on restarts the rest.
    void power_off();
    void power_on();
    bool powered() const;

    // The options now (a fault's countdown shows in fault_answers). set_options() takes them
    // as a whole; update_options() changes them in place, atomically (the change function
    // runs under the thermometer's lock and must not call back into it).
    Thermometer_options options() const;
    void set_options(Thermometer_options options);
    void update_options(const std::function<void(Thermometer_options&)>& change);

    // State, for tests.
    double seconds() const;  // device time: seconds since it was created
    std::vector<Log_record> log() const;
    void set_log(std::vector<Log_record> records);
    Bytes script() const;  // the stored script's bytes; empty when none is valid
    bool script_running() const;

private:
    struct State;
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
};

// The thermometer's USB side: collects the payload bytes of output reports into lines,
// answers each completed line, and frames the answers (text, 0x04) into input reports.
class Thermometer_peer final : public Peer
{
public:
    static constexpr std::size_t max_line = 4096;  // longer lines are dropped with an error

    explicit Thermometer_peer(std::shared_ptr<Thermometer> model);
    const std::shared_ptr<Thermometer>& model() const { return model_; }

    void on_output_report(Device& device, std::span<const std::uint8_t> report) override;
    void on_input_wanted(Device& device) override;

    // Sends a text and 0x04 now, as an unsolicited answer (no fault applies).
    void send_text(Device& device, std::string_view text);
    // Forgets a partly received line (a power cycle).
    void reset();

private:
    void push_answer(Device& device, std::string_view text, bool command_answer);
    void unplug_if_due(Device& device, std::unique_lock<std::mutex>& lock);

    const std::shared_ptr<Thermometer> model_;
    std::mutex mutex_;
    std::string line_;
    bool overlong_ = false;
    bool unplug_pending_ = false;
    std::uint64_t garbage_state_ = 0;
};

// A thermometer on the bus and the handles to steer it.
class Plugged_thermometer
{
public:
    // Constructing one plugs it into the process-wide bus.
    Plugged_thermometer(Device_config config, std::shared_ptr<Thermometer_peer> peer);

    std::shared_ptr<Device> device() const;  // the current connection (new after replug)
    Thermometer& model() const { return *peer_->model(); }
    Thermometer_peer& peer() const { return *peer_; }
    Thermometer_options options() const { return model().options(); }
    void set_options(Thermometer_options options) { model().set_options(std::move(options)); }
    void update_options(const std::function<void(Thermometer_options&)>& change)
    {
        model().update_options(change);
    }

    // Unplugs the device (powering it off); replug() powers it on and plugs it again as a new
    // connection with the same serial. The flash state survives.
    void unplug();
    void replug();
    // Sends a text and 0x04 as an unsolicited answer.
    void send_text(std::string_view text);

private:
    const Device_config config_;
    const std::shared_ptr<Thermometer_peer> peer_;
    mutable std::mutex mutex_;
    std::shared_ptr<Device> device_;
};

// Plugs a thermometer into the process-wide bus. The config gives the USB side (its serial
// number at least); its strings default to those of a real thermometer.
std::shared_ptr<Plugged_thermometer> plug_thermometer(Device_config config,
                                                      Thermometer_options options = {});
std::shared_ptr<Plugged_thermometer> plug_thermometer(std::wstring serial,
                                                      Thermometer_options options = {});

// The thermometer model behind a device on the bus; nullptr when it is not a thermometer.
std::shared_ptr<Thermometer> thermometer_of(const Device& device);

}  // namespace sim
