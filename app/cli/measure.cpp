// SPDX-License-Identifier: GPL-3.0-or-later
// measure: the values of one thermometer, or of several on one tick, as lines.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "acquisition.h"
#include "commands.h"
#include "core/base/numbers.h"
#include "core/recording/recording.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

std::string csvValue(float value, int decimals)
{
    if (std::isnan(value)) return {};
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

// The channel's name with its unit, as the csv header and the json keys carry it: T1_degC,
// R1_ohm; a temperature without a unit when the device named none.
std::string channelKey(std::size_t channel, const std::string& temperatureUnit)
{
    const std::string name = channelNames[channel];
    if (channel % 2 == 1) return name + "_ohm";
    return temperatureUnit.empty() ? name : name + "_" + temperatureUnit;
}

// A tag value of InfluxDB's line protocol: commas, spaces and "=" escaped.
std::string influxTag(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '=' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// One line of InfluxDB's line protocol: measurement qev, tag serial, the channels that have a
// value as float fields, the time in nanoseconds since the Unix epoch. Empty when no channel
// has a value (a line needs a field).
std::string influxLine(const std::string& serial, const core::Measurement& values,
                       std::chrono::system_clock::time_point wall)
{
    std::string fields;
    for (std::size_t c = 0; c < 4; ++c) {
        if (!std::isfinite(values[c])) continue;
        if (!fields.empty()) fields += ",";
        fields += std::string(channelNames[c]) + "=" +
                  core::formatFixed(static_cast<double>(values[c]), decimalsOf(c));
    }
    if (fields.empty()) return {};
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count();
    return "qev,serial=" + influxTag(serial) + " " + fields + " " + std::to_string(nanoseconds) +
           "\n";
}

}  // namespace

int measureCommand(const GlobalOptions& global, const MeasureCommandOptions& options)
{
    core::MeasureOptions run;
    if (const auto error = core::checkMeasureOptions(options.run, run))
        return reportFieldError(*error);
    const MeasureFormat format = global.json ? MeasureFormat::Json : options.format;
    // One line per thermometer and tick, each with its serial: -d several times.
    std::vector<std::string> wanted = global.devices;
    if (wanted.empty()) wanted.emplace_back();
    if (wanted.size() > 1 && format == MeasureFormat::Qev)
        return reportError(ExitUsage, "a .qev recording holds one thermometer: give -d once",
                           "format");
    struct Measured
    {
        std::string serial;
        std::unique_ptr<Session> session;
    };
    std::vector<Measured> thermometers;
    for (const auto& serial : wanted) {
        const QevHandle handle = chooseThermometer(serial);
        if (handle == 0) return ExitNoDevice;
        thermometers.push_back({serialOf(handle), std::make_unique<Session>(handle)});
    }

    core::Recording recording;  // the .qev format's time base
    std::string unit;
    // Line protocol names no unit (its fields are T1..R2).
    if (format != MeasureFormat::Qev && format != MeasureFormat::Influx) {
        for (std::size_t i = 0; i < thermometers.size(); ++i) {
            int failure = 0;
            const std::string its = temperatureUnit(*thermometers[i].session, failure);
            if (failure != 0) return reportDeviceFailure("measure", failure);
            // The csv header names the unit once: thermometers set apart are measured apart.
            if (i > 0 && its != unit && format == MeasureFormat::Csv)
                return reportError(ExitUsage,
                                   "the thermometers measure temperatures in different units (" +
                                       thermometers.front().serial + ": " + unit + ", " +
                                       thermometers[i].serial + ": " + its +
                                       "); measure them apart or with --json");
            if (i == 0) unit = its;
        }
    }
    std::array<std::string, 4> keys;
    for (std::size_t c = 0; c < 4; ++c) keys[c] = channelKey(c, unit);
    std::string serials;
    std::string serialsJson;
    for (const auto& thermometer : thermometers) {
        serials += (serials.empty() ? "" : ",") + thermometer.serial;
        serialsJson += (serialsJson.empty() ? "" : ",") + jsonString(thermometer.serial);
    }

    const auto startWall = std::chrono::system_clock::now();
    const auto start = std::chrono::steady_clock::now();
    bool written = true;
    switch (format) {
        case MeasureFormat::Qev:
            recording.addSegmentHeader();
            written = writeOut(recording.lines().line(0) + "\r\n");
            break;
        case MeasureFormat::Csv: {
            std::string header =
                "# start=" + isoTime(startWall) + " serial=" + serials + "\ntime,elapsed_s,serial";
            for (const auto& key : keys) header += "," + key;
            written = writeOut(header + "\n");
            break;
        }
        case MeasureFormat::Json:
            written = writeOut("{\"start\":" + jsonString(isoTime(startWall)) +
                               (thermometers.size() == 1 ? ",\"serial\":" + jsonString(serials)
                                                         : ",\"serials\":[" + serialsJson + "]") +
                               "}\n");
            break;
        case MeasureFormat::Influx:
            // No header: Telegraf's exec and socket inputs take the lines as they come.
            break;
    }
    if (!written) return ExitFailure;

    const auto interval = secondsToDuration(run.interval);
    for (long long i = 0; run.count == 0 || i < run.count; ++i) {
        if (i > 0) sleepUntil(start + i * interval);
        if (stopRequested()) break;
        // Every thermometer measures at once; the lines of a tick carry one time.
        for (auto& thermometer : thermometers) startMeasurement(*thermometer.session);
        std::vector<core::Measurement> measured(thermometers.size());
        int failure = 0;
        for (std::size_t t = 0; t < thermometers.size(); ++t) {
            const int result = finishMeasurement(*thermometers[t].session, measured[t]);
            if (failure == 0) failure = result;
        }
        if (failure != 0) return reportDeviceFailure("measure", failure);
        const auto now = std::chrono::steady_clock::now();
        const auto wall = std::chrono::system_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        std::string lines;
        for (std::size_t t = 0; t < thermometers.size(); ++t) {
            const core::Measurement& values = measured[t];
            const std::string& serial = thermometers[t].serial;
            switch (format) {
                case MeasureFormat::Qev:
                    lines += core::formatSampleLine(recording.recordingTime(recording.sampleTime()),
                                                    values) +
                             "\r\n";
                    break;
                case MeasureFormat::Csv:
                    lines += isoTime(wall) + "," + csvValue(static_cast<float>(elapsed), 3) + "," +
                             serial;
                    for (std::size_t c = 0; c < 4; ++c)
                        lines += "," + csvValue(values[c], decimalsOf(c));
                    lines += "\n";
                    break;
                case MeasureFormat::Json:
                    lines += "{\"time\":" + jsonString(isoTime(wall)) +
                             ",\"elapsed\":" + jsonNumber(elapsed, 3) +
                             ",\"serial\":" + jsonString(serial);
                    for (std::size_t c = 0; c < 4; ++c)
                        lines +=
                            "," + jsonString(keys[c]) + ":" + jsonNumber(values[c], decimalsOf(c));
                    lines += "}\n";
                    break;
                case MeasureFormat::Influx:
                    lines += influxLine(serial, values, wall);
                    break;
            }
        }
        if (!lines.empty() && !writeOut(lines)) return ExitFailure;
    }
    return ExitOk;
}

}  // namespace cli
