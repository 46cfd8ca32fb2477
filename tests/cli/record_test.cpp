// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl's record as a headless logger meets it over days: a measurement that fails, a
// thermometer unplugged and plugged in again, several thermometers on one time base, files
// rotated at midnight and at a size, alarms with their hook, a service manager and the
// journal. The command runs in the test's process, through the real library over the
// simulated bus, so that the test can unplug the virtual thermometers while the recording
// runs.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "environment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "commands.h"
#include "core/files/alarm_log.h"
#include "core/files/data_files.h"
#include "core/recording/recording.h"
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
        cli::setRecordClock(nullptr);
        for (const char* variable : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "JOURNAL_STREAM"})
            unsetEnvironment(variable);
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

    // Starts `record` with these options in the background, a sample every 50 ms unless they
    // say otherwise.
    void startRecording(cli::GlobalOptions global, cli::RecordOptions options)
    {
        if (options.run.interval == cli::RecordOptions().run.interval)
            options.run.interval = "0.05";
        result_ = std::async(std::launch::async,
                             [global, options] { return cli::recordCommand(global, options); });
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

    // The .qev files in `folder`, by name.
    static std::vector<std::filesystem::path> qevFiles(const std::filesystem::path& folder)
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".qev") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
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

// The lines of a .qev file, without their CR LF.
std::vector<std::string> fileLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    const std::string text = readFile(path);
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The day and time fields of the sample lines, and the header lines, of a .qev file.
struct FileShape
{
    std::vector<std::string> times;
    std::vector<std::string> headers;
};
FileShape shapeOf(const std::filesystem::path& path)
{
    FileShape shape;
    for (const auto& line : fileLines(path)) {
        if (line.starts_with(">"))
            shape.headers.push_back(line);
        else
            shape.times.push_back(line.substr(0, line.find(';', line.find(';') + 1)));
    }
    return shape;
}

// A file the window opens: every line read, its samples counted.
std::size_t loadedSamples(const std::filesystem::path& path)
{
    core::Recording recording;
    const auto loaded = core::loadDataFile(path, 0, recording);
    EXPECT_TRUE(loaded.ok()) << path << ": " << loaded.message;
    return recording.samples().size();
}

// A clock running `speed` times faster than the system's, from `start` (local wall time) on:
// a recording of 50 ms ticks then spans minutes of its time, so that samples stamped at
// different moments of one tick would show it in the files' whole seconds, and midnight comes
// within a test.
class FastClock final : public core::Clock
{
public:
    FastClock(core::PlainTime start, double speed)
        : start_(start), speed_(speed), origin_(core::systemClock().monotonicNow())
    {
    }
    core::PlainTime wallNow() const override { return start_ + elapsed(); }
    double monotonicNow() const override { return elapsed(); }

private:
    double elapsed() const { return (core::systemClock().monotonicNow() - origin_) * speed_; }
    core::PlainTime start_;
    double speed_;
    double origin_;
};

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

namespace {

// Two and three thermometers, named by -d and taken by --all: a file each in the folder, all
// started on one tick (one start time in their names and headers) and sampled on the same
// ticks (the same times in every file).
TEST_F(RecordTest, SeveralThermometersShareOneTimeBase)
{
    const auto second = plug(L"QEV00532");
    const auto third = plug(L"QEV00777");
    struct Case
    {
        const char* name;
        std::vector<std::string> devices;
        bool all;
        std::vector<std::string> serials;
    };
    const Case cases[] = {
        {"-d A -d B", {"QEV00777", "QEV00417"}, false, {"QEV00417", "QEV00777"}},
        {"--all", {}, true, {"QEV00417", "QEV00532", "QEV00777"}},
        {"-d all", {"all"}, false, {"QEV00417", "QEV00532", "QEV00777"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = dir_.path() / c.name;
        FastClock clock(core::makePlainTime(2026, 12, 14, 9, 30, 0), 1000);
        cli::setRecordClock(&clock);
        cli::GlobalOptions global;
        global.devices = c.devices;
        cli::RecordOptions options;
        options.output = folder.string() + "/";
        options.all = c.all;
        cli::requestStop(false);
        startRecording(global, options);
        ASSERT_TRUE(waitFor([&] {
            const auto files = qevFiles(folder);
            return files.size() == c.serials.size() &&
                   std::all_of(files.begin(), files.end(),
                               [](const auto& f) { return shapeOf(f).times.size() >= 6; });
        })) << events();
        EXPECT_EQ(stopRecording(), cli::ExitOk) << events();

        const auto files = qevFiles(folder);
        ASSERT_EQ(files.size(), c.serials.size());
        const FileShape first = shapeOf(files[0]);
        // Started on one tick: one start time ("yyyymmdd-hhnnss", the clock's 09:30 and the
        // few seconds of it the start took) in every name and header.
        const std::string stamp = files[0].filename().string().substr(c.serials[0].size() + 1, 15);
        ASSERT_TRUE(stamp.starts_with("20261214-0930")) << stamp;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string name = files[i].filename().string();
            EXPECT_EQ(name, c.serials[i] + "-" + stamp + ".qev");
            const FileShape shape = shapeOf(files[i]);
            ASSERT_EQ(shape.headers.size(), 1u) << name;
            EXPECT_EQ(shape.headers[0],
                      ">14/12/2026 09:30:" + stamp.substr(13, 2) + " " + c.serials[i]);
            EXPECT_EQ(shape.times, first.times) << name;
            EXPECT_EQ(loadedSamples(files[i]), shape.times.size());
        }
        // The ticks are 50 s of this clock apart: the times move on, one time each tick.
        EXPECT_TRUE(first.times[0].starts_with("1;00:0")) << first.times[0];
        EXPECT_EQ(std::set<std::string>(first.times.begin(), first.times.end()).size(),
                  first.times.size());
    }
}

// One thermometer unplugged while recording all stops alone (the others go on), waits, and
// goes on in its own file behind a new header when it returns; one plugged in meanwhile joins
// with a file of its own. Both take the run's time base: their samples have the times of the
// others' (a clock running fast makes a second of difference show). The device-lost alarm is
// logged beside the file.
TEST_F(RecordTest, UnpluggedWhileRecordingAllStopsAloneAndRejoins)
{
    const auto second = plug(L"QEV00532");
    const auto third = plug(L"QEV00777");
    FastClock clock(core::makePlainTime(2026, 12, 14, 9, 0, 0), 1000);
    cli::setRecordClock(&clock);
    const auto folder = dir_.path() / "all";
    cli::RecordOptions options;
    options.output = folder.string() + "/";
    options.all = true;
    startRecording({}, options);
    const auto fileOf = [&](const std::string& serial) {
        for (const auto& f : qevFiles(folder))
            if (f.filename().string().starts_with(serial + "-")) return f;
        return std::filesystem::path();
    };
    const auto samplesOf = [&](const std::string& serial) {
        const auto f = fileOf(serial);
        return f.empty() ? std::size_t{0} : shapeOf(f).times.size();
    };
    ASSERT_TRUE(waitFor([&] { return samplesOf("QEV00532") >= 3; })) << events();

    second->unplug();
    ASSERT_TRUE(waitForEvent("thermometer QEV00532 is gone")) << events();
    const std::size_t whileAway = samplesOf("QEV00532");
    const std::size_t othersBefore = samplesOf("QEV00417");
    ASSERT_TRUE(waitFor([&] {
        return samplesOf("QEV00417") >= othersBefore + 4 &&
               samplesOf("QEV00777") >= othersBefore + 4;
    })) << events();
    EXPECT_EQ(samplesOf("QEV00532"), whileAway);

    const auto joined = plug(L"QEV00999");
    ASSERT_TRUE(waitForEvent("thermometer QEV00999 joins")) << events();
    second->replug();
    ASSERT_TRUE(waitForEvent("thermometer QEV00532 is back")) << events();
    ASSERT_TRUE(waitFor([&] {
        return samplesOf("QEV00532") >= whileAway + 3 && samplesOf("QEV00999") >= 3;
    })) << events();
    EXPECT_EQ(stopRecording(), cli::ExitOk) << events();

    ASSERT_EQ(qevFiles(folder).size(), 4u);
    const FileShape stayed = shapeOf(fileOf("QEV00417"));
    const std::set<std::string> times(stayed.times.begin(), stayed.times.end());
    for (const char* serial : {"QEV00417", "QEV00532", "QEV00777", "QEV00999"}) {
        SCOPED_TRACE(serial);
        const auto f = fileOf(serial);
        const FileShape shape = shapeOf(f);
        EXPECT_EQ(shape.headers.size(), std::string(serial) == "QEV00532" ? 2u : 1u);
        EXPECT_EQ(loadedSamples(f), shape.times.size());
        // A joiner's or a returner's first sample is taken at once, the rest on the ticks.
        for (std::size_t i = 1; i < shape.times.size(); ++i) {
            if (i != whileAway || std::string(serial) != "QEV00532") {
                EXPECT_TRUE(times.contains(shape.times[i])) << shape.times[i];
            }
        }
    }
    EXPECT_NE(shapeOf(fileOf("QEV00999")).times[0], "1;00:00:00");
    core::FileError error;
    const auto alarms = core::readAlarmFile(core::alarmsPath(fileOf("QEV00532")), error);
    ASSERT_TRUE(alarms) << error.message();
    std::vector<std::string> seen;
    for (const auto& event : alarms->events)
        seen.push_back(std::string(core::alarmRuleName(event.rule)) +
                       (event.state == core::AlarmState::Raised ? " raised" : " cleared"));
    EXPECT_EQ(seen, (std::vector<std::string>{"device-lost raised", "device-lost cleared",
                                              "stopped raised"}));
}

// Each file of a rotated recording is one the window opens on its own: its own header and
// time base. At midnight (a clock near it, running fast) and at a size.
TEST_F(RecordTest, FilesRotateAtMidnightAndAtASize)
{
    struct Case
    {
        const char* rotate;
        core::PlainTime start;
        double speed;  // a day in under a second for the daily files
    };
    const Case cases[] = {{"daily", core::makePlainTime(2026, 12, 14, 23, 58, 0), 100000},
                          {"1k", core::makePlainTime(2026, 12, 14, 9, 0, 0), 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        const auto folder = dir_.path() / c.rotate;
        std::filesystem::create_directory(folder);
        FastClock clock(c.start, c.speed);
        cli::setRecordClock(&clock);
        cli::RecordOptions options;
        options.output = (folder / "bath.qev").string();
        options.rotate = c.rotate;
        cli::requestStop(false);
        startRecording({}, options);
        ASSERT_TRUE(waitFor([&] { return qevFiles(folder).size() >= 3; })) << events();
        EXPECT_EQ(stopRecording(), cli::ExitOk) << events();
        EXPECT_NE(events().find("file rotated"), std::string::npos) << events();
        const auto files = qevFiles(folder);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string name = files[i].filename().string();
            SCOPED_TRACE(name);
            EXPECT_TRUE(name.starts_with("bath-2026121")) << name;
            const FileShape shape = shapeOf(files[i]);
            ASSERT_EQ(shape.headers.size(), 1u);
            ASSERT_FALSE(shape.times.empty());
            EXPECT_EQ(loadedSamples(files[i]), shape.times.size());
            if (i + 1 == files.size()) continue;
            if (std::string(c.rotate) == "daily") {
                // A day each: the next file starts on a later day (the next, unless a slow
                // tick of this fast clock skipped one), at day 1, 00:00 of its own.
                const FileShape next = shapeOf(files[i + 1]);
                const auto day = [](const std::string& header) {
                    const auto parsed = core::parseSegmentHeader(header);
                    return parsed ? std::floor(parsed->start / core::secondsPerDay) : -1.0;
                };
                EXPECT_GT(day(next.headers[0]), day(shape.headers[0]));
                EXPECT_EQ(next.times[0], "1;00:00:00");
            } else {
                const auto size = std::filesystem::file_size(files[i]);
                EXPECT_GE(size, 1024u);
                EXPECT_LT(size, 1024u + 60);
            }
        }
    }
}

// The hook and the service manager are Linux's.
#ifndef _WIN32

// Alarms go to standard error, to the alarms file beside the recording and to the hook, which
// gets the thermometer's text only in its environment: a serial number that a shell would run
// runs nothing.
TEST_F(RecordTest, AlarmsAreLoggedBesideTheFileAndHandedToTheHook)
{
    thermometer_->unplug();
    const std::wstring hostile = L"QEV$(touch PWNED);x";
    const auto odd = plug(hostile);
    const auto hook = dir_.path() / "hook.sh";
    writeFile(hook, "#!/bin/sh\nenv | grep '^QEV_\\|^NOTIFY' > \"" + dir_.path().string() +
                        "/hook-$QEV_RULE-$QEV_EVENT.env\"\n");
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    const auto folder = dir_.path() / "alarms";
    // Under a service manager: its socket is qevctl's, not the hook's.
    setEnvironment("NOTIFY_SOCKET", (dir_.path() / "no-socket").string());
    cli::RecordOptions options;
    options.output = folder.string() + "/";
    options.alarms = {"T1:high=-100", "T2:stale=3600", "stopped=on"};
    options.hook = hook.string();
    startRecording({}, options);
    ASSERT_TRUE(waitForEvent("alarm T1 above -100")) << events();
    odd->unplug();
    ASSERT_TRUE(waitForEvent("is gone")) << events();
    odd->replug();
    ASSERT_TRUE(waitForEvent("is back")) << events();
    EXPECT_EQ(stopRecording(), cli::ExitOk);

    const auto files = qevFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("QEV__touch_PWNED__x-")) << files[0];
    core::FileError error;
    const auto alarms = core::readAlarmFile(core::alarmsPath(files[0]), error);
    ASSERT_TRUE(alarms) << error.message();
    ASSERT_EQ(alarms->events.size(), 4u);
    EXPECT_EQ(alarms->events[0].rule, core::AlarmRule::High);
    EXPECT_EQ(alarms->events[0].channel, 0);
    EXPECT_EQ(alarms->events[0].recordingTime, 0);
    EXPECT_EQ(alarms->events[0].serial, "QEV$(touch?PWNED);x");
    EXPECT_EQ(alarms->events[1].rule, core::AlarmRule::DeviceLost);
    EXPECT_EQ(alarms->events[3].rule, core::AlarmRule::Stopped);
    EXPECT_EQ(alarms->events[3].detail, "stopped by a signal");

    const auto envOf = [&](const std::string& name) { return readFile(dir_.path() / name); };
    ASSERT_TRUE(waitFor([&] { return !envOf("hook-stopped-raised.env").empty(); }));
    const std::string high = envOf("hook-high-raised.env");
    EXPECT_NE(high.find("QEV_SERIAL=QEV$(touch PWNED);x\n"), std::string::npos) << high;
    EXPECT_NE(high.find("QEV_CHANNEL=T1\n"), std::string::npos) << high;
    EXPECT_EQ(high.find("NOTIFY_SOCKET"), std::string::npos) << high;
    EXPECT_NE(high.find("QEV_LIMIT=-100\n"), std::string::npos) << high;
    EXPECT_NE(high.find("QEV_FILE=" + files[0].string() + "\n"), std::string::npos) << high;
    EXPECT_NE(high.find("QEV_MESSAGE=QEV$(touch PWNED);x: T1 above -100 ("), std::string::npos);
    EXPECT_NE(envOf("hook-device-lost-raised.env").find("QEV_CHANNEL=\n"), std::string::npos);
    EXPECT_FALSE(envOf("hook-device-lost-cleared.env").empty());
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "PWNED"));
    EXPECT_FALSE(std::filesystem::exists(folder / "PWNED"));
}

// Under systemd: READY once the file is open, the watchdog pinged while the recording runs,
// STATUS and STOPPING; on standard error, when it is the journal's stream, each event with its
// priority.
TEST_F(RecordTest, TellsTheServiceManagerAndTheJournalWithPriorities)
{
    const auto socketPath = dir_.path() / "notify";
    const int listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    setEnvironment("NOTIFY_SOCKET", socketPath.string());
    setEnvironment("WATCHDOG_USEC", "100000");
    struct stat info
    {
    };
    ASSERT_EQ(::fstat(::fileno(events_), &info), 0);
    const std::string stream = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    setEnvironment("JOURNAL_STREAM", stream);

    std::vector<std::string> messages;
    std::atomic<bool> listening{true};
    std::thread receiver([&] {
        timeval timeout{0, 20000};
        ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        while (listening) {
            const ssize_t size = ::recv(listener, buffer, sizeof buffer, 0);
            if (size > 0) messages.emplace_back(buffer, static_cast<std::size_t>(size));
        }
    });
    cli::RecordOptions options;
    options.output = path().string();
    options.run.interval = "0.3";
    startRecording({}, options);
    ASSERT_TRUE(waitForSamples(2));
    thermometer_->unplug();
    ASSERT_TRUE(waitForEvent("is gone")) << events();
    thermometer_->replug();
    ASSERT_TRUE(waitForEvent("is back")) << events();
    EXPECT_EQ(stopRecording(), cli::ExitOk);
    listening = false;
    receiver.join();
    ::close(listener);

    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().rfind(
                  "READY=1\nSTATUS=recording QEV00417: 0 samples in " + path().string(), 0),
              0u)
        << messages.front();
    // Pinged every 50 ms while it waits for its ticks and for the thermometer.
    EXPECT_GE(std::count(messages.begin(), messages.end(), "WATCHDOG=1"), 5) << messages.size();
    EXPECT_EQ(messages.back(), "STOPPING=1\nSTATUS=stopped by a signal");

    const std::string text = events();
    for (const auto& [line, priority] : std::vector<std::pair<std::string, std::string>>{
             {"recording QEV00417 into", "<6>"},
             {"thermometer QEV00417 is gone", "<4>"},
             {"alarm thermometer lost", "<4>"},
             {"thermometer QEV00417 is back", "<5>"},
             {"alarm cleared: thermometer back", "<5>"},
             {"samples of QEV00417 in", "<6>"}}) {
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        const std::size_t start = text.rfind('\n', at) + 1;
        EXPECT_EQ(text.substr(start, 11), priority + "qevctl: ") << text.substr(start, at - start);
    }
}

#endif

}  // namespace
