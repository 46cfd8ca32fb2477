// The session against the virtual thermometer: every kind of command end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "core/device_session.h"
#include "core/helper.h"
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
    ASSERT_EQ(run(CmplMeasure, [&] { session_->measure(); }), 0);
    const Measurement m = session_->lastMeasurement();
    EXPECT_NEAR(m[0], 22.5, 0.2);
    EXPECT_NEAR(m[1], 108.7, 0.2);
    // The reported temperature is the inverse of the reported resistance with the stored
    // factors (the factory set).
    EXPECT_NEAR(sim::cvdTemperature(sim::iec60751, m[1]), m[0], 1e-3);
    EXPECT_TRUE(std::isinf(m[2]));
    EXPECT_TRUE(std::isinf(m[3]));

    // New factors for channel 1: the same resistance now reads as another temperature.
    const DeviceSession::ChannelFactors coef{"100.1", "3.9083E-3", "-5.775E-7", "-4.183E-12"};
    ASSERT_EQ(run(CmplWriteTcoef, [&] { session_->writeTcoef(1, coef); }), 0);
    ASSERT_EQ(run(CmplReadTcoef1, [&] { session_->readTcoef(1); }), 0);
    DeviceSession::ChannelFactors read;
    session_->lastTcoef(1, read);
    EXPECT_DOUBLE_EQ(parseValue(read.r0), 100.1);
    ASSERT_EQ(run(CmplMeasure, [&] { session_->measure(); }), 0);
    const Measurement after = session_->lastMeasurement();
    const sim::CvdFactors stored{100.1, 3.9083e-3, -5.775e-7, -4.183e-12};
    EXPECT_NEAR(sim::cvdTemperature(stored, after[1]), after[0], 1e-3);
    EXPECT_LT(after[0], m[0] - 0.2);
}

TEST_F(SessionThermometer, SettingsFiltersAndCorrection)
{
    start();
    const DeviceSession::DeviceSettings options{"2", "60", "120", "F", "2", "1", "0"};
    ASSERT_EQ(run(CmplWriteOptions, [&] { session_->writeOptions(options); }), 0);
    ASSERT_EQ(run(CmplReadOptions, [&] { session_->readOptions(); }), 0);
    EXPECT_EQ(session_->lastOptions(), options);
    // Out of range: the device refuses, the write stops there with code 3.
    EXPECT_EQ(run(CmplWriteOptions,
                  [&] {
                      session_->writeOptions({"3601", "60", "0", "C", "3", "0", "0"});
                  }),
              XferBadAnswer);

    const DeviceSession::FilterSettings filter{"10", "20", "0.5", "1.5"};
    ASSERT_EQ(run(CmplWriteFparam, [&] { session_->writeFparam(filter); }), 0);
    ASSERT_EQ(run(CmplReadFparam, [&] { session_->readFparam(); }), 0);
    const auto read = session_->lastFparam();
    EXPECT_EQ(parseValue(read.length1), 10);
    EXPECT_EQ(parseValue(read.threshold2), 1.5);

    const auto completions = log_.collect(CmplReadRcoef, [&] {
        session_->writeRcoef({"1.0", "0.0"});
    });
    EXPECT_EQ(completions, (Entries{{CmplWriteRcoef, 0}, {CmplReadRcoef, 0}}));
    EXPECT_EQ(parseValue(session_->lastRcoef().k), 1.0);
    EXPECT_EQ(parseValue(session_->lastRcoef().b), 0.0);
}

TEST_F(SessionThermometer, LogDownloadAndClear)
{
    sim::ThermometerOptions options;
    for (int i = 0; i < 70; ++i) options.initialLog.push_back({20.0 + i * 0.01, 21.0, 3});
    options.channels[0].connected = false;  // keeps the log from growing during the test
    start(options);
    ASSERT_EQ(run(CmplReadLog, [&] { session_->readLog(); }), 0);
    std::istringstream text(session_->lastLog());
    std::string line;
    int records = 0;
    while (std::getline(text, line))
        if (line.find_first_not_of(" \r") != std::string::npos) ++records;
    EXPECT_GE(records, 70);
    EXPECT_EQ(session_->lastLog().rfind("20.000 21.000", 0), 0u);

    ASSERT_EQ(run(CmplClearLog, [&] { session_->clearLog(); }), 0);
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

    ASSERT_EQ(run(CmplWriteScript, [&] { session_->writeScript(script); }), 0);
    ASSERT_EQ(run(CmplReadScript, [&] { session_->readScript(); }), 0);
    EXPECT_EQ(session_->lastScript(), script);

    ASSERT_EQ(run(CmplRunScript, [&] { session_->runScript(1); }), 0);
    ASSERT_EQ(run(CmplScriptInfo, [&] { session_->readScriptInfo(); }), 0);
    EXPECT_EQ(session_->lastScriptInfo().size, "10000");
    EXPECT_EQ(session_->lastScriptInfo().running, "1");
    ASSERT_EQ(run(CmplPassToScript, [&] { session_->passToScript("hello"); }), 0);
    EXPECT_NE(session_->lastScriptReply().find("hello"), std::string::npos);

    // Erasing stops the running script first.
    ASSERT_EQ(run(CmplEraseScript, [&] { session_->eraseScript(); }), 0);
    EXPECT_TRUE(thermometer_->model().script().empty());
    EXPECT_FALSE(thermometer_->model().scriptRunning());

    // A script that does not fit the flash.
    options.pageCount = 2;
    thermometer_->setOptions(options);
    EXPECT_EQ(run(CmplWriteScript, [&] { session_->writeScript(script); }), XferScriptTooLarge);
}

}  // namespace
