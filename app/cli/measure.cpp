// measure, record.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "commands.h"
#include "core/journal.h"
#include "core/recording.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

std::atomic<bool> stopFlag{false};

extern "C" void onStopSignal(int)
{
    stopFlag.store(true);
}

constexpr const char* channelNames[4] = {"T1", "R1", "T2", "R2"};

// Decimals of channel i: temperatures 4, resistances 5, as the device and the .qev file.
int decimalsOf(std::size_t channel)
{
    return channel % 2 == 0 ? 4 : 5;
}

std::string csvValue(float value, int decimals)
{
    if (std::isnan(value)) return {};
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

void writeLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Sleeps until `deadline`, or less when a stop was requested.
void sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    while (!stopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(100)));
    }
}

std::chrono::steady_clock::duration secondsToDuration(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

// One measurement; false (with the message written) when the device failed.
bool measureOnce(Session& session, core::Measurement& values, int& failure)
{
    const auto completion = session.run(core::CompletionId::Measure, [](auto& s) { s.measure(); });
    if (completion.result != 0) {
        std::fprintf(stderr, "qevctl: measure: %s (result %d)\n",
                     resultText(completion.result).c_str(), completion.result);
        failure = completion.result;
        return false;
    }
    if (const auto* measured = completion.record<core::Measurement>()) values = *measured;
    return true;
}

}  // namespace

bool stopRequested()
{
    return stopFlag.load();
}

void handleStopSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int measureCommand(const GlobalOptions& global, const MeasureOptions& options)
{
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);

    const MeasureFormat format = global.json ? MeasureFormat::Json : options.format;
    core::Recording recording;  // the .qev format's time base
    if (format == MeasureFormat::Qev) {
        recording.addSegmentHeader();
        writeLine(recording.values().line(0) + "\r\n");
    } else if (format == MeasureFormat::Csv) {
        writeLine("elapsed,T1,R1,T2,R2\n");
    }

    const auto start = std::chrono::steady_clock::now();
    const auto interval = secondsToDuration(options.interval);
    for (long long i = 0; options.count == 0 || i < options.count; ++i) {
        if (i > 0) sleepUntil(start + i * interval);
        if (stopRequested()) break;
        core::Measurement values;
        int failure = 0;
        if (!measureOnce(session, values, failure)) return deviceExitCode(failure);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string line;
        switch (format) {
            case MeasureFormat::Qev:
                line = core::formatSampleLine(recording.recordingTime(recording.sampleTime()),
                                              values) +
                       "\r\n";
                break;
            case MeasureFormat::Csv:
                line = csvValue(static_cast<float>(elapsed), 3);
                for (std::size_t c = 0; c < 4; ++c)
                    line += "," + csvValue(values[c], decimalsOf(c));
                line += "\n";
                break;
            case MeasureFormat::Json:
                line = "{\"elapsed\":" + jsonNumber(elapsed, 3);
                for (std::size_t c = 0; c < 4; ++c)
                    line += std::string(",\"") + channelNames[c] +
                            "\":" + jsonNumber(values[c], decimalsOf(c));
                line += "}\n";
                break;
        }
        writeLine(line);
    }
    return ExitOk;
}

int recordCommand(const GlobalOptions& global, const RecordOptions& options)
{
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    // A file reaching the size limit fails with EFBIG, which the journal reports, instead of
    // ending the process.
    ::signal(SIGXFSZ, SIG_IGN);

    core::Recording recording;
    recording.addSegmentHeader();
    std::string error;
    const auto file = core::Journal::create(options.output, recording.values(), &error);
    if (!file) {
        std::fprintf(stderr, "qevctl: %s\n", error.c_str());
        return ExitFailure;
    }
    Session session(handle);

    int exitCode = ExitOk;
    std::size_t samples = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto interval = secondsToDuration(options.interval);
    const auto end = start + secondsToDuration(options.duration);
    for (long long i = 0;; ++i) {
        if (i > 0) sleepUntil(start + i * interval);
        if (stopRequested()) break;
        if (options.duration > 0 && std::chrono::steady_clock::now() >= end) break;
        core::Measurement values;
        int failure = 0;
        if (!measureOnce(session, values, failure)) {
            exitCode = deviceExitCode(failure);
            break;
        }
        recording.appendSample(recording.sampleTime(), values);
        const bool written = file->appendNewLines(recording.values());
        if (const auto failed = file->takeFailure(); failed || !written) {
            std::fprintf(stderr, "qevctl: %s\n", failed.value_or("cannot write the file").c_str());
            exitCode = ExitFailure;
            break;
        }
        ++samples;
    }
    if (global.json)
        writeLine("{\"file\":" + jsonString(options.output) +
                  ",\"samples\":" + std::to_string(samples) + "}\n");
    else
        std::fprintf(stderr, "qevctl: %zu samples in %s\n", samples, options.output.c_str());
    return exitCode;
}

}  // namespace cli
