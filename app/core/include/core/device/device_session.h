// SPDX-License-Identifier: GPL-3.0-or-later
// The device session: one worker thread that runs every command exchange with the selected
// thermometer. The user interface queues requests and returns at once; the worker runs them in
// queue order and reports each through the completion sink as a Completion: the request's id,
// its result (0 for success, a positive result code for a failure, or minus a percentage while
// a long command is still running) and, in its final completion, the record it read. The
// command lines and the parsers of the answers are the protocol's (protocol.h).
//
// A running command always completes: selecting another thermometer and terminating wait for
// it, so that a script upload never leaves the thermometer's flash half-written. Only a program
// that must end hurries a long transfer (endSoon), and only where that is safe.
//
// The session owns the thermometer's input. The console's data path (a ConsoleFeed) is
// switched on only while no command runs and off before a command sends, so that the console
// never takes an answer a command waits for, and a command never takes the console's; the
// console's lines go out through the session's queue (sendConsoleLine).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/base/measurement.h"
#include "core/device/protocol.h"
#include "qev.h"

namespace core {

class ConsoleFeed;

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

// Result codes of the session: the library's QevResult values 1 to 6, 10 and 11 (3 is also
// "the device's answer was not acceptable") and the session's own.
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
    // A failure because the thermometer refused: its own words ("error: no script",
    // protocol::deviceErrorText); empty otherwise.
    std::string deviceError = {};

    // The record of type T, or nullptr when the completion carries another (or none).
    template <typename T>
    const T* record() const
    {
        return std::get_if<T>(&payload);
    }
};

// Thrown by a step of a command to end its exchange early; the exchange helper catches it and
// posts the code (with the device's refusal, when it gave one).
struct TransferError
{
    int code;
    std::string deviceError = {};
};

// The long transfers: a log or script download, a script upload (or the erase of an empty
// one). They post progress, and a program asks before it lets one go.
constexpr bool isLongTransfer(CompletionId id)
{
    return id == CompletionId::ReadLog || id == CompletionId::ReadScript ||
           id == CompletionId::WriteScript;
}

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
    // Asks the worker to terminate and joins it (the running command completes first); then
    // the console's data path is off.
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Asks the worker to stop after the running command, which completes first (a long
    // transfer too, unless endSoon hurries it); the commands still queued are dropped without
    // completions. wait() joins the worker.
    void terminate();
    void wait();

    // Selects the thermometer (0 = none): drops every queued command and waits until a running
    // one has completed and posted its completion, a long transfer too (a window asks the user
    // first and calls this only once the session is idle). The console's data path moves
    // with it.
    void setHandle(QevHandle handle);

    // How far endSoon goes with a transfer that writes the script flash.
    enum class EndSoon {
        // A running script upload or erase completes (a termination signal: the script the
        // user sent arrives whole).
        FinishWrites,
        // A running script upload stops at its next safe point: before its first page is
        // stored it simply ends (the device keeps its old script); once pages are stored, it
        // completes the page it is writing and then erases the script, so that the device is
        // left without a script, never with a half-written one. A script erase ends while it
        // still waits for the script to stop (nothing is erased yet).
        StopWrites,
    };
    // For a program that must end: drops every queued command (without completions) and ends
    // the running one early where that is safe: a log or script download between two
    // exchanges, a script upload or erase as `how` says. Any other command completes. An
    // ended command posts QevInvalidHandle. It applies to the command running now (a second
    // call can only go further); commands queued afterwards run as usual.
    void endSoon(EndSoon how);

    // What the session still has to do, from any thread: `idle` when every request has had
    // its final completion posted (the console's lines do not count); `transfer`, a long
    // transfer (isLongTransfer) running or queued, the running one first. A completion is
    // posted after the session turned idle, so a user-interface thread that looks here when
    // a completion arrives never misses the moment.
    struct Activity
    {
        bool idle = true;
        std::optional<CompletionId> transfer;
    };
    Activity activity() const;

    // The console's data path: while `feed` is set, it is switched on for the selected
    // thermometer whenever no command runs, and off while one runs (a command's answers are
    // never handed to the console). Null switches it off; when this returns, the feed gets
    // nothing more and may be destroyed. User-interface thread.
    void setConsoleFeed(ConsoleFeed* feed);
    // A line typed on the console (its bytes, line feed included): sent as it is, after the
    // commands queued before it; its answer comes through the feed. A command queued after it
    // waits until that answer has ended (or a receive time-out has passed), so that it never
    // takes the console's answer for its own. Posts nothing; a failed send is silent.
    void sendConsoleLine(std::string line);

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
    // fill the record and throw TransferError to end early. A console line has no steps and
    // posts nothing.
    struct Command
    {
        CompletionId id;
        CompletionPayload record;
        std::function<void(CompletionPayload& record)> steps;
        std::string consoleLine = {};
    };

    void execute();
    void enqueue(Command command);
    // Drops the queued commands (state lock held).
    void dropQueue();
    void post(Completion completion);
    void postProgress(CompletionId id, float progress);

    // The exchange helper: flushes the input, runs the command's steps, and posts its
    // completion with the result (0, or the code the failing step threw) and the record. A
    // thermometer another program holds, or this user may not use, fails it at the flush
    // (QevDeviceBusy, QevAccessDenied).
    void run(Command& command);

    // Steps (worker thread, exchange lock held). A failure throws TransferError.
    // Sends `line` and returns the answer: one exchange.
    std::string exchange(const std::string& line);
    // An exchange whose answer must be "ok" (ResultBadAnswer otherwise).
    void acknowledgedExchange(const std::string& line);
    std::string receive();
    void expectAcknowledged();
    // Ends the running command with QevInvalidHandle once endSoon asked for `level`.
    void endIfAsked(int level) const;

    void flush();
    int sendLine(const std::string& line);
    int receiveAnswer(std::string& answer);
    void writeTrace(int code, const std::string& answer);
    void writeMeasurementTrace(const protocol::MeasurementAnswer& parsed);
    bool scriptRunning();
    void stopAndWait();
    // Sleeps, or less once endSoon stops writes; false then.
    bool pause(std::chrono::milliseconds time);

    // Command steps.
    // A download of `total` items, at most `chunk` per exchange: `step(first, count)` fetches
    // items first .. first + count - 1 (0-based). The program may end it before each chunk
    // (it changes nothing on the device); progress climbs from 1 to 101 % over the chunks.
    void readInChunks(CompletionId id, long long total, long long chunk,
                      const std::function<void(long long first, long long count)>& step);
    void readLogSteps(LogText& log);
    void readScriptSteps(ScriptBytes& bytes);
    void writeScriptSteps(const ScriptBytes& bytes);

    // The console's data path (worker thread, and setHandle and setConsoleFeed on theirs).
    // On for the selected thermometer unless a command runs; `idle`: the worker, between
    // commands, says none does.
    void openDataPath(bool idle);
    void closeDataPath();
    void sendConsole(const std::string& line);
    void waitForConsoleAnswer();
    void onConsoleAnswerEnded();

    // endSoon's level: 0 none, 1 + EndSoon.
    static constexpr int endReads = 1;
    static constexpr int endWrites = 2;

    std::ostream* const trace_;
    const CompletionSink sink_;
    mutable std::mutex stateMutex_;
    std::mutex exchangeMutex_;
    std::condition_variable queueChanged_;
    std::atomic<bool> terminating_{false};
    std::atomic<int> ending_{0};
    int handleChanges_ = 0;  // setHandle calls waiting for the exchange lock (state lock)

    QevHandle handle_ = 0;       // guarded by the exchange lock
    std::deque<Command> queue_;  // guarded by the state lock
    // Requests whose final completion is not posted yet, and the one running (state lock).
    int pending_ = 0;
    std::optional<CompletionId> running_;

    // The console's data path (dataMutex_; taken after the exchange lock, never while the
    // state lock is held). The feed's own handler never takes it, so that switching the path
    // off, which waits for that handler, cannot wait for itself.
    std::mutex dataMutex_;
    ConsoleFeed* feed_ = nullptr;
    QevHandle dataHandle_ = 0;    // the selected thermometer, for the data path
    QevHandle feedAttached_ = 0;  // where the feed's path is on; 0: off
    bool commandRunning_ = false;

    // The end of the console's last answer (answerMutex_, which the feed's read thread takes
    // through onConsoleAnswerEnded).
    std::mutex answerMutex_;
    std::condition_variable answerEnded_;
    std::uint64_t answersEnded_ = 0;
    std::uint64_t answersBeforeLine_ = 0;
    std::chrono::steady_clock::time_point answerDue_{};

    // One answer of the device and a terminating zero; the worker's alone.
    std::array<char, maxAnswer + 1> receiveBuffer_{};

    std::thread worker_;  // last: starts after every member above exists
};

}  // namespace core
