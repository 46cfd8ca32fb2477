// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration, log and script commands of the session: the lines they send and how they
// read the answers, against scripted device answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "core/device/device_session.h"
#include "scripted_peer.h"
#include "session_harness.h"

namespace {

using namespace core;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Entries = std::vector<CompletionLog::Entry>;

class SessionCommands : public ::testing::Test
{
protected:
    // Every line is answered by `respond` (default: "ok").
    void start()
    {
        // An answer with 0x04 inside stands for several answers in a row.
        peer_ = std::make_shared<ScriptedPeer>([this](const std::string& line) {
            std::vector<std::string> answers(1);
            for (char c : respond_(line)) {
                if (c == '\x04')
                    answers.emplace_back();
                else
                    answers.back().push_back(c);
            }
            return answers;
        });
        library_.plug(L"S1", peer_);
        library_.start();
        session_ = std::make_unique<DeviceSession>(nullptr, log_.sink());
        session_->setHandle(SimLibrary::handleOf(L"S1"));
    }
    void TearDown() override { session_.reset(); }

    // Runs one request and returns its completions, up to its final one.
    template <typename Request>
    Entries run(int id, Request&& request)
    {
        return log_.collect(id, std::forward<Request>(request));
    }

    std::function<std::string(const std::string&)> respond_ = [](const std::string&) {
        return std::string("ok\r\n");
    };
    SimLibrary library_;
    std::shared_ptr<ScriptedPeer> peer_;
    CompletionLog log_;
    std::unique_ptr<DeviceSession> session_;
};

TEST_F(SessionCommands, ConfigurationWrites)
{
    start();
    session_->writeChannelFactors(2, {"100.0000", "3.9083E-3", "-5.7750E-7", "-4.1830E-12"});
    session_->writeRrefCorrection({"1.0", "0.0"});
    session_->correctRref(2, "100.5");
    session_->writeFilters({"10", "20", "0.5", "1.5"});
    session_->correctRref(3, "1");    // no such point: nothing queued
    session_->readChannelFactors(0);  // no such channel: nothing queued
    EXPECT_EQ(log_.waitFor(6), (Entries{{3, 0}, {17, 0}, {16, 0}, {18, 0}, {16, 0}, {5, 0}}));
    EXPECT_EQ(peer_->lines(), (Lines{
                                  "set_tcoef 2 100.0000 3.9083E-3 -5.7750E-7 -4.1830E-12",
                                  "set_rcoef 1.0 0.0",
                                  "get_rcoef",
                                  "rclb 1 100.5",
                                  "get_rcoef",
                                  "set_fparam 1 10 0.5",
                                  "set_fparam 2 20 1.5",
                              }));
}

TEST_F(SessionCommands, SettingsWriteStopsAtTheFirstUnacknowledgedLine)
{
    respond_ = [](const std::string& line) {
        return std::string(line.starts_with("tunit") ? "error: unit\r\n" : "OK\r\n");
    };
    start();
    EXPECT_EQ(run(idOf(CompletionId::WriteSettings),
                  [&] {
                      session_->writeSettings({"0010", "60", "0", "F", "3", "1", "0"});
                  }),
              (Entries{{idOf(CompletionId::WriteSettings), ResultBadAnswer}}));
    EXPECT_EQ(peer_->lines(),
              (Lines{"time sample 0010", "time log 60", "time shutdown 0", "tunit F"}));
}

TEST_F(SessionCommands, ReadsStoreTrimmedFields)
{
    respond_ = [](const std::string& line) -> std::string {
        static const std::map<std::string, std::string> answers = {
            {"get_tcoef 1", " 100.01 3.9E-3 -5.8E-7 -4.2E-12 extra\r\n"},
            {"get_tcoef 2", "99.5\t3.8E-3\r\n"},
            {"get_fparam 1", "10 0.5\r\n"},
            {"get_fparam 2", "20\r\n"},
            {"get_rcoef", "1.00002 -0.001 7\r\n"},
            {"time sample", " 1 \r\n"},
            {"time log", "60\r\n"},
            {"time shutdown", "0\r\n"},
            {"tunit", "C\r\n"},
            {"decimal", "3\r\n"},
            {"script autostart", "0\r\n"},
            {"filter", "error: busy\r\n"},
        };
        return answers.at(line);
    };
    start();
    session_->readChannelFactors(1);
    session_->readChannelFactors(2);
    session_->readFilters();
    session_->readRrefCorrection();
    session_->readSettings();
    EXPECT_EQ(log_.waitFor(5), (Entries{{1, 0}, {2, 0}, {4, 0}, {16, 0}, {6, 0}}));
    EXPECT_EQ(log_.record<ChannelFactors>(CompletionId::ReadChannelFactors1),
              (ChannelFactors{"100.01", "3.9E-3", "-5.8E-7", "-4.2E-12"}));
    EXPECT_EQ(log_.record<ChannelFactors>(CompletionId::ReadChannelFactors2),
              (ChannelFactors{"99.5", "3.8E-3", "", ""}));
    // A channel answered with one field keeps its fields empty; the read still succeeds.
    EXPECT_EQ(log_.record<FilterSettings>(CompletionId::ReadFilters),
              (FilterSettings{"10", "", "0.5", ""}));
    EXPECT_EQ(log_.record<RrefCorrection>(CompletionId::ReadRrefCorrection),
              (RrefCorrection{"1.00002", "-0.001"}));
    // Reads store what the device says, error texts included.
    EXPECT_EQ(log_.record<DeviceSettings>(CompletionId::ReadSettings),
              (DeviceSettings{"1", "60", "0", "C", "3", "0", "error: busy"}));
}

TEST_F(SessionCommands, LogDownloadInRanges)
{
    struct Case
    {
        std::string count;
        Lines ranges;
        Entries completions;
    };
    const std::vector<Case> cases = {
        {"70",
         {"log range 1 32", "log range 33 64", "log range 65 70"},
         {{8, -34}, {8, -67}, {8, -101}, {8, 0}}},
        {"32", {"log range 1 32"}, {{8, -101}, {8, 0}}},
        {"0", {}, {{8, 0}}},
        {"-1", {}, {{8, ResultBadAnswer}}},
        {"many", {}, {{8, ResultBadAnswer}}},
        // More records than a thermometer holds: refused before any range is asked.
        {"1000001", {}, {{8, ResultBadAnswer}}},
        {"100000000", {}, {{8, ResultBadAnswer}}},
        {"9223372036854775807", {}, {{8, ResultBadAnswer}}},
        {"99999999999999999999", {}, {{8, ResultBadAnswer}}},
    };
    std::string count;
    respond_ = [&](const std::string& line) {
        if (line == "time log") return std::string(" 60\r\n");
        if (line == "log count") return count + "\r\n";
        return line.substr(10) + "\n\n";  // "a b" and two line feeds
    };
    start();
    for (const auto& c : cases) {
        count = c.count;
        const auto linesBefore = peer_->lines().size();
        EXPECT_EQ(run(idOf(CompletionId::ReadLog), [&] { session_->readLog(); }), c.completions)
            << c.count;
        Lines sent = peer_->lines();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(linesBefore));
        // Built front to back: GCC 12 at -O3 warns of a null pointer in vector::insert at the
        // front.
        Lines expected{"time log", "log count"};
        for (const auto& range : c.ranges) expected.push_back(range);
        EXPECT_EQ(sent, expected) << c.count;
    }
    count = "70";
    run(idOf(CompletionId::ReadLog), [&] { session_->readLog(); });
    EXPECT_EQ(log_.record<LogText>(CompletionId::ReadLog), (LogText{"1 32\n33 64\n65 70\n", "60"}));
}

// Every completion, progress included, names the thermometer its command ran against, so that
// an answer still on its way when the selection changes is known as the previous one's.
TEST_F(SessionCommands, CompletionsNameTheirThermometer)
{
    respond_ = [](const std::string& line) {
        if (line == "log count") return std::string("40\r\n");
        if (line.starts_with("log range")) return std::string("1.0 2.0\r\n");
        return std::string("7\r\n");
    };
    library_.plug(L"S2", std::make_shared<ScriptedPeer>(
                             [](const std::string&) { return std::vector<std::string>{"8\r\n"}; }));
    start();
    const QevHandle first = SimLibrary::handleOf(L"S1");
    const QevHandle second = SimLibrary::handleOf(L"S2");
    ASSERT_NE(first, second);
    run(idOf(CompletionId::ReadLog), [&] { session_->readLog(); });
    session_->setHandle(second);
    run(idOf(CompletionId::ReadSettings), [&] { session_->readSettings(); });
    session_->setHandle(0);
    run(idOf(CompletionId::ReadSettings), [&] { session_->readSettings(); });

    std::vector<std::pair<int, QevHandle>> seen;
    for (const auto& completion : log_.completions())
        seen.emplace_back(completion.result, completion.handle);
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, QevHandle>>{
                  {-51, first}, {-101, first}, {0, first}, {0, second}, {QevInvalidHandle, 0}}));
}

TEST_F(SessionCommands, LogRangeEndings)
{
    std::string ending;
    respond_ = [&](const std::string& line) {
        if (line == "time log") return std::string("10\r\n");
        return std::string(line == "log count" ? "1\r\n" : "21.5 22.5" + ending);
    };
    start();
    for (const std::string e : {"\n\n", "\n", "\r\n", "\r\n\r\n", "\n"}) {
        ending = e;
        ASSERT_EQ(run(idOf(CompletionId::ReadLog), [&] { session_->readLog(); }),
                  (Entries{{idOf(CompletionId::ReadLog), -101}, {idOf(CompletionId::ReadLog), 0}}));
        const std::string expected = "21.5 22.5" + (e == "\n\n" ? std::string("\n") : e);
        EXPECT_EQ(log_.record<LogText>(CompletionId::ReadLog).text, expected);
    }
}

// A range answer longer than its records can be (128 bytes each) is refused; one that fits is
// taken as it is.
TEST_F(SessionCommands, LogRangeLongerThanItsRecordsIsRefused)
{
    std::size_t length = 0;
    respond_ = [&](const std::string& line) {
        if (line == "time log") return std::string("10\r\n");
        return line == "log count" ? std::string("2\r\n") : std::string(length, '7');
    };
    start();
    for (const auto& [bytes, result] : std::vector<std::pair<std::size_t, int>>{
             {256, 0}, {257, ResultBadAnswer}, {51200, ResultBadAnswer}}) {
        length = bytes;
        EXPECT_EQ(run(idOf(CompletionId::ReadLog), [&] { session_->readLog(); }).back(),
                  (CompletionLog::Entry{idOf(CompletionId::ReadLog), result}))
            << bytes;
        EXPECT_EQ(log_.record<LogText>(CompletionId::ReadLog).text.size(),
                  result == 0 ? bytes : 0u);
    }
}

// A script size no script flash can hold is refused before any byte is asked for.
TEST_F(SessionCommands, ScriptDownloadRefusesImpossibleSizes)
{
    std::string info;
    respond_ = [&](const std::string& line) {
        return line == "script info" ? info + " 0 0\r\n" : std::string("00\r\n");
    };
    start();
    for (const std::string size : {"4194305", "9223372036854775807", "18446744073709551616"}) {
        info = size;
        EXPECT_EQ(run(idOf(CompletionId::ReadScript), [&] { session_->readScript(); }),
                  (Entries{{idOf(CompletionId::ReadScript), ResultBadAnswer}}))
            << size;
        EXPECT_EQ(peer_->lines().back(), "script info");
    }
}

// A running command always completes: setHandle and the destructor wait for a long transfer
// to its end (the thermometer's flash is never left half-written), and it posts its own
// result.
TEST_F(SessionCommands, SetHandleAndTerminateWaitForALongTransfer)
{
    respond_ = [](const std::string& line) -> std::string {
        if (line == "log count") return "3200\r\n";         // 100 ranges
        if (line == "script info") return "12800 0 0\r\n";  // 100 chunks
        if (line == "script pcount") return "64\r\n";
        if (line == "script psize") return "256\r\n";
        if (line.starts_with("log range")) return "1.0 2.0\r\n";
        if (line.starts_with("script data")) return "00 01\r\n";
        return "ok\r\n";
    };
    start();
    peer_->setLatency(1ms);
    // Under way once a few of its lines went out.
    const auto underWay = [&](std::size_t linesBefore) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (peer_->lines().size() < linesBefore + 5) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    };
    struct Case
    {
        const char* name;
        int id;
        std::function<void()> request;
        std::string lastLine;
    };
    const Case cases[] = {
        {"log download", idOf(CompletionId::ReadLog), [&] { session_->readLog(); },
         "log range 3169 3200"},
        {"script download", idOf(CompletionId::ReadScript), [&] { session_->readScript(); },
         "script data 12672 12800"},
        {"script upload", idOf(CompletionId::WriteScript),
         [&] { session_->writeScript(std::vector<std::uint8_t>(2048, 0x5a)); }, "script pfix 2048"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session_->setHandle(SimLibrary::handleOf(L"S1"));
        const auto linesBefore = peer_->lines().size();
        c.request();
        ASSERT_TRUE(underWay(linesBefore));
        session_->setHandle(0);
        EXPECT_EQ(log_.entries().back(), (CompletionLog::Entry{c.id, 0}));
        EXPECT_EQ(peer_->lines().back(), c.lastLine);
    }
    // The destructor's stop as well.
    session_->setHandle(SimLibrary::handleOf(L"S1"));
    const auto linesBefore = peer_->lines().size();
    session_->writeScript(std::vector<std::uint8_t>(2048, 0x5a));
    ASSERT_TRUE(underWay(linesBefore));
    session_.reset();
    EXPECT_EQ(log_.entries().back(), (CompletionLog::Entry{idOf(CompletionId::WriteScript), 0}));
    EXPECT_EQ(peer_->lines().back(), "script pfix 2048");
}

// A program that must end hurries a long transfer only where that is safe: a download ends at
// once; an upload completes on a signal, and on a second request ends before its first stored
// page, or completes the page it writes and erases the script; an erase ends while the script
// stops. The queue is dropped. The request comes as the device receives `trigger` for the
// `nth` time (a line that starts with it).
TEST_F(SessionCommands, EndSoonEndsWhereItIsSafe)
{
    using EndSoon = DeviceSession::EndSoon;
    std::string trigger;
    int nth = 0;
    EndSoon how = EndSoon::FinishWrites;
    // The request queued behind the command must be in the queue before the command can reach
    // its trigger, or a fast worker would end it with an empty queue.
    std::atomic<bool> queued = true;
    respond_ = [&](const std::string& line) -> std::string {
        while (!queued) std::this_thread::yield();
        if (!trigger.empty() && line.starts_with(trigger) && --nth == 0) session_->endSoon(how);
        if (line == "log count") return "320\r\n";
        if (line == "script info") return "1280 0 0\r\n";
        if (line == "script pcount") return "8\r\n";
        if (line == "script psize") return "256\r\n";
        if (line.starts_with("log range")) return "1.0 2.0\r\n";
        if (line.starts_with("script data")) return "00 01\r\n";
        return "ok\r\n";
    };
    start();
    const std::vector<std::uint8_t> script(1024, 0x33);  // four pages
    struct Case
    {
        const char* name;
        int id;
        std::function<void()> request;
        std::string trigger;
        int nth;
        EndSoon how;
        int result;
        // The lines sent after the trigger other than "script pdata", and how many of those.
        Lines after;
        int dataLinesAfter;
    };
    const std::vector<Case> cases = {
        {"log download on a signal",
         idOf(CompletionId::ReadLog),
         [&] { session_->readLog(); },
         "log range",
         2,
         EndSoon::FinishWrites,
         QevInvalidHandle,
         {},
         0},
        {"script download on a signal",
         idOf(CompletionId::ReadScript),
         [&] { session_->readScript(); },
         "script data",
         2,
         EndSoon::FinishWrites,
         QevInvalidHandle,
         {},
         0},
        {"upload on a signal", idOf(CompletionId::WriteScript),
         [&] { session_->writeScript(script); }, "script pstore 1", 1, EndSoon::FinishWrites, 0,
         Lines{"script pbegin", "script pstore 2", "script pbegin", "script pstore 3",
               "script pfix 1024"},
         32},
        {"upload hurried after a stored page", idOf(CompletionId::WriteScript),
         [&] { session_->writeScript(script); }, "script pdata", 19, EndSoon::StopWrites,
         QevInvalidHandle, Lines{"script pstore 1", "script erase"}, 13},
        {"upload hurried before its first stored page",
         idOf(CompletionId::WriteScript),
         [&] { session_->writeScript(script); },
         "script pdata",
         2,
         EndSoon::StopWrites,
         QevInvalidHandle,
         {},
         0},
        {"erase hurried while the script stops",
         idOf(CompletionId::EraseScript),
         [&] { session_->eraseScript(); },
         "script stop",
         1,
         EndSoon::StopWrites,
         QevInvalidHandle,
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trigger = c.trigger;
        nth = c.nth;
        how = c.how;
        const auto linesBefore = peer_->lines().size();
        const auto from = log_.entries().size();
        queued = false;
        c.request();
        session_->readSettings();  // queued behind it: dropped
        queued = true;
        EXPECT_EQ(log_.waitResult(c.id, from), c.result);
        trigger.clear();
        // The next request runs normally (endSoon held only the command then running), and
        // the dropped one never completes before it.
        EXPECT_EQ(run(idOf(CompletionId::ClearLog), [&] { session_->clearLog(); }),
                  (Entries{{idOf(CompletionId::ClearLog), 0}}));
        const auto entries = log_.entries();
        EXPECT_EQ(std::count_if(
                      entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(),
                      [](const auto& e) { return e.first == idOf(CompletionId::ReadSettings); }),
                  0);

        auto lines = peer_->lines();
        lines.pop_back();  // the "log clr"
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(linesBefore));
        const auto at =
            std::find_if(lines.begin(), lines.end(), [&, n = c.nth](const auto& line) mutable {
                return line.starts_with(c.trigger) && --n == 0;
            });
        ASSERT_NE(at, lines.end());
        Lines after;
        int dataLines = 0;
        for (auto line = at + 1; line != lines.end(); ++line) {
            if (line->starts_with("script pdata"))
                ++dataLines;
            else
                after.push_back(*line);
        }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(dataLines, c.dataLinesAfter);
    }
}

// A refusal in the thermometer's own words travels with the failure; other unacceptable
// answers carry none.
TEST_F(SessionCommands, RefusalsCarryTheDevicesWords)
{
    std::string answer;
    respond_ = [&](const std::string& line) -> std::string {
        if (line == "script info") return "0 0 0\r\n";
        return answer;
    };
    start();
    struct Case
    {
        std::string answer;
        int result;
        std::string deviceError;
    };
    const Case cases[] = {
        {"error: no script\r\n", ResultBadAnswer, "error: no script"},
        {"  ERROR 12: busy \r\nsecond line\r\n", ResultBadAnswer, "ERROR 12: busy"},
        {"nope\r\n", ResultBadAnswer, ""},
        {"errors are mine\r\n", ResultBadAnswer, "errors are mine"},
        {"error: " + std::string(300, 'x') + "\r\n", ResultBadAnswer,
         "error: " + std::string(protocol::maxDeviceErrorText - 7, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        EXPECT_EQ(run(idOf(CompletionId::RunScript), [&] { session_->runScript(true); }),
                  (Entries{{idOf(CompletionId::RunScript), c.result}}));
        EXPECT_EQ(log_.last().deviceError, c.deviceError);
    }
    // In a sequence, and where a number was expected.
    answer = "error: script running\r\n";
    EXPECT_EQ(run(idOf(CompletionId::WriteScript),
                  [&] {
                      session_->writeScript({1, 2});
                  }),
              (Entries{{idOf(CompletionId::WriteScript), ResultBadAnswer}}));
    EXPECT_EQ(log_.last().deviceError, "error: script running");
    EXPECT_EQ(run(idOf(CompletionId::ReadLog), [&] { session_->readLog(); }),
              (Entries{{idOf(CompletionId::ReadLog), ResultBadAnswer}}));
    EXPECT_EQ(log_.last().deviceError, "error: script running");
}

// The upload of 300 bytes into pages of 256: the exact line sequence and progress values.
TEST_F(SessionCommands, ScriptUploadLineByLine)
{
    respond_ = [](const std::string& line) -> std::string {
        if (line == "script info") return "300 0 0\r\n";
        if (line == "script pcount") return "8\r\n";
        if (line == "script psize") return "256\r\n";
        return "ok\r\n";
    };
    start();
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    bytes[0] = 10;
    bytes[1] = 255;
    EXPECT_EQ(run(idOf(CompletionId::WriteScript), [&] { session_->writeScript(bytes); }),
              (Entries{{14, -51}, {14, -101}, {14, 0}}));

    Lines expected = {"script stop", "script info", "script pcount", "script psize",
                      "script pbegin"};
    auto dataLine = [&](std::size_t from, std::size_t n) {
        std::string line = "script pdata";
        char hex[4];
        for (std::size_t i = from; i < from + n; ++i) {
            std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
            line += hex;
        }
        return line;
    };
    for (std::size_t at = 0; at < 256; at += 16) expected.push_back(dataLine(at, 16));
    expected.push_back("script pstore 0");
    expected.push_back("script pbegin");
    expected.push_back(dataLine(256, 16));
    expected.push_back(dataLine(272, 16));
    expected.push_back(dataLine(288, 12));
    expected.push_back("script pstore 1");
    expected.push_back("script pfix 300");
    EXPECT_EQ(peer_->lines(), expected);
    EXPECT_TRUE(peer_->lines()[5].starts_with("script pdata 0a ff "));
}

TEST_F(SessionCommands, ScriptUploadRefusals)
{
    struct Case
    {
        std::string pcount, psize;
        std::vector<std::uint8_t> bytes;
        Entries completions;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {"8", "256", {}, {{14, 0}}, "script erase"},
        {"4", "0", {1, 2, 3}, {{14, ResultScriptTooLarge}}, "script psize"},
        {"8", "256x", {1}, {{14, ResultFlashParamsUnknown}}, "script psize"},
        {"-1", "256", {1}, {{14, ResultFlashParamsUnknown}}, "script psize"},
        {"1", "2", {1, 2, 3}, {{14, ResultScriptTooLarge}}, "script psize"},
        // 65536 * 65536 wraps to 0 in 32 bits: the capacity is computed without wrapping.
        {"65536", "65536", {1}, {{14, -101}, {14, 0}}, "script pfix 1"},
    };
    std::string pcount, psize;
    respond_ = [&](const std::string& line) -> std::string {
        if (line == "script info") return "3 0 0\r\n";
        if (line == "script pcount") return pcount + "\r\n";
        if (line == "script psize") return psize + "\r\n";
        return "ok\r\n";
    };
    start();
    for (const auto& c : cases) {
        pcount = c.pcount;
        psize = c.psize;
        EXPECT_EQ(run(idOf(CompletionId::WriteScript), [&] { session_->writeScript(c.bytes); }),
                  c.completions)
            << c.pcount << " " << c.psize;
        EXPECT_EQ(peer_->lines().back(), c.lastLine);
    }
}

TEST_F(SessionCommands, ScriptThatKeepsRunningCannotBeReplaced)
{
    respond_ = [](const std::string& line) {
        return std::string(line == "script info" ? "300 1 0\r\n" : "ok\r\n");
    };
    start();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(run(idOf(CompletionId::EraseScript), [&] { session_->eraseScript(); }),
              (Entries{{15, ResultCannotStopScript}}));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 4900ms);
    const auto lines = peer_->lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "script info"), 20);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "script erase"), 0);
}

TEST_F(SessionCommands, RunningTestCountsOnlyThreeFieldsWithANonZeroFlag)
{
    int polls = 0;
    respond_ = [&](const std::string& line) -> std::string {
        if (line != "script info") return "ok\r\n";
        ++polls;
        // Four fields count as stopped although the flag is 1.
        return polls == 1 ? "300 1 0\r\n" : "300 1 0 0\r\n";
    };
    start();
    EXPECT_EQ(run(idOf(CompletionId::EraseScript), [&] { session_->eraseScript(); }),
              (Entries{{15, 0}}));
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(peer_->lines().back(), "script erase");
}

TEST_F(SessionCommands, ScriptDownloadInChunks)
{
    respond_ = [](const std::string& line) -> std::string {
        if (line == "script info") return "300 0 0\r\n";
        int from = 0, to = 0;
        if (std::sscanf(line.c_str(), "script data %d %d", &from, &to) != 2) return "error\r\n";
        std::string answer;
        char hex[8];
        for (int i = from; i < to; ++i) {
            std::snprintf(hex, sizeof hex, "%02X ", i & 0xff);
            answer += hex;
            if (from == 128 && i == 129) answer += "zz ";  // a word that is not a number
        }
        return answer + "\r\n";
    };
    start();
    EXPECT_EQ(run(idOf(CompletionId::ReadScript), [&] { session_->readScript(); }),
              (Entries{{13, -34}, {13, -67}, {13, -101}, {13, 0}}));
    EXPECT_EQ(peer_->lines(), (Lines{"script info", "script data 0 128", "script data 128 256",
                                     "script data 256 300"}));
    const auto bytes = log_.record<ScriptBytes>(CompletionId::ReadScript);
    // The second chunk stops at "zz": 128 + 2 + 44 bytes.
    ASSERT_EQ(bytes.size(), 174u);
    EXPECT_EQ(bytes[127], 127);
    EXPECT_EQ(bytes[129], 129);
    EXPECT_EQ(bytes[130], 256 & 0xff);
    EXPECT_EQ(bytes[173], 299 & 0xff);
}

TEST_F(SessionCommands, ScriptStateStartStopAndPass)
{
    std::string startAnswer, infoAnswer = "300 1 0\r\n";
    respond_ = [&](const std::string& line) -> std::string {
        if (line == "script info") return infoAnswer;
        if (line == "script start") return startAnswer;
        if (line == "script pass temp?") return "ok\r\n\x04 t = 21.5 \r\n";
        if (line == "script pass bad") return "error: no script\r\n";
        return "ok\r\n";
    };
    start();
    const std::vector<std::pair<std::string, int>> starts = {
        {"OK fine\r\n", 0}, {"started, ok\r\n", 0}, {"\r\n", 3}, {"error\r\n", 3}};
    for (const auto& [answer, expected] : starts) {
        startAnswer = answer;
        EXPECT_EQ(run(idOf(CompletionId::RunScript), [&] { session_->runScript(1); }),
                  (Entries{{idOf(CompletionId::RunScript), expected}}))
            << answer;
    }
    EXPECT_EQ(run(idOf(CompletionId::RunScript), [&] { session_->runScript(0); }),
              (Entries{{idOf(CompletionId::RunScript), 0}}));
    EXPECT_EQ(peer_->lines().back(), "script stop");

    EXPECT_EQ(run(idOf(CompletionId::ReadScriptInfo), [&] { session_->readScriptInfo(); }),
              (Entries{{idOf(CompletionId::ReadScriptInfo), 0}}));
    EXPECT_EQ(log_.record<ScriptInfo>(CompletionId::ReadScriptInfo), (ScriptInfo{"300", "1", "0"}));
    infoAnswer = "300 1\r\n";  // too few fields: code 3, and the completion carries no texts
    EXPECT_EQ(run(idOf(CompletionId::ReadScriptInfo), [&] { session_->readScriptInfo(); }),
              (Entries{{idOf(CompletionId::ReadScriptInfo), 3}}));
    EXPECT_EQ(log_.record<ScriptInfo>(CompletionId::ReadScriptInfo), ScriptInfo{});

    // The script's reply is kept exactly as it came.
    EXPECT_EQ(run(idOf(CompletionId::PassToScript), [&] { session_->passToScript("temp?"); }),
              (Entries{{idOf(CompletionId::PassToScript), 0}}));
    EXPECT_EQ(log_.record<ScriptReply>(CompletionId::PassToScript).text, " t = 21.5 \r\n");
    EXPECT_EQ(run(idOf(CompletionId::PassToScript), [&] { session_->passToScript("bad"); }),
              (Entries{{idOf(CompletionId::PassToScript), 3}}));
    EXPECT_EQ(log_.record<ScriptReply>(CompletionId::PassToScript).text, "");

    // A line break or NUL in the text would make the device read a second command: nothing
    // is sent.
    const std::size_t sent = peer_->lines().size();
    for (const std::string& command :
         {std::string("hi\nlog clr"), std::string("hi\rlog clr"), std::string("hi\0log clr", 10)})
        EXPECT_EQ(run(idOf(CompletionId::PassToScript), [&] { session_->passToScript(command); }),
                  (Entries{{idOf(CompletionId::PassToScript), QevInvalidParameter}}));
    EXPECT_EQ(peer_->lines().size(), sent);
}

}  // namespace
