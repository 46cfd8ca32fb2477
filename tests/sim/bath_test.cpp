// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual thermometer's bath program: set points held in turn, approached exponentially,
// read through the device's own "tr" on a clock moved by hand.
#include <gtest/gtest.h>

#include "environment.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/thermometer.h"
#include "sim_line_client.h"

namespace {

using qev_test::ReceiveStatus;
using qev_test::SimLineClient;

// -40 °C set at 100 s, 100 °C at 700 s; one minute time constant; 20 °C before.
sim::BathProgram twoSteps()
{
    sim::BathProgram bath;
    bath.steps = {-40, 100};
    bath.hold = 600;
    bath.timeConstant = 60;
    bath.start = 100;
    bath.initial = 20;
    return bath;
}

TEST(Bath, TemperatureFollowsTheProgram)
{
    const double endOfFirst = -40 + 60 * std::exp(-10.0);
    const struct
    {
        double seconds;
        double expected;
    } cases[] = {
        {0, 20},
        {99.9, 20},
        {100, 20},
        {160, -40 + 60 * std::exp(-1.0)},
        {400, -40 + 60 * std::exp(-5.0)},
        {700, endOfFirst},
        {820, 100 + (endOfFirst - 100) * std::exp(-2.0)},
        {1300, 100 + (endOfFirst - 100) * std::exp(-10.0)},
        {1e6, 100},  // the last set point stays
    };
    const sim::BathProgram bath = twoSteps();
    for (const auto& c : cases)
        EXPECT_NEAR(sim::bathTemperature(bath, c.seconds), c.expected, 1e-9) << c.seconds;

    sim::BathProgram atOnce = twoSteps();
    atOnce.timeConstant = 0;
    EXPECT_EQ(sim::bathTemperature(atOnce, 100), -40);
    EXPECT_EQ(sim::bathTemperature(atOnce, 699), -40);
    EXPECT_EQ(sim::bathTemperature(atOnce, 700), 100);
    EXPECT_EQ(sim::bathTemperature(sim::BathProgram{}, 500), 22.5);  // no set points
}

TEST(Bath, ProgramText)
{
    const struct
    {
        const char* text;
        std::optional<std::vector<double>> steps;
        double hold = 1800;
        double timeConstant = 90;
    } cases[] = {
        {"-40,0,50,100,150", std::vector<double>{-40, 0, 50, 100, 150}},
        {" -40 , 0 / 600 / 30 ", std::vector<double>{-40, 0}, 600, 30},
        {"1e2/60", std::vector<double>{100}, 60},
        {"25/1/0", std::vector<double>{25}, 1, 0},
        {"-200,850", std::vector<double>{-200, 850}},
        {"", std::nullopt},
        {"/600", std::nullopt},
        {"a", std::nullopt},
        {"1,,2", std::nullopt},
        {"1,2,", std::nullopt},
        {"1;2", std::nullopt},
        {"1,5 0", std::nullopt},
        {"1,nan", std::nullopt},
        {"1,inf", std::nullopt},
        {"900", std::nullopt},
        {"-250", std::nullopt},
        {"1/0.5", std::nullopt},
        {"1/600/-1", std::nullopt},
        {"1/600/30/4", std::nullopt},
        {"0,5/600,5", std::nullopt},  // a decimal comma
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto bath = sim::parseBathProgram(c.text);
        ASSERT_EQ(bath.has_value(), c.steps.has_value());
        if (!bath) continue;
        EXPECT_EQ(bath->steps, *c.steps);
        EXPECT_EQ(bath->hold, c.hold);
        EXPECT_EQ(bath->timeConstant, c.timeConstant);
        EXPECT_EQ(bath->start, 0);
    }
}

TEST(Bath, FromTheEnvironment)
{
    setEnvironment("QEV_SIM_BATH", "-40,0,50/600");
    sim::ThermometerOptions options = sim::ThermometerOptions::fromEnvironment();
    EXPECT_TRUE(options.usbTiming);  // otherwise realistic()
    EXPECT_EQ(options.bath.steps, (std::vector<double>{-40, 0, 50}));
    EXPECT_EQ(options.bath.hold, 600);
    setEnvironment("QEV_SIM_BATH", "-40 0 50");
    testing::internal::CaptureStderr();
    options = sim::ThermometerOptions::fromEnvironment();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QEV_SIM_BATH=-40 0 50"),
              std::string::npos);
    EXPECT_TRUE(options.bath.steps.empty());
    unsetEnvironment("QEV_SIM_BATH");
    EXPECT_TRUE(sim::ThermometerOptions::fromEnvironment().bath.steps.empty());
}

class BathThermometer : public ::testing::Test
{
protected:
    void SetUp() override { sim::Bus::instance().unplugAll(); }
    void TearDown() override { sim::Bus::instance().unplugAll(); }

    // An ideal instrument with IEC sensors: T reads the bath's temperature itself.
    sim::ThermometerOptions ideal(sim::BathProgram bath)
    {
        sim::ThermometerOptions o;
        o.clock = clock_->source();
        o.referenceGain = 1;
        o.referenceOffset = 0;
        o.resistanceNoise = 0;
        for (auto& ch : o.channels) ch.sensor = sim::iec60751;
        bath.noise = 0;
        o.bath = std::move(bath);
        return o;
    }

    void plug(sim::ThermometerOptions options)
    {
        thermometer_ = sim::plugThermometer(L"BATH1", std::move(options));
        client_.emplace(thermometer_->device());
    }

    // T1 R1 T2 R2 at device time `seconds` (the clock only moves forward).
    std::vector<double> measureAt(double seconds)
    {
        clock_->advance(seconds - thermometer_->model().seconds());
        const qev_test::Received r = client_->ask("tr");
        EXPECT_EQ(r.status, ReceiveStatus::Ok);
        std::istringstream in(r.text);
        std::vector<double> values;
        for (std::string word; in >> word;)
            values.push_back(word == "inf" ? INFINITY : std::stod(word));
        EXPECT_EQ(values.size(), 4u) << r.text;
        values.resize(4, NAN);
        return values;
    }

    std::shared_ptr<sim::ManualClock> clock_ = sim::ManualClock::create(1000);
    std::shared_ptr<sim::PluggedThermometer> thermometer_;
    std::optional<SimLineClient> client_;
};

TEST_F(BathThermometer, BothSensorsReadTheBath)
{
    const sim::BathProgram bath = twoSteps();
    plug(ideal(bath));
    for (const double seconds : {0.0, 100.0, 160.0, 400.0, 699.0, 700.0, 820.0, 1300.0, 5000.0}) {
        SCOPED_TRACE(seconds);
        const std::vector<double> v = measureAt(seconds);
        const double t = sim::bathTemperature(bath, seconds);
        // The firmware's inverse stops within 0.1 mK below 0 °C; four decimals are shown.
        EXPECT_NEAR(v[0], t, 2e-4);
        EXPECT_NEAR(v[2], t, 2e-4);
        EXPECT_NEAR(v[1], sim::cvdResistance(sim::iec60751, t), 1e-5);
        EXPECT_NEAR(v[3], v[1], 1e-5);
    }
}

TEST_F(BathThermometer, ResistorsAndOpenInputsStayOutOfTheBath)
{
    sim::ThermometerOptions options = ideal(twoSteps());
    options.channels[0].resistor = 110;
    options.channels[1].connected = false;
    plug(options);
    const std::vector<double> v = measureAt(400);
    EXPECT_EQ(v[1], 110);
    EXPECT_TRUE(std::isinf(v[2]));
    EXPECT_TRUE(std::isinf(v[3]));
}

TEST_F(BathThermometer, StartsWhenSetAtRunTime)
{
    sim::ThermometerOptions options = ideal({});
    options.channels[0].temperature = 21.5;
    options.channels[0].waveAmplitude = 0;
    options.channels[0].noise = 0;
    plug(options);
    EXPECT_NEAR(measureAt(50)[0], 21.5, 2e-4);
    thermometer_->updateOptions([&](sim::ThermometerOptions& o) {
        o.bath.steps = {60};
        o.bath.timeConstant = 30;
        o.bath.start = 60;
        o.bath.initial = 21.5;
    });
    EXPECT_NEAR(measureAt(60)[0], 21.5, 2e-4);
    EXPECT_NEAR(measureAt(90)[0], 60 - 38.5 * std::exp(-1.0), 2e-4);
    EXPECT_NEAR(measureAt(2000)[0], 60, 2e-4);
    // Without set points the channel's own temperature is back.
    thermometer_->updateOptions([](sim::ThermometerOptions& o) { o.bath.steps.clear(); });
    EXPECT_NEAR(measureAt(2001)[0], 21.5, 2e-4);
}

TEST_F(BathThermometer, HoldsWithinAMillikelvinWithTheDefaultNoise)
{
    // The default physics (real sensors, reference error and noise) in the default bath:
    // settled, the readings scatter well inside the 2 mK a stable stretch allows.
    sim::ThermometerOptions options;
    options.clock = clock_->source();
    options.bath.steps = {0, 100};
    options.bath.hold = 3600;
    plug(options);
    for (const double setPoint : {0.0, 100.0}) {
        SCOPED_TRACE(setPoint);
        const double begin = setPoint == 0 ? 1800 : 3600 + 1800;
        std::vector<double> t1;
        for (int i = 0; i < 600; ++i) t1.push_back(measureAt(begin + i)[0]);
        double mean = 0;
        for (const double t : t1) mean += t / static_cast<double>(t1.size());
        double squares = 0;
        for (const double t : t1) squares += (t - mean) * (t - mean);
        const double deviation = std::sqrt(squares / static_cast<double>(t1.size() - 1));
        EXPECT_GT(deviation, 0.0004);
        EXPECT_LT(deviation, 0.001);
        // Uncalibrated: the real sensor against the factory factors reads a little off.
        EXPECT_NEAR(mean, setPoint, 0.2);
    }
}

}  // namespace
