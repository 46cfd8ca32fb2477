// SPDX-License-Identifier: GPL-3.0-or-later
// Instance life, discovery, hot-plug and serial numbers, through the exports over the sim bus.
#include <cwchar>
#include <functional>
#include <set>

#include "environment.h"
#include "lib_fixture.h"

namespace qev_test {
namespace {

using Lib = LibTest;
using Handles = std::vector<QevHandle>;

TEST_F(Lib, WithoutInstanceEveryExportAnswersNothing)
{
    bus_.plug(thermometer(L"A"));
    setEnvironment("QEV_BACKEND", "no-such-backend");
    EXPECT_FALSE(QevInit());

    for (QevHandle handle : {0, 1, 2}) {
        char bytes[8] = {};
        wchar_t serial[8] = {L'x'};
        int received = 77;
        EXPECT_FALSE(QevIsHandleValid(handle));
        EXPECT_EQ(QevSend(handle, bytes, 8), QevInvalidHandle);
        EXPECT_EQ(QevReceive(handle, bytes, 8, 10, &received), QevInvalidHandle);
        EXPECT_EQ(received, 77);
        EXPECT_EQ(QevGetSerialNumber(handle, serial, 8), QevInvalidHandle);
        EXPECT_EQ(QevFlushInputQueue(handle), QevInvalidHandle);
        QevSetDataHandler(handle, onData<0>);
        QevSetDataHandler(handle, nullptr);
    }
    EXPECT_EQ(QevCheckoutBySerialNumber(L"A"), 0);
    EXPECT_TRUE(enumerate().plugged.empty());
    EXPECT_TRUE(Events::get().take().empty());
    QevDeinit();
}

TEST_F(Lib, AnnouncesThermometersInHandleOrderAndOnlyOnce)
{
    bus_.plug(thermometer(L"A"));
    bus_.plug(otherDevice(L"M"));
    bus_.plug(thermometer(L"B"));
    start();
    EXPECT_TRUE(Events::get().take().empty()) << "QevInit calls no handler";
    EXPECT_EQ(Events::get().changes(), 0);

    const auto first = enumerate();
    ASSERT_EQ(first.plugged.size(), 2u);
    const QevHandle a = first.plugged[0], b = first.plugged[1];
    EXPECT_EQ(b, a + 2) << "the other device drew the handle in between";
    EXPECT_EQ(first.enumerated, (Handles{a, b}));
    EXPECT_EQ(serialOf(a), L"A");
    EXPECT_EQ(serialOf(b), L"B");

    const auto second = enumerate();
    EXPECT_TRUE(second.plugged.empty());
    EXPECT_TRUE(second.unplugged.empty());
    EXPECT_EQ(second.enumerated, (Handles{a, b}));

    Events::get().enumerateAnswersLeft = 0;
    EXPECT_EQ(enumerate().enumerated, (Handles{a})) << "false stops the walk";
}

TEST_F(Lib, SecondInitCreatesNothingAndHandlesNeverRepeat)
{
    bus_.plug(thermometer(L"A"));
    start();
    const QevHandle a = enumerate().plugged.at(0);
    EXPECT_TRUE(QevInit());
    // The rescan after this plug draws one handle, B's: a device already held is not looked
    // at again. A second instance would have drawn one for A as well.
    std::shared_ptr<sim::Device> bDevice;
    const QevHandle b = announce(bDevice, thermometer(L"B"));
    EXPECT_EQ(b, a + 1);

    QevDeinit();
    QevDeinit();
    start();
    const auto again = enumerate();
    ASSERT_EQ(again.plugged.size(), 2u);
    EXPECT_GT(again.plugged[0], b);
    EXPECT_EQ(serialOf(again.plugged[0]), L"A");
    EXPECT_FALSE(QevIsHandleValid(a));
}

TEST_F(Lib, SettersReturnThePreviousHandlerAndSlotsSurviveDeinit)
{
    EXPECT_EQ(QevSetPlugHandler(nullptr), onPlug);
    EXPECT_EQ(QevSetPlugHandler(onPlug), nullptr);
    EXPECT_EQ(QevSetPlugHandler(onPlug), onPlug);
    EXPECT_EQ(QevSetUnplugHandler(onUnplug), onUnplug);
    EXPECT_EQ(QevSetEnumerateHandler(nullptr), onEnumerate);
    EXPECT_EQ(QevSetEnumerateHandler(onEnumerate), nullptr);
    EXPECT_EQ(QevSetDeviceChangeHandler(onDeviceChange), onDeviceChange);

    start();
    QevDeinit();
    bus_.plug(thermometer(L"A"));
    start();
    EXPECT_EQ(enumerate().plugged.size(), 1u);

    // A later instance gets change notifications again.
    std::shared_ptr<sim::Device> bDevice;
    EXPECT_NE(announce(bDevice, thermometer(L"B")), 0);
}

TEST_F(Lib, UnplugIsSeenAtOnceAndAnnouncedAtTheNextEnumerate)
{
    start();
    std::shared_ptr<sim::Device> aDevice, bDevice, cDevice, dDevice;
    const QevHandle a = announce(aDevice, thermometer(L"A"));
    const QevHandle b = announce(bDevice, thermometer(L"B"));
    const QevHandle c = announce(cDevice, thermometer(L"C"));
    const QevHandle d = announce(dDevice, thermometer(L"D"));
    ASSERT_TRUE(a < b && b < c && c < d);

    hotUnplug(bDevice);
    EXPECT_FALSE(QevIsHandleValid(b)) << "invalid as soon as the device-change handler ran";
    EXPECT_TRUE(QevIsHandleValid(a));
    char bytes[4] = {};
    wchar_t serial[4];
    EXPECT_EQ(QevSend(b, bytes, 4), QevInvalidHandle);
    EXPECT_EQ(QevGetSerialNumber(b, serial, 4), QevInvalidHandle);
    EXPECT_TRUE(Events::get().take().empty()) << "no unplug handler before QevEnumerate";

    hotUnplug(cDevice);
    hotUnplug(dDevice);
    const auto result = enumerate();
    EXPECT_EQ(result.unplugged, (Handles{d, c, b})) << "from the higher handle to the lower";
    EXPECT_EQ(result.enumerated, (Handles{a}));
    EXPECT_TRUE(enumerate().unplugged.empty());
    EXPECT_EQ(QevCheckoutBySerialNumber(L"B"), 0);
    QevSetDataHandler(b, onData<0>);  // no device left to act on
}

TEST_F(Lib, DeviceChangeHandlerRunsOnlyWhenTheListChanged)
{
    start();
    auto unusable = thermometer(L"X");
    unusable.openable = false;
    // However the monitor merges these two notifications, only the thermometer changes the
    // list: one call.
    bus_.plug(unusable);
    bus_.plug(thermometer(L"Y"));
    ASSERT_TRUE(eventually([] { return Events::get().changes() >= 1; }));
    // Notifications are handled in order: once this one is seen, the earlier ones are too.
    hotPlug(otherDevice(L"Z"));
    EXPECT_EQ(Events::get().changes(), 2);
    EXPECT_EQ(enumerate().plugged.size(), 1u);
}

// A client without an event loop enumerates from its device-change handler, on the monitor
// thread: it sees every plug and unplug there.
void enumeratingDeviceChange()
{
    onDeviceChange();
    QevEnumerate();
}

TEST_F(Lib, DeviceChangeHandlerMayEnumerate)
{
    QevSetDeviceChangeHandler(enumeratingDeviceChange);
    start();
    auto a = hotPlug(thermometer(L"A"));
    auto calls = Events::get().take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 'p');
    EXPECT_EQ(calls[1], std::make_pair('e', calls[0].second));
    const QevHandle handle = calls[0].second;
    EXPECT_EQ(serialOf(handle), L"A");

    hotUnplug(a);
    EXPECT_EQ(Events::get().take(), (std::vector<std::pair<char, QevHandle>>{{'u', handle}}));
    EXPECT_FALSE(QevIsHandleValid(handle));
}

// Between an unplug and the monitor's rescan the old handle still looks valid. A call on it
// that opens the device's node again finds there the device plugged since, which got the same
// path: it must not reach that device, and the handle behaves as unplugged.
TEST_F(Lib, StaleHandleNeverReachesTheDeviceNowAtItsPath)
{
    struct Case
    {
        const char* name;
        std::function<QevResult(QevHandle)> call;
    };
    const Case cases[] = {
        {"serial number",
         [](QevHandle h) {
             wchar_t serial[16];
             return QevGetSerialNumber(h, serial, 16);
         }},
        {"send", [](QevHandle h) { return QevSend(h, "tr\n", 3); }},
        {"receive",
         [](QevHandle h) {
             char buffer[32];
             int count = 0;
             return QevReceive(h, buffer, 32, 50, &count);
         }},
        {"flush", [](QevHandle h) { return QevFlushInputQueue(h); }},
    };
    QevSetDeviceChangeHandler(gatedDeviceChange);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QevDeinit();
        bus_.unplugAll();
        start();
        std::shared_ptr<sim::Device> dDevice;
        const QevHandle d = announce(dDevice, thermometer(L"D"));
        std::shared_ptr<sim::Device> cDevice;
        int seen = 0;
        {
            ClosedMonitorGate gate;
            hotPlug(otherDevice(L"X"));  // the monitor now waits in the handler
            seen = Events::get().changes();
            bus_.unplug(dDevice);
            cDevice = bus_.plug(thermometer(L"C"));
            ASSERT_EQ(cDevice->path(), dDevice->path());
            cDevice->pushInput(report("C speaking\x04"));

            EXPECT_EQ(c.call(d), QevInvalidHandle);
            EXPECT_FALSE(QevIsHandleValid(d));
            EXPECT_TRUE(cDevice->takeOutput().empty()) << "nothing written to C";
            EXPECT_EQ(cDevice->pendingInput(), 1u) << "nothing read from C";
        }
        // Once the monitor catches up, D is withdrawn and C announced as usual.
        ASSERT_TRUE(eventually([&] { return Events::get().changes() > seen; }));
        const auto after = enumerate();
        EXPECT_EQ(after.unplugged, (Handles{d}));
        ASSERT_EQ(after.plugged.size(), 1u);
        EXPECT_EQ(serialOf(after.plugged[0]), L"C");
    }
}

TEST_F(Lib, ReplugGivesHigherHandleAndOthersKeepTheirs)
{
    start();
    std::shared_ptr<sim::Device> aDevice, bDevice;
    const QevHandle a = announce(aDevice, thermometer(L"A"));
    const QevHandle b = announce(bDevice, thermometer(L"B"));
    for (int i = 0; i < 3; ++i) {
        hotUnplug(bDevice);
        bDevice = hotPlug(thermometer(L"B"));
        const auto result = enumerate();
        ASSERT_EQ(result.unplugged.size(), 1u);
        ASSERT_EQ(result.plugged.size(), 1u);
        EXPECT_GT(result.plugged[0], result.unplugged[0]);
        EXPECT_EQ(result.enumerated, (Handles{a, result.plugged[0]}));
        EXPECT_EQ(QevCheckoutBySerialNumber(L"B"), result.plugged[0]);
    }
    EXPECT_TRUE(QevIsHandleValid(a));
    EXPECT_FALSE(QevIsHandleValid(b));
}

// Which devices are thermometers, and which can be used at all.
TEST_F(Lib, FilterRules)
{
    struct Case
    {
        const wchar_t* serial;
        std::optional<std::wstring> manufacturer, product;
        bool openable, identifiable, thermometer;
    };
    const std::wstring longName(5000, L'x');
    const Case cases[] = {
        {L"exact", L"solvek", L"qev thermometer", true, true, true},
        {L"case", L"SolVEK", L"QEV Thermometer", true, true, true},
        {L"nul-ended", std::wstring(L"solvek\0junk", 11), L"qev thermometer", true, true, true},
        {L"trailing", L"solvek ", L"qev thermometer", true, true, false},
        {L"leading", L"solvek", L" qev thermometer", true, true, false},
        {L"prefix", L"solve", L"qev thermometer", true, true, false},
        {L"no-manufacturer", std::nullopt, L"qev thermometer", true, true, false},
        {L"no-product", L"solvek", std::nullopt, true, true, false},
        {L"empty", L"", L"", true, true, false},
        {L"long", longName, longName, true, true, false},
        {L"odd-units", std::wstring{L's', wchar_t(0xD800), wchar_t(0x110000)}, L"", true, true,
         false},
        {L"unopenable", L"solvek", L"qev thermometer", false, true, false},
        {L"unidentifiable", L"solvek", L"qev thermometer", true, false, false},
    };
    std::set<std::wstring> expected;
    for (const auto& c : cases) {
        auto config = thermometer(c.serial);
        config.manufacturer = c.manufacturer;
        config.product = c.product;
        config.openable = c.openable;
        config.identifiable = c.identifiable;
        bus_.plug(config);
        if (c.thermometer) expected.insert(c.serial);
    }
    start();
    std::set<std::wstring> announced;
    for (QevHandle handle : enumerate().plugged) announced.insert(serialOf(handle));
    EXPECT_EQ(announced, expected);
}

TEST_F(Lib, SerialNumbersAndCheckout)
{
    const std::wstring languages(1, L'\x0409');
    const std::wstring longSerial(5000, L'7');
    struct Case
    {
        std::optional<std::wstring> configured;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"ABC", L"ABC"},
        {L"abc", L"abc"},
        {std::nullopt, L""},  // the query fails
        {languages, L""},     // answers the language list: no serial
        {L"", L""},
        {longSerial, longSerial},
        {std::wstring(L"AB\0CD", 5), L"AB"},
        {std::wstring{wchar_t(0xDC00), wchar_t(0x10FFFF)},
         std::wstring{wchar_t(0xDC00), wchar_t(0x10FFFF)}},
    };
    for (const auto& c : cases) {
        auto config = thermometer(L"");
        config.serialNumber = c.configured;
        bus_.plug(config);
    }
    start();
    const Handles handles = enumerate().plugged;
    ASSERT_EQ(handles.size(), std::size(cases));
    for (std::size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(serialOf(handles[i]), cases[i].expected) << i;

    EXPECT_EQ(QevCheckoutBySerialNumber(L"ABC"), handles[0]);
    EXPECT_EQ(QevCheckoutBySerialNumber(L"abc"), handles[1]) << "case counts";
    EXPECT_EQ(QevCheckoutBySerialNumber(L""), handles[2]) << "lowest handle without a serial";
    EXPECT_EQ(QevCheckoutBySerialNumber(longSerial.c_str()), handles[5]);
    EXPECT_EQ(QevCheckoutBySerialNumber(L"AB"), handles[6]);
    EXPECT_EQ(QevCheckoutBySerialNumber(L"ABCD"), 0);
    EXPECT_EQ(QevCheckoutBySerialNumber(nullptr), 0);

    // Truncation: count - 1 units and a terminating 0.
    wchar_t buffer[16];
    std::wmemset(buffer, L'#', 16);
    EXPECT_EQ(QevGetSerialNumber(handles[5], buffer, 16), QevOk);
    EXPECT_EQ(std::wstring(buffer), longSerial.substr(0, 15));
    std::wmemset(buffer, L'#', 16);
    EXPECT_EQ(QevGetSerialNumber(handles[0], buffer, 1), QevOk);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[1], L'#');
}

TEST_F(Lib, FailedSerialQueryIsAskedAgain)
{
    auto device = bus_.plug(thermometer(L"S1"));
    device->failSerialQueries(1);
    start();
    const QevHandle handle = enumerate().plugged.at(0);
    EXPECT_EQ(serialOf(handle), L"");
    EXPECT_EQ(serialOf(handle), L"S1");
    device->failSerialQueries(5);
    EXPECT_EQ(serialOf(handle), L"S1") << "cached once known";
}

TEST_F(Lib, ArgumentChecksComeAfterTheHandleCheck)
{
    auto device = bus_.plug(thermometer(L"A"));
    start();
    const QevHandle good = enumerate().plugged.at(0);
    const QevHandle bad = good + 1000;
    char bytes[16] = {};
    wchar_t serial[16];

    EXPECT_EQ(QevSend(bad, nullptr, 5), QevInvalidHandle);
    EXPECT_EQ(QevSend(good, nullptr, 5), QevInvalidParameter);
    EXPECT_EQ(QevSend(good, nullptr, 0), QevInvalidParameter);
    EXPECT_EQ(QevSend(good, bytes, 0), QevOk);
    EXPECT_EQ(QevSend(good, bytes, -3), QevOk);
    EXPECT_TRUE(device->takeOutput().empty());

    int received = 77;
    EXPECT_EQ(QevReceive(bad, nullptr, 10, 100, &received), QevInvalidHandle);
    EXPECT_EQ(received, 77) << "untouched by a bad handle";
    EXPECT_EQ(QevReceive(good, nullptr, 10, 100, &received), QevInvalidParameter);
    EXPECT_EQ(QevReceive(good, bytes, 10, 0, &received), QevInvalidParameter);
    EXPECT_EQ(QevReceive(good, bytes, 10, -1, &received), QevInvalidParameter);
    EXPECT_EQ(received, 77);
    // Taken first: what arrives before a program takes the thermometer is not its own.
    EXPECT_EQ(QevFlushInputQueue(good), QevOk);
    device->pushInput(report("x\x04"));
    EXPECT_EQ(QevReceive(good, bytes, 0, 100, &received), QevOk);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(device->pendingInput(), 1u) << "size 0 reads nothing";
    EXPECT_EQ(QevReceive(good, bytes, 10, 100, nullptr), QevOk);

    EXPECT_EQ(QevGetSerialNumber(bad, nullptr, 0), QevInvalidHandle);
    EXPECT_EQ(QevGetSerialNumber(good, nullptr, 16), QevInvalidParameter);
    EXPECT_EQ(QevGetSerialNumber(good, serial, 0), QevInvalidParameter);
    EXPECT_EQ(QevGetSerialNumber(good, serial, -1), QevInvalidParameter);

    EXPECT_EQ(QevFlushInputQueue(bad), QevInvalidHandle);
    EXPECT_EQ(QevFlushInputQueue(good), QevOk);
    EXPECT_FALSE(QevIsHandleValid(bad));
    EXPECT_FALSE(QevIsHandleValid(0));
}

std::vector<std::wstring> serialsSeenInPlug;
bool initInPlug = false;

// Does what a program's plug handler does, and what it must not.
void callingBackPlug(QevHandle handle)
{
    onPlug(handle);
    wchar_t serial[16];
    if (QevGetSerialNumber(handle, serial, 16) == QevOk) serialsSeenInPlug.push_back(serial);
    QevEnumerate();  // nothing from inside a handler
    QevDeinit();     // nor this
    initInPlug = QevInit();
}

TEST_F(Lib, HandlersMayCallBackIntoTheLibrary)
{
    bus_.plug(thermometer(L"A"));
    bus_.plug(thermometer(L"B"));
    start();
    serialsSeenInPlug.clear();
    QevSetPlugHandler(callingBackPlug);
    const auto result = enumerate();
    ASSERT_EQ(result.plugged.size(), 2u);
    EXPECT_EQ(serialsSeenInPlug, (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_TRUE(initInPlug);
    EXPECT_TRUE(QevIsHandleValid(result.plugged[0]));
    EXPECT_TRUE(QevIsHandleValid(result.plugged[1]));
    EXPECT_EQ(result.enumerated, result.plugged);
}

TEST_F(Lib, QueryOnlyDeviceIsAnnouncedButCarriesNoData)
{
    auto config = thermometer(L"Q");
    config.readWrite = false;
    auto device = bus_.plug(config);
    start();
    const QevHandle handle = enumerate().plugged.at(0);
    EXPECT_EQ(serialOf(handle), L"Q");

    char bytes[8] = {'l', '\n'};
    int received = 7;
    EXPECT_EQ(QevReceive(handle, bytes, 0, 50, &received), QevAccessDenied) << "the probe";
    EXPECT_EQ(received, 0);
    EXPECT_EQ(QevSend(handle, bytes, 2), QevAccessDenied);
    EXPECT_EQ(QevReceive(handle, bytes, 8, 50, &received), QevAccessDenied);
    EXPECT_EQ(QevFlushInputQueue(handle), QevAccessDenied);
    EXPECT_TRUE(device->takeOutput().empty());

    device->pushInput(report("data"));
    QevSetDataHandler(handle, onData<0>);
    // Nothing may read the device; give a wrongly started reader time to show itself.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(device->pendingInput(), 1u);
    EXPECT_EQ(dataLog<0>().count(), 0u);
    QevSetDataHandler(handle, nullptr);
}

}  // namespace
}  // namespace qev_test
