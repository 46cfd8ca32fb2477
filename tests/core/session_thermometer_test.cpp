// SPDX-License-Identifier: GPL-3.0-or-later
// The session against the virtual thermometer: every kind of command end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "core/base/numbers.h"
#include "core/device/device_session.h"
#include "session_harness.h"
#include "sim/thermometer.h"

namespace {

using namespace core;
using Entries = std::vector<CompletionLog::Entry>;

class SessionThermometer : public ::testing::Test
{
protected:
    void start(sim::ThermometerOptions options = {})
    {
        thermometer_ = sim::plugThermometer(L"T1", std::move(options));
        library_.start();
        session_ = std::make_unique<DeviceSession>(nullptr, log_.sink());
        session_->setHandle(SimLibrary::handleOf(L"T1"));
    }
    void TearDown() override { session_.reset(); }

    template <typename Request>
    int run(int id, Request&& request)
    {
        const auto entries = log_.collect(id, std::forward<Request>(request));
        return entries.empty() ? -1000 : entries.back().second;
    }

    SimLibrary library_;
    std::shared_ptr<sim::PluggedThermometer> thermometer_;
    CompletionLog log_;
    std::unique_ptr<DeviceSession> session_;
};

TEST_F(SessionThermometer, MeasurementFollowsTheStoredFactors)
{
    sim::ThermometerOptions options;
    options.channels[1].connected = false;
    start(options);
    ASSERT_EQ(run(idOf(CompletionId::Measure), [&] { session_->measure(); }), 0);
    const Measurement m = log_.record<Measurement>(CompletionId::Measure);
    EXPECT_NEAR(m[0], 22.5, 0.2);
    EXPECT_NEAR(m[1], 108.7, 0.2);
    // The reported temperature is the inverse of the reported resistance with the stored
    // factors (the factory set).
    EXPECT_NEAR(sim::cvdTemperature(sim::iec60751, m[1]), m[0], 1e-3);
    EXPECT_TRUE(std::isinf(m[2]));
    EXPECT_TRUE(std::isinf(m[3]));

    // New factors for channel 1: the same resistance now reads as another temperature.
    const ChannelFactors factors{"100.1", "3.9083E-3", "-5.775E-7", "-4.183E-12"};
    ASSERT_EQ(run(idOf(CompletionId::WriteChannelFactors),
                  [&] { session_->writeChannelFactors(1, factors); }),
              0);
    ASSERT_EQ(
        run(idOf(CompletionId::ReadChannelFactors1), [&] { session_->readChannelFactors(1); }), 0);
    const auto read = log_.record<ChannelFactors>(CompletionId::ReadChannelFactors1);
    EXPECT_DOUBLE_EQ(parseValue(read.r0), 100.1);
    ASSERT_EQ(run(idOf(CompletionId::Measure), [&] { session_->measure(); }), 0);
    const Measurement after = log_.record<Measurement>(CompletionId::Measure);
    const sim::CvdFactors stored{100.1, 3.9083e-3, -5.775e-7, -4.183e-12};
    EXPECT_NEAR(sim::cvdTemperature(stored, after[1]), after[0], 1e-3);
    EXPECT_LT(after[0], m[0] - 0.2);
}

TEST_F(SessionThermometer, SettingsFiltersAndCorrection)
{
    start();
    const DeviceSettings options{"2", "60", "120", "F", "2", "1", "0"};
    ASSERT_EQ(run(idOf(CompletionId::WriteSettings), [&] { session_->writeSettings(options); }), 0);
    ASSERT_EQ(run(idOf(CompletionId::ReadSettings), [&] { session_->readSettings(); }), 0);
    EXPECT_EQ(log_.record<DeviceSettings>(CompletionId::ReadSettings), options);
    // Out of range: the device refuses, the write stops there with code 3.
    EXPECT_EQ(run(idOf(CompletionId::WriteSettings),
                  [&] {
                      session_->writeSettings({"3601", "60", "0", "C", "3", "0", "0"});
                  }),
              ResultBadAnswer);

    const FilterSettings filter{"10", "20", "0.5", "1.5"};
    ASSERT_EQ(run(idOf(CompletionId::WriteFilters), [&] { session_->writeFilters(filter); }), 0);
    ASSERT_EQ(run(idOf(CompletionId::ReadFilters), [&] { session_->readFilters(); }), 0);
    const auto read = log_.record<FilterSettings>(CompletionId::ReadFilters);
    EXPECT_EQ(parseValue(read.length1), 10);
    EXPECT_EQ(parseValue(read.threshold2), 1.5);

    const auto completions = log_.collect(idOf(CompletionId::ReadRrefCorrection), [&] {
        session_->writeRrefCorrection({"1.0", "0.0"});
    });
    EXPECT_EQ(completions, (Entries{{idOf(CompletionId::WriteRrefCorrection), 0},
                                    {idOf(CompletionId::ReadRrefCorrection), 0}}));
    EXPECT_EQ(parseValue(log_.record<RrefCorrection>(CompletionId::ReadRrefCorrection).k), 1.0);
    EXPECT_EQ(parseValue(log_.record<RrefCorrection>(CompletionId::ReadRrefCorrection).b), 0.0);
}

TEST_F(SessionThermometer, LogDownloadAndClear)
{
    sim::ThermometerOptions options;
    for (int i = 0; i < 70; ++i) options.initialLog.push_back({20.0 + i * 0.01, 21.0, 3});
    options.channels[0].connected = false;  // keeps the log from growing during the test
    start(options);
    ASSERT_EQ(run(idOf(CompletionId::ReadLog), [&] { session_->readLog(); }), 0);
    std::istringstream text(log_.record<LogText>(CompletionId::ReadLog).text);
    std::string line;
    int records = 0;
    while (std::getline(text, line))
        if (line.find_first_not_of(" \r") != std::string::npos) ++records;
    EXPECT_GE(records, 70);
    EXPECT_EQ(log_.record<LogText>(CompletionId::ReadLog).text.rfind("20.000 21.000", 0), 0u);

    ASSERT_EQ(run(idOf(CompletionId::ClearLog), [&] { session_->clearLog(); }), 0);
    EXPECT_TRUE(thermometer_->model().log().size() <= 1u);
}

TEST_F(SessionThermometer, ScriptRoundTrip)
{
    sim::ThermometerOptions options;
    options.pageCount = 64;
    start(options);
    std::mt19937 random(7);
    std::vector<std::uint8_t> script(10000);
    for (auto& byte : script) byte = static_cast<std::uint8_t>(random());

    ASSERT_EQ(run(idOf(CompletionId::WriteScript), [&] { session_->writeScript(script); }), 0);
    ASSERT_EQ(run(idOf(CompletionId::ReadScript), [&] { session_->readScript(); }), 0);
    EXPECT_EQ(log_.record<ScriptBytes>(CompletionId::ReadScript), script);

    ASSERT_EQ(run(idOf(CompletionId::RunScript), [&] { session_->runScript(1); }), 0);
    ASSERT_EQ(run(idOf(CompletionId::ReadScriptInfo), [&] { session_->readScriptInfo(); }), 0);
    EXPECT_EQ(log_.record<ScriptInfo>(CompletionId::ReadScriptInfo).size, "10000");
    EXPECT_EQ(log_.record<ScriptInfo>(CompletionId::ReadScriptInfo).running, "1");
    ASSERT_EQ(run(idOf(CompletionId::PassToScript), [&] { session_->passToScript("hello"); }), 0);
    EXPECT_NE(log_.record<ScriptReply>(CompletionId::PassToScript).text.find("hello"),
              std::string::npos);

    // Erasing stops the running script first.
    ASSERT_EQ(run(idOf(CompletionId::EraseScript), [&] { session_->eraseScript(); }), 0);
    EXPECT_TRUE(thermometer_->model().script().empty());
    EXPECT_FALSE(thermometer_->model().scriptRunning());

    // A script that does not fit the flash.
    options.pageCount = 2;
    thermometer_->setOptions(options);
    EXPECT_EQ(run(idOf(CompletionId::WriteScript), [&] { session_->writeScript(script); }),
              ResultScriptTooLarge);
}

}  // namespace
