// Threads against each other: hot-plug against enumeration, data handlers switched while data
// flows, handlers calling back into the library.
#include <atomic>
#include <map>

#include "lib_fixture.h"

namespace qev_test {
namespace {

using Races = Lib_test;

TEST_F(Races, HotPlugAgainstEnumerationLosesNoUnplug)
{
    auto steady = bus.plug(thermometer(L"steady"));
    start();
    const QevHandle steady_handle = enumerate().plugged.at(0);

    std::atomic<bool> done{false};
    std::thread plugger([&] {
        std::vector<std::shared_ptr<sim::Device>> plugged;
        for (int cycle = 0; cycle < 2000; ++cycle) {
            // Every other plug waits until the library has seen it, so that enumeration
            // meets thermometers in every state; the others pile up changes.
            const int before = Events::get().changes();
            plugged.push_back(bus.plug(thermometer(L"S" + std::to_wstring(cycle))));
            if (cycle % 2 == 0) eventually([&] { return Events::get().changes() > before; });
            if (plugged.size() > 2 || cycle % 3 == 0) {
                bus.unplug(plugged.front());
                plugged.erase(plugged.begin());
            }
        }
        for (const auto& device : plugged) bus.unplug(device);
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
    EXPECT_EQ(plugs.count(steady_handle), 0u);
    EXPECT_EQ(unplugs.count(steady_handle), 0u);
    EXPECT_TRUE(QevIsHandleValid(steady_handle));
    for (const auto& [handle, count] : plugs) {
        EXPECT_EQ(count, 1) << handle;
        EXPECT_EQ(unplugs[handle], 1) << "every announced handle is withdrawn once: " << handle;
    }
    EXPECT_EQ(plugs.size(), unplugs.size());
}

std::atomic<int> allowed{-1};  // which data handler may be called now; -1: none
std::atomic<int> misplaced{0};
std::atomic<int> delivered{0};

template <int Slot>
void guarded_data(QevHandle, const void*, int)
{
    if (allowed.load() != Slot) ++misplaced;
    ++delivered;
}

TEST_F(Races, SwitchedDataHandlersAreNeverCalledAfterTheSwitch)
{
    auto device = bus.plug(thermometer(L"D"));
    start();
    const QevHandle handle = enumerate().plugged.at(0);

    std::atomic<bool> done{false};
    std::thread feeder([&] {
        while (!done) {
            if (device->pending_input() < 50) device->push_input(report("tick"));
            std::this_thread::yield();
        }
    });
    misplaced = 0;
    for (int round = 0; round < 30; ++round) {
        const int before = delivered.load();
        allowed = 0;
        QevSetDataHandler(handle, guarded_data<0>);
        EXPECT_TRUE(eventually([&] { return delivered.load() > before; }));
        QevSetDataHandler(handle, guarded_data<1>);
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
    auto device = bus.plug(thermometer(L"E"));
    start();
    const QevHandle handle = enumerate().plugged.at(0);

    std::atomic<bool> done{false};
    std::thread feeder([&] {
        while (!done) {
            if (device->pending_input() < 20) device->push_input(report("ping"));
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
        EXPECT_TRUE(eventually([&] { return !device->take_output().empty(); }));
        QevSetDataHandler(handle, nullptr);
    }
    // Unplugged while echoing: the withdrawal stops the read thread.
    QevSetDataHandler(handle, echo);
    bus.unplug(device);
    EXPECT_TRUE(eventually([&] { return !QevIsHandleValid(handle); }));
    done = true;
    enumerator.join();
    feeder.join();
    EXPECT_EQ(enumerate().enumerated.size(), 0u);
}

}  // namespace
}  // namespace qev_test
