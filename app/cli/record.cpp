// SPDX-License-Identifier: GPL-3.0-or-later
// record: .qev recordings for headless loggers and services that run for days, of one
// thermometer or several on one time base. A measurement that fails is tried again; an
// unplugged thermometer is waited for and its recording goes on in the same file behind a new
// segment header, as the window's recording does after a restart, while the others go on.
// Each file may be rotated (daily, or at a size), each thermometer's alarms are logged beside
// its file and handed to a hook, and a service manager hears of readiness, status and health.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "acquisition.h"
#include "broker.h"
#include "commands.h"
#include "core/base/file_names.h"
#include "core/base/text.h"
#include "core/device/thermometer_access.h"
#include "core/files/alarm_log.h"
#include "core/files/recording_document.h"
#include "core/recording/alarms.h"
#include "device.h"
#include "hook.h"
#include "output.h"
#include "service_manager.h"
#include "system.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// How long the end of a recording waits for the hooks of its last alarms.
constexpr double hookGrace = 5;
// How often a recording of every thermometer looks for new ones.
constexpr double joinPoll = 1;
// How often the service manager's status line is brought up to date at most.
constexpr auto statusPeriod = std::chrono::seconds(10);

// The clock the ticks read (the system's unless a test says otherwise).
const core::Clock* baseClock = nullptr;

// Where a recording's lines go besides its own crash-safe file (the document's journal: each
// line one write, flushed to disk every few seconds): a stream written as the recording grows
// (standard output, a FIFO, a character device). Either way a line that cannot be written ends
// the thermometer's recording.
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
    void onLinesAppended(std::size_t, std::size_t) override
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

// What the recording's file reports: its failure ends the thermometer's recording.
class JournalWatch final : public core::RecordingObserver
{
public:
    const std::string& failure() const { return failure_; }

private:
    void onJournalFailed(const std::string& error) override { failure_ = error; }

    std::string failure_;
};

// --rotate daily|SIZE.
struct Rotation
{
    bool daily = false;
    std::uint64_t size = 0;  // bytes; 0: not at a size
    bool any() const { return daily || size > 0; }
};

// "daily", or a size: a whole number of bytes with an optional k, M or G (powers of 1024).
std::optional<Rotation> parseRotation(std::string_view text)
{
    Rotation rotation;
    if (text.empty()) return rotation;
    if (core::equalsIgnoringCase(text, "daily")) {
        rotation.daily = true;
        return rotation;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    std::uint64_t unit = 1;
    const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (suffix.size() > 1) return std::nullopt;
    if (suffix.size() == 1) {
        switch (core::lowerAscii(suffix.front())) {
            case 'k':
                unit = 1ull << 10;
                break;
            case 'm':
                unit = 1ull << 20;
                break;
            case 'g':
                unit = 1ull << 30;
                break;
            default:
                return std::nullopt;
        }
    }
    if (number == 0 || number > (1ull << 50) / unit) return std::nullopt;
    rotation.size = number * unit;
    return rotation;
}

// Where the files go: one name the user gave, or a folder with a file per thermometer.
struct Target
{
    std::string name;     // -o as given
    bool folder = false;  // -o names a folder: SERIAL-yyyymmdd-hhnnss.qev in it
    Rotation rotation;
};

// -o names a folder when it ends in a separator ("/", on Windows a backslash too) or is one.
bool namesFolder(const std::string& name)
{
    const fs::path path = core::pathFromUtf8(name);
    std::error_code error;
    return (!name.empty() && !path.has_filename()) || fs::is_directory(path, error);
}

// The names a new file of `serial` starting at `wall` may take, the first free one first:
// -o FILE itself without rotation; else, in the folder or beside FILE, the serial (or FILE's
// stem) with the start time (core::recordingFileName), and "-2", "-3", ... when that is taken.
core::NameCandidates namesFor(const Target& target, const std::string& serial, core::PlainTime wall)
{
    if (!target.folder && !target.rotation.any()) {
        const std::string name = target.name;
        return [name](int attempt) { return attempt == 1 ? name : std::string(); };
    }
    const fs::path path = core::pathFromUtf8(target.name);
    const fs::path folder = target.folder ? path : path.parent_path();
    const std::string stem = target.folder ? serial : core::pathText(path.stem());
    return [folder, stem, wall](int attempt) {
        return core::pathText(folder /
                              core::pathFromUtf8(core::recordingFileName(stem, wall, attempt)));
    };
}

std::string failureText(int result)
{
    return resultText(result) + " (result " + std::to_string(result) + ")";
}

// A limit in the hook's environment: a number with a decimal point, or nothing.
std::string hookNumber(double value)
{
    return std::isfinite(value) ? core::formatShortest(value) : std::string();
}

// What all thermometers' recordings share.
struct Context
{
    Target target;
    core::AlarmSettings alarms;
    std::string hook;
    // The time of the tick being sampled, for every recording: files started on one tick carry
    // the same headers' times and the same sample times.
    core::TickClock clock{baseClock ? *baseClock : core::systemClock()};
    bool json = false;
    // Several thermometers on one time base: the run's, which a thermometer that joins, comes
    // back or starts a file after the run's first tick takes, so that its samples have the
    // times of the others' (set by the first file of the run, and of each day when the files
    // are rotated daily).
    bool several = false;
    std::optional<core::Recording::TimeBase> runBase;
    // The broker every recording is published to (--mqtt), with the poll period its status
    // names; null: none. Without a file (publish), the recordings are kept in memory only.
    Broker* broker = nullptr;
    double interval = 1;
    bool toFile = true;
};

// One thermometer's recording: its session, its current file with its alarms file, its alarm
// rules' state.
class Run
{
public:
    enum class State { Recording, Lost, Ended };

    Run(Context& context, QevHandle handle, std::string serial)
        : context_(context),
          handle_(handle),
          serial_(std::move(serial)),
          monitor_(context.alarms),
          session_(std::make_unique<Session>(handle))
    {
        monitor_.start(context.clock.monotonicNow());
    }

    const std::string& serial() const { return serial_; }
    QevHandle handle() const { return handle_; }
    State state() const { return state_; }
    bool failed() const { return failed_; }
    Session& session() { return *session_; }
    const std::string& fileName() const { return fileName_; }

    // Opens the first file (or, after a rotation, the next) with its header at the tick's
    // time. False, reported, when it cannot be made.
    bool openFile()
    {
        // The same recording as the window's, written by the same code; no recovery journal:
        // the recording's file is its own.
        stream_.reset();
        // A rotated file's recording goes from the broker before the next one comes (its seq
        // starts again at 1).
        if (document_ && context_.broker) context_.broker->detach(*document_);
        journalWatch_ = std::make_unique<JournalWatch>();
        core::DocumentOptions documentOptions;
        documentOptions.clock = &context_.clock;
        document_ = std::make_unique<core::RecordingDocument>(documentOptions);
        if (context_.several) {
            if (context_.runBase)
                document_->adoptTimeBase(*context_.runBase);
            else
                context_.runBase = document_->recording().timeBase();
        }
        document_->addObserver(*journalWatch_);
        document_->setLive(true);
        document_->addSegmentHeader(serial_);
        fileStart_ = context_.clock.wallNow();
        fileSamples_ = 0;
        std::string error;
        if (!context_.toFile) {
            fileName_ = "the broker";
        } else if (!openOutput(error)) {
            // An empty error was reported where it happened.
            if (!error.empty()) reportError(ExitFailure, serial_ + ": " + error);
            failed_ = true;
            state_ = State::Ended;
            return false;
        }
        alarmLog_.reset();
        if (context_.toFile && fileName_ != "-" && !isStream_)
            alarmLog_ =
                std::make_unique<core::AlarmLog>(core::alarmsPath(core::pathFromUtf8(fileName_)));
        if (context_.broker)
            context_.broker->attach(*document_, serial_, *session_, context_.interval);
        return true;
    }

    // Whether the file must be rotated before the tick's sample.
    bool dueForRotation() const
    {
        const Rotation& rotation = context_.target.rotation;
        if (fileSamples_ == 0) return false;
        if (rotation.daily && std::floor(context_.clock.wallNow() / core::secondsPerDay) !=
                                  std::floor(fileStart_ / core::secondsPerDay))
            return true;
        const core::Journal* journal = document_->journal();
        return rotation.size > 0 && journal && journal->bytes() >= rotation.size;
    }

    // Closes the file and starts the next one. False when the next could not be made.
    bool rotate()
    {
        const std::string previous = fileName_;
        const std::size_t samples = fileSamples_;
        if (!openFile()) return false;
        reportEvent(serial_ + ": file rotated: " + std::to_string(samples) + " samples in " +
                        previous + "; recording on in " + fileName_,
                    Priority::Info);
        return true;
    }

    // Appends the sample the tick's measurement gave (at the tick's time) and applies the
    // alarm rules to it. False when the file failed.
    bool record(const core::Measurement& values)
    {
        const core::PlainTime x = recording().sampleTime();
        document_->recordSample(values);
        if (!flush()) return false;
        ++samples_;
        ++fileSamples_;
        for (auto& event : monitor_.sample(context_.clock.monotonicNow(), values))
            raise(std::move(event), x);
        return true;
    }

    // The tick's measurement failed every try: the sample is left out; the stale rules go on.
    void leaveOut(int failure)
    {
        ++leftOut_;
        reportEvent(
            serial_ + ": measurement failed: " + failureText(failure) + "; the sample is left out",
            Priority::Warning);
        idle();
    }

    // Time passes without a sample of this thermometer.
    void idle()
    {
        for (auto& event : monitor_.idle(context_.clock.monotonicNow()))
            raise(std::move(event), recording().sampleTime());
    }

    void lost(int failure)
    {
        state_ = State::Lost;
        reportEvent("thermometer " + serial_ + " is gone (" + failureText(failure) +
                        "); waiting for it to come back",
                    Priority::Warning);
        if (auto event = monitor_.deviceLost()) raise(std::move(*event), recording().sampleTime());
    }

    // Back under a new handle: the recording goes on in a new segment, after its last sample,
    // or among several at the run's time. False when the file failed.
    bool back(QevHandle handle)
    {
        handle_ = handle;
        session_->setHandle(handle);
        state_ = State::Recording;
        if (context_.several && context_.runBase) {
            document_->adoptTimeBase(*context_.runBase);
        } else {
            document_->beginSegment();
            if (context_.several) context_.runBase = document_->recording().timeBase();
        }
        document_->addSegmentHeader(serial_);
        if (!flush()) return false;
        reportEvent("thermometer " + serial_ + " is back; the recording goes on in a new segment",
                    Priority::Notice);
        monitor_.start(context_.clock.monotonicNow());
        if (auto event = monitor_.deviceBack()) raise(std::move(*event), recording().sampleTime());
        return true;
    }

    // The recording ends (`reason`: why), once: the stopped alarm and its summary.
    void end(const std::string& reason)
    {
        if (auto event = monitor_.stopped(reason))
            raise(std::move(*event), recording().sampleTime());
        state_ = State::Ended;
        stream_.reset();
        if (context_.broker && document_) context_.broker->detach(*document_);
        document_.reset();
        const std::string where = fileName_ == "-" ? "standard output" : fileName_;
        if (context_.json && context_.toFile && fileName_ != "-")
            writeOut("{\"file\":" + jsonString(fileName_) + ",\"serial\":" + jsonString(serial_) +
                     ",\"samples\":" + std::to_string(samples_) +
                     ",\"left_out\":" + std::to_string(leftOut_) + "}\n");
        else
            reportEvent(std::to_string(samples_) + " samples of " + serial_ + " in " + where +
                            (leftOut_ ? ", " + std::to_string(leftOut_) + " left out" : ""),
                        Priority::Info);
    }

    std::size_t samples() const { return samples_; }

private:
    const core::Recording& recording() const { return document_->recording(); }

    // The output for the target, holding the recording's lines so far: the document's own
    // file, or a stream. False when it cannot be made: with the reason in `error`, or with
    // `error` empty when that was reported where it happened.
    bool openOutput(std::string& error)
    {
        const Target& target = context_.target;
        isStream_ = false;
        if (!target.folder && !target.rotation.any()) {
            fileName_ = target.name;
            int fd = -1;
            bool owned = false;
            switch (outputKind(target.name)) {
                case OutputKind::Refused:
                    return false;
                case OutputKind::StandardOutput:
                    fd = system::standardOutput();
                    break;
                case OutputKind::InPlace:
                    fd = openInPlace(target.name);
                    if (fd < 0) return false;
                    owned = true;
                    break;
                case OutputKind::File:
                    break;
            }
            if (fd >= 0) {
                isStream_ = true;
                stream_ = std::make_unique<StreamOut>(*document_, fd, owned,
                                                      !owned ? "standard output" : target.name);
                document_->addObserver(*stream_);
                if (stream_->writeNew()) return true;
                error = stream_->failure();
                return false;
            }
        }
        if (target.folder) {
            std::error_code made;
            fs::create_directories(core::pathFromUtf8(target.name), made);
            if (made) {
                error = "cannot make the folder " + target.name + ": " + made.message();
                return false;
            }
        }
        // A new file: an existing one (a recording of last night) is never replaced; a name the
        // program makes up takes the next free one instead.
        const bool generated = target.folder || target.rotation.any();
        const auto names = namesFor(target, serial_, fileStart_);
        for (int attempt = 1; attempt <= 100; ++attempt) {
            const std::string name = names(attempt);
            if (name.empty()) break;
            std::error_code ignored;
            if (generated && fs::exists(fs::symlink_status(core::pathFromUtf8(name), ignored)))
                continue;
            if (document_->journalTo(core::pathFromUtf8(name), &error)) {
                fileName_ = name;
                return true;
            }
            // Taken between the look and the creation: the next name; else the reason.
            if (!generated || !fs::exists(fs::symlink_status(core::pathFromUtf8(name), ignored)))
                return false;
        }
        if (error.empty()) error = "no free name for the file of " + serial_;
        return false;
    }

    // The lines the recording gained go out; a failure ends this thermometer's recording.
    bool flush()
    {
        const std::string& failure = stream_ ? stream_->failure() : journalWatch_->failure();
        if (failure.empty()) return true;
        reportError(ExitFailure, serial_ + ": " + failure);
        failed_ = true;
        if (auto event = monitor_.writeFailed(failure))
            raise(std::move(*event), recording().sampleTime());
        end("the file failed");
        return false;
    }

    void raise(core::AlarmEvent event, core::PlainTime x)
    {
        event.wall = context_.clock.wallNow();
        event.serial = serial_;
        if (document_) event.recordingTime = recording().recordingTime(x);
        const std::string text = core::describeAlarm(event);
        const bool raised = event.state == core::AlarmState::Raised;
        const Priority priority = event.rule == core::AlarmRule::WriteFailure ? Priority::Error
                                  : event.rule == core::AlarmRule::Stopped    ? Priority::Notice
                                  : raised                                    ? Priority::Warning
                                                                              : Priority::Notice;
        reportEvent(serial_ + ": alarm " + (raised ? "" : "cleared: ") + text, priority);
        if (alarmLog_) {
            std::string error;
            if (!alarmLog_->append(event, &error))
                reportEvent(serial_ + ": the alarm was not logged: " + error, Priority::Warning);
        }
        if (context_.hook.empty()) return;
        const HookEnvironment variables = {
            {"QEV_EVENT", raised ? "raised" : "cleared"},
            {"QEV_RULE", std::string(core::alarmRuleName(event.rule))},
            {"QEV_CHANNEL", event.channel < 0 ? std::string()
                                              : std::string(core::alarmChannelName(
                                                    static_cast<std::size_t>(event.channel)))},
            {"QEV_SERIAL", serial_},
            {"QEV_VALUE", core::formatAlarmValue(event)},
            {"QEV_LIMIT", hookNumber(event.limit)},
            {"QEV_TIME", core::formatPlainTime(event.wall, "yyyy-mm-dd hh:nn:ss")},
            {"QEV_MESSAGE", serial_ + ": " + text},
            {"QEV_DETAIL", event.detail},
            {"QEV_FILE", fileName_},
        };
        std::string error;
        if (!startHook(context_.hook, variables, error)) reportEvent(error, Priority::Warning);
    }

    Context& context_;
    QevHandle handle_;
    std::string serial_;
    core::AlarmMonitor monitor_;
    std::unique_ptr<Session> session_;
    // The observers outlive the document they watch.
    std::unique_ptr<JournalWatch> journalWatch_;
    std::unique_ptr<StreamOut> stream_;
    std::unique_ptr<core::RecordingDocument> document_;
    std::unique_ptr<core::AlarmLog> alarmLog_;
    std::string fileName_;
    bool isStream_ = false;
    core::PlainTime fileStart_ = 0;
    std::size_t fileSamples_ = 0;
    std::size_t samples_ = 0;
    std::size_t leftOut_ = 0;
    State state_ = State::Recording;
    bool failed_ = false;
};

// Sleeps `seconds`, or less when a stop was requested or `end` (if any) comes first.
void pause(double seconds, std::optional<Clock::time_point> end)
{
    auto until = Clock::now() + secondsToDuration(seconds);
    if (end && *end < until) until = *end;
    sleepUntil(until);
}

// The handle of the thermometer with `serial` when the library announces it now, else 0.
QevHandle announced(const std::string& serial)
{
    const std::wstring wide(serial.begin(), serial.end());
    const QevHandle handle = QevCheckoutBySerialNumber(wide.c_str());
    return handle != 0 && QevIsHandleValid(handle) ? handle : 0;
}

// Measures every recording thermometer at once, trying a failed one again; the runs whose
// thermometer went are told. Each sample carries the time of its try: the tick's for the
// first.
void sampleAll(std::vector<Run*>& runs, Context& context, std::optional<Clock::time_point> end,
               const std::function<bool()>& over)
{
    std::vector<Run*> pending = runs;
    for (int attempt = 0; !pending.empty(); ++attempt) {
        if (attempt > 0) {
            pause(recordRetryPause, end);
            context.clock.tick();
        }
        for (Run* run : pending) startMeasurement(run->session());
        std::vector<Run*> again;
        for (Run* run : pending) {
            core::Measurement values;
            const int failure = finishMeasurement(run->session(), values);
            if (failure == 0) {
                run->record(values);
                continue;
            }
            // The library notices an unplug on its own thread; a failure of a gone
            // thermometer is no reason to try it again.
            if (!QevIsHandleValid(run->handle())) {
                run->lost(failure);
                continue;
            }
            if (attempt == recordRetries || over()) {
                if (!over()) run->leaveOut(failure);
                continue;
            }
            reportEvent(run->serial() + ": measurement failed: " + failureText(failure) +
                            "; trying again (" + std::to_string(attempt + 1) + " of " +
                            std::to_string(recordRetries) + ")",
                        Priority::Warning);
            again.push_back(run);
        }
        pending = std::move(again);
    }
}

std::string statusText(const std::vector<std::unique_ptr<Run>>& runs)
{
    std::string text;
    for (const auto& run : runs) {
        if (!text.empty()) text += "; ";
        text += run->serial() + ": ";
        switch (run->state()) {
            case Run::State::Recording:
                text += std::to_string(run->samples()) + " samples in " + run->fileName();
                break;
            case Run::State::Lost:
                text += "gone, waiting for it";
                break;
            case Run::State::Ended:
                text += run->failed() ? "failed" : "ended";
                break;
        }
    }
    return text.empty() ? "waiting for a thermometer" : "recording " + text;
}

}  // namespace

void setRecordClock(const core::Clock* clock)
{
    baseClock = clock;
}

int recordCommand(const GlobalOptions& global, const RecordOptions& options)
{
    core::MeasureOptions run;
    if (const auto error = core::checkMeasureOptions(options.run, run))
        return reportFieldError(*error);
    int brokerExit = ExitOk;
    const std::unique_ptr<Broker> broker = openBroker(options.broker, brokerExit);
    if (brokerExit != ExitOk) return brokerExit;
    Context context;
    context.json = global.json;
    if (!options.hook.empty() && !hookAvailable())
        return reportError(ExitUsage, "--hook is not available on this system", "hook");
    context.hook = options.hook;
    context.target.name = options.output;
    context.broker = broker.get();
    context.interval = run.interval;
    context.toFile = !options.output.empty();
    context.target.folder = namesFolder(options.output);
    const auto rotation = parseRotation(options.rotate);
    if (!rotation)
        return reportError(ExitUsage, "rotate must be daily or a size (bytes, or with k, M or G)",
                           "rotate");
    context.target.rotation = *rotation;
    for (const auto& spec : options.alarms)
        if (const auto error = core::applyAlarmSpec(spec, context.alarms))
            return reportError(ExitUsage, *error, "alarm");

    // Which thermometers: -d once (or none: the only one), -d several times, or all of them
    // (--all, or -d all as the service's instance names it).
    std::vector<std::string> serials = global.devices;
    bool all = options.all;
    if (serials.size() == 1 && core::equalsIgnoringCase(serials.front(), "all")) {
        serials.clear();
        all = true;
    }
    const bool several = all || serials.size() > 1;
    context.several = several;
    if (several && !context.target.folder && context.toFile)
        return reportError(ExitUsage,
                           "several thermometers record into a folder: -o DIR/ (one file each)",
                           "output");
    if (!context.target.folder && context.target.rotation.any()) {
        const OutputKind kind = outputKind(options.output);
        if (kind == OutputKind::Refused) return ExitFailure;
        if (kind != OutputKind::File)
            return reportError(ExitUsage, "a stream (standard output, a FIFO) cannot be rotated",
                               "rotate");
    }

    std::vector<std::unique_ptr<Run>> runs;
    if (all) {
        for (const auto& thermometer : enumerateThermometers())
            if (core::thermometerAccess(thermometer.handle).state ==
                core::ThermometerAccess::Usable)
                runs.push_back(
                    std::make_unique<Run>(context, thermometer.handle, thermometer.serial));
    } else {
        if (serials.empty()) serials.emplace_back();
        for (const auto& serial : serials) {
            const QevHandle handle = chooseThermometer(serial);
            if (handle == 0) return ExitNoDevice;
            runs.push_back(std::make_unique<Run>(context, handle, serialOf(handle)));
        }
    }
    // A file reaching the size limit fails with EFBIG, which the journal reports, instead of
    // ending the process.
    system::ignoreFileSizeLimit();

    context.clock.tick();
    for (auto& r : runs) {
        if (!r->openFile()) return ExitFailure;
        reportEvent("recording " + r->serial() + " into " +
                        (r->fileName() == "-" ? "standard output" : r->fileName()),
                    Priority::Info);
    }
    if (runs.empty()) reportEvent("waiting for a thermometer to record", Priority::Notice);
    serviceReady(statusText(runs));

    const auto start = Clock::now();
    const auto interval = secondsToDuration(run.interval);
    std::optional<Clock::time_point> end;
    if (run.duration > 0) end = start + secondsToDuration(run.duration);
    const auto over = [&] { return stopRequested() || (end && Clock::now() >= *end); };
    auto lastStatus = Clock::now();
    auto lastJoinCheck = Clock::now();
    std::vector<std::string> refused;  // thermometers told busy or refused, each once

    // Thermometers that came back, and with --all new ones: each is sampled at once, outside
    // the ticks, and then on them.
    const auto lookAround = [&](std::vector<Run*>& fresh) {
        bool enumerated = false;
        const auto enumerate = [&] {
            if (!enumerated) QevEnumerate();
            enumerated = true;
        };
        for (auto& r : runs) {
            if (r->state() != Run::State::Lost) continue;
            enumerate();
            if (const QevHandle handle = announced(r->serial())) {
                if (r->back(handle)) fresh.push_back(r.get());
            } else {
                r->idle();
            }
        }
        if (!all || Clock::now() - lastJoinCheck < secondsToDuration(joinPoll)) return;
        lastJoinCheck = Clock::now();
        enumerate();
        for (const auto& thermometer : enumerateThermometers()) {
            const bool known = std::any_of(runs.begin(), runs.end(), [&](const auto& r) {
                return r->serial() == thermometer.serial;
            });
            if (known) continue;
            const auto access = core::thermometerAccess(thermometer.handle);
            const bool toldBefore =
                std::find(refused.begin(), refused.end(), thermometer.serial) != refused.end();
            if (access.state != core::ThermometerAccess::Usable) {
                if (!toldBefore && access.state != core::ThermometerAccess::Gone) {
                    refused.push_back(thermometer.serial);
                    const std::string holder = core::describeHolder(access);
                    reportEvent("thermometer " + thermometer.serial +
                                    (access.state == core::ThermometerAccess::Busy
                                         ? " is busy" + (holder.empty() ? "" : " (" + holder + ")")
                                         : " may not be used by this user") +
                                    "; it joins once it can be used",
                                Priority::Warning);
                }
                continue;
            }
            std::erase(refused, thermometer.serial);
            auto joined = std::make_unique<Run>(context, thermometer.handle, thermometer.serial);
            if (!joined->openFile()) {
                runs.push_back(std::move(joined));
                continue;
            }
            reportEvent("thermometer " + thermometer.serial + " joins; recording it into " +
                            joined->fileName(),
                        Priority::Notice);
            fresh.push_back(joined.get());
            runs.push_back(std::move(joined));
        }
    };

    // The first sample of every thermometer is taken at once; the others on the ticks of the
    // interval. A late tick (retries, a slow answer) moves on to the next tick still ahead
    // instead of taking the missed ones in a burst.
    for (long long tick = 0;; ++tick) {
        if (tick > 0) {
            const long long behind =
                interval.count() > 0 ? (Clock::now() - start) / interval : tick;
            tick = std::max(tick, behind + 1);
            const Clock::time_point deadline = start + tick * interval;
            // Waiting for the tick, look for thermometers coming back or joining.
            for (;;) {
                serviceKeepAlive();
                std::vector<Run*> fresh;
                lookAround(fresh);
                if (!fresh.empty() && !over()) {
                    context.clock.tick();
                    sampleAll(fresh, context, end, over);
                }
                const bool waiting = std::any_of(runs.begin(), runs.end(), [](const auto& r) {
                    return r->state() == Run::State::Lost;
                });
                const auto now = Clock::now();
                if (now >= deadline || over()) break;
                const double poll = waiting ? recordReplugPoll : all ? joinPoll : 3600.0;
                auto until = std::min(deadline, now + secondsToDuration(poll));
                if (end && *end < until) until = *end;
                sleepUntil(until);
            }
        }
        if (over()) break;
        serviceKeepAlive();
        context.clock.tick();
        // A new day of daily files: the first file of the day sets the run's time base anew.
        if (context.target.rotation.daily && context.runBase &&
            std::floor(context.clock.wallNow() / core::secondsPerDay) !=
                std::floor(context.runBase->segmentStart / core::secondsPerDay))
            context.runBase.reset();
        std::vector<Run*> due;
        for (auto& r : runs) {
            if (r->state() != Run::State::Recording) continue;
            if (r->dueForRotation() && !r->rotate()) continue;
            due.push_back(r.get());
        }
        sampleAll(due, context, end, over);
        // Nothing left to record: every thermometer named has ended, or with --all one failed
        // and none records (a full disk: the service manager restarts the command).
        const bool ended =
            !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const auto& r) {
                return r->state() == Run::State::Ended;
            });
        const bool anyFailed =
            std::any_of(runs.begin(), runs.end(), [](const auto& r) { return r->failed(); });
        if (ended && (!all || anyFailed)) break;
        if (Clock::now() - lastStatus >= statusPeriod) {
            lastStatus = Clock::now();
            serviceStatus(statusText(runs));
        }
    }

    const std::string reason = stopRequested() ? "stopped by a signal" : "its duration is over";
    serviceStopping(reason);
    // What the broker has not acknowledged yet gets its time (the files hold it anyway).
    if (broker)
        broker->finish(context.toFile ? (runs.size() == 1 ? runs.front()->fileName() : "the files")
                                      : "nowhere else: record -o FILE --mqtt keeps them");
    bool failed = false;
    context.clock.tick();
    for (auto& r : runs) {
        failed = failed || r->failed();
        if (r->state() != Run::State::Ended) r->end(reason);
    }
    for (const auto& failure : waitForHooks(hookGrace))
        reportEvent("the hook: " + failure, Priority::Warning);
    return failed ? ExitFailure : ExitOk;
}

int publishCommand(const GlobalOptions& global, const RecordOptions& options)
{
    RecordOptions publish = options;
    publish.output.clear();
    return recordCommand(global, publish);
}

}  // namespace cli
