// SPDX-License-Identifier: GPL-3.0-or-later
// Threads against each other: hot-plug against enumeration, data handlers switched while data
// flows, handlers calling back into the library.
#include <atomic>
#include <map>

#include "lib_fixture.h"
#include "sim/thermometer.h"

namespace qev_test {
namespace {

using Races = LibTest;

TEST_F(Races, HotPlugAgainstEnumerationLosesNoUnplug)
{
    auto steady = bus_.plug(thermometer(L"steady"));
    start();
    const QevHandle steadyHandle = enumerate().plugged.at(0);

    std::atomic<bool> done{false};
    std::thread plugger([&] {
        std::vector<std::shared_ptr<sim::Device>> plugged;
        for (int cycle = 0; cycle < 2000; ++cycle) {
            // Every other plug waits until the library has seen it, so that enumeration
            // meets thermometers in every state; the others pile up changes.
            const int before = Events::get().changes();
            plugged.push_back(bus_.plug(thermometer(L"S" + std::to_wstring(cycle))));
            if (cycle % 2 == 0) eventually([&] { return Events::get().changes() > before; });
            if (plugged.size() > 2 || cycle % 3 == 0) {
                bus_.unplug(plugged.front());
                plugged.erase(plugged.begin());
            }
        }
        for (const auto& device : plugged) bus_.unplug(device);
        done = true;
    });

    std::map<QevHandle, int> plugs, unplugs;
    auto tally = [&] {
        const auto result = enumerate();
        for (QevHandle h : result.plugged) ++plugs[h];
        for (QevHandle h : result.unplugged) ++unplugs[h];
        for (QevHandle h : result.enumerated) {
            wchar_t serial[32];
            const auto status = QevGetSerialNumber(h, serial, 32);
            EXPECT_TRUE(status == QevOk || status == QevInvalidHandle);
            if (status == QevOk && serial[0]) {
                const QevHandle found = QevCheckoutBySerialNumber(serial);
                EXPECT_TRUE(found == h || found == 0 || !QevIsHandleValid(h));
            }
        }
        return result.enumerated.size();
    };
    while (!done) tally();
    plugger.join();
    // Every thermometer but the steady one is gone; the last changes may still be on their way.
    EXPECT_TRUE(eventually([&] { return tally() == 1; }));

    EXPECT_FALSE(plugs.empty());
    EXPECT_EQ(plugs.count(steadyHandle), 0u);
    EXPECT_EQ(unplugs.count(steadyHandle), 0u);
    EXPECT_TRUE(QevIsHandleValid(steadyHandle));
    for (const auto& [handle, count] : plugs) {
        EXPECT_EQ(count, 1) << handle;
        EXPECT_EQ(unplugs[handle], 1) << "every announced handle is withdrawn once: " << handle;
    }
    EXPECT_EQ(plugs.size(), unplugs.size());
}

// A thermometer that trickles its answer one byte at a time without ever ending it holds only
// the receive that waits for it: the other handles, enumeration and hot-plug go on meanwhile.
TEST_F(Races, TricklingDeviceHoldsUpNoOtherCaller)
{
    sim::ThermometerOptions trickling;
    trickling.fault = sim::Fault::Trickle;
    trickling.tricklePeriod = 300ms;
    auto slow = sim::plugThermometer(L"SLOW", trickling);
    auto otherDevice = bus_.plug(thermometer(L"OTHER"));
    start();
    const auto first = enumerate();
    ASSERT_EQ(first.plugged.size(), 2u);
    const QevHandle slowHandle = QevCheckoutBySerialNumber(L"SLOW");
    const QevHandle other = QevCheckoutBySerialNumber(L"OTHER");

    ASSERT_EQ(QevSend(slowHandle, "tr\n", 3), QevOk);
    const auto queued = slow->device()->pendingInput();
    ASSERT_GT(queued, 10u);
    std::atomic<bool> receiving{true};
    QevResult result = -1;
    int received = 0;
    std::thread receiver([&] {
        char buffer[100];
        result = QevReceive(slowHandle, buffer, sizeof buffer, 2000, &received);
        receiving = false;
    });
    // Under way once it has taken the first byte; it waits for the rest until its deadline.
    ASSERT_TRUE(eventually([&] { return slow->device()->pendingInput() < queued; }));

    EXPECT_TRUE(QevIsHandleValid(other));
    EXPECT_TRUE(QevIsHandleValid(slowHandle));
    EXPECT_EQ(serialOf(other), L"OTHER");
    EXPECT_EQ(QevCheckoutBySerialNumber(L"OTHER"), other);
    EXPECT_EQ(QevFlushInputQueue(other), QevOk);  // taken, so the answer below is its own
    otherDevice->pushInput(report("answer\x04"));
    char buffer[16];
    int count = 0;
    EXPECT_EQ(QevReceive(other, buffer, sizeof buffer, 1000, &count), QevOk);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "answer");
    std::shared_ptr<sim::Device> newcomer;
    const QevHandle plugged = announce(newcomer, thermometer(L"NEW"));
    EXPECT_TRUE(QevIsHandleValid(plugged));
    hotUnplug(otherDevice);
    EXPECT_EQ(enumerate().unplugged, (std::vector<QevHandle>{other}));
    EXPECT_TRUE(receiving) << "all of that went on while the receive waited";

    receiver.join();
    EXPECT_EQ(result, QevTimeout);
    EXPECT_GT(received, 0);
}

// A thermometer that stops taking output holds only the sends on its own handle, and those
// only as long as the write limit: the other handles, enumeration, the serial look-ups and
// hot-plug go on meanwhile, and its own handle stays valid.
TEST_F(Races, StalledWriteHoldsUpNoOtherCallerAndEndsAtTheWriteLimit)
{
    auto stalling = std::make_shared<StallingPeer>();
    auto stalledDevice = bus_.plug(thermometer(L"STALLED"), stalling);
    bus_.plug(thermometer(L"OTHER"), std::make_shared<InstantPeer>("pong"));
    start();
    ASSERT_EQ(enumerate().plugged.size(), 2u);
    const QevHandle stalled = QevCheckoutBySerialNumber(L"STALLED");
    const QevHandle other = QevCheckoutBySerialNumber(L"OTHER");

    stalling->stall();
    QevResult firstResult = -1;
    std::thread sender([&] { firstResult = QevSend(stalled, "tr\n", 3); });
    ASSERT_TRUE(stalling->waitUntilHeld(1, 5s)) << "the write reached the device";

    EXPECT_TRUE(QevIsHandleValid(stalled));
    EXPECT_TRUE(QevIsHandleValid(other));
    EXPECT_EQ(serialOf(stalled), L"STALLED");
    EXPECT_EQ(QevCheckoutBySerialNumber(L"OTHER"), other);
    EXPECT_EQ(QevFlushInputQueue(other), QevOk);
    ASSERT_EQ(QevSend(other, "ping\n", 5), QevOk);
    char buffer[16];
    int count = 0;
    EXPECT_EQ(QevReceive(other, buffer, sizeof buffer, 1000, &count), QevOk);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "pong");
    std::shared_ptr<sim::Device> newcomer;
    EXPECT_TRUE(QevIsHandleValid(announce(newcomer, thermometer(L"NEW"))));

    // The send gives up although the device still holds the report.
    sender.join();
    EXPECT_EQ(firstResult, QevTimeout);
    EXPECT_EQ(stalling->held(), 1);
    // A second message waits behind the first and gives up as well; nothing of it goes out.
    EXPECT_EQ(QevSend(stalled, "second\n", 7), QevTimeout);
    EXPECT_EQ(stalling->held(), 1);
    EXPECT_TRUE(QevIsHandleValid(stalled));

    // Taking output again, the device gets the report under way, then whole messages.
    stalling->resume();
    ASSERT_TRUE(eventually([&] { return stalling->held() == 0; }));
    EXPECT_EQ(QevSend(stalled, "third\n", 6), QevOk);
    EXPECT_EQ(payloads(stalling->taken()), "tr\nthird\n");
    EXPECT_TRUE(stalledDevice->plugged());
}

// Two threads sending on one handle (the window's console beside the session's worker): each
// message's reports reach the device together.
TEST_F(Races, MessagesFromTwoThreadsOnOneHandleNeverMix)
{
    auto device = bus_.plug(thermometer(L"M"));  // no peer: the device keeps what it gets
    start();
    const QevHandle handle = enumerate().plugged.at(0);
    constexpr int sends = 300;
    constexpr std::size_t length = 150;  // three reports each
    const auto sendAll = [&](char letter) {
        for (int i = 0; i < sends; ++i) {
            std::string message(length, letter);
            message.replace(0, 4, std::to_string(1000 + i));
            ASSERT_EQ(QevSend(handle, message.data(), static_cast<int>(length)), QevOk);
        }
    };
    std::thread first(sendAll, 'a');
    std::thread second(sendAll, 'b');
    first.join();
    second.join();

    const auto written = device->takeOutput();
    ASSERT_EQ(written.size(), 2u * sends * 3);
    std::map<char, int> next{{'a', 0}, {'b', 0}};
    for (std::size_t at = 0; at < written.size(); at += 3) {
        const std::string message = payloads(
            std::vector<sim::Bytes>(written.begin() + static_cast<std::ptrdiff_t>(at),
                                    written.begin() + static_cast<std::ptrdiff_t>(at + 3)));
        ASSERT_EQ(message.size(), length);
        const char letter = message.back();
        ASSERT_TRUE(letter == 'a' || letter == 'b') << message;
        std::string expected(length, letter);
        expected.replace(0, 4, std::to_string(1000 + next[letter]++));
        ASSERT_EQ(message, expected) << "report " << at;
    }
    EXPECT_EQ(next['a'], sends);
    EXPECT_EQ(next['b'], sends);
}

// Exchanges, flushes and serial queries on one device, now without the library-wide lock,
// while other thermometers come and go and another thread enumerates.
TEST_F(Races, ExchangesOnOneDeviceWhileOthersComeAndGo)
{
    bus_.plug(thermometer(L"ECHO"), std::make_shared<InstantPeer>("pong"));
    start();
    const QevHandle handle = enumerate().plugged.at(0);

    std::atomic<bool> done{false};
    // Exchanges made so far: the devices keep coming and going until some were made, however
    // the threads are scheduled (a sleep of 100 µs is no sleep at all on Windows).
    std::atomic<int> exchanges{0};
    std::atomic<bool> failed{false};
    std::thread plugger([&] {
        for (int cycle = 0; (cycle < 2000 || exchanges.load() < 20) && !failed; ++cycle) {
            auto device = bus_.plug(thermometer(L"P" + std::to_wstring(cycle)));
            std::this_thread::sleep_for(100us);  // now and then a rescan sees it
            bus_.unplug(device);
        }
        done = true;
    });
    std::thread enumerator([&] {
        while (!done) {
            QevEnumerate();
            QevCheckoutBySerialNumber(L"ECHO");
        }
    });
    std::thread querier([&] {
        while (!done) {
            EXPECT_EQ(serialOf(handle), L"ECHO");
            EXPECT_TRUE(QevIsHandleValid(handle));
        }
    });
    while (!done) {
        char buffer[16];
        int received = 0;
        const bool ok = QevFlushInputQueue(handle) == QevOk &&
                        QevSend(handle, "ping\n", 5) == QevOk &&
                        QevReceive(handle, buffer, sizeof buffer, 2000, &received) == QevOk &&
                        std::string(buffer, static_cast<std::size_t>(received)) == "pong";
        if (!ok) {
            ADD_FAILURE() << "exchange " << exchanges.load() << " failed";
            failed = true;
            break;
        }
        ++exchanges;
    }
    plugger.join();
    enumerator.join();
    querier.join();
    EXPECT_GE(exchanges.load(), 20);
    EXPECT_EQ(enumerate().enumerated, (std::vector<QevHandle>{handle}));
}

std::atomic<int> allowed{-1};  // which data handler may be called now; -1: none
std::atomic<int> misplaced{0};
std::atomic<int> delivered{0};

template <int slot>
void guardedData(QevHandle, const void*, int)
{
    if (allowed.load() != slot) ++misplaced;
    ++delivered;
}

TEST_F(Races, SwitchedDataHandlersAreNeverCalledAfterTheSwitch)
{
    auto device = bus_.plug(thermometer(L"D"));
    start();
    const QevHandle handle = enumerate().plugged.at(0);

    std::atomic<bool> done{false};
    std::thread feeder([&] {
        while (!done) {
            if (device->pendingInput() < 50) device->pushInput(report("tick"));
            std::this_thread::yield();
        }
    });
    misplaced = 0;
    for (int round = 0; round < 30; ++round) {
        const int before = delivered.load();
        allowed = 0;
        QevSetDataHandler(handle, guardedData<0>);
        EXPECT_TRUE(eventually([&] { return delivered.load() > before; }));
        QevSetDataHandler(handle, guardedData<1>);
        allowed = 1;
        QevSetDataHandler(handle, nullptr);
        allowed = -1;
    }
    done = true;
    feeder.join();
    EXPECT_EQ(misplaced.load(), 0);
}

// Echoes every payload back with QevSend, from the read thread.
void echo(QevHandle handle, const void* payload, int length)
{
    QevSend(handle, payload, length);
}

TEST_F(Races, DataHandlerCallingBackWhileOthersSwitchAndEnumerate)
{
    auto device = bus_.plug(thermometer(L"E"));
    start();
    const QevHandle handle = enumerate().plugged.at(0);

    std::atomic<bool> done{false};
    std::thread feeder([&] {
        while (!done) {
            if (device->pendingInput() < 20) device->pushInput(report("ping"));
            std::this_thread::yield();
        }
    });
    std::thread enumerator([&] {
        while (!done) {
            QevEnumerate();
            QevIsHandleValid(handle);
        }
    });
    for (int round = 0; round < 20; ++round) {
        QevSetDataHandler(handle, echo);
        EXPECT_TRUE(eventually([&] { return !device->takeOutput().empty(); }));
        QevSetDataHandler(handle, nullptr);
    }
    // Unplugged while echoing: the withdrawal stops the read thread.
    QevSetDataHandler(handle, echo);
    bus_.unplug(device);
    EXPECT_TRUE(eventually([&] { return !QevIsHandleValid(handle); }));
    done = true;
    enumerator.join();
    feeder.join();
    EXPECT_EQ(enumerate().enumerated.size(), 0u);
}

}  // namespace
}  // namespace qev_test
