// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/device/device_session.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "core/device/console_feed.h"
#include "core/device/validation.h"

namespace core {

namespace {

using Lock = std::unique_lock<std::mutex>;

// Progress as the device pages post it: minus the integer part, counting up to about 101.
int progressValue(float progress)
{
    return -static_cast<int>(progress);
}

Measurement noValues()
{
    Measurement values;
    values.values.fill(std::numeric_limits<float>::quiet_NaN());
    return values;
}

CompletionId readFactorsId(int channel)
{
    return channel == 1 ? CompletionId::ReadChannelFactors1 : CompletionId::ReadChannelFactors2;
}

// The failure of an answer the device gave but the command cannot accept, with the device's
// own words when it refused.
TransferError refused(const std::string& answer, int code = ResultBadAnswer)
{
    return {code, protocol::deviceErrorText(answer)};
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
    setConsoleFeed(nullptr);
}

void DeviceSession::terminate()
{
    {
        Lock state(stateMutex_);
        terminating_ = true;
    }
    queueChanged_.notify_all();
    answerEnded_.notify_all();
}

void DeviceSession::wait()
{
    if (worker_.joinable()) worker_.join();
}

// The worker waits on a condition variable while the queue is empty, so that a queued command
// starts at once and an idle session costs nothing.
void DeviceSession::execute()
{
    for (;;) {
        {
            Lock state(stateMutex_);
            // Idle: the console may hear the thermometer until the next command.
            if (queue_.empty() && !terminating_) {
                state.unlock();
                openDataPath(true);
                state.lock();
            }
            // A pending setHandle goes first: the worker takes no further command until it
            // has emptied the queue.
            queueChanged_.wait(
                state, [this] { return terminating_ || (!queue_.empty() && handleChanges_ == 0); });
            if (terminating_) return;
        }
        // The command is taken from the queue only under the exchange lock, so setHandle
        // either drops it or waits until it has completed: no command runs against a handle
        // it was not queued for.
        Lock exchange(exchangeMutex_);
        std::optional<Command> command;
        {
            Lock state(stateMutex_);
            if (terminating_) return;
            if (queue_.empty() || handleChanges_ != 0) continue;
            command = std::move(queue_.front());
            queue_.pop_front();
            if (command->consoleLine.empty()) running_ = command->id;
        }
        if (!command->consoleLine.empty()) {
            sendConsole(command->consoleLine);
            continue;
        }
        waitForConsoleAnswer();
        closeDataPath();
        run(*command);
    }
}

void DeviceSession::run(Command& command)
{
    // A failure the steps did not foresee (memory exhausted, a sink that throws, ...) must not
    // end the worker, or every later request would go unanswered: it is reported as
    // QevApiError for this command.
    int result = 0;
    std::string deviceError;
    try {
        flush();
        command.steps(command.record);
    } catch (const TransferError& error) {
        result = error.code;
        deviceError = error.deviceError;
    } catch (...) {
        result = QevApiError;
    }
    // Idle before the completion goes out: whoever looks at activity() on receiving it sees
    // the session as it is after this command.
    {
        Lock state(stateMutex_);
        running_.reset();
        ending_ = 0;
        --pending_;
    }
    try {
        post({command.id, result, std::move(command.record), handle_, std::move(deviceError)});
    } catch (...) {
        post({command.id, QevApiError, {}, handle_});
    }
}

void DeviceSession::enqueue(Command command)
{
    {
        Lock state(stateMutex_);
        if (command.consoleLine.empty()) ++pending_;
        queue_.push_back(std::move(command));
    }
    queueChanged_.notify_one();
}

void DeviceSession::post(Completion completion)
{
    if (sink_) sink_(std::move(completion));
}

void DeviceSession::postProgress(CompletionId id, float progress)
{
    post({id, progressValue(progress), {}, handle_});
}

void DeviceSession::setHandle(QevHandle handle)
{
    {
        Lock state(stateMutex_);
        ++handleChanges_;
    }
    queueChanged_.notify_all();
    Lock exchange(exchangeMutex_);
    {
        Lock state(stateMutex_);
        handle_ = handle;
        dropQueue();
        --handleChanges_;
    }
    {
        // The console follows the selection: the old thermometer's path goes off before the
        // new one's goes on, so that the old device's output never shows as the new one's.
        const Lock data(dataMutex_);
        if (feedAttached_ != 0) feed_->detach(feedAttached_);
        feedAttached_ = 0;
        dataHandle_ = handle;
        if (feed_ && handle != 0 && !commandRunning_) {
            feed_->attach(handle);
            feedAttached_ = handle;
        }
    }
    exchange.unlock();
    queueChanged_.notify_all();
}

void DeviceSession::dropQueue()
{
    for (const Command& command : queue_)
        if (command.consoleLine.empty()) --pending_;
    queue_.clear();
}

void DeviceSession::endSoon(EndSoon how)
{
    const int level = how == EndSoon::StopWrites ? endWrites : endReads;
    {
        Lock state(stateMutex_);
        if (running_ && ending_ < level) ending_ = level;
        dropQueue();
    }
    queueChanged_.notify_all();  // a stop-and-wait pause ends
}

DeviceSession::Activity DeviceSession::activity() const
{
    Lock state(stateMutex_);
    Activity now;
    now.idle = pending_ == 0;
    if (running_ && isLongTransfer(*running_)) {
        now.transfer = running_;
        return now;
    }
    for (const Command& command : queue_)
        if (command.consoleLine.empty() && isLongTransfer(command.id)) {
            now.transfer = command.id;
            break;
        }
    return now;
}

// --- the console's data path ---

void DeviceSession::setConsoleFeed(ConsoleFeed* feed)
{
    {
        const Lock data(dataMutex_);
        if (feed == feed_) return;
        if (feed_) {
            if (feedAttached_ != 0) feed_->detach(feedAttached_);
            feedAttached_ = 0;
            feed_->setAnswerObserver({});
        }
        feed_ = feed;
        if (feed_) feed_->setAnswerObserver([this] { onConsoleAnswerEnded(); });
    }
    // On now unless a command runs; a command the worker has just taken switches it off
    // again before it sends, and an idle worker switches it on itself.
    if (feed) openDataPath(false);
}

void DeviceSession::openDataPath(bool idle)
{
    const Lock data(dataMutex_);
    if (idle) commandRunning_ = false;
    if (!feed_ || dataHandle_ == 0 || feedAttached_ == dataHandle_ || commandRunning_) return;
    feed_->attach(dataHandle_);
    feedAttached_ = dataHandle_;
}

void DeviceSession::closeDataPath()
{
    const Lock data(dataMutex_);
    commandRunning_ = true;
    if (feedAttached_ != 0) feed_->detach(feedAttached_);
    feedAttached_ = 0;
}

void DeviceSession::sendConsoleLine(std::string line)
{
    if (line.empty()) return;
    Command command{CompletionId::Measure, {}, {}, std::move(line)};
    enqueue(std::move(command));
}

void DeviceSession::sendConsole(const std::string& line)
{
    openDataPath(true);
    {
        const Lock answer(answerMutex_);
        answersBeforeLine_ = answersEnded_;
        answerDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(receiveTimeoutMs);
    }
    QevSend(handle_, line.data(), static_cast<int>(line.size()));
}

void DeviceSession::onConsoleAnswerEnded()
{
    {
        const Lock answer(answerMutex_);
        ++answersEnded_;
    }
    answerEnded_.notify_all();
}

// A command right after a console line would take the console's answer for its own when that
// answer is still on its way: it waits for the answer's end, at most a receive time-out.
void DeviceSession::waitForConsoleAnswer()
{
    Lock answer(answerMutex_);
    answerEnded_.wait_until(answer, answerDue_,
                            [this] { return answersEnded_ != answersBeforeLine_ || terminating_; });
    answerDue_ = {};
}

// --- request operations ---

void DeviceSession::measure()
{
    enqueue({CompletionId::Measure, noValues(), [this](CompletionPayload& record) {
                 const auto parsed = protocol::parseMeasurement(exchange(protocol::measureLine()));
                 writeMeasurementTrace(parsed);
                 record = parsed.values;
             }});
}

void DeviceSession::readChannelFactors(int channel)
{
    if (channel != 1 && channel != 2) return;
    enqueue({readFactorsId(channel), ChannelFactors{}, [this, channel](CompletionPayload& record) {
                 record =
                     protocol::parseChannelFactors(exchange(protocol::readFactorsLine(channel)));
             }});
}

void DeviceSession::writeChannelFactors(int channel, const ChannelFactors& factors)
{
    if (channel != 1 && channel != 2) return;
    enqueue({CompletionId::WriteChannelFactors, {}, [this, channel, factors](CompletionPayload&) {
                 acknowledgedExchange(protocol::writeFactorsLine(channel, factors));
             }});
}

void DeviceSession::readFilters()
{
    enqueue({CompletionId::ReadFilters, FilterSettings{}, [this](CompletionPayload& record) {
                 auto& filters = std::get<FilterSettings>(record);
                 for (int channel = 1; channel <= 2; ++channel) {
                     const auto read =
                         protocol::parseChannelFilter(exchange(protocol::readFiltersLine(channel)));
                     if (!read) continue;
                     (channel == 1 ? filters.length1 : filters.length2) = read->length;
                     (channel == 1 ? filters.threshold1 : filters.threshold2) = read->threshold;
                 }
             }});
}

void DeviceSession::writeFilters(const FilterSettings& filters)
{
    enqueue({CompletionId::WriteFilters, {}, [this, filters](CompletionPayload&) {
                 for (int channel = 1; channel <= 2; ++channel)
                     acknowledgedExchange(protocol::writeFiltersLine(channel, filters));
             }});
}

void DeviceSession::readSettings()
{
    enqueue({CompletionId::ReadSettings, DeviceSettings{}, [this](CompletionPayload& record) {
                 auto& settings = std::get<DeviceSettings>(record);
                 for (std::size_t i = 0; i < protocol::settingCount; ++i)
                     protocol::settingValue(settings, i) =
                         protocol::parseSetting(exchange(protocol::readSettingLine(i)));
             }});
}

void DeviceSession::writeSettings(const DeviceSettings& settings)
{
    enqueue({CompletionId::WriteSettings, {}, [this, settings](CompletionPayload&) {
                 for (std::size_t i = 0; i < protocol::settingCount; ++i)
                     acknowledgedExchange(protocol::writeSettingLine(i, settings));
             }});
}

void DeviceSession::readLog()
{
    enqueue({CompletionId::ReadLog, LogText{},
             [this](CompletionPayload& record) { readLogSteps(std::get<LogText>(record)); }});
}

void DeviceSession::clearLog()
{
    enqueue({CompletionId::ClearLog, {}, [this](CompletionPayload&) {
                 acknowledgedExchange(protocol::clearLogLine());
             }});
}

void DeviceSession::readScriptInfo()
{
    enqueue({CompletionId::ReadScriptInfo, ScriptInfo{}, [this](CompletionPayload& record) {
                 const std::string answer = exchange(protocol::scriptInfoLine());
                 const auto info = protocol::parseScriptInfo(answer);
                 if (!info) throw refused(answer);
                 record = *info;
             }});
}

void DeviceSession::runScript(bool start)
{
    enqueue({CompletionId::RunScript, {}, [this, start](CompletionPayload&) {
                 const std::string answer = exchange(protocol::runScriptLine(start));
                 if (!protocol::scriptRunAcknowledged(answer)) throw refused(answer);
             }});
}

void DeviceSession::passToScript(const std::string& command)
{
    enqueue({CompletionId::PassToScript, ScriptReply{}, [this, command](CompletionPayload& record) {
                 // A line break in the text would end the line early and let the device read
                 // the rest as a command of its own (a "log clr"): nothing is sent.
                 if (checkLineText(command, "command")) throw TransferError{QevInvalidParameter};
                 // The acknowledgement, then the script's own answer.
                 if (const int code = sendLine(protocol::passToScriptLine(command)))
                     throw TransferError{code};
                 expectAcknowledged();
                 record = ScriptReply{receive()};
             }});
}

void DeviceSession::readScript()
{
    enqueue({CompletionId::ReadScript, ScriptBytes{}, [this](CompletionPayload& record) {
                 readScriptSteps(std::get<ScriptBytes>(record));
             }});
}

void DeviceSession::writeScript(ScriptBytes bytes)
{
    enqueue({CompletionId::WriteScript, {}, [this, bytes = std::move(bytes)](CompletionPayload&) {
                 writeScriptSteps(bytes);
             }});
}

void DeviceSession::eraseScript()
{
    enqueue({CompletionId::EraseScript, {}, [this](CompletionPayload&) {
                 stopAndWait();
                 acknowledgedExchange(protocol::eraseScriptLine());
             }});
}

void DeviceSession::readRrefCorrection()
{
    enqueue({CompletionId::ReadRrefCorrection, RrefCorrection{}, [this](CompletionPayload& record) {
                 record = protocol::parseRrefCorrection(exchange(protocol::readRrefLine()));
             }});
}

void DeviceSession::writeRrefCorrection(const RrefCorrection& correction)
{
    enqueue({CompletionId::WriteRrefCorrection, {}, [this, correction](CompletionPayload&) {
                 acknowledgedExchange(protocol::writeRrefLine(correction));
             }});
    readRrefCorrection();
}

void DeviceSession::correctRref(int point, const std::string& resistance)
{
    if (point != 1 && point != 2) return;
    enqueue({CompletionId::CorrectRref, {}, [this, point, resistance](CompletionPayload&) {
                 acknowledgedExchange(protocol::correctRrefLine(point, resistance));
             }});
    readRrefCorrection();
}

// --- steps ---

std::string DeviceSession::exchange(const std::string& line)
{
    if (const int code = sendLine(line)) throw TransferError{code};
    return receive();
}

void DeviceSession::acknowledgedExchange(const std::string& line)
{
    const std::string answer = exchange(line);
    if (!protocol::acknowledged(answer)) throw refused(answer);
}

void DeviceSession::endIfAsked(int level) const
{
    if (ending_ >= level) throw TransferError{QevInvalidHandle};
}

std::string DeviceSession::receive()
{
    std::string answer;
    if (const int code = receiveAnswer(answer)) throw TransferError{code};
    return answer;
}

void DeviceSession::expectAcknowledged()
{
    const std::string answer = receive();
    if (!protocol::acknowledged(answer)) throw refused(answer);
}

void DeviceSession::flush()
{
    // A thermometer that another program holds, or that this user may not use, refuses every
    // exchange: the command ends at once with that result instead of failing later on.
    const int code = QevFlushInputQueue(handle_);
    if (code == QevDeviceBusy || code == QevAccessDenied) throw TransferError{code};
}

int DeviceSession::sendLine(const std::string& line)
{
    return QevSend(handle_, line.data(), static_cast<int>(line.size()));
}

bool DeviceSession::pause(std::chrono::milliseconds time)
{
    Lock state(stateMutex_);
    return !queueChanged_.wait_for(state, time, [this] { return ending_ >= endWrites; });
}

int DeviceSession::receiveAnswer(std::string& answer)
{
    int code = 0;
    for (int attempt = 0; attempt < maxUnsolicited; ++attempt) {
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

void DeviceSession::writeMeasurementTrace(const protocol::MeasurementAnswer& parsed)
{
    if (!trace_) return;
    *trace_ << "\ttokens: ";
    for (std::size_t i = 0; i < parsed.tokens.size(); ++i)
        *trace_ << '\'' << parsed.tokens[i] << "' [" << parsed.values[i] << "] ";
}

// --- downloads ---

// A download changes nothing on the device: it ends between any two exchanges once the program
// must end.
void DeviceSession::readInChunks(CompletionId id, long long total, long long chunk,
                                 const std::function<void(long long first, long long count)>& step)
{
    const long long chunks = (total + chunk - 1) / chunk;
    const float progressStep = chunks > 0 ? 100.0f / static_cast<float>(chunks) : 0.0f;
    float progress = 1.0f;
    for (long long first = 0; first < total; first += chunk) {
        endIfAsked(endReads);
        step(first, std::min(chunk, total - first));
        progress += progressStep;
        postProgress(id, progress);
    }
}

// --- device log ---

void DeviceSession::readLogSteps(LogText& log)
{
    // The logging step first: without it a converted log has no true time axis.
    log.period =
        protocol::parseSetting(exchange(protocol::readSettingLine(protocol::logTimeSetting)));
    const std::string countAnswer = exchange(protocol::logCountLine());
    const auto parsed = protocol::parseLogCount(countAnswer);
    if (!parsed) throw refused(countAnswer);
    const long long count = *parsed;

    readInChunks(CompletionId::ReadLog, count, protocol::logRange,
                 [this, &log](long long first, long long n) {
                     std::string answer = exchange(protocol::logRangeLine(first + 1, first + n));
                     if (!protocol::logRangeFits(answer, n)) throw refused(answer);
                     log.text += protocol::logRangeText(std::move(answer));
                 });
}

// --- script ---

// The running test: the untrimmed state answer must have exactly three fields, the second an
// integer other than 0; anything else counts as stopped.
bool DeviceSession::scriptRunning()
{
    return protocol::answerSaysRunning(exchange(protocol::scriptInfoLine()));
}

// Before the flash changes. Nothing is written yet, so a program that must end may leave here.
void DeviceSession::stopAndWait()
{
    acknowledgedExchange(protocol::runScriptLine(false));
    for (int poll = 0; poll < stopPolls; ++poll) {
        if (!pause(std::chrono::milliseconds(stopPollMs))) throw TransferError{QevInvalidHandle};
        if (!scriptRunning()) return;
    }
    throw TransferError{ResultCannotStopScript};
}

void DeviceSession::readScriptSteps(ScriptBytes& bytes)
{
    const std::string infoAnswer = exchange(protocol::scriptInfoLine());
    const auto parsed = protocol::parseScriptSize(infoAnswer);
    if (!parsed) throw refused(infoAnswer);
    const long long size = *parsed;

    readInChunks(CompletionId::ReadScript, size, protocol::scriptChunk,
                 [this, &bytes](long long offset, long long n) {
                     protocol::appendScriptChunk(
                         exchange(protocol::scriptDataLine(offset, offset + n)),
                         static_cast<std::size_t>(n), bytes);
                 });
}

// The flash changes at each stored page: from the first one on the old script is gone, and
// only "script pfix" makes the new one valid. An upload that must end early therefore ends
// either before its first stored page (the old script untouched) or, after it, once the page
// being written is stored, with the script erased: never with a script cut short.
void DeviceSession::writeScriptSteps(const ScriptBytes& bytes)
{
    stopAndWait();
    if (bytes.empty()) {
        acknowledgedExchange(protocol::eraseScriptLine());
        return;
    }

    const std::string countAnswer = exchange(protocol::pageCountLine());
    const std::string sizeAnswer = exchange(protocol::pageSizeLine());
    const auto pageCount = protocol::parseFlashParameter(countAnswer);
    const auto pageSize = protocol::parseFlashParameter(sizeAnswer);
    if (!pageCount) throw refused(countAnswer, ResultFlashParamsUnknown);
    if (!pageSize) throw refused(sizeAnswer, ResultFlashParamsUnknown);

    // The capacity is computed in 64 bits: a 32-bit product can wrap around and let a script
    // that does not fit pass the check.
    const std::uint64_t size = bytes.size();
    if (size > std::uint64_t{*pageCount} * *pageSize) throw TransferError{ResultScriptTooLarge};

    const std::uint64_t pages = (size + *pageSize - 1) / *pageSize;
    const float progressStep = 100.0f / static_cast<float>(pages);
    float progress = 1.0f;
    std::size_t position = 0;
    std::uint64_t remaining = size;
    // Before the first page is stored, every step may be the last one.
    const auto beforeStored = [this](std::uint64_t page) {
        if (page == 0) endIfAsked(endWrites);
    };
    for (std::uint64_t page = 0; page < pages; ++page) {
        if (page > 0 && ending_ >= endWrites) {
            acknowledgedExchange(protocol::eraseScriptLine());
            throw TransferError{QevInvalidHandle};
        }
        beforeStored(page);
        acknowledgedExchange(protocol::pageBeginLine());
        std::uint64_t left = std::min<std::uint64_t>(*pageSize, remaining);
        remaining -= left;
        while (left > 0) {
            const auto k =
                static_cast<std::size_t>(std::min<std::uint64_t>(protocol::scriptLine, left));
            beforeStored(page);
            acknowledgedExchange(
                protocol::pageDataLine(std::span<const std::uint8_t>(bytes.data() + position, k)));
            position += k;
            left -= k;
        }
        beforeStored(page);
        acknowledgedExchange(protocol::pageStoreLine(page));
        progress += progressStep;
        postProgress(CompletionId::WriteScript, progress);
    }
    acknowledgedExchange(protocol::scriptFixLine(size));
}

}  // namespace core
