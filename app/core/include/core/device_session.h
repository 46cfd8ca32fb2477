// The device session: one worker thread that runs every command exchange with the selected
// thermometer. The user interface queues requests and returns at once; the worker runs them in
// queue order and reports each through the completion sink as a Completion: the request's id,
// its result (0 for success, a positive result code for a failure, or minus a percentage while
// a long command is still running) and, in its final completion, the record it read. The
// command lines and the parsers of the answers are the protocol's (protocol.h).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/measurement.h"
#include "core/protocol.h"
#include "qev.h"

namespace core {

// Which request a completion reports (the values are the program's completion ids 0 to 18).
enum class CompletionId {
    Measure,
    ReadChannelFactors1,
    ReadChannelFactors2,
    WriteChannelFactors,
    ReadFilters,
    WriteFilters,
    ReadSettings,
    WriteSettings,
    ReadLog,
    ClearLog,
    ReadScriptInfo,
    RunScript,
    PassToScript,
    ReadScript,
    WriteScript,
    EraseScript,
    ReadRrefCorrection,
    WriteRrefCorrection,
    CorrectRref,
};
inline constexpr int completionIdCount = 19;

// Result codes of the session: the library's QevResult values 1 to 6 (3 is also "the device's
// answer was not acceptable") and the session's own.
enum SessionResult : int {
    ResultOk = 0,
    ResultBadAnswer = 3,
    ResultCannotStopScript = 7,
    ResultFlashParamsUnknown = 8,
    ResultScriptTooLarge = 9,
};

// The device log as text with the device's logging step ("time log", seconds, the device's
// text as it stands: a converted log is spaced by it), and a script's reply to a passed command.
struct LogText
{
    std::string text;
    std::string period;
    bool operator==(const LogText&) const = default;
};
struct ScriptReply
{
    std::string text;
    bool operator==(const ScriptReply&) const = default;
};
using ScriptBytes = std::vector<std::uint8_t>;

// What a completion carries: nothing (progress, writes), or the record of a read, by id:
// Measure: Measurement (NaN where the device gave no value); ReadChannelFactors1/2:
// ChannelFactors; ReadFilters: FilterSettings; ReadSettings: DeviceSettings; ReadLog:
// LogText; ReadScriptInfo: ScriptInfo; PassToScript: ScriptReply; ReadScript: ScriptBytes;
// ReadRrefCorrection: RrefCorrection. A failed read carries what it had read before the
// failure (empty fields, NaN values for the rest).
using CompletionPayload =
    std::variant<std::monostate, Measurement, ChannelFactors, FilterSettings, DeviceSettings,
                 LogText, ScriptInfo, ScriptReply, ScriptBytes, RrefCorrection>;

struct Completion
{
    CompletionId id = CompletionId::Measure;
    int result = 0;
    CompletionPayload payload;
    // The thermometer the command ran against (0: none was selected). A completion posted just
    // before the session was pointed elsewhere still names the thermometer it came from, so
    // that its record never lands in the fields of the one selected since.
    QevHandle handle = 0;

    // The record of type T, or nullptr when the completion carries another (or none).
    template <typename T>
    const T* record() const
    {
        return std::get_if<T>(&payload);
    }
};

// Thrown by a step of a command to end its exchange early; the exchange helper catches it and
// posts the code.
struct TransferError
{
    int code;
};

class DeviceSession
{
public:
    // Receives every completion on the worker thread, in posting order. It must not call back
    // into the session's request operations or setHandle.
    using CompletionSink = std::function<void(Completion completion)>;

    static constexpr int maxAnswer = 51200;
    static constexpr int receiveTimeoutMs = 2000;
    static constexpr int maxUnsolicited = 10;
    static constexpr int stopPolls = 20;
    static constexpr int stopPollMs = 250;

    // trace receives the trace text of every answer (may be null; a stream that is not open
    // simply ignores it). The worker starts at once.
    DeviceSession(std::ostream* trace, CompletionSink sink);
    // Asks the worker to terminate and joins it (the running command completes first).
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Asks the worker to stop after the running command, or within a long one between two
    // exchanges; wait() joins it.
    void terminate();
    void wait();

    // Selects the thermometer (0 = none): drops every queued command and waits for a running
    // one, which a long transfer (log, script) ends between two exchanges, posting
    // QevInvalidHandle.
    void setHandle(QevHandle handle);

    // Request operations: queue the command with its arguments, return at once. A channel or
    // reference point other than 1 or 2 queues nothing.
    void measure();
    void readChannelFactors(int channel);
    void writeChannelFactors(int channel, const ChannelFactors& factors);
    void readFilters();
    void writeFilters(const FilterSettings& filters);
    void readSettings();
    void writeSettings(const DeviceSettings& settings);
    void readLog();
    void clearLog();
    void readScriptInfo();
    void runScript(bool start);
    // A command with a carriage return, a line feed or NUL (checkLineText) is not sent: it
    // completes with QevInvalidParameter.
    void passToScript(const std::string& command);
    void readScript();
    void writeScript(ScriptBytes bytes);
    void eraseScript();
    void readRrefCorrection();
    // Writes the correction, then reads it back (a ReadRrefCorrection completion follows).
    void writeRrefCorrection(const RrefCorrection& correction);
    // Corrects at reference point 1 or 2, then reads the correction back.
    void correctRref(int point, const std::string& resistance);

private:
    // One queued command: its completion id, the record it starts from, and its steps, which
    // fill the record and throw TransferError to end early.
    struct Command
    {
        CompletionId id;
        CompletionPayload record;
        std::function<void(CompletionPayload& record)> steps;
    };

    void execute();
    void enqueue(Command command);
    void post(Completion completion);
    void postProgress(CompletionId id, float progress);

    // The exchange helper: flushes the input, runs the command's steps, and posts its
    // completion with the result (0, or the code the failing step threw) and the record.
    void run(Command& command);

    // Steps (worker thread, exchange lock held). A failure throws TransferError.
    // Sends `line` and returns the answer: the single exchange of a one-line command.
    std::string exchange(const std::string& line);
    // A single exchange whose answer must be "ok" (ResultBadAnswer otherwise).
    void acknowledgedExchange(const std::string& line);
    // The same within a sequence: it ends with QevInvalidHandle first once setHandle or
    // terminate waits, so that a long transfer ends between two exchanges.
    std::string step(const std::string& line);
    // A step whose answer must be "ok" (ResultBadAnswer otherwise).
    void acknowledgedStep(const std::string& line);
    std::string receive();
    void expectAcknowledged();

    void flush();
    int sendLine(const std::string& line);
    int receiveAnswer(std::string& answer);
    void writeTrace(int code, const std::string& answer);
    void writeMeasurementTrace(const protocol::MeasurementAnswer& parsed);
    bool scriptRunning();
    void stopAndWait();
    // Whether setHandle or terminate waits for the running command.
    bool interrupted() const;
    // Sleeps, or less when interrupted; false when interrupted.
    bool pause(std::chrono::milliseconds time);

    // Command steps.
    void readLogSteps(LogText& log);
    void readScriptSteps(ScriptBytes& bytes);
    void writeScriptSteps(const ScriptBytes& bytes);

    std::ostream* const trace_;
    const CompletionSink sink_;
    mutable std::mutex stateMutex_;
    std::mutex exchangeMutex_;
    std::condition_variable queueChanged_;
    std::atomic<bool> terminating_{false};
    int handleChanges_ = 0;  // setHandle calls waiting for the exchange lock (state lock)

    QevHandle handle_ = 0;       // guarded by the exchange lock
    std::deque<Command> queue_;  // guarded by the state lock

    // One answer of the device and a terminating zero; the worker's alone.
    std::array<char, maxAnswer + 1> receiveBuffer_{};

    std::thread worker_;  // last: starts after every member above exists
};

}  // namespace core
