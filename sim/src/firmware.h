// SPDX-License-Identifier: LGPL-2.1-or-later
// The firmware: the command interpreter holding the sensor model and the flash store, with
// what lives in RAM only (device time, power, the running script, the page buffer of an
// upload, the "@" schedule). Not thread-safe: Thermometer calls it under its lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flash_store.h"
#include "sensor_model.h"
#include "sim/thermometer.h"

namespace sim {

class Firmware
{
public:
    explicit Firmware(ThermometerOptions options);

    // The answers to one command line; none while powered off or for a blank line.
    std::vector<std::string> execute(std::string_view line);
    // Writes the flash file when one is set and anything changed.
    void saveFlash() { flash_.save(); }
    // The "@" line when one is due.
    std::optional<std::string> unsolicited();

    // New options, settling what happened under the old ones first; device time goes on.
    void apply(ThermometerOptions options);
    ThermometerOptions& options() { return options_; }
    const ThermometerOptions& options() const { return options_; }

    void powerOn();
    void powerOff();
    bool powered() const { return powered_; }

    bool claimFlash();
    void releaseFlash() { flash_.release(); }

    // Device time in ms: never goes back, whatever the clock does.
    std::int64_t nowMs();
    // Samples and log records up to now.
    void catchUp();

    std::vector<LogRecord> log() const { return {flash_.log().begin(), flash_.log().end()}; }
    void setLog(const std::vector<LogRecord>& records);
    Bytes script() const { return flash_.script(); }
    bool scriptRunning() const { return running_; }

private:
    using Words = std::vector<std::string_view>;

    void format();
    std::string measurement() const;
    std::string factorsCommand(const Words& w, bool set);
    std::string filtersCommand(const Words& w, bool set);
    std::string timeSetting(const Words& w);
    std::string unitSetting(const Words& w);
    std::string referenceCommand(const Words& w, bool set);
    std::string calibrate(const Words& w);
    std::string logCommand(const Words& w);
    std::vector<std::string> scriptCommand(std::string_view line, const Words& w);

    ThermometerOptions options_;
    SensorModel sensors_;
    FlashStore flash_;

    TimeSource clock_;
    double origin_ = 0;  // clock reading at device time 0
    std::int64_t lastMs_ = 0;
    bool powered_ = true;
    bool running_ = false;
    bool pageOpen_ = false;
    Bytes page_;
    std::size_t pageFill_ = 0;
    std::int64_t nextUnsolicitedMs_ = 0;
};

}  // namespace sim
