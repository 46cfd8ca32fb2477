// The virtual thermometer's bath program: set points held in turn, approached exponentially,
// read through the device's own "tr" on a clock moved by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/thermometer.h"
#include "sim_line_client.h"

namespace {

using qev_test::Receive_status;
using qev_test::Sim_line_client;

// -40 °C set at 100 s, 100 °C at 700 s; one minute time constant; 20 °C before.
sim::Bath_program two_steps()
{
    sim::Bath_program bath;
    bath.steps = {-40, 100};
    bath.hold = 600;
    bath.time_constant = 60;
    bath.start = 100;
    bath.initial = 20;
    return bath;
}

TEST(Bath, TemperatureFollowsTheProgram)
{
    const double end_of_first = -40 + 60 * std::exp(-10.0);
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
        {700, end_of_first},
        {820, 100 + (end_of_first - 100) * std::exp(-2.0)},
        {1300, 100 + (end_of_first - 100) * std::exp(-10.0)},
        {1e6, 100},  // the last set point stays
    };
    const sim::Bath_program bath = two_steps();
    for (const auto& c : cases)
        EXPECT_NEAR(sim::bath_temperature(bath, c.seconds), c.expected, 1e-9) << c.seconds;

    sim::Bath_program at_once = two_steps();
    at_once.time_constant = 0;
    EXPECT_EQ(sim::bath_temperature(at_once, 100), -40);
    EXPECT_EQ(sim::bath_temperature(at_once, 699), -40);
    EXPECT_EQ(sim::bath_temperature(at_once, 700), 100);
    EXPECT_EQ(sim::bath_temperature(sim::Bath_program{}, 500), 22.5);  // no set points
}

TEST(Bath, ProgramText)
{
    const struct
    {
        const char* text;
        std::optional<std::vector<double>> steps;
        double hold = 1800;
        double time_constant = 90;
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
        const auto bath = sim::parse_bath_program(c.text);
        ASSERT_EQ(bath.has_value(), c.steps.has_value());
        if (!bath) continue;
        EXPECT_EQ(bath->steps, *c.steps);
        EXPECT_EQ(bath->hold, c.hold);
        EXPECT_EQ(bath->time_constant, c.time_constant);
        EXPECT_EQ(bath->start, 0);
    }
}

TEST(Bath, FromTheEnvironment)
{
    ::setenv("QEV_SIM_BATH", "-40,0,50/600", 1);
    sim::Thermometer_options options = sim::Thermometer_options::from_environment();
    EXPECT_TRUE(options.usb_timing);  // otherwise realistic()
    EXPECT_EQ(options.bath.steps, (std::vector<double>{-40, 0, 50}));
    EXPECT_EQ(options.bath.hold, 600);
    ::setenv("QEV_SIM_BATH", "-40 0 50", 1);
    testing::internal::CaptureStderr();
    options = sim::Thermometer_options::from_environment();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QEV_SIM_BATH=-40 0 50"),
              std::string::npos);
    EXPECT_TRUE(options.bath.steps.empty());
    ::unsetenv("QEV_SIM_BATH");
    EXPECT_TRUE(sim::Thermometer_options::from_environment().bath.steps.empty());
}

class Bath_thermometer : public ::testing::Test
{
protected:
    void SetUp() override { sim::Bus::instance().unplug_all(); }
    void TearDown() override { sim::Bus::instance().unplug_all(); }

    // An ideal instrument with IEC sensors: T reads the bath's temperature itself.
    sim::Thermometer_options ideal(sim::Bath_program bath)
    {
        sim::Thermometer_options o;
        o.clock = clock->source();
        o.reference_gain = 1;
        o.reference_offset = 0;
        o.resistance_noise = 0;
        for (auto& ch : o.channels) ch.sensor = sim::iec_60751;
        bath.noise = 0;
        o.bath = std::move(bath);
        return o;
    }

    void plug(sim::Thermometer_options options)
    {
        thermometer = sim::plug_thermometer(L"BATH1", std::move(options));
        client.emplace(thermometer->device());
    }

    // T1 R1 T2 R2 at device time `seconds` (the clock only moves forward).
    std::vector<double> measure_at(double seconds)
    {
        clock->advance(seconds - thermometer->model().seconds());
        const qev_test::Received r = client->ask("tr");
        EXPECT_EQ(r.status, Receive_status::ok);
        std::istringstream in(r.text);
        std::vector<double> values;
        for (std::string word; in >> word;)
            values.push_back(word == "inf" ? INFINITY : std::stod(word));
        EXPECT_EQ(values.size(), 4u) << r.text;
        values.resize(4, NAN);
        return values;
    }

    std::shared_ptr<sim::Manual_clock> clock = sim::Manual_clock::create(1000);
    std::shared_ptr<sim::Plugged_thermometer> thermometer;
    std::optional<Sim_line_client> client;
};

TEST_F(Bath_thermometer, BothSensorsReadTheBath)
{
    const sim::Bath_program bath = two_steps();
    plug(ideal(bath));
    for (const double seconds : {0.0, 100.0, 160.0, 400.0, 699.0, 700.0, 820.0, 1300.0, 5000.0}) {
        SCOPED_TRACE(seconds);
        const std::vector<double> v = measure_at(seconds);
        const double t = sim::bath_temperature(bath, seconds);
        // The firmware's inverse stops within 0.1 mK below 0 °C; four decimals are shown.
        EXPECT_NEAR(v[0], t, 2e-4);
        EXPECT_NEAR(v[2], t, 2e-4);
        EXPECT_NEAR(v[1], sim::cvd_resistance(sim::iec_60751, t), 1e-5);
        EXPECT_NEAR(v[3], v[1], 1e-5);
    }
}

TEST_F(Bath_thermometer, ResistorsAndOpenInputsStayOutOfTheBath)
{
    sim::Thermometer_options options = ideal(two_steps());
    options.channels[0].resistor = 110;
    options.channels[1].connected = false;
    plug(options);
    const std::vector<double> v = measure_at(400);
    EXPECT_EQ(v[1], 110);
    EXPECT_TRUE(std::isinf(v[2]));
    EXPECT_TRUE(std::isinf(v[3]));
}

TEST_F(Bath_thermometer, StartsWhenSetAtRunTime)
{
    sim::Thermometer_options options = ideal({});
    options.channels[0].temperature = 21.5;
    options.channels[0].wave_amplitude = 0;
    options.channels[0].noise = 0;
    plug(options);
    EXPECT_NEAR(measure_at(50)[0], 21.5, 2e-4);
    thermometer->update_options([&](sim::Thermometer_options& o) {
        o.bath.steps = {60};
        o.bath.time_constant = 30;
        o.bath.start = 60;
        o.bath.initial = 21.5;
    });
    EXPECT_NEAR(measure_at(60)[0], 21.5, 2e-4);
    EXPECT_NEAR(measure_at(90)[0], 60 - 38.5 * std::exp(-1.0), 2e-4);
    EXPECT_NEAR(measure_at(2000)[0], 60, 2e-4);
    // Without set points the channel's own temperature is back.
    thermometer->update_options([](sim::Thermometer_options& o) { o.bath.steps.clear(); });
    EXPECT_NEAR(measure_at(2001)[0], 21.5, 2e-4);
}

TEST_F(Bath_thermometer, HoldsWithinAMillikelvinWithTheDefaultNoise)
{
    // The default physics (real sensors, reference error and noise) in the default bath:
    // settled, the readings scatter well inside the 2 mK a stable stretch allows.
    sim::Thermometer_options options;
    options.clock = clock->source();
    options.bath.steps = {0, 100};
    options.bath.hold = 3600;
    plug(options);
    for (const double set_point : {0.0, 100.0}) {
        SCOPED_TRACE(set_point);
        const double begin = set_point == 0 ? 1800 : 3600 + 1800;
        std::vector<double> t1;
        for (int i = 0; i < 600; ++i) t1.push_back(measure_at(begin + i)[0]);
        double mean = 0;
        for (const double t : t1) mean += t / static_cast<double>(t1.size());
        double squares = 0;
        for (const double t : t1) squares += (t - mean) * (t - mean);
        const double deviation = std::sqrt(squares / static_cast<double>(t1.size() - 1));
        EXPECT_GT(deviation, 0.0004);
        EXPECT_LT(deviation, 0.001);
        // Uncalibrated: the real sensor against the factory factors reads a little off.
        EXPECT_NEAR(mean, set_point, 0.2);
    }
}

}  // namespace
