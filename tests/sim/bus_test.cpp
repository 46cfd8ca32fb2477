#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "sim/bus.h"

namespace {

sim::Device_config thermometer(const wchar_t* serial)
{
    sim::Device_config config;
    config.serial_number = serial;
    return config;
}

class Sim_bus : public ::testing::Test
{
protected:
    void SetUp() override { bus.unplug_all(); }
    void TearDown() override { bus.unplug_all(); }
    sim::Bus& bus = sim::Bus::instance();
};

TEST_F(Sim_bus, PlugGivesNewIdentitiesAndNotifies)
{
    std::atomic<int> changes{0};
    const int token = bus.subscribe([&] { ++changes; });
    auto a = bus.plug(thermometer(L"A"));
    auto b = bus.plug(thermometer(L"B"));
    EXPECT_LT(a->identity(), b->identity());
    EXPECT_EQ(bus.find(b->path()), b);
    bus.unplug(a);
    bus.unplug(a);  // a second unplug of the same device changes nothing
    EXPECT_EQ(changes.load(), 3);
    EXPECT_EQ(bus.devices().size(), 1u);
    bus.unsubscribe(token);
    // As Linux numbers hidraw nodes: the lowest free path, used again once its device is gone.
    auto c = bus.plug(thermometer(L"C"));
    EXPECT_EQ(changes.load(), 3);
    EXPECT_EQ(b->path(), "sim:hidraw1");
    EXPECT_EQ(c->path(), "sim:hidraw0");
    EXPECT_EQ(c->path(), a->path());
    EXPECT_GT(c->identity(), b->identity());
    EXPECT_EQ(bus.find(a->path()), c);
}

TEST_F(Sim_bus, ReadsInOrderTimesOutAndFailsWhenUnplugged)
{
    auto device = bus.plug(thermometer(L"A"));
    device->push_input({0, 1});
    device->push_input({0, 2});
    sim::Bytes report;
    ASSERT_EQ(device->host_read(report, 100), sim::Read_status::ok);
    EXPECT_EQ(report, (sim::Bytes{0, 1}));
    ASSERT_EQ(device->host_read(report, 100), sim::Read_status::ok);
    EXPECT_EQ(report, (sim::Bytes{0, 2}));
    EXPECT_EQ(device->host_read(report, 20), sim::Read_status::timeout);

    std::thread unplugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bus.unplug(device);
    });
    EXPECT_EQ(device->host_read(report, 5000), sim::Read_status::gone);
    unplugger.join();
    EXPECT_FALSE(device->host_write(report));
}

TEST_F(Sim_bus, FlushDropsOnlyReportsAlreadyArrived)
{
    auto device = bus.plug(thermometer(L"A"));
    device->push_input({0, 1});
    device->push_input({0, 2}, std::chrono::milliseconds(50));
    device->host_flush();
    EXPECT_EQ(device->pending_input(), 1u);
    sim::Bytes report;
    ASSERT_EQ(device->host_read(report, 1000), sim::Read_status::ok);
    EXPECT_EQ(report, (sim::Bytes{0, 2}));
}

TEST_F(Sim_bus, WritesGoToPeerOrAreKept)
{
    struct Echo : sim::Peer
    {
        void on_output_report(sim::Device& device, std::span<const std::uint8_t> r) override
        {
            device.push_input(sim::Bytes(r.begin(), r.end()));
        }
    };
    auto plain = bus.plug(thermometer(L"A"));
    ASSERT_TRUE(plain->host_write(sim::Bytes{0, 7}));
    EXPECT_EQ(plain->take_output(), (std::vector<sim::Bytes>{{0, 7}}));

    auto echo = bus.plug(thermometer(L"B"), std::make_shared<Echo>());
    ASSERT_TRUE(echo->host_write(sim::Bytes{0, 9}));
    sim::Bytes report;
    ASSERT_EQ(echo->host_read(report, 100), sim::Read_status::ok);
    EXPECT_EQ(report, (sim::Bytes{0, 9}));

    auto query_only = thermometer(L"C");
    query_only.read_write = false;
    EXPECT_FALSE(bus.plug(query_only)->host_write(sim::Bytes{0}));
}

TEST_F(Sim_bus, SerialQueriesFailOnRequest)
{
    auto device = bus.plug(thermometer(L"A"));
    device->fail_serial_queries(2);
    EXPECT_FALSE(device->host_serial_number());
    EXPECT_FALSE(device->host_serial_number());
    EXPECT_EQ(device->host_serial_number(), std::optional<std::wstring>(L"A"));
    bus.unplug(device);
    EXPECT_FALSE(device->host_serial_number());
}

TEST(Sim_environment, SerialsFromEnvironment)
{
    ::unsetenv("QEV_SIM_DEVICES");
    EXPECT_EQ(sim::serials_from_environment().size(), 1u);
    ::setenv("QEV_SIM_DEVICES", " A1 ,,B2,", 1);
    EXPECT_EQ(sim::serials_from_environment(), (std::vector<std::wstring>{L"A1", L"B2"}));
    ::setenv("QEV_SIM_DEVICES", "", 1);
    EXPECT_TRUE(sim::serials_from_environment().empty());
    ::unsetenv("QEV_SIM_DEVICES");
}

}  // namespace
