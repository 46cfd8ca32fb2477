// record: a .qev recording for headless loggers that run for days. A measurement that fails is
// tried again; an unplugged thermometer is waited for and the recording goes on in the same
// file behind a new segment header, as the window's recording does after a restart.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "acquisition.h"
#include "commands.h"
#include "core/file_names.h"
#include "core/journal.h"
#include "core/recording.h"
#include "device.h"
#include "output.h"
#include "system.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// Where the recording's lines go: its own crash-safe file (the journal: each line one write,
// flushed to disk every few seconds), or a stream written as it grows (standard output, a
// FIFO, a character device).
class LineSink
{
public:
    virtual ~LineSink() = default;
    // Writes the lines `values` gained since the last call. False, with the error reported,
    // when they could not be written: the recording then ends.
    virtual bool append(const core::ValuesStore& values) = 0;
};

class JournalSink final : public LineSink
{
public:
    explicit JournalSink(std::unique_ptr<core::Journal> journal) : journal_(std::move(journal)) {}
    bool append(const core::ValuesStore& values) override
    {
        const bool written = journal_->appendNewLines(values);
        const auto failed = journal_->takeFailure();
        if (!failed && written) return true;
        reportError(ExitFailure, failed.value_or("cannot write the file"));
        return false;
    }

private:
    std::unique_ptr<core::Journal> journal_;
};

class StreamSink final : public LineSink
{
public:
    StreamSink(int fd, bool owned, std::string name)
        : fd_(fd), owned_(owned), name_(std::move(name))
    {
    }
    ~StreamSink() override
    {
        if (owned_) system::closeFile(fd_);
    }
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;

    bool append(const core::ValuesStore& values) override
    {
        std::string lines;
        for (; written_ < values.lineCount(); ++written_) lines += values.line(written_) + "\r\n";
        if (writeAll(fd_, lines)) return true;
        reportError(ExitFailure, "Cannot write " + name_ + ": " + std::strerror(errno));
        return false;
    }

private:
    int fd_;
    bool owned_;
    std::string name_;
    std::size_t written_ = 0;
};

// The sink for the name the user gave, holding the recording's lines so far; null (reported)
// when it cannot be made.
std::unique_ptr<LineSink> openSink(const std::string& name, const core::Recording& recording)
{
    std::unique_ptr<LineSink> sink;
    switch (outputKind(name)) {
        case OutputKind::Refused:
            return nullptr;
        case OutputKind::StandardOutput:
            sink = std::make_unique<StreamSink>(system::standardOutput(), false, "standard output");
            break;
        case OutputKind::InPlace: {
            const int fd = openInPlace(name);
            if (fd < 0) return nullptr;
            sink = std::make_unique<StreamSink>(fd, true, name);
            break;
        }
        case OutputKind::File: {
            // A new file: an existing one (a recording of last night) is never replaced.
            std::string error;
            auto journal =
                core::Journal::create(core::pathFromUtf8(name), recording.values(), &error);
            if (!journal) {
                reportError(ExitFailure, error);
                return nullptr;
            }
            return std::make_unique<JournalSink>(std::move(journal));
        }
    }
    if (!sink->append(recording.values())) return nullptr;
    return sink;
}

// Sleeps `seconds`, or less when a stop was requested or `end` (if any) comes first.
void pause(double seconds, std::optional<Clock::time_point> end)
{
    auto until = Clock::now() + secondsToDuration(seconds);
    if (end && *end < until) until = *end;
    sleepUntil(until);
}

// Waits for the thermometer with `serial` to be announced again; its new handle, or 0 when a
// stop or the end of the run came first.
QevHandle waitForReturn(const std::string& serial, std::optional<Clock::time_point> end)
{
    const std::wstring wide(serial.begin(), serial.end());
    for (;;) {
        QevEnumerate();
        const QevHandle handle = QevCheckoutBySerialNumber(wide.c_str());
        if (handle != 0 && QevIsHandleValid(handle)) return handle;
        if (stopRequested() || (end && Clock::now() >= *end)) return 0;
        pause(recordReplugPoll, end);
    }
}

std::string failureText(int result)
{
    return resultText(result) + " (result " + std::to_string(result) + ")";
}

}  // namespace

int recordCommand(const GlobalOptions& global, const RecordOptions& options)
{
    core::MeasureOptions run;
    if (const auto error = core::checkMeasureOptions(options.run, run))
        return reportFieldError(*error);
    QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    const std::string serial = serialOf(handle);
    // A file reaching the size limit fails with EFBIG, which the journal reports, instead of
    // ending the process.
    system::ignoreFileSizeLimit();

    core::Recording recording;
    recording.addSegmentHeader();
    const auto sink = openSink(options.output, recording);
    if (!sink) return ExitFailure;
    Session session(handle);

    int exitCode = ExitOk;
    std::size_t samples = 0;
    std::size_t leftOut = 0;
    bool sampled = false;
    core::PlainTime lastX = 0;
    const auto start = Clock::now();
    const auto interval = secondsToDuration(run.interval);
    std::optional<Clock::time_point> end;
    if (run.duration > 0) end = start + secondsToDuration(run.duration);
    const auto over = [&] { return stopRequested() || (end && Clock::now() >= *end); };

    // The first sample, and the first after a replug, are taken at once; the others on the
    // ticks of the interval. A late sample (retries, a slow answer) moves on to the next tick
    // still ahead instead of taking the missed ones in a burst.
    bool atOnce = true;
    for (long long tick = 0;;) {
        if (!atOnce) {
            const long long behind =
                interval.count() > 0 ? (Clock::now() - start) / interval : tick;
            tick = std::max(tick + 1, behind + 1);
            sleepUntil(start + tick * interval);
        }
        atOnce = false;
        if (over()) break;

        core::Measurement values;
        int failure = 0;
        bool unplugged = false;
        for (int attempt = 0; attempt <= recordRetries; ++attempt) {
            failure = measureOnce(session, values);
            if (failure == 0) break;
            // The library notices an unplug on its own thread; a failure of a gone
            // thermometer is no reason to try it again.
            if (!QevIsHandleValid(handle)) {
                unplugged = true;
                break;
            }
            if (attempt == recordRetries || over()) break;
            reportEvent("measurement failed: " + failureText(failure) + "; trying again (" +
                        std::to_string(attempt + 1) + " of " + std::to_string(recordRetries) + ")");
            pause(recordRetryPause, end);
        }
        if (unplugged) {
            reportEvent("thermometer " + serial + " is gone (" + failureText(failure) +
                        "); waiting for it to come back");
            const QevHandle back = waitForReturn(serial, end);
            if (back == 0) break;
            handle = back;
            session.setHandle(handle);
            recording.beginSegment(sampled, lastX);
            recording.addSegmentHeader();
            if (!sink->append(recording.values())) {
                exitCode = ExitFailure;
                break;
            }
            reportEvent("thermometer " + serial +
                        " is back; the recording goes on in a new segment");
            atOnce = true;
            continue;
        }
        if (failure != 0) {
            if (over()) break;
            ++leftOut;
            reportEvent("measurement failed: " + failureText(failure) + "; the sample is left out");
            continue;
        }
        lastX = recording.sampleTime();
        sampled = true;
        recording.appendSample(lastX, values);
        if (!sink->append(recording.values())) {
            exitCode = ExitFailure;
            break;
        }
        ++samples;
    }

    const std::string where = isStandardOutput(options.output) ? "standard output" : options.output;
    const std::string summary = std::to_string(samples) + " samples in " + where +
                                (leftOut ? ", " + std::to_string(leftOut) + " left out" : "");
    if (global.json && !isStandardOutput(options.output))
        writeOut("{\"file\":" + jsonString(options.output) + ",\"samples\":" +
                 std::to_string(samples) + ",\"left_out\":" + std::to_string(leftOut) + "}\n");
    else
        reportEvent(summary);
    return exitCode;
}

}  // namespace cli
