// SPDX-License-Identifier: GPL-3.0-or-later
// The session's worker, exchange routines and measurement, through the real library over the
// simulated bus, against scripted device answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include "core/base/text.h"
#include "core/device/device_session.h"
#include "scripted_peer.h"
#include "session_harness.h"

namespace {

using namespace core;
using namespace std::chrono_literals;
using Entries = std::vector<CompletionLog::Entry>;

// Answers every line from a table; unknown lines get no answer.
ScriptedPeer::Responder table(std::map<std::string, std::vector<std::string>> answers)
{
    return [answers = std::move(answers)](const std::string& line) {
        const auto it = answers.find(line);
        return it == answers.end() ? std::vector<std::string>{} : it->second;
    };
}

class Session : public ::testing::Test
{
protected:
    // Plugs one scripted device, starts the library and a session pointed at the device.
    void start(ScriptedPeer::Responder responder)
    {
        peer_ = std::make_shared<ScriptedPeer>(std::move(responder));
        device_ = library_.plug(L"S1", peer_);
        library_.start();
        handle_ = SimLibrary::handleOf(L"S1");
        ASSERT_NE(handle_, 0);
        session_ = std::make_unique<DeviceSession>(&trace_, log_.sink());
        session_->setHandle(handle_);
    }
    void TearDown() override { session_.reset(); }

    SimLibrary library_;
    std::shared_ptr<ScriptedPeer> peer_;
    std::shared_ptr<sim::Device> device_;
    QevHandle handle_ = 0;
    std::ostringstream trace_;
    CompletionLog log_;
    std::unique_ptr<DeviceSession> session_;
};

TEST_F(Session, CompletionsArriveInQueueOrder)
{
    start(table({{"tr", {"1 2 3 4\r\n"}},
                 {"get_tcoef 1", {"100 3.9083E-3 -5.775E-7 -4.183E-12\r\n"}},
                 {"set_rcoef 1.0 0.0", {"ok\r\n"}},
                 {"get_rcoef", {"1.0 0.0\r\n"}}}));
    session_->measure();
    session_->readChannelFactors(1);
    session_->writeRrefCorrection({"1.0", "0.0"});
    session_->measure();
    EXPECT_EQ(log_.waitFor(5), (Entries{{0, 0}, {1, 0}, {17, 0}, {16, 0}, {0, 0}}));
    EXPECT_EQ(log_.record<RrefCorrection>(CompletionId::ReadRrefCorrection),
              (RrefCorrection{"1.0", "0.0"}));
}

TEST_F(Session, SetHandleWaitsForTheRunningCommandAndDropsTheQueue)
{
    start(table({{"tr", {"1 2 3 4\r\n"}}}));
    peer_->setLatency(300ms);
    session_->measure();
    session_->measure();
    session_->measure();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (peer_->lines().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(peer_->lines().size(), 1u);

    session_->setHandle(0);
    // The running measurement completed before setHandle returned; the rest were dropped.
    EXPECT_EQ(log_.entries(), (Entries{{0, 0}}));
    session_->measure();  // runs with no thermometer selected
    EXPECT_EQ(log_.waitFor(2), (Entries{{0, 0}, {0, QevInvalidHandle}}));
    EXPECT_EQ(peer_->lines().size(), 1u);
}

TEST_F(Session, UnsolicitedLinesAreTracedAndSkipped)
{
    std::vector<std::string> tenNotes(10, "@ battery 87%\r\n");
    tenNotes.push_back("ok\r\n");
    start(table({{"log clr", {"@ battery 87%\r\n", "OK\r\n"}}, {"script stop", tenNotes}}));
    session_->clearLog();
    EXPECT_EQ(log_.waitResult(idOf(CompletionId::ClearLog)), 0);
    EXPECT_EQ(trace_.str(), "\nrecv: '@ battery 87%/n/n'\nrecv: 'OK/n/n'");

    // After ten "@" lines in a row the tenth is taken as the answer.
    session_->runScript(0);
    EXPECT_EQ(log_.waitResult(idOf(CompletionId::RunScript)), ResultBadAnswer);
}

TEST_F(Session, AcknowledgementForms)
{
    std::string reply;
    start([&](const std::string&) { return std::vector<std::string>{reply}; });
    const std::vector<std::pair<std::string, int>> cases = {
        {"OK\r\n", 0}, {"  ok \t\r\n", 0},     {"Ok", 0}, {"ok.\r\n", 3}, {"okay\r\n", 3}, {"", 3},
        {"k\r\n", 3},  {"error: busy\r\n", 3},
    };
    for (const auto& [answer, expected] : cases) {
        reply = answer;
        const auto before = log_.entries().size();
        session_->clearLog();
        const auto entries = log_.waitFor(before + 1);
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.back(), (CompletionLog::Entry{idOf(CompletionId::ClearLog), expected}))
            << answer;
    }
}

TEST_F(Session, LongestAnswerFitsAndOneByteMoreOverflows)
{
    std::size_t length = DeviceSession::maxAnswer;
    start([&](const std::string&) {
        return std::vector<std::string>{"ok\r\n", std::string(length, 'a')};
    });
    session_->passToScript("dump");
    EXPECT_EQ(log_.waitResult(idOf(CompletionId::PassToScript)), 0);
    EXPECT_EQ(log_.record<ScriptReply>(CompletionId::PassToScript).text.size(),
              std::size_t(DeviceSession::maxAnswer));

    length = DeviceSession::maxAnswer + 1;
    session_->passToScript("dump");
    const auto entries = log_.waitFor(2);
    EXPECT_EQ(entries.back(),
              (CompletionLog::Entry{idOf(CompletionId::PassToScript), QevReceiveOverflow}));
    EXPECT_TRUE(log_.record<ScriptReply>(CompletionId::PassToScript).text.empty());
}

TEST_F(Session, NoAnswerTimesOutAfterTwoSeconds)
{
    start(table({}));
    const auto begin = std::chrono::steady_clock::now();
    session_->measure();
    EXPECT_EQ(log_.waitResult(idOf(CompletionId::Measure)), QevTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 1900ms);
    EXPECT_TRUE(std::isnan(log_.record<Measurement>(CompletionId::Measure)[0]));
}

TEST_F(Session, UnplugBetweenSendAndReceiveFails)
{
    start([&](const std::string&) {
        sim::Bus::instance().unplug(device_);
        return std::vector<std::string>{};
    });
    session_->measure();
    // Depending on whether the library has seen the device go before the receive starts, the
    // receive rejects the handle or finds the device gone: never a hang, never success.
    const int result = log_.waitResult(idOf(CompletionId::Measure), 0, 5s);
    EXPECT_TRUE(result == QevInvalidHandle || result == QevApiError) << result;
}

TEST_F(Session, MeasurementFields)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::string answer;
        std::array<float, 4> values;
    };
    const std::vector<Case> cases = {
        {"21.5432 108.41234 21.6001 108.43567\r\n", {21.5432f, 108.41234f, 21.6001f, 108.43567f}},
        {"21.5 108.4\r\n", {21.5f, 108.4f, nan, nan}},
        {"INF -inf 1 2\r\n", {inf, inf, 1, 2}},
        {"21,5 1 2 3\r\n", {nan, 1, 2, 3}},
        {"1  2 3 4\r\n", {1, nan, 2, 3}},
        {"1\t2 3 4 5 6\r\n", {1, 2, 3, 4}},
        {"  7 8 9 1e3  \r\n", {7, 8, 9, 1000}},
        {"1 2 3 1e39\r\n", {1, 2, 3, inf}},
    };
    std::string reply;
    start([&](const std::string&) { return std::vector<std::string>{reply}; });
    for (const auto& c : cases) {
        reply = c.answer;
        const auto before = log_.entries().size();
        session_->measure();
        ASSERT_EQ(log_.waitFor(before + 1).back(),
                  (CompletionLog::Entry{idOf(CompletionId::Measure), 0}));
        const Measurement m = log_.record<Measurement>(CompletionId::Measure);
        for (std::size_t i = 0; i < 4; ++i) {
            if (std::isnan(c.values[i]))
                EXPECT_TRUE(std::isnan(m[i])) << c.answer << " field " << i;
            else
                EXPECT_EQ(m[i], c.values[i]) << c.answer << " field " << i;
        }
    }
}

TEST_F(Session, TraceOfOneMeasurement)
{
    start(table({{"tr", {"1 2.5 3 4\r\n"}}}));
    session_->measure();
    ASSERT_EQ(log_.waitResult(idOf(CompletionId::Measure)), 0);
    EXPECT_EQ(trace_.str(),
              "\nrecv: '1 2.5 3 4/n/n'\ttokens: '1' [1] '2.5' [2.5] '3' [3] '4' [4] ");
}

TEST_F(Session, WorkerSurvivesAnUnexpectedFailure)
{
    peer_ = std::make_shared<ScriptedPeer>(table({{"tr", {"1 2 3 4\r\n"}}}));
    device_ = library_.plug(L"S1", peer_);
    library_.start();
    std::atomic<int> calls{0};
    DeviceSession failing(nullptr, [&](Completion completion) {
        if (calls++ == 0) throw std::runtime_error("sink failed");
        log_.add(std::move(completion));
    });
    failing.setHandle(SimLibrary::handleOf(L"S1"));
    failing.measure();
    failing.measure();
    // The first command is reported as failed; the worker goes on with the next one.
    EXPECT_EQ(log_.waitFor(2), (Entries{{idOf(CompletionId::Measure), QevApiError},
                                        {idOf(CompletionId::Measure), 0}}));
}

TEST(SessionFields, SplitTrimLower)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(splitFields("1  2"), (V{"1", "", "2"}));
    EXPECT_EQ(splitFields("1\t2"), (V{"1", "2"}));
    EXPECT_EQ(splitFields("abc"), (V{"abc"}));
    EXPECT_EQ(splitFields(""), (V{""}));
    EXPECT_EQ(trimmed(" \t\r\nOK Fine\v\f "), "OK Fine");
    EXPECT_EQ(lowerCase("OK Fine"), "ok fine");
    EXPECT_EQ(trimmed(" \r\n "), "");
    EXPECT_EQ(trimmed(" \tkey = value\r", isBlank), "key = value\r");
    EXPECT_TRUE(equalsIgnoringCase("Solvek", "sOLVEK"));
    EXPECT_FALSE(equalsIgnoringCase("solvek ", "solvek"));
}

// Counts and sizes are believed only up to what a thermometer can hold.
TEST(SessionFields, CountsAndSizesWithinWhatADeviceHolds)
{
    using O = std::optional<long long>;
    const std::vector<std::pair<std::string, O>> counts = {
        {"0", 0},
        {" 70\r\n", 70},
        {"1000000", 1'000'000},
        {"1000001", std::nullopt},
        {"9223372036854775807", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"-1", std::nullopt},
        {"7 records", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, count] : counts)
        EXPECT_EQ(protocol::parseLogCount(text), count) << text;

    const std::vector<std::pair<std::string, O>> sizes = {
        {"300 1 0\r\n", 300},          {"4194304 0 0", protocol::maxScriptSize},
        {"4194305 0 0", std::nullopt}, {"9223372036854775807 0 0", std::nullopt},
        {"-3 0 0", std::nullopt},      {"x 0 0", std::nullopt},
    };
    for (const auto& [text, size] : sizes) EXPECT_EQ(protocol::parseScriptSize(text), size) << text;

    EXPECT_TRUE(protocol::logRangeFits(std::string(32 * 128, 'x'), 32));
    EXPECT_FALSE(protocol::logRangeFits(std::string(32 * 128 + 1, 'x'), 32));
    EXPECT_TRUE(protocol::logRangeFits("", 0));
    EXPECT_FALSE(protocol::logRangeFits("x", 0));

    // A chunk adds at most the bytes asked for, and stops at the first word that is no number.
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(protocol::appendScriptChunk("0a FF 1234 zz 01", 10, bytes), 3u);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x0a, 0xff, 0x34}));
    EXPECT_EQ(protocol::appendScriptChunk("01 02 03 04", 2, bytes), 2u);
    EXPECT_EQ(bytes.size(), 5u);

    EXPECT_EQ(protocol::parseFlashParameter(" 256\r\n"), 256u);
    EXPECT_EQ(protocol::parseFlashParameter("4294967295"), 4294967295u);
    EXPECT_EQ(protocol::parseFlashParameter("4294967296"), std::nullopt);
    EXPECT_EQ(protocol::parseFlashParameter("256x"), std::nullopt);
    EXPECT_TRUE(protocol::answerSaysRunning("300 1 0"));
    EXPECT_FALSE(protocol::answerSaysRunning("300 1 0 0"));
    EXPECT_TRUE(protocol::acknowledged(" OK\r\n"));
    EXPECT_FALSE(protocol::acknowledged("ok."));
}

// Requests from one thread while another switches the selected thermometer.
TEST(SessionThreads, RequestsWhileSwitchingDevices)
{
    SimLibrary library;
    auto answer = [](const std::string& line) {
        return std::vector<std::string>{line == "tr" ? "1 2 3 4\r\n" : "100 1 2 3\r\n"};
    };
    library.plug(L"A", std::make_shared<ScriptedPeer>(answer));
    library.plug(L"B", std::make_shared<ScriptedPeer>(answer));
    library.start();
    const QevHandle a = SimLibrary::handleOf(L"A");
    const QevHandle b = SimLibrary::handleOf(L"B");
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);

    CompletionLog log;
    {
        DeviceSession session(nullptr, log.sink());
        std::atomic<bool> done{false};
        std::thread requests([&] {
            for (int i = 0; i < 2000; ++i) {
                session.measure();
                if (i % 100 == 0) session.readChannelFactors(1 + i % 2);
            }
            done = true;
        });
        for (int i = 0; !done; ++i) {
            const QevHandle choice[] = {a, b, 0};
            session.setHandle(choice[i % 3]);
            std::this_thread::yield();
        }
        requests.join();
        session.setHandle(a);
        EXPECT_EQ(log.collect(idOf(CompletionId::Measure), [&] { session.measure(); }),
                  (Entries{{idOf(CompletionId::Measure), 0}}));
    }
    for (const auto& [id, result] : log.entries()) {
        EXPECT_TRUE(id == idOf(CompletionId::Measure) ||
                    id == idOf(CompletionId::ReadChannelFactors1) ||
                    id == idOf(CompletionId::ReadChannelFactors2));
        EXPECT_TRUE(result == 0 || result == QevInvalidHandle) << result;
    }
}

}  // namespace
