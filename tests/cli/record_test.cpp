// qevctl's record as a headless logger meets it over days: a measurement that fails, a
// thermometer unplugged and plugged in again. The command runs in the test's process, through
// the real library over the simulated bus, so that the test can unplug the virtual thermometer
// while the recording runs.
#include <gtest/gtest.h>

#include "environment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "commands.h"
#include "core/data_files.h"
#include "device.h"
#include "output.h"
#include "sim/bus.h"
#include "sim/thermometer.h"
#include "test_files.h"

namespace {

using namespace std::chrono_literals;

class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        setEnvironment("QEV_BACKEND", "sim");
        QevDeinit();
        sim::Bus::instance().unplugAll();
        thermometer_ = plug(L"QEV00417");
        cli::requestStop(false);
        events_ = std::fopen((dir_.path() / "events").string().c_str(), "w");
        ASSERT_NE(events_, nullptr);
        cli::setDiagnosticStream(events_);
        library_ = std::make_unique<cli::Library>();
        ASSERT_TRUE(library_->initialized());
    }

    void TearDown() override
    {
        cli::requestStop();
        if (result_.valid()) result_.wait();
        library_.reset();
        cli::setDiagnosticStream(nullptr);
        std::fclose(events_);
        sim::Bus::instance().unplugAll();
    }

    static std::shared_ptr<sim::PluggedThermometer> plug(const std::wstring& serial)
    {
        sim::ThermometerOptions options;
        options.latency = 0us;
        return sim::plugThermometer(serial, options);
    }

    // Starts recording into run.qev, a sample every 50 ms, until stopped or `duration`.
    void startRecording(const std::string& duration = "0")
    {
        cli::RecordOptions options;
        options.output = path().string();
        options.run.interval = "0.05";
        options.run.duration = duration;
        result_ = std::async(std::launch::async, [options] {
            return cli::recordCommand(cli::GlobalOptions{}, options);
        });
    }

    int stopRecording()
    {
        cli::requestStop();
        return result_.get();
    }

    std::filesystem::path path() const { return dir_.path() / "run.qev"; }
    std::string events() const { return readFile(dir_.path() / "events"); }

    // Lines of the file so far: (segment headers, samples).
    std::pair<std::size_t, std::size_t> counts() const
    {
        std::pair<std::size_t, std::size_t> result;
        const std::string text = readFile(path());
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            ++(text[start] == '>' ? result.first : result.second);
        return result;
    }

    // Waits (at most 20 s) for `condition`.
    static bool waitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    bool waitForSamples(std::size_t samples) const
    {
        return waitFor([&] { return counts().second >= samples; });
    }
    bool waitForEvent(const std::string& text) const
    {
        return waitFor([&] { return events().find(text) != std::string::npos; });
    }

    TempDir dir_;
    std::shared_ptr<sim::PluggedThermometer> thermometer_;
    std::FILE* events_ = nullptr;
    std::unique_ptr<cli::Library> library_;
    std::future<int> result_;
};

// An event line: "qevctl: ", its time (2026-12-15T10:35:07.123+01:00), ": " and the event.
bool isEventLine(std::string_view line)
{
    constexpr std::string_view pattern = "qevctl: 0000-00-00T00:00:00.000+00:00: ";
    if (line.size() <= pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = line[i];
        const bool fits = pattern[i] == '0'   ? c >= '0' && c <= '9'
                          : pattern[i] == '+' ? c == '+' || c == '-'
                                              : c == pattern[i];
        if (!fits) return false;
    }
    return true;
}

TEST_F(RecordTest, AFailedMeasurementIsTriedAgainAndTheRecordingGoesOn)
{
    startRecording();
    ASSERT_TRUE(waitForSamples(2));
    // One spoiled answer: the next try succeeds.
    thermometer_->updateOptions([](sim::ThermometerOptions& options) {
        options.fault = sim::Fault::OversizedReport;
        options.faultAnswers = 1;
    });
    ASSERT_TRUE(
        waitForEvent("measurement failed: malformed report (result 6); trying again (1 of 3)"))
        << events();
    const std::size_t before = counts().second;
    ASSERT_TRUE(waitForSamples(before + 2));

    // Every try of one sample spoiled: the sample is left out, the next ones are taken.
    thermometer_->updateOptions([](sim::ThermometerOptions& options) {
        options.fault = sim::Fault::OversizedReport;
        options.faultAnswers = cli::recordRetries + 1;
    });
    ASSERT_TRUE(waitForEvent("the sample is left out")) << events();
    const std::size_t after = counts().second;
    ASSERT_TRUE(waitForSamples(after + 2));
    EXPECT_EQ(stopRecording(), cli::ExitOk);

    EXPECT_EQ(counts().first, 1u);
    const std::string text = events();
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_TRUE(isEventLine(std::string_view(text).substr(start, end - start)))
            << text.substr(start, end - start);
    EXPECT_NE(text.find(", 1 left out"), std::string::npos) << text;
}

// After an unplug the recording waits for the same serial number (another thermometer plugged
// meanwhile is not taken) and goes on in the same file behind a new segment header.
TEST_F(RecordTest, AnUnpluggedThermometerIsWaitedForAndTheFileGoesOn)
{
    startRecording();
    ASSERT_TRUE(waitForSamples(3));
    thermometer_->unplug();
    ASSERT_TRUE(waitForEvent("thermometer QEV00417 is gone")) << events();
    const auto other = plug(L"QEV00532");
    const std::size_t beforeReplug = counts().second;
    std::this_thread::sleep_for(300ms);  // longer than a poll for the thermometer's return
    EXPECT_EQ(counts(), std::make_pair(std::size_t{1}, beforeReplug));
    thermometer_->replug();
    ASSERT_TRUE(waitForEvent("thermometer QEV00417 is back")) << events();
    ASSERT_TRUE(waitForSamples(beforeReplug + 3));
    EXPECT_EQ(stopRecording(), cli::ExitOk);

    EXPECT_EQ(counts().first, 2u);
    core::Recording recording;
    const auto loaded = core::loadDataFile(path(), 0, recording);
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    EXPECT_EQ(recording.samples().size(), counts().second);
    const core::RecordingLines& values = recording.lines();
    // The second segment's samples follow the first's on the time axis.
    std::size_t secondHeader = 0;
    for (std::size_t i = 1; i < values.lineCount(); ++i)
        if (values.line(i).starts_with(">")) secondHeader = i;
    ASSERT_GT(secondHeader, 1u);
    EXPECT_LE(values.line(secondHeader - 1).substr(0, 10),
              values.line(secondHeader + 1).substr(0, 10));
    // Each header names the thermometer, as the window's do.
    EXPECT_TRUE(values.line(0).ends_with(" QEV00417")) << values.line(0);
    EXPECT_TRUE(values.line(secondHeader).ends_with(" QEV00417")) << values.line(secondHeader);
}

// --duration still ends a recording that waits for its thermometer.
TEST_F(RecordTest, TheDurationEndsTheWaitForAThermometer)
{
    startRecording("0.6");
    ASSERT_TRUE(waitForSamples(1));
    thermometer_->unplug();
    ASSERT_EQ(result_.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(result_.get(), cli::ExitOk);
    EXPECT_NE(events().find("is gone"), std::string::npos) << events();
    EXPECT_EQ(counts().first, 1u);
}

}  // namespace
