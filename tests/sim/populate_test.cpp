// SPDX-License-Identifier: GPL-3.0-or-later
// Its own program: the bus populates itself only once per process, before anything else.
#include <gtest/gtest.h>

#include "environment.h"

#include <cstdlib>
#include <vector>

#include "sim/thermometer.h"
#include "sim_line_client.h"

namespace {

TEST(SimPopulate, PlugsRealisticThermometersForTheListedSerialsInTheListedBath)
{
    setEnvironment("QEV_SIM_DEVICES", "S1, S2");
    setEnvironment("QEV_SIM_BATH", "-40,0,50/600");
    auto& bus = sim::Bus::instance();
    bus.populateFromEnvironment();
    bus.populateFromEnvironment();  // once only
    const auto devices = bus.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->config().serialNumber, L"S1");
    EXPECT_EQ(devices[1]->config().serialNumber, L"S2");
    for (const auto& device : devices) {
        const auto model = sim::thermometerOf(*device);
        ASSERT_TRUE(model);
        EXPECT_TRUE(model->options().usbTiming);
        EXPECT_EQ(model->options().bath.steps, (std::vector<double>{-40, 0, 50}));
        qev_test::SimLineClient client(device);
        const auto answer = client.ask("tr");
        EXPECT_EQ(answer.status, qev_test::ReceiveStatus::Ok);
        EXPECT_EQ(std::count(answer.text.begin(), answer.text.end(), ' '), 3);
    }
    bus.unplugAll();
    unsetEnvironment("QEV_SIM_DEVICES");
    unsetEnvironment("QEV_SIM_BATH");
}

}  // namespace
