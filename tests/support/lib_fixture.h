// SPDX-License-Identifier: GPL-3.0-or-later
// The library through its real exports over the simulated HID bus: a fixture on top of the
// recording handlers of lib_handlers.h, and report builders.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "environment.h"
#include "lib_handlers.h"
#include "sim/bus.h"
#include "sim_reports.h"

namespace qev_test {

// Each test starts from an empty bus with no instance and no handlers, and leaves it so.
class LibTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setEnvironment("QEV_BACKEND", "sim");
        QevDeinit();
        bus_.unplugAll();
        installRecorders();
    }

    void TearDown() override
    {
        QevDeinit();
        bus_.unplugAll();
        removeRecorders();
    }

    static void start() { ASSERT_TRUE(QevInit()); }

    std::shared_ptr<sim::Device> hotPlug(sim::DeviceConfig config)
    {
        return afterChange([&] { return bus_.plug(std::move(config)); });
    }
    void hotUnplug(const std::shared_ptr<sim::Device>& device)
    {
        afterChange([&] {
            bus_.unplug(device);
            return 0;
        });
    }

    // Plugs one thermometer and announces it; returns its handle.
    QevHandle announce(std::shared_ptr<sim::Device>& device, sim::DeviceConfig config)
    {
        device = hotPlug(std::move(config));
        const auto result = enumerate();
        EXPECT_EQ(result.plugged.size(), 1u);
        return result.plugged.empty() ? 0 : result.plugged.front();
    }

    sim::Bus& bus_ = sim::Bus::instance();
};

}  // namespace qev_test
