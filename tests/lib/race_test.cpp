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

// Exchanges, flushes and serial queries on one device, now without the library-wide lock,
// while other thermometers come and go and another thread enumerates.
TEST_F(Races, ExchangesOnOneDeviceWhileOthersComeAndGo)
{
    bus_.plug(thermometer(L"ECHO"), std::make_shared<InstantPeer>("pong"));
    start();
    const QevHandle handle = enumerate().plugged.at(0);

    std::atomic<bool> done{false};
    std::thread plugger([&] {
        for (int cycle = 0; cycle < 2000; ++cycle) {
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
    int exchanges = 0;
    while (!done) {
        char buffer[16];
        int received = 0;
        const bool ok = QevFlushInputQueue(handle) == QevOk &&
                        QevSend(handle, "ping\n", 5) == QevOk &&
                        QevReceive(handle, buffer, sizeof buffer, 2000, &received) == QevOk &&
                        std::string(buffer, static_cast<std::size_t>(received)) == "pong";
        if (!ok) {
            ADD_FAILURE() << "exchange " << exchanges << " failed";
            break;
        }
        ++exchanges;
    }
    plugger.join();
    enumerator.join();
    querier.join();
    EXPECT_GT(exchanges, 0);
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
