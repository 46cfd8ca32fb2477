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
#include "broker.h"
#include "commands.h"
#include "core/file_names.h"
#include "core/recording_document.h"
#include "device.h"
#include "output.h"
#include "system.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// Where the recording's lines go besides its own crash-safe file (the document's journal: each
// line one write, flushed to disk every few seconds): a stream written as the recording grows
// (standard output, a FIFO, a character device). Either way a line that cannot be written
// ends the recording.
class StreamOut final : public core::RecordingObserver
{
public:
    StreamOut(const core::RecordingDocument& document, int fd, bool owned, std::string name)
        : document_(document), fd_(fd), owned_(owned), name_(std::move(name))
    {
    }
    ~StreamOut() override
    {
        if (owned_) system::closeFile(fd_);
    }
    StreamOut(const StreamOut&) = delete;
    StreamOut& operator=(const StreamOut&) = delete;

    // Writes the lines the recording holds and has not written yet.
    bool writeNew()
    {
        const core::RecordingLines& lines = document_.recording().lines();
        std::string text;
        for (; written_ < lines.lineCount(); ++written_) text += lines.line(written_) + "\r\n";
        if (writeAll(fd_, text)) return true;
        failure_ = "Cannot write " + name_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string& failure() const { return failure_; }

private:
    void linesAppended(std::size_t, std::size_t) override
    {
        if (failure_.empty()) writeNew();
    }

    const core::RecordingDocument& document_;
    int fd_;
    bool owned_;
    std::string name_;
    std::size_t written_ = 0;
    std::string failure_;
};

// What the recording's file reports: its failure ends the recording.
class JournalWatch final : public core::RecordingObserver
{
public:
    const std::string& failure() const { return failure_; }

private:
    void journalFailed(const std::string& error) override { failure_ = error; }

    std::string failure_;
};

// The output for the name the user gave, holding the recording's lines so far: the document's
// own file, or a stream; false (reported) when it cannot be made.
bool openOutput(const std::string& name, core::RecordingDocument& document,
                std::unique_ptr<StreamOut>& stream)
{
    switch (outputKind(name)) {
        case OutputKind::Refused:
            return false;
        case OutputKind::StandardOutput:
            stream = std::make_unique<StreamOut>(document, system::standardOutput(), false,
                                                 "standard output");
            break;
        case OutputKind::InPlace: {
            const int fd = openInPlace(name);
            if (fd < 0) return false;
            stream = std::make_unique<StreamOut>(document, fd, true, name);
            break;
        }
        case OutputKind::File: {
            // A new file: an existing one (a recording of last night) is never replaced.
            std::string error;
            if (document.journalTo(core::pathFromUtf8(name), &error)) return true;
            reportError(ExitFailure, error);
            return false;
        }
    }
    document.addObserver(*stream);
    if (stream->writeNew()) return true;
    reportError(ExitFailure, stream->failure());
    return false;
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
    int brokerExit = ExitOk;
    const std::unique_ptr<Broker> broker = openBroker(options.broker, brokerExit);
    if (brokerExit != ExitOk) return brokerExit;
    const bool toFile = !options.output.empty();
    QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    const std::string serial = serialOf(handle);
    // A file reaching the size limit fails with EFBIG, which the journal reports, instead of
    // ending the process.
    system::ignoreFileSizeLimit();

    // The same recording as the window's, written by the same code; no recovery journal: the
    // recording's file is its own.
    core::RecordingDocument document;
    JournalWatch journal;
    document.addObserver(journal);
    document.setLive(true);
    document.addSegmentHeader(serial);
    std::unique_ptr<StreamOut> stream;
    if (toFile && !openOutput(options.output, document, stream)) return ExitFailure;
    // A line that could not be written, reported; the recording ends.
    const auto outputFailed = [&] {
        const std::string& failure = stream ? stream->failure() : journal.failure();
        if (failure.empty()) return false;
        reportError(ExitFailure, failure);
        return true;
    };
    Session session(handle);
    if (broker) broker->attach(document, serial, session, run.interval);

    int exitCode = ExitOk;
    std::size_t samples = 0;
    std::size_t leftOut = 0;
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
            document.beginSegment();
            document.addSegmentHeader(serial);
            if (outputFailed()) {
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
        document.recordSample(values);
        if (outputFailed()) {
            exitCode = ExitFailure;
            break;
        }
        ++samples;
    }

    const std::string where = !toFile                            ? "the broker"
                              : isStandardOutput(options.output) ? "standard output"
                                                                 : options.output;
    if (broker) {
        broker->finish(toFile ? where : "nowhere else: record -o FILE --mqtt keeps them");
        broker->detach(document);
    }
    const std::string summary = std::to_string(samples) + " samples in " + where +
                                (leftOut ? ", " + std::to_string(leftOut) + " left out" : "");
    if (global.json && toFile && !isStandardOutput(options.output))
        writeOut("{\"file\":" + jsonString(options.output) + ",\"samples\":" +
                 std::to_string(samples) + ",\"left_out\":" + std::to_string(leftOut) + "}\n");
    else
        reportEvent(summary);
    return exitCode;
}

int publishCommand(const GlobalOptions& global, const RecordOptions& options)
{
    RecordOptions publish = options;
    publish.output.clear();
    return recordCommand(global, publish);
}

}  // namespace cli
