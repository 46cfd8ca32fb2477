// SPDX-License-Identifier: LGPL-2.1-or-later
// The virtual thermometer's public face: its options, the clock tests move by hand, and the
// instrument behind one lock. The instrument is in parts that own their data: the sensor model
// (sensor_model.h), the flash store (flash_store.h), the firmware that interprets commands
// holding both (firmware.h) and the wire text (wire_text.h). sim/README.md documents every
// command.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "firmware.h"
#include "sim/thermometer.h"

namespace sim {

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

// --- Thermometer ---

Thermometer::Thermometer(ThermometerOptions options)
    : firmware_(std::make_unique<Firmware>(std::move(options)))
{
}

Thermometer::~Thermometer() = default;

std::vector<std::string> Thermometer::execute(std::string_view line)
{
    std::lock_guard lock(mutex_);
    auto answers = firmware_->execute(line);
    firmware_->saveFlash();
    return answers;
}

std::optional<std::string> Thermometer::unsolicited()
{
    std::lock_guard lock(mutex_);
    return firmware_->unsolicited();
}

Thermometer::AnswerPlan Thermometer::planAnswer(bool commandAnswer)
{
    std::lock_guard lock(mutex_);
    ThermometerOptions& o = firmware_->options();
    AnswerPlan plan{Fault::None, o.faultAfterReports, o.latency, o.usbTiming, o.tricklePeriod};
    if (!commandAnswer || o.fault == Fault::None) return plan;
    plan.fault = o.fault;
    if (o.faultAnswers > 0 && --o.faultAnswers == 0) o.fault = Fault::None;
    return plan;
}

bool Thermometer::usbTiming() const
{
    std::lock_guard lock(mutex_);
    return firmware_->options().usbTiming;
}

bool Thermometer::claimFlash()
{
    std::lock_guard lock(mutex_);
    return firmware_->claimFlash();
}

void Thermometer::releaseFlash()
{
    std::lock_guard lock(mutex_);
    firmware_->releaseFlash();
}

void Thermometer::powerOff()
{
    std::lock_guard lock(mutex_);
    firmware_->powerOff();
}

void Thermometer::powerOn()
{
    std::lock_guard lock(mutex_);
    firmware_->powerOn();
}

bool Thermometer::powered() const
{
    std::lock_guard lock(mutex_);
    return firmware_->powered();
}

ThermometerOptions Thermometer::options() const
{
    std::lock_guard lock(mutex_);
    return firmware_->options();
}

void Thermometer::setOptions(ThermometerOptions options)
{
    std::lock_guard lock(mutex_);
    firmware_->apply(std::move(options));
}

void Thermometer::updateOptions(const std::function<void(ThermometerOptions&)>& change)
{
    std::lock_guard lock(mutex_);
    ThermometerOptions options = firmware_->options();
    change(options);
    firmware_->apply(std::move(options));
}

double Thermometer::seconds() const
{
    std::lock_guard lock(mutex_);
    return static_cast<double>(firmware_->nowMs()) * 1e-3;
}

std::vector<LogRecord> Thermometer::log() const
{
    std::lock_guard lock(mutex_);
    firmware_->catchUp();
    return firmware_->log();
}

void Thermometer::setLog(std::vector<LogRecord> records)
{
    std::lock_guard lock(mutex_);
    firmware_->setLog(records);
}

Bytes Thermometer::script() const
{
    std::lock_guard lock(mutex_);
    return firmware_->script();
}

bool Thermometer::scriptRunning() const
{
    std::lock_guard lock(mutex_);
    return firmware_->scriptRunning();
}

}  // namespace sim
