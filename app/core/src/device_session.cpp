#include "core/device_session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/helper.h"

namespace core {

namespace {

constexpr std::array<const char*, 7> settingWords = {
    "time sample", "time log", "time shutdown", "tunit", "decimal", "script autostart", "filter",
};

std::array<std::string*, 7> fieldsOf(DeviceSession::DeviceSettings& o)
{
    return {&o.sampleTime, &o.logTime,         &o.shutdownTime, &o.temperatureUnit,
            &o.decimals,   &o.scriptAutostart, &o.filter};
}

// A whole text that is a decimal integer without sign; false for anything else.
template <typename Int>
bool parseUnsigned(const std::string& text, Int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last && *first != '-';
}

// A whole text that is a decimal integer, with an optional minus sign.
bool parseInteger(const std::string& text, long long& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Progress as the device pages post it: minus the integer part, counting up to about 101.
int progressValue(float progress)
{
    return -static_cast<int>(progress);
}

}  // namespace

DeviceSession::DeviceSession(std::ostream* trace, CompletionSink sink)
    : trace_(trace), sink_(std::move(sink)), worker_([this] { execute(); })
{
}

DeviceSession::~DeviceSession()
{
    terminate();
    wait();
}

void DeviceSession::terminate()
{
    {
        Locker state(stateMutex_);
        terminating_ = true;
    }
    queueChanged_.notify_all();
}

void DeviceSession::wait()
{
    if (worker_.joinable()) worker_.join();
}

// The worker waits on a condition variable instead of sleeping 25 ms per idle pass: a queued
// command starts at once, and nothing else about the order or the completions changes.
void DeviceSession::execute()
{
    for (;;) {
        {
            // A pending setHandle goes first: the worker takes no further command until it
            // has emptied the queue.
            Locker state(stateMutex_);
            queueChanged_.wait(state.lock(), [this] {
                return terminating_ || (!queue_.empty() && handleChanges_ == 0);
            });
            if (terminating_) return;
        }
        // The command is taken from the queue only under the exchange lock, so setHandle
        // either drops it or waits until it has completed: no command runs against a handle
        // it was not queued for.
        Locker exchange(exchangeMutex_);
        CmdClosure command{};
        {
            Locker state(stateMutex_);
            if (terminating_) return;
            if (queue_.empty() || handleChanges_ != 0) continue;
            command = queue_.front();
            queue_.pop_front();
        }
        try {
            (this->*command.body)(command.argument);
        } catch (...) {
            // A failure the body did not foresee (memory exhausted, ...) must not end the
            // worker, or every later request would go unanswered: report it for this command.
            post(command.completionId, QevApiError);
        }
    }
}

void DeviceSession::enqueue(void (DeviceSession::*body)(int), int argument, int completionId)
{
    queue_.push_back({body, argument, completionId});
    queueChanged_.notify_one();
}

void DeviceSession::post(int id, int result)
{
    if (sink_) sink_(id, result);
}

void DeviceSession::setHandle(QevHandle handle)
{
    {
        Locker state(stateMutex_);
        ++handleChanges_;
    }
    queueChanged_.notify_all();  // a command pausing between exchanges ends
    {
        Locker exchange(exchangeMutex_);
        Locker state(stateMutex_);
        handle_ = handle;
        queue_.clear();
        --handleChanges_;
    }
    queueChanged_.notify_all();
}

// --- request operations ---

void DeviceSession::measure()
{
    Locker state(stateMutex_);
    measurement_.values.fill(std::numeric_limits<float>::quiet_NaN());
    enqueue(&DeviceSession::cmdMeasure, 0, CmplMeasure);
}

void DeviceSession::readTcoef(int channel)
{
    if (channel != 1 && channel != 2) return;
    Locker state(stateMutex_);
    tcoefRead_[channel - 1] = ChannelFactors{};
    enqueue(&DeviceSession::cmdReadTcoef, channel, channel == 1 ? CmplReadTcoef1 : CmplReadTcoef2);
}

void DeviceSession::writeTcoef(int channel, const ChannelFactors& coef)
{
    if (channel != 1 && channel != 2) return;
    Locker state(stateMutex_);
    tcoefWrite_[channel - 1] = coef;
    enqueue(&DeviceSession::cmdWriteTcoef, channel, CmplWriteTcoef);
}

void DeviceSession::readFparam()
{
    Locker state(stateMutex_);
    fparamRead_ = FilterSettings{};
    enqueue(&DeviceSession::cmdReadFparam, 0, CmplReadFparam);
}

void DeviceSession::writeFparam(const FilterSettings& param)
{
    Locker state(stateMutex_);
    fparamWrite_ = param;
    enqueue(&DeviceSession::cmdWriteFparam, 0, CmplWriteFparam);
}

void DeviceSession::readOptions()
{
    Locker state(stateMutex_);
    optionsRead_ = DeviceSettings{};
    enqueue(&DeviceSession::cmdReadOptions, 0, CmplReadOptions);
}

void DeviceSession::writeOptions(const DeviceSettings& options)
{
    Locker state(stateMutex_);
    optionsWrite_ = options;
    enqueue(&DeviceSession::cmdWriteOptions, 0, CmplWriteOptions);
}

void DeviceSession::readLog()
{
    Locker state(stateMutex_);
    log_.clear();
    enqueue(&DeviceSession::cmdReadLog, 0, CmplReadLog);
}

void DeviceSession::clearLog()
{
    Locker state(stateMutex_);
    enqueue(&DeviceSession::cmdClearLog, 0, CmplClearLog);
}

void DeviceSession::readScriptInfo()
{
    Locker state(stateMutex_);
    enqueue(&DeviceSession::cmdScriptInfo, 0, CmplScriptInfo);
}

void DeviceSession::runScript(int start)
{
    Locker state(stateMutex_);
    enqueue(&DeviceSession::cmdRunScript, start, CmplRunScript);
}

void DeviceSession::passToScript(const std::string& command)
{
    Locker state(stateMutex_);
    scriptCommand_ = command;
    scriptReply_.clear();
    enqueue(&DeviceSession::cmdPassToScript, 0, CmplPassToScript);
}

void DeviceSession::readScript()
{
    Locker state(stateMutex_);
    scriptRead_.clear();
    enqueue(&DeviceSession::cmdReadScript, 0, CmplReadScript);
}

void DeviceSession::writeScript(std::vector<std::uint8_t> bytes)
{
    Locker state(stateMutex_);
    scriptWrite_ = std::move(bytes);
    enqueue(&DeviceSession::cmdWriteScript, 0, CmplWriteScript);
}

void DeviceSession::eraseScript()
{
    Locker state(stateMutex_);
    enqueue(&DeviceSession::cmdEraseScript, 0, CmplEraseScript);
}

void DeviceSession::readRcoef()
{
    Locker state(stateMutex_);
    rcoefRead_ = RrefCorrection{};
    enqueue(&DeviceSession::cmdReadRcoef, 0, CmplReadRcoef);
}

void DeviceSession::writeRcoef(const RrefCorrection& coef)
{
    Locker state(stateMutex_);
    rcoefWrite_ = coef;
    enqueue(&DeviceSession::cmdWriteRcoef, 0, CmplWriteRcoef);
    enqueue(&DeviceSession::cmdReadRcoef, 0, CmplReadRcoef);
}

void DeviceSession::correctRref(int point, const std::string& resistance)
{
    if (point != 1 && point != 2) return;
    Locker state(stateMutex_);
    rref_[point - 1] = resistance;
    enqueue(&DeviceSession::cmdCorrectRref, point, CmplCorrectRref);
    enqueue(&DeviceSession::cmdReadRcoef, 0, CmplReadRcoef);
}

// --- result operations ---

Measurement DeviceSession::lastMeasurement() const
{
    Locker state(stateMutex_);
    return measurement_;
}

void DeviceSession::lastTcoef(int channel, ChannelFactors& coef) const
{
    if (channel != 1 && channel != 2) return;
    Locker state(stateMutex_);
    coef = tcoefRead_[channel - 1];
}

DeviceSession::FilterSettings DeviceSession::lastFparam() const
{
    Locker state(stateMutex_);
    return fparamRead_;
}

DeviceSession::DeviceSettings DeviceSession::lastOptions() const
{
    Locker state(stateMutex_);
    return optionsRead_;
}

std::string DeviceSession::lastLog() const
{
    Locker state(stateMutex_);
    return log_;
}

DeviceSession::ScriptInfo DeviceSession::lastScriptInfo() const
{
    Locker state(stateMutex_);
    return scriptInfo_;
}

std::string DeviceSession::lastScriptReply() const
{
    Locker state(stateMutex_);
    return scriptReply_;
}

std::vector<std::uint8_t> DeviceSession::lastScript() const
{
    Locker state(stateMutex_);
    return scriptRead_;
}

DeviceSession::RrefCorrection DeviceSession::lastRcoef() const
{
    Locker state(stateMutex_);
    return rcoefRead_;
}

// --- answer handling ---

std::vector<std::string> DeviceSession::splitFields(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ' ' || c == '\t')
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

void DeviceSession::trim(std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    if (first >= last) {
        text.clear();
        return;
    }
    text.assign(first, last);
}

void DeviceSession::lowerCase(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

bool DeviceSession::acknowledged(std::string answer)
{
    trim(answer);
    lowerCase(answer);
    return answer == "ok";
}

std::optional<long long> DeviceSession::parseLogCount(std::string answer)
{
    trim(answer);
    long long count = 0;
    if (!parseInteger(answer, count) || count < 0 || count > maxLogRecords) return std::nullopt;
    return count;
}

bool DeviceSession::logRangeFits(const std::string& answer, long long records)
{
    return records >= 0 && records <= maxLogRecords &&
           answer.size() <= static_cast<std::size_t>(records) * maxLogRecordText;
}

std::optional<long long> DeviceSession::parseScriptSize(std::string answer)
{
    trim(answer);
    long long size = 0;
    if (!parseInteger(splitFields(answer)[0], size) || size < 0 || size > maxScriptSize)
        return std::nullopt;
    return size;
}

std::size_t DeviceSession::appendScriptChunk(const std::string& answer, std::size_t wanted,
                                             std::vector<std::uint8_t>& bytes)
{
    const char* p = answer.data();
    const char* const end = p + answer.size();
    std::size_t added = 0;
    while (added < wanted) {
        while (p != end && isSpace(*p)) ++p;
        std::uint32_t value = 0;
        const auto [next, ec] = std::from_chars(p, end, value, 16);
        if (ec != std::errc()) break;
        bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
        ++added;
        p = next;
    }
    return added;
}

bool DeviceSession::answerSaysRunning(const std::string& answer)
{
    const auto fields = splitFields(answer);
    long long running = 0;
    return fields.size() == 3 && parseInteger(fields[1], running) && running != 0;
}

std::optional<std::uint32_t> DeviceSession::parseFlashParameter(std::string answer)
{
    trim(answer);
    std::uint32_t value = 0;
    if (!parseUnsigned(answer, value)) return std::nullopt;
    return value;
}

// --- exchange routines ---

void DeviceSession::flush()
{
    QevFlushInputQueue(handle_);
}

int DeviceSession::sendLine(const std::string& line)
{
    return QevSend(handle_, line.data(), static_cast<int>(line.size()));
}

// Every step of a sequence starts here: a long transfer ends between two exchanges once
// setHandle or terminate waits for it.
void DeviceSession::sendLineOrThrow(const std::string& line)
{
    if (interrupted()) throw XferError{QevInvalidHandle};
    if (const int code = sendLine(line)) throw XferError{code};
}

bool DeviceSession::interrupted() const
{
    Locker state(stateMutex_);
    return terminating_ || handleChanges_ != 0;
}

bool DeviceSession::pause(std::chrono::milliseconds time)
{
    Locker state(stateMutex_);
    return !queueChanged_.wait_for(state.lock(), time,
                                   [this] { return terminating_ || handleChanges_ != 0; });
}

int DeviceSession::receiveAnswer(std::string& answer)
{
    int code = 0;
    for (int attempt = 0; attempt < maxUnsolicited; ++attempt) {
        // Waiting for one more answer after "@" lines is no exchange worth finishing.
        if (attempt > 0 && interrupted()) break;
        int received = 0;
        code = QevReceive(handle_, receiveBuffer_.data(), maxAnswer, receiveTimeoutMs, &received);
        received = std::clamp(received, 0, maxAnswer);
        receiveBuffer_[static_cast<std::size_t>(received)] = '\0';
        answer.assign(receiveBuffer_.data(),
                      strnlen(receiveBuffer_.data(), static_cast<std::size_t>(received)));
        writeTrace(code, answer);
        // A line that starts with "@" is the device speaking on its own, not the answer.
        if (receiveBuffer_[0] != '@') break;
    }
    return code;
}

bool DeviceSession::singleExchange(const std::string& line, std::string& answer, int id)
{
    flush();
    int code = sendLine(line);
    if (code == 0) code = receiveAnswer(answer);
    if (code != 0) post(id, code);
    return code == 0;
}

void DeviceSession::expectAnswer(std::string& answer, bool acknowledge)
{
    if (const int code = receiveAnswer(answer)) throw XferError{code};
    if (acknowledge && !acknowledged(answer)) throw XferError{XferBadAnswer};
}

void DeviceSession::writeTrace(int code, const std::string& answer)
{
    if (!trace_) return;
    std::ostream& out = *trace_;
    if (code == 0)
        out << "\nrecv: '";
    else
        out << "\nrecv with err " << code << ": '";
    for (char c : answer) {
        if (c == '\r' || c == '\n')
            out << "/n";
        else
            out << c;
    }
    out << '\'';
}

// --- measurement ---

void DeviceSession::cmdMeasure(int)
{
    std::string answer;
    if (!singleExchange("tr\n", answer, CmplMeasure)) return;
    trim(answer);
    lowerCase(answer);
    auto fields = splitFields(answer);
    const std::size_t n = std::min<std::size_t>(4, fields.size());
    {
        Locker state(stateMutex_);
        if (trace_) *trace_ << "\ttokens: ";
        for (std::size_t i = 0; i < n; ++i) {
            if (trace_) *trace_ << '\'' << fields[i] << "' ";
            trim(fields[i]);
            measurement_[i] = toSingle(parseValue(fields[i]));
            if (trace_) *trace_ << '[' << measurement_[i] << "] ";
        }
    }
    post(CmplMeasure, 0);
}

// --- configuration ---

void DeviceSession::cmdReadTcoef(int channel)
{
    const int id = channel == 1 ? CmplReadTcoef1 : CmplReadTcoef2;
    std::string answer;
    if (!singleExchange("get_tcoef " + std::to_string(channel) + "\n", answer, id)) return;
    trim(answer);
    auto fields = splitFields(answer);
    {
        Locker state(stateMutex_);
        ChannelFactors& coef = tcoefRead_[static_cast<std::size_t>(channel - 1)];
        std::array<std::string*, 4> targets = {&coef.r0, &coef.a, &coef.b, &coef.c};
        for (std::size_t i = 0; i < std::min<std::size_t>(4, fields.size()); ++i) {
            trim(fields[i]);
            *targets[i] = fields[i];
        }
    }
    post(id, 0);
}

void DeviceSession::cmdWriteTcoef(int channel)
{
    ChannelFactors coef;
    {
        Locker state(stateMutex_);
        coef = tcoefWrite_[static_cast<std::size_t>(channel - 1)];
    }
    const std::string line = "set_tcoef " + std::to_string(channel) + " " + coef.r0 + " " + coef.a +
                             " " + coef.b + " " + coef.c + "\n";
    std::string answer;
    if (!singleExchange(line, answer, CmplWriteTcoef)) return;
    post(CmplWriteTcoef, acknowledged(answer) ? 0 : XferBadAnswer);
}

void DeviceSession::cmdReadFparam(int)
{
    int result = 0;
    flush();
    try {
        for (int channel = 1; channel <= 2; ++channel) {
            sendLineOrThrow("get_fparam " + std::to_string(channel) + "\n");
            std::string answer;
            expectAnswer(answer, false);
            trim(answer);
            auto fields = splitFields(answer);
            if (fields.size() < 2) continue;
            trim(fields[0]);
            trim(fields[1]);
            Locker state(stateMutex_);
            (channel == 1 ? fparamRead_.length1 : fparamRead_.length2) = fields[0];
            (channel == 1 ? fparamRead_.threshold1 : fparamRead_.threshold2) = fields[1];
        }
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplReadFparam, result);
}

void DeviceSession::cmdWriteFparam(int)
{
    FilterSettings param;
    {
        Locker state(stateMutex_);
        param = fparamWrite_;
    }
    int result = 0;
    flush();
    try {
        for (int channel = 1; channel <= 2; ++channel) {
            const std::string& length = channel == 1 ? param.length1 : param.length2;
            const std::string& threshold = channel == 1 ? param.threshold1 : param.threshold2;
            sendLineOrThrow("set_fparam " + std::to_string(channel) + " " + length + " " +
                            threshold + "\n");
            std::string answer;
            expectAnswer(answer, true);
        }
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplWriteFparam, result);
}

void DeviceSession::cmdReadOptions(int)
{
    int result = 0;
    flush();
    try {
        for (std::size_t i = 0; i < settingWords.size(); ++i) {
            sendLineOrThrow(std::string(settingWords[i]) + "\n");
            std::string answer;
            expectAnswer(answer, false);
            trim(answer);
            Locker state(stateMutex_);
            *fieldsOf(optionsRead_)[i] = answer;
        }
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplReadOptions, result);
}

void DeviceSession::cmdWriteOptions(int)
{
    DeviceSettings options;
    {
        Locker state(stateMutex_);
        options = optionsWrite_;
    }
    int result = 0;
    flush();
    try {
        const auto values = fieldsOf(options);
        for (std::size_t i = 0; i < settingWords.size(); ++i) {
            sendLineOrThrow(std::string(settingWords[i]) + " " + *values[i] + "\n");
            std::string answer;
            expectAnswer(answer, true);
        }
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplWriteOptions, result);
}

void DeviceSession::cmdReadRcoef(int)
{
    std::string answer;
    if (!singleExchange("get_rcoef\n", answer, CmplReadRcoef)) return;
    trim(answer);
    auto fields = splitFields(answer);
    {
        Locker state(stateMutex_);
        std::array<std::string*, 2> targets = {&rcoefRead_.k, &rcoefRead_.b};
        for (std::size_t i = 0; i < std::min<std::size_t>(2, fields.size()); ++i) {
            trim(fields[i]);
            *targets[i] = fields[i];
        }
    }
    post(CmplReadRcoef, 0);
}

void DeviceSession::cmdWriteRcoef(int)
{
    RrefCorrection coef;
    {
        Locker state(stateMutex_);
        coef = rcoefWrite_;
    }
    int result = 0;
    flush();
    try {
        sendLineOrThrow("set_rcoef " + coef.k + " " + coef.b + "\n");
        std::string answer;
        expectAnswer(answer, true);
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplWriteRcoef, result);
}

void DeviceSession::cmdCorrectRref(int point)
{
    std::string resistance;
    {
        Locker state(stateMutex_);
        resistance = rref_[static_cast<std::size_t>(point - 1)];
    }
    int result = 0;
    flush();
    try {
        sendLineOrThrow("rclb " + std::to_string(point - 1) + " " + resistance + "\n");
        std::string answer;
        expectAnswer(answer, true);
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplCorrectRref, result);
}

// --- device log ---

void DeviceSession::cmdReadLog(int)
{
    int result = 0;
    flush();
    try {
        sendLineOrThrow("log count\n");
        std::string answer;
        expectAnswer(answer, false);
        const auto parsed = parseLogCount(answer);
        if (!parsed) throw XferError{XferBadAnswer};
        const long long count = *parsed;

        const long long chunks = (count + logRange - 1) / logRange;
        const float step = chunks > 0 ? 100.0f / static_cast<float>(chunks) : 0.0f;
        float progress = 1.0f;
        long long start = 0;
        long long remaining = count;
        for (long long chunk = 0; chunk < chunks; ++chunk) {
            const long long n = std::min<long long>(logRange, remaining);
            sendLineOrThrow("log range " + std::to_string(start + 1) + " " +
                            std::to_string(start + n) + "\n");
            expectAnswer(answer, false);
            if (!logRangeFits(answer, n)) throw XferError{XferBadAnswer};
            if (answer.size() > 1 && answer.ends_with("\n\n")) answer.pop_back();
            {
                Locker state(stateMutex_);
                log_ += answer;
            }
            remaining -= n;
            start += n;
            progress += step;
            post(CmplReadLog, progressValue(progress));
        }
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplReadLog, result);
}

void DeviceSession::cmdClearLog(int)
{
    std::string answer;
    if (!singleExchange("log clr\n", answer, CmplClearLog)) return;
    post(CmplClearLog, acknowledged(answer) ? 0 : XferBadAnswer);
}

// --- script ---

void DeviceSession::cmdScriptInfo(int)
{
    std::string answer;
    if (!singleExchange("script info\n", answer, CmplScriptInfo)) return;
    trim(answer);
    const auto fields = splitFields(answer);
    if (fields.size() < 3) return post(CmplScriptInfo, XferBadAnswer);
    {
        Locker state(stateMutex_);
        scriptInfo_ = {fields[0], fields[1], fields[2]};
    }
    post(CmplScriptInfo, 0);
}

void DeviceSession::cmdRunScript(int start)
{
    std::string answer;
    if (!singleExchange(start ? "script start\n" : "script stop\n", answer, CmplRunScript)) return;
    trim(answer);
    lowerCase(answer);
    post(CmplRunScript, answer.find("ok") != std::string::npos ? 0 : XferBadAnswer);
}

void DeviceSession::cmdPassToScript(int)
{
    std::string command;
    {
        Locker state(stateMutex_);
        command = scriptCommand_;
    }
    flush();
    if (const int code = sendLine("script pass " + command + "\n"))
        return post(CmplPassToScript, code);
    int result = 0;
    try {
        std::string answer;
        expectAnswer(answer, true);
        std::string reply;
        if (const int code = receiveAnswer(reply)) throw XferError{code};
        Locker state(stateMutex_);
        scriptReply_ = reply;
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplPassToScript, result);
}

// The running test: the untrimmed state answer must have exactly three fields, the second an
// integer other than 0; anything else counts as stopped.
bool DeviceSession::scriptRunning()
{
    sendLineOrThrow("script info\n");
    std::string answer;
    expectAnswer(answer, false);
    return answerSaysRunning(answer);
}

void DeviceSession::stopAndWait()
{
    sendLineOrThrow("script stop\n");
    std::string answer;
    expectAnswer(answer, true);
    for (int poll = 0; poll < stopPolls; ++poll) {
        if (!pause(std::chrono::milliseconds(stopPollMs))) throw XferError{QevInvalidHandle};
        if (!scriptRunning()) return;
    }
    throw XferError{XferCannotStopScript};
}

void DeviceSession::cmdReadScript(int)
{
    int result = 0;
    flush();
    try {
        sendLineOrThrow("script info\n");
        std::string answer;
        expectAnswer(answer, false);
        const auto parsed = parseScriptSize(answer);
        if (!parsed) throw XferError{XferBadAnswer};
        const long long size = *parsed;

        const long long chunks = (size + scriptChunk - 1) / scriptChunk;
        const float step = chunks > 0 ? 100.0f / static_cast<float>(chunks) : 0.0f;
        float progress = 1.0f;
        long long offset = 0;
        long long remaining = size;
        for (long long chunk = 0; chunk < chunks; ++chunk) {
            const long long n = std::min<long long>(scriptChunk, remaining);
            sendLineOrThrow("script data " + std::to_string(offset) + " " +
                            std::to_string(offset + n) + "\n");
            expectAnswer(answer, false);
            {
                Locker state(stateMutex_);
                appendScriptChunk(answer, static_cast<std::size_t>(n), scriptRead_);
            }
            remaining -= n;
            offset += n;
            progress += step;
            post(CmplReadScript, progressValue(progress));
        }
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplReadScript, result);
}

void DeviceSession::cmdWriteScript(int)
{
    std::vector<std::uint8_t> bytes;
    {
        Locker state(stateMutex_);
        bytes = scriptWrite_;
    }
    int result = 0;
    flush();
    try {
        stopAndWait();
        std::string answer;
        if (bytes.empty()) {
            sendLineOrThrow("script erase\n");
            expectAnswer(answer, true);
            return post(CmplWriteScript, 0);
        }

        sendLineOrThrow("script pcount\n");
        expectAnswer(answer, false);
        const auto pageCount = parseFlashParameter(answer);
        sendLineOrThrow("script psize\n");
        expectAnswer(answer, false);
        const auto pageSize = parseFlashParameter(answer);
        if (!pageCount || !pageSize) throw XferError{XferFlashParamsUnknown};

        // The capacity is computed in 64 bits: a 32-bit product can wrap around and let a
        // script that does not fit pass the check.
        const std::uint64_t size = bytes.size();
        if (size > std::uint64_t{*pageCount} * *pageSize) throw XferError{XferScriptTooLarge};

        const std::uint64_t pages = (size + *pageSize - 1) / *pageSize;
        const float step = 100.0f / static_cast<float>(pages);
        float progress = 1.0f;
        std::size_t position = 0;
        std::uint64_t remaining = size;
        static constexpr char hex[] = "0123456789abcdef";
        for (std::uint64_t page = 0; page < pages; ++page) {
            sendLineOrThrow("script pbegin\n");
            expectAnswer(answer, true);
            std::uint64_t left = std::min<std::uint64_t>(*pageSize, remaining);
            remaining -= left;
            while (left > 0) {
                const std::uint64_t k = std::min<std::uint64_t>(scriptLine, left);
                std::string line = "script pdata";
                for (std::uint64_t i = 0; i < k; ++i) {
                    const std::uint8_t byte = bytes[position++];
                    line += ' ';
                    line += hex[byte >> 4];
                    line += hex[byte & 0x0f];
                }
                line += '\n';
                left -= k;
                sendLineOrThrow(line);
                expectAnswer(answer, true);
            }
            sendLineOrThrow("script pstore " + std::to_string(page) + "\n");
            expectAnswer(answer, true);
            progress += step;
            post(CmplWriteScript, progressValue(progress));
        }
        sendLineOrThrow("script pfix " + std::to_string(size) + "\n");
        expectAnswer(answer, true);
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplWriteScript, result);
}

void DeviceSession::cmdEraseScript(int)
{
    int result = 0;
    flush();
    try {
        stopAndWait();
        sendLineOrThrow("script erase\n");
        std::string answer;
        expectAnswer(answer, true);
    } catch (const XferError& e) {
        result = e.code;
    }
    post(CmplEraseScript, result);
}

}  // namespace core
