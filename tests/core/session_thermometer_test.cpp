// The session against the virtual thermometer: every kind of command end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "core/helper.h"
#include "core/qev_device.h"
#include "session_harness.h"
#include "sim/thermometer.h"

namespace {

using namespace core;
using Entries = std::vector<Completion_log::Entry>;

class Session_thermometer : public ::testing::Test
{
protected:
    void start(sim::Thermometer_options options = {})
    {
        thermometer = sim::plug_thermometer(L"T1", std::move(options));
        library.start();
        session = std::make_unique<Qev_device>(nullptr, log.sink());
        session->set_handle(Sim_library::handle_of(L"T1"));
    }
    void TearDown() override { session.reset(); }

    template <typename Request>
    int run(int id, Request&& request)
    {
        const auto entries = log.collect(id, std::forward<Request>(request));
        return entries.empty() ? -1000 : entries.back().second;
    }

    Sim_library library;
    std::shared_ptr<sim::Plugged_thermometer> thermometer;
    Completion_log log;
    std::unique_ptr<Qev_device> session;
};

TEST_F(Session_thermometer, MeasurementFollowsTheStoredFactors)
{
    sim::Thermometer_options options;
    options.channels[1].connected = false;
    start(options);
    ASSERT_EQ(run(cmpl_measure, [&] { session->measure(); }), 0);
    const Measurement m = session->last_measurement();
    EXPECT_NEAR(m[0], 22.5, 0.2);
    EXPECT_NEAR(m[1], 108.7, 0.2);
    // The reported temperature is the inverse of the reported resistance with the stored
    // factors (the factory set).
    EXPECT_NEAR(sim::cvd_temperature(sim::iec_60751, m[1]), m[0], 1e-3);
    EXPECT_TRUE(std::isinf(m[2]));
    EXPECT_TRUE(std::isinf(m[3]));

    // New factors for channel 1: the same resistance now reads as another temperature.
    const Qev_device::TCoef coef{"100.1", "3.9083E-3", "-5.775E-7", "-4.183E-12"};
    ASSERT_EQ(run(cmpl_write_tcoef, [&] { session->write_tcoef(1, coef); }), 0);
    ASSERT_EQ(run(cmpl_read_tcoef1, [&] { session->read_tcoef(1); }), 0);
    Qev_device::TCoef read;
    session->last_tcoef(1, read);
    EXPECT_DOUBLE_EQ(ParseValue(read.R0), 100.1);
    ASSERT_EQ(run(cmpl_measure, [&] { session->measure(); }), 0);
    const Measurement after = session->last_measurement();
    const sim::Cvd_factors stored{100.1, 3.9083e-3, -5.775e-7, -4.183e-12};
    EXPECT_NEAR(sim::cvd_temperature(stored, after[1]), after[0], 1e-3);
    EXPECT_LT(after[0], m[0] - 0.2);
}

TEST_F(Session_thermometer, SettingsFiltersAndCorrection)
{
    start();
    const Qev_device::Qev_options options{"2", "60", "120", "F", "2", "1", "0"};
    ASSERT_EQ(run(cmpl_write_options, [&] { session->write_options(options); }), 0);
    ASSERT_EQ(run(cmpl_read_options, [&] { session->read_options(); }), 0);
    EXPECT_EQ(session->last_options(), options);
    // Out of range: the device refuses, the write stops there with code 3.
    EXPECT_EQ(run(cmpl_write_options,
                  [&] {
                      session->write_options({"3601", "60", "0", "C", "3", "0", "0"});
                  }),
              xfer_bad_answer);

    const Qev_device::FParam filter{"10", "20", "0.5", "1.5"};
    ASSERT_EQ(run(cmpl_write_fparam, [&] { session->write_fparam(filter); }), 0);
    ASSERT_EQ(run(cmpl_read_fparam, [&] { session->read_fparam(); }), 0);
    const auto read = session->last_fparam();
    EXPECT_EQ(ParseValue(read.length1), 10);
    EXPECT_EQ(ParseValue(read.threshold2), 1.5);

    const auto completions = log.collect(cmpl_read_rcoef, [&] {
        session->write_rcoef({"1.0", "0.0"});
    });
    EXPECT_EQ(completions, (Entries{{cmpl_write_rcoef, 0}, {cmpl_read_rcoef, 0}}));
    EXPECT_EQ(ParseValue(session->last_rcoef().k), 1.0);
    EXPECT_EQ(ParseValue(session->last_rcoef().b), 0.0);
}

TEST_F(Session_thermometer, LogDownloadAndClear)
{
    sim::Thermometer_options options;
    for (int i = 0; i < 70; ++i) options.initial_log.push_back({20.0 + i * 0.01, 21.0, 3});
    options.channels[0].connected = false;  // keeps the log from growing during the test
    start(options);
    ASSERT_EQ(run(cmpl_read_log, [&] { session->read_log(); }), 0);
    std::istringstream text(session->last_log());
    std::string line;
    int records = 0;
    while (std::getline(text, line))
        if (line.find_first_not_of(" \r") != std::string::npos) ++records;
    EXPECT_GE(records, 70);
    EXPECT_EQ(session->last_log().rfind("20.000 21.000", 0), 0u);

    ASSERT_EQ(run(cmpl_clear_log, [&] { session->clear_log(); }), 0);
    EXPECT_TRUE(thermometer->model().log().size() <= 1u);
}

TEST_F(Session_thermometer, ScriptRoundTrip)
{
    sim::Thermometer_options options;
    options.page_count = 64;
    start(options);
    std::mt19937 random(7);
    std::vector<std::uint8_t> script(10000);
    for (auto& byte : script) byte = static_cast<std::uint8_t>(random());

    ASSERT_EQ(run(cmpl_write_script, [&] { session->write_script(script); }), 0);
    ASSERT_EQ(run(cmpl_read_script, [&] { session->read_script(); }), 0);
    EXPECT_EQ(session->last_script(), script);

    ASSERT_EQ(run(cmpl_run_script, [&] { session->run_script(1); }), 0);
    ASSERT_EQ(run(cmpl_script_info, [&] { session->read_script_info(); }), 0);
    EXPECT_EQ(session->last_script_info().size, "10000");
    EXPECT_EQ(session->last_script_info().running, "1");
    ASSERT_EQ(run(cmpl_pass_to_script, [&] { session->pass_to_script("hello"); }), 0);
    EXPECT_NE(session->last_script_reply().find("hello"), std::string::npos);

    // Erasing stops the running script first.
    ASSERT_EQ(run(cmpl_erase_script, [&] { session->erase_script(); }), 0);
    EXPECT_TRUE(thermometer->model().script().empty());
    EXPECT_FALSE(thermometer->model().script_running());

    // A script that does not fit the flash.
    options.page_count = 2;
    thermometer->set_options(options);
    EXPECT_EQ(run(cmpl_write_script, [&] { session->write_script(script); }),
              xfer_script_too_large);
}

}  // namespace
