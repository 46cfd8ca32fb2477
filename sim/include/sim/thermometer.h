// SPDX-License-Identifier: LGPL-2.1-or-later
// The virtual thermometer: the device's side of the text protocol, plugged into the simulated
// HID bus. Thermometer is the instrument (sensors, reference, filter, settings, log, script
// flash); ThermometerPeer is its USB side (reports, lines, timing, faults); plugThermometer()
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
struct CvdFactors
{
    double r0 = 100.0;
    double a = 3.9083e-3;
    double b = -5.775e-7;
    double c = -4.183e-12;
};

// The IEC 60751 set for Pt100 sensors: the factory setting of both channels.
inline constexpr CvdFactors iec60751{100.0, 3.9083e-3, -5.775e-7, -4.183e-12};

// Resistance at t (°C): the forward equation, with the C term below 0 °C.
double cvdResistance(const CvdFactors& f, double t);
// Temperature (°C) from resistance as the thermometer's firmware computes it: the root of
// the quadratic part, refined by halving to 0.0001 °C below R0. Not finite when the factors
// give no temperature.
double cvdTemperature(const CvdFactors& f, double r);

// Time as the thermometer sees it: seconds on a monotonic clock.
using TimeSource = std::function<double()>;

// A clock that tests move by hand, so that drift, log and "@" timing need no real waits.
// Thread-safe.
class ManualClock : public std::enable_shared_from_this<ManualClock>
{
public:
    static std::shared_ptr<ManualClock> create(double startSeconds = 0);
    double now() const;
    void advance(double seconds);
    // A time source reading this clock (it keeps the clock alive).
    TimeSource source();

private:
    explicit ManualClock(double startSeconds);
    std::atomic<std::int64_t> microseconds_;
};

// One measuring input: what is connected to it and how its true temperature behaves.
struct ChannelOptions
{
    bool connected = true;           // false: T and R answer "inf"
    std::optional<double> resistor;  // a fixed resistor (ohms) in place of the sensor
    CvdFactors sensor;               // the sensor's true factors
    double temperature = 22.5;       // mean true temperature, °C
    double waveAmplitude = 0.05;     // slow drift around it, °C
    double wavePeriod = 1200;        // s; 0: no drift
    double noise = 0.002;            // fluctuation of the true temperature, °C (sigma)
};

// A stirred bath that both sensors sit in, stepping through a list of set points, as in a
// comparison calibration: set point k is set at start + k * hold and approached exponentially
// from wherever the bath then is; after the last one's hold the bath stays at it.
struct BathProgram
{
    std::vector<double> steps;  // set points, °C (at most 1000); empty: no bath
    double hold = 1800;         // s each set point is held (at least 1)
    double timeConstant = 90;   // s of the exponential approach; 0: at once
    double start = 0;           // device time (s) at which the first set point is set
    double initial = 22.5;      // °C of the bath before the start
    double noise = 0.0005;      // the bath's fluctuation at each sensor, °C (sigma)
};

// The bath's temperature (°C, without noise) at device time `seconds`.
double bathTemperature(const BathProgram& bath, double seconds);

// A program as QEV_SIM_BATH gives it: set points in °C separated by commas, optionally
// followed by "/" and the hold time and by "/" and the time constant, both in seconds, e.g.
// "-40,0,50,100,150" or "-40,0,50,100,150/1200/60". Spaces around numbers are allowed;
// anything else, an empty list, a set point outside -200..850 °C, a hold below 1 s or a
// negative time constant gives nothing.
std::optional<BathProgram> parseBathProgram(std::string_view text);

enum class Fault {
    None,
    NoAnswer,         // the command is carried out, its answer never sent
    NoEndByte,        // the answer comes without its 0x04
    OversizedReport,  // the answer's first report declares one byte more than a report holds
    UnplugMidAnswer,  // after faultAfterReports reports of the answer the device is unplugged
    Garbage,          // random bytes (no 0x04) in place of the answer's text, then 0x04
    Trickle,          // the answer's text one byte per report, tricklePeriod apart, no 0x04
};

// One record of the measurement log: the two temperatures as the device showed them.
struct LogRecord
{
    double t1 = 0;
    double t2 = 0;
    int decimals = 3;  // digits after the point when printed; a value not finite prints "inf"
};

struct ThermometerOptions
{
    ThermometerOptions();
    // What `QevGraph --simulate` plugs: default physics, 5 ms answer latency, USB frame timing.
    static ThermometerOptions realistic();
    // What the sim backend plugs for QEV_SIM_DEVICES: realistic(), with the bath program of
    // QEV_SIM_BATH when that is set (a text parseBathProgram does not take is reported on
    // stderr and ignored), the latency of QEV_SIM_LATENCY and the flash geometry of
    // QEV_SIM_PAGES ("COUNTxSIZE").
    static ThermometerOptions fromEnvironment();

    // --- physics ---
    std::array<ChannelOptions, 2> channels;
    // The internal reference's error: the raw reading is gain * R + offset (before k and b).
    double referenceGain = 1.0 + 32e-6;
    double referenceOffset = 0.0021;  // ohms
    double resistanceNoise = 0.0002;  // measurement noise, ohms (sigma)
    std::uint64_t seed = 1;           // noise is a pure function of seed, channel and time
    TimeSource clock;                 // empty: the steady clock
    // With set points, every channel with a sensor is in this bath: its own temperature,
    // wave and noise are not used.
    BathProgram bath;

    // --- memory (flash); changing page geometry at run time erases the script ---
    std::size_t pageCount = 8;          // 1..1024
    std::size_t pageSize = 256;         // 16..4096
    std::size_t logCapacity = 10000;    // 1..1000000 records; the oldest are dropped
    std::vector<LogRecord> initialLog;  // used when the thermometer is created
    // A file that keeps the flash (settings, factors, filters, reference correction, log,
    // script) from one process to the next, as a real device keeps it across runs of a
    // program: read when the thermometer is created (a missing or unreadable file leaves the
    // factory state, and so does an item outside what the device keeps; a script stored with
    // autostart set runs, as after power-on) and when a host takes the thermometer after
    // another process changed it, written in place after every command. While a host holds
    // the thermometer the file is locked (claimFlash), so that two processes sharing it never
    // lose each other's writes. Empty: none.
    std::string flashFile;

    // --- link ---
    std::chrono::microseconds latency{0};  // from a command line's LF to its answer
    bool usbTiming = false;                // input reports 1 ms apart, each host write takes 1 ms
    double unsolicitedPeriod = 0;          // s between "@" lines; 0: none
    std::string unsolicitedText = "@ battery 87%";

    // --- script and faults ---
    bool scriptRefusesStop = false;  // "script stop" answers "ok" but the script keeps running
    int scriptError = 0;             // the error code "script info" reports
    Fault fault = Fault::None;
    int faultAnswers = -1;      // command answers the fault spoils before it clears; -1: all
    int faultAfterReports = 1;  // UnplugMidAnswer: reports that still go out
    std::chrono::milliseconds tricklePeriod{1500};  // trickle: from one report to the next
};

class Firmware;

// The instrument. Every member is thread-safe.
class Thermometer
{
public:
    explicit Thermometer(ThermometerOptions options = {});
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
    struct AnswerPlan
    {
        Fault fault;
        int afterReports;
        std::chrono::microseconds latency;
        bool usbTiming;
        std::chrono::milliseconds tricklePeriod;
    };
    AnswerPlan planAnswer(bool commandAnswer);
    bool usbTiming() const;

    // Exclusive use of the flash file (ThermometerOptions::flashFile) by one host at a time,
    // also across processes: an advisory flock(2) lock on the file, as the library takes on a
    // real thermometer's node. claimFlash() is false while another holds it; taking it reads
    // the file again when it changed since this thermometer last read or wrote it (a power-on
    // with that flash). Claims are counted; the last release lets go. Without a flash file
    // both do nothing and the claim always succeeds.
    bool claimFlash();
    void releaseFlash();

    // Power: off keeps the flash (factors, settings, log, script), on restarts the rest.
    void powerOff();
    void powerOn();
    bool powered() const;

    // The options now (a fault's countdown shows in faultAnswers). setOptions() takes them
    // as a whole; updateOptions() changes them in place, atomically (the change function
    // runs under the thermometer's lock and must not call back into it).
    ThermometerOptions options() const;
    void setOptions(ThermometerOptions options);
    void updateOptions(const std::function<void(ThermometerOptions&)>& change);

    // State, for tests.
    double seconds() const;  // device time: seconds since it was created
    std::vector<LogRecord> log() const;
    void setLog(std::vector<LogRecord> records);
    Bytes script() const;  // the stored script's bytes; empty when none is valid
    bool scriptRunning() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<Firmware> firmware_;  // the instrument's parts, under mutex_
};

// The thermometer's USB side: collects the payload bytes of output reports into lines,
// answers each completed line, and frames the answers (text, 0x04) into input reports.
class ThermometerPeer final : public Peer
{
public:
    static constexpr std::size_t maxLine = 4096;  // longer lines are dropped with an error

    explicit ThermometerPeer(std::shared_ptr<Thermometer> model);
    const std::shared_ptr<Thermometer>& model() const { return model_; }

    void onOutputReport(Device& device, std::span<const std::uint8_t> report) override;
    void onInputWanted(Device& device) override;
    // The model's flash file lock (Thermometer::claimFlash).
    bool onClaim(Device& device) override;
    void onRelease(Device& device) override;
    std::string lockFile() const override;

    // Sends a text and 0x04 now, as an unsolicited answer (no fault applies).
    void sendText(Device& device, std::string_view text);
    // Forgets a partly received line (a power cycle).
    void reset();

private:
    void pushAnswer(Device& device, std::string_view text, bool commandAnswer);
    void unplugIfDue(Device& device, std::unique_lock<std::mutex>& lock);

    const std::shared_ptr<Thermometer> model_;
    std::mutex mutex_;
    std::string line_;
    bool overlong_ = false;
    bool unplugPending_ = false;
    std::uint64_t garbageState_ = 0;
};

// A thermometer on the bus and the handles to steer it.
class PluggedThermometer
{
public:
    // Constructing one plugs it into the process-wide bus.
    PluggedThermometer(DeviceConfig config, std::shared_ptr<ThermometerPeer> peer);

    std::shared_ptr<Device> device() const;  // the current connection (new after replug)
    Thermometer& model() const { return *peer_->model(); }
    ThermometerPeer& peer() const { return *peer_; }
    ThermometerOptions options() const { return model().options(); }
    void setOptions(ThermometerOptions options) { model().setOptions(std::move(options)); }
    void updateOptions(const std::function<void(ThermometerOptions&)>& change)
    {
        model().updateOptions(change);
    }

    // Unplugs the device (powering it off); replug() powers it on and plugs it again as a new
    // connection with the same serial. The flash state survives.
    void unplug();
    void replug();
    // Sends a text and 0x04 as an unsolicited answer.
    void sendText(std::string_view text);

private:
    const DeviceConfig config_;
    const std::shared_ptr<ThermometerPeer> peer_;
    mutable std::mutex mutex_;
    std::shared_ptr<Device> device_;
};

// Plugs a thermometer into the process-wide bus. The config gives the USB side (its serial
// number at least); its strings default to those of a real thermometer.
std::shared_ptr<PluggedThermometer> plugThermometer(DeviceConfig config,
                                                    ThermometerOptions options = {});
std::shared_ptr<PluggedThermometer> plugThermometer(std::wstring serial,
                                                    ThermometerOptions options = {});

// The thermometer model behind a device on the bus; nullptr when it is not a thermometer.
std::shared_ptr<Thermometer> thermometerOf(const Device& device);

}  // namespace sim
