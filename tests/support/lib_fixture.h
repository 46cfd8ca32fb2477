// The library through its real exports over the simulated HID bus: a fixture on top of the
// recording handlers of lib_handlers.h, and report builders.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "lib_handlers.h"
#include "sim/bus.h"
#include "sim_reports.h"

namespace qev_test {

// Each test starts from an empty bus with no instance and no handlers, and leaves it so.
class Lib_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QEV_BACKEND", "sim", 1);
        QevDeinit();
        bus.unplug_all();
        install_recorders();
    }

    void TearDown() override
    {
        QevDeinit();
        bus.unplug_all();
        remove_recorders();
    }

    static void start() { ASSERT_TRUE(QevInit()); }

    std::shared_ptr<sim::Device> hot_plug(sim::Device_config config)
    {
        return after_change([&] { return bus.plug(std::move(config)); });
    }
    void hot_unplug(const std::shared_ptr<sim::Device>& device)
    {
        after_change([&] {
            bus.unplug(device);
            return 0;
        });
    }

    // Plugs one thermometer and announces it; returns its handle.
    QevHandle announce(std::shared_ptr<sim::Device>& device, sim::Device_config config)
    {
        device = hot_plug(std::move(config));
        const auto result = enumerate();
        EXPECT_EQ(result.plugged.size(), 1u);
        return result.plugged.empty() ? 0 : result.plugged.front();
    }

    sim::Bus& bus = sim::Bus::instance();
};

}  // namespace qev_test
