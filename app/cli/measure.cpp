// measure.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "acquisition.h"
#include "commands.h"
#include "core/helper.h"
#include "core/recording.h"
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
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    const std::string serial = serialOf(handle);
    Session session(handle);

    const MeasureFormat format = global.json ? MeasureFormat::Json : options.format;
    core::Recording recording;  // the .qev format's time base
    std::string unit;
    if (format != MeasureFormat::Qev && format != MeasureFormat::Influx) {
        int failure = 0;
        unit = temperatureUnit(session, failure);
        if (failure != 0) return reportDeviceFailure("measure", failure);
    }
    std::array<std::string, 4> keys;
    for (std::size_t c = 0; c < 4; ++c) keys[c] = channelKey(c, unit);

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
                "# start=" + isoTime(startWall) + " serial=" + serial + "\ntime,elapsed_s,serial";
            for (const auto& key : keys) header += "," + key;
            written = writeOut(header + "\n");
            break;
        }
        case MeasureFormat::Json:
            written = writeOut("{\"start\":" + jsonString(isoTime(startWall)) +
                               ",\"serial\":" + jsonString(serial) + "}\n");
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
        core::Measurement values;
        if (const int failure = measureOnce(session, values))
            return reportDeviceFailure("measure", failure);
        const auto now = std::chrono::steady_clock::now();
        const auto wall = std::chrono::system_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        std::string line;
        switch (format) {
            case MeasureFormat::Qev:
                line = core::formatSampleLine(recording.recordingTime(recording.sampleTime()),
                                              values) +
                       "\r\n";
                break;
            case MeasureFormat::Csv:
                line =
                    isoTime(wall) + "," + csvValue(static_cast<float>(elapsed), 3) + "," + serial;
                for (std::size_t c = 0; c < 4; ++c)
                    line += "," + csvValue(values[c], decimalsOf(c));
                line += "\n";
                break;
            case MeasureFormat::Json:
                line = "{\"time\":" + jsonString(isoTime(wall)) +
                       ",\"elapsed\":" + jsonNumber(elapsed, 3) +
                       ",\"serial\":" + jsonString(serial);
                for (std::size_t c = 0; c < 4; ++c)
                    line += "," + jsonString(keys[c]) + ":" + jsonNumber(values[c], decimalsOf(c));
                line += "}\n";
                break;
            case MeasureFormat::Influx:
                line = influxLine(serial, values, wall);
                break;
        }
        if (!line.empty() && !writeOut(line)) return ExitFailure;
    }
    return ExitOk;
}

}  // namespace cli
