// SPDX-License-Identifier: GPL-3.0-or-later
// The console's feed through the real library's data path over the simulated bus: chunks
// queued on the read thread, taken on the test's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/device/console_feed.h"
#include "core/device/device_session.h"
#include "scripted_peer.h"
#include "session_harness.h"
#include "sim/thermometer.h"

namespace {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class ConsoleFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        first_ = sim::plugThermometer(L"T1");
        second_ = sim::plugThermometer(L"T2");
        library_.start();
    }

    // Takes chunks until `text` has arrived in them (or the time is up).
    std::string takeUntil(const std::string& text)
    {
        std::string got;
        waitUntil([&] {
            got += feed_.take();
            return got.find(text) != std::string::npos;
        });
        return got;
    }

    SimLibrary library_;
    std::shared_ptr<sim::PluggedThermometer> first_;
    std::shared_ptr<sim::PluggedThermometer> second_;
    std::atomic<int> notified_{0};
    core::ConsoleFeed feed_{[this] { ++notified_; }};
};

TEST_F(ConsoleFeedTest, AnswerOfTheThermometerArrivesWithoutTheEndByte)
{
    const QevHandle handle = SimLibrary::handleOf(L"T1");
    feed_.attach(handle);
    const std::string line = "tr\n";
    ASSERT_EQ(QevSend(handle, line.data(), static_cast<int>(line.size())), QevOk);
    const std::string got = takeUntil("\r\n");
    EXPECT_GE(notified_.load(), 1);
    EXPECT_EQ(got.find('\x04'), std::string::npos) << got;
    EXPECT_FALSE(got.empty());
}

// Each chunk loses a trailing 0x04 and whatever follows a zero byte; a 0x04 inside a chunk
// stays (only the end of an answer is dropped).
TEST_F(ConsoleFeedTest, ChunksAreCutAtTheEndByteAndAtAZeroByte)
{
    feed_.attach(SimLibrary::handleOf(L"T1"));
    auto device = first_->device();
    device->pushInput(qev_test::report("23.4567\r\n"));
    device->pushInput(qev_test::report("\x04"));
    device->pushInput(qev_test::report(std::string("ab\0cd", 5)));
    device->pushInput(qev_test::report("x\x04y"));
    device->pushInput(qev_test::report("end\x04"));
    EXPECT_EQ(takeUntil("end"), std::string("23.4567\r\nabx\x04yend"));
}

TEST_F(ConsoleFeedTest, DetachStopsDeliveryAndKeepsWhatIsQueued)
{
    const QevHandle handle = SimLibrary::handleOf(L"T1");
    feed_.attach(handle);
    first_->device()->pushInput(qev_test::report("kept"));
    ASSERT_TRUE(waitUntil([&] { return feed_.pending() == 4; }));
    feed_.detach(handle);
    first_->device()->pushInput(qev_test::report("late"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(feed_.take(), "kept");
    EXPECT_EQ(feed_.pending(), 0u);
}

// Selecting another thermometer moves the data path: the old one's output stays out.
TEST_F(ConsoleFeedTest, AttachingAnotherHandleSwitchesTheFirstOff)
{
    feed_.attach(SimLibrary::handleOf(L"T1"));
    feed_.attach(SimLibrary::handleOf(L"T2"));
    first_->device()->pushInput(qev_test::report("old"));
    second_->device()->pushInput(qev_test::report("new"));
    EXPECT_EQ(takeUntil("new"), "new");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(feed_.take(), "");
}

// A flood nobody takes out: the queue keeps only its newest bytes, and one notification
// stands for all of them.
TEST_F(ConsoleFeedTest, FloodStaysBounded)
{
    feed_.attach(SimLibrary::handleOf(L"T1"));
    auto device = first_->device();
    const std::string line(58, '@');
    const int reports = static_cast<int>(core::ConsoleFeed::queueLimit / 60) + 2000;
    for (int i = 0; i < reports; ++i) device->pushInput(qev_test::report(line + "\r\n"));
    ASSERT_TRUE(waitUntil([&] { return device->pendingInput() == 0; }, 120s));
    ASSERT_TRUE(waitUntil([&] { return feed_.pending() + 60 > core::ConsoleFeed::queueLimit; }));
    EXPECT_LE(feed_.pending(), core::ConsoleFeed::queueLimit);
    EXPECT_EQ(notified_.load(), 1);
    const std::string text = feed_.take();
    EXPECT_LE(text.size(), core::ConsoleFeed::queueLimit);
    EXPECT_EQ(text.substr(text.size() - 60), line + "\r\n");
}

// The session owns the thermometer's input: the console hears what arrives while no command
// runs and never a command's answer, its lines go out through the session, and a command
// queued right behind a console line waits for that line's answer instead of taking it.
TEST(SessionConsole, HearsOnlyWhatArrivesOutsideCommands)
{
    SimLibrary library;
    auto peer = std::make_shared<ScriptedPeer>([](const std::string& line) {
        if (line == "tr") return std::vector<std::string>{"1.5 2.5 3.5 4.5\r\n"};
        if (line == "hello") return std::vector<std::string>{"console answer\r\n"};
        return std::vector<std::string>{"ok\r\n"};
    });
    auto device = library.plug(L"S1", peer);
    library.start();
    CompletionLog log;
    core::ConsoleFeed feed({});
    core::DeviceSession session(nullptr, log.sink());
    session.setHandle(SimLibrary::handleOf(L"S1"));
    session.setConsoleFeed(&feed);
    std::string heard;
    const auto hear = [&](const std::string& text) {
        return waitUntil([&] {
            heard += feed.take();
            return heard.find(text) != std::string::npos;
        });
    };

    ScriptedPeer::answer(*device, "@ idle\r\n");
    ASSERT_TRUE(hear("@ idle"));

    // A command's answer stays the command's: the console hears what comes after it only.
    heard.clear();
    const auto measured =
        log.collect(idOf(core::CompletionId::Measure), [&] { session.measure(); });
    EXPECT_EQ(measured.back(), (CompletionLog::Entry{idOf(core::CompletionId::Measure), 0}));
    ScriptedPeer::answer(*device, "@ after\r\n");
    ASSERT_TRUE(hear("@ after"));
    EXPECT_EQ(heard, "@ after\r\n");

    // A console line, and a measurement right behind it while the line's answer is on its way.
    heard.clear();
    peer->setLatency(std::chrono::milliseconds(200));
    const auto from = log.entries().size();
    session.sendConsoleLine("hello\n");
    session.measure();
    EXPECT_EQ(log.waitResult(idOf(core::CompletionId::Measure), from), 0);
    EXPECT_EQ(log.record<core::Measurement>(core::CompletionId::Measure).values,
              (std::array<float, 4>{1.5f, 2.5f, 3.5f, 4.5f}));
    ASSERT_TRUE(hear("console answer"));
    EXPECT_EQ(heard.find("1.5"), std::string::npos) << heard;
    const auto lines = peer->lines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"hello", "tr"}));

    // Off: nothing more arrives, and the feed may go.
    session.setConsoleFeed(nullptr);
    ScriptedPeer::answer(*device, "@ gone\r\n");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(feed.take(), "");
}

}  // namespace
