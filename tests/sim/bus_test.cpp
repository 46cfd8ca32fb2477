// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "environment.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "sim/bus.h"

namespace {

sim::DeviceConfig thermometer(const wchar_t* serial)
{
    sim::DeviceConfig config;
    config.serialNumber = serial;
    return config;
}

class SimBus : public ::testing::Test
{
protected:
    void SetUp() override { bus_.unplugAll(); }
    void TearDown() override { bus_.unplugAll(); }
    sim::Bus& bus_ = sim::Bus::instance();
};

TEST_F(SimBus, PlugGivesNewIdentitiesAndNotifies)
{
    std::atomic<int> changes{0};
    const int token = bus_.subscribe([&] { ++changes; });
    auto a = bus_.plug(thermometer(L"A"));
    auto b = bus_.plug(thermometer(L"B"));
    EXPECT_LT(a->identity(), b->identity());
    EXPECT_EQ(bus_.find(b->path()), b);
    bus_.unplug(a);
    bus_.unplug(a);  // a second unplug of the same device changes nothing
    EXPECT_EQ(changes.load(), 3);
    EXPECT_EQ(bus_.devices().size(), 1u);
    bus_.unsubscribe(token);
    // As Linux numbers hidraw nodes: the lowest free path, used again once its device is gone.
    auto c = bus_.plug(thermometer(L"C"));
    EXPECT_EQ(changes.load(), 3);
    EXPECT_EQ(b->path(), "sim:hidraw1");
    EXPECT_EQ(c->path(), "sim:hidraw0");
    EXPECT_EQ(c->path(), a->path());
    EXPECT_GT(c->identity(), b->identity());
    EXPECT_EQ(bus_.find(a->path()), c);
}

TEST_F(SimBus, ReadsInOrderTimesOutAndFailsWhenUnplugged)
{
    auto device = bus_.plug(thermometer(L"A"));
    device->pushInput({0, 1});
    device->pushInput({0, 2});
    sim::Bytes report;
    ASSERT_EQ(device->hostRead(report, 100), sim::ReadStatus::Ok);
    EXPECT_EQ(report, (sim::Bytes{0, 1}));
    ASSERT_EQ(device->hostRead(report, 100), sim::ReadStatus::Ok);
    EXPECT_EQ(report, (sim::Bytes{0, 2}));
    EXPECT_EQ(device->hostRead(report, 20), sim::ReadStatus::Timeout);

    std::thread unplugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bus_.unplug(device);
    });
    EXPECT_EQ(device->hostRead(report, 5000), sim::ReadStatus::Gone);
    unplugger.join();
    EXPECT_FALSE(device->hostWrite(report));
}

TEST_F(SimBus, FlushDropsOnlyReportsAlreadyArrived)
{
    auto device = bus_.plug(thermometer(L"A"));
    device->pushInput({0, 1});
    device->pushInput({0, 2}, std::chrono::milliseconds(50));
    device->hostFlush();
    EXPECT_EQ(device->pendingInput(), 1u);
    sim::Bytes report;
    ASSERT_EQ(device->hostRead(report, 1000), sim::ReadStatus::Ok);
    EXPECT_EQ(report, (sim::Bytes{0, 2}));
}

TEST_F(SimBus, WritesGoToPeerOrAreKept)
{
    struct Echo : sim::Peer
    {
        void onOutputReport(sim::Device& device, std::span<const std::uint8_t> r) override
        {
            device.pushInput(sim::Bytes(r.begin(), r.end()));
        }
    };
    auto plain = bus_.plug(thermometer(L"A"));
    ASSERT_TRUE(plain->hostWrite(sim::Bytes{0, 7}));
    EXPECT_EQ(plain->takeOutput(), (std::vector<sim::Bytes>{{0, 7}}));

    auto echo = bus_.plug(thermometer(L"B"), std::make_shared<Echo>());
    ASSERT_TRUE(echo->hostWrite(sim::Bytes{0, 9}));
    sim::Bytes report;
    ASSERT_EQ(echo->hostRead(report, 100), sim::ReadStatus::Ok);
    EXPECT_EQ(report, (sim::Bytes{0, 9}));

    auto queryOnly = thermometer(L"C");
    queryOnly.readWrite = false;
    EXPECT_FALSE(bus_.plug(queryOnly)->hostWrite(sim::Bytes{0}));
}

TEST_F(SimBus, SerialQueriesFailOnRequest)
{
    auto device = bus_.plug(thermometer(L"A"));
    device->failSerialQueries(2);
    EXPECT_FALSE(device->hostSerialNumber());
    EXPECT_FALSE(device->hostSerialNumber());
    EXPECT_EQ(device->hostSerialNumber(), std::optional<std::wstring>(L"A"));
    bus_.unplug(device);
    EXPECT_FALSE(device->hostSerialNumber());
}

TEST(SimEnvironment, SerialsFromEnvironment)
{
    unsetEnvironment("QEV_SIM_DEVICES");
    EXPECT_EQ(sim::serialsFromEnvironment().size(), 1u);
    setEnvironment("QEV_SIM_DEVICES", " A1 ,,B2,");
    EXPECT_EQ(sim::serialsFromEnvironment(), (std::vector<std::wstring>{L"A1", L"B2"}));
#ifndef _WIN32  // (Windows' C runtime has no empty variables: "" removes it)
    setEnvironment("QEV_SIM_DEVICES", "");
    EXPECT_TRUE(sim::serialsFromEnvironment().empty());
#endif
    unsetEnvironment("QEV_SIM_DEVICES");
}

}  // namespace
