// The device session: one worker thread that runs every command exchange with the selected
// thermometer. The user interface queues requests and returns at once; the worker runs them in
// queue order and reports each through the completion sink as (completion id, result), where
// result is 0 for success, a positive result code for a failure, or minus a percentage while a
// long command is still running.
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
#include <vector>

#include "core/measurement.h"
#include "qev.h"

namespace core {

// Completion ids: which request a completion reports.
enum CompletionId : int {
    CmplMeasure = 0,
    CmplReadTcoef1 = 1,
    CmplReadTcoef2 = 2,
    CmplWriteTcoef = 3,
    CmplReadFparam = 4,
    CmplWriteFparam = 5,
    CmplReadOptions = 6,
    CmplWriteOptions = 7,
    CmplReadLog = 8,
    CmplClearLog = 9,
    CmplScriptInfo = 10,
    CmplRunScript = 11,
    CmplPassToScript = 12,
    CmplReadScript = 13,
    CmplWriteScript = 14,
    CmplEraseScript = 15,
    CmplReadRcoef = 16,
    CmplWriteRcoef = 17,
    CmplCorrectRref = 18,
};
inline constexpr int completionIdCount = 19;

// Result codes of the session: the library's QevResult values 1 to 6 (3 is also "the device's
// answer was not acceptable") and the session's own.
enum XferCode : int {
    XferOk = 0,
    XferBadAnswer = 3,
    XferCannotStopScript = 7,
    XferFlashParamsUnknown = 8,
    XferScriptTooLarge = 9,
};

// Thrown by a command body to end its exchange early; caught by the body itself.
struct XferError
{
    int code;
};

class DeviceSession
{
public:
    // Factors of one channel, as the device writes them.
    struct ChannelFactors
    {
        std::string r0, a, b, c;
        bool operator==(const ChannelFactors&) const = default;
    };
    // Filters of both channels.
    struct FilterSettings
    {
        std::string length1, length2, threshold1, threshold2;
        bool operator==(const FilterSettings&) const = default;
    };
    // The seven general settings, each the value of one setting command.
    struct DeviceSettings
    {
        std::string sampleTime, logTime, shutdownTime, temperatureUnit, decimals, scriptAutostart,
            filter;
        bool operator==(const DeviceSettings&) const = default;
    };
    // Correction of the internal reference resistor.
    struct RrefCorrection
    {
        std::string k, b;
        bool operator==(const RrefCorrection&) const = default;
    };
    struct ScriptInfo
    {
        std::string size, running, errorCode;
        bool operator==(const ScriptInfo&) const = default;
    };

    // One queued command: the body, its argument, and the completion id that reports it.
    struct CmdClosure
    {
        void (DeviceSession::*body)(int);
        int argument;
        int completionId;
    };

    // Holds a mutex for its lifetime; every lock of the session goes through it.
    class Locker
    {
    public:
        explicit Locker(std::mutex& mutex) : lock_(mutex) {}
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;
        std::unique_lock<std::mutex>& lock() { return lock_; }

    private:
        std::unique_lock<std::mutex> lock_;
    };

    // Receives (completion id, result) on the worker thread, in posting order. It must not call
    // back into the session's request operations or setHandle.
    using CompletionSink = std::function<void(int id, int result)>;

    static constexpr int maxAnswer = 51200;
    static constexpr int receiveTimeoutMs = 2000;
    static constexpr int maxUnsolicited = 10;
    static constexpr int logRange = 32;
    static constexpr int scriptChunk = 128;
    static constexpr int scriptLine = 16;
    static constexpr int stopPolls = 20;
    static constexpr int stopPollMs = 250;

    // What a thermometer can hold. A count or size beyond it is no device's answer (a fault or
    // a hostile device) and is refused with XferBadAnswer, before anything is asked for it:
    // believed, it would cost hours of exchanges and gigabytes of text.
    //  - Log: records live in the thermometer's own flash, two temperatures each. 1,000,000
    //    records are several megabytes, more than the memory of such an instrument holds (the
    //    virtual thermometer keeps 10,000 by default, 1,000,000 at most). A record's line in a
    //    range answer holds a few numbers: 128 bytes is several times the longest, so a range
    //    answer longer than 128 bytes per record is refused too. The log text thus stays below
    //    128 MB even when a device lies within these bounds.
    //  - Script: it lives in the script flash, page count x page size. No thermometer has more
    //    than 1024 pages of 4096 bytes (4 MiB; the factory geometry is 8 x 256), so a larger
    //    script size is refused, and a chunk answer adds at most the bytes it was asked for.
    static constexpr long long maxLogRecords = 1'000'000;
    static constexpr std::size_t maxLogRecordText = 128;
    static constexpr long long maxScriptPages = 1024;
    static constexpr long long maxScriptPageSize = 4096;
    static constexpr long long maxScriptSize = maxScriptPages * maxScriptPageSize;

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

    // Request operations: store the request, queue the command, return at once.
    void measure();
    void readTcoef(int channel);
    void writeTcoef(int channel, const ChannelFactors& coef);
    void readFparam();
    void writeFparam(const FilterSettings& param);
    void readOptions();
    void writeOptions(const DeviceSettings& options);
    void readLog();
    void clearLog();
    void readScriptInfo();
    void runScript(int start);
    void passToScript(const std::string& command);
    void readScript();
    void writeScript(std::vector<std::uint8_t> bytes);
    void eraseScript();
    void readRcoef();
    void writeRcoef(const RrefCorrection& coef);
    void correctRref(int point, const std::string& resistance);

    // Result operations: copies of the last results.
    Measurement lastMeasurement() const;
    void lastTcoef(int channel, ChannelFactors& coef) const;
    FilterSettings lastFparam() const;
    DeviceSettings lastOptions() const;
    std::string lastLog() const;
    ScriptInfo lastScriptInfo() const;
    std::string lastScriptReply() const;
    std::vector<std::uint8_t> lastScript() const;
    RrefCorrection lastRcoef() const;

    // Answer handling shared by the command bodies: pure functions of the device's answers
    // (public for the tests and the fuzz target).
    static std::vector<std::string> splitFields(const std::string& text);
    static void trim(std::string& text);
    static void lowerCase(std::string& text);
    // Trimmed and lower-cased, exactly "ok".
    static bool acknowledged(std::string answer);
    // The record count of a "log count" answer: a decimal integer from 0 to maxLogRecords.
    static std::optional<long long> parseLogCount(std::string answer);
    // Whether a range answer is no longer than `records` records can be.
    static bool logRangeFits(const std::string& answer, long long records);
    // The size field of a "script info" answer: a decimal integer from 0 to maxScriptSize.
    static std::optional<long long> parseScriptSize(std::string answer);
    // Appends the low 8 bits of each hexadecimal number at the start of a "script data" answer,
    // up to the first word that is not one, and at most `wanted` bytes; returns how many.
    static std::size_t appendScriptChunk(const std::string& answer, std::size_t wanted,
                                         std::vector<std::uint8_t>& bytes);
    // The running test: exactly three fields, the second an integer other than 0.
    static bool answerSaysRunning(const std::string& answer);
    // A "script pcount" or "script psize" answer: an unsigned 32-bit decimal number.
    static std::optional<std::uint32_t> parseFlashParameter(std::string answer);

private:
    void execute();
    void enqueue(void (DeviceSession::*body)(int), int argument, int completionId);
    void post(int id, int result);

    // Exchange routines (worker thread, exchange lock held).
    void flush();
    int sendLine(const std::string& line);
    void sendLineOrThrow(const std::string& line);
    int receiveAnswer(std::string& answer);
    void expectAnswer(std::string& answer, bool acknowledge);
    // The single-exchange form: flush, send the line, receive its answer. A failure is posted
    // under id and gives false.
    bool singleExchange(const std::string& line, std::string& answer, int id);
    void writeTrace(int code, const std::string& answer);
    bool scriptRunning();
    void stopAndWait();
    // Whether setHandle or terminate waits for the running command.
    bool interrupted() const;
    // Sleeps, or less when interrupted; false when interrupted.
    bool pause(std::chrono::milliseconds time);

    // Command bodies.
    void cmdMeasure(int);
    void cmdReadTcoef(int channel);
    void cmdWriteTcoef(int channel);
    void cmdReadFparam(int);
    void cmdWriteFparam(int);
    void cmdReadOptions(int);
    void cmdWriteOptions(int);
    void cmdReadLog(int);
    void cmdClearLog(int);
    void cmdScriptInfo(int);
    void cmdRunScript(int start);
    void cmdPassToScript(int);
    void cmdReadScript(int);
    void cmdWriteScript(int);
    void cmdEraseScript(int);
    void cmdReadRcoef(int);
    void cmdWriteRcoef(int);
    void cmdCorrectRref(int point);

    std::ostream* const trace_;
    const CompletionSink sink_;
    mutable std::mutex stateMutex_;
    std::mutex exchangeMutex_;
    std::condition_variable queueChanged_;
    std::atomic<bool> terminating_{false};
    int handleChanges_ = 0;  // setHandle calls waiting for the exchange lock (state lock)

    QevHandle handle_ = 0;  // guarded by the exchange lock
    std::deque<CmdClosure> queue_;

    // Request and result records, guarded by the state lock.
    Measurement measurement_{};
    std::array<ChannelFactors, 2> tcoefRead_;
    std::array<ChannelFactors, 2> tcoefWrite_;
    FilterSettings fparamRead_;
    FilterSettings fparamWrite_;
    DeviceSettings optionsRead_;
    DeviceSettings optionsWrite_;
    std::string log_;
    ScriptInfo scriptInfo_;
    std::string scriptCommand_;
    std::string scriptReply_;
    std::vector<std::uint8_t> scriptRead_;
    std::vector<std::uint8_t> scriptWrite_;
    RrefCorrection rcoefRead_;
    RrefCorrection rcoefWrite_;
    std::array<std::string, 2> rref_;

    // One answer of the device and a terminating zero; the worker's alone.
    std::array<char, maxAnswer + 1> receiveBuffer_{};

    std::thread worker_;  // last: starts after every member above exists
};

}  // namespace core
