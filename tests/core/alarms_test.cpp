// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm rules of an unattended recording, their settings in qev.ini and as qevctl's
// --alarm takes them, and the alarms file beside a recording.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/base/ini_file.h"
#include "core/files/alarm_log.h"
#include "core/recording/alarms.h"
#include "test_files.h"

namespace {

using core::AlarmEvent;
using core::AlarmMonitor;
using core::AlarmRule;
using core::AlarmSettings;
using core::AlarmState;
using core::Measurement;

constexpr float none = std::numeric_limits<float>::quiet_NaN();

Measurement values(float t1, float r1 = 100, float t2 = 20, float r2 = 100)
{
    Measurement m;
    m[0] = t1;
    m[1] = r1;
    m[2] = t2;
    m[3] = r2;
    return m;
}

// "T1 high raised" for each event: what a case expects, in order.
std::string summary(const std::vector<AlarmEvent>& events)
{
    std::string text;
    for (const auto& e : events) {
        if (!text.empty()) text += ", ";
        text += std::string(core::alarmChannelName(static_cast<std::size_t>(e.channel))) + " " +
                std::string(core::alarmRuleName(e.rule)) +
                (e.state == AlarmState::Raised ? " raised" : " cleared");
    }
    return text;
}

AlarmSettings withSpecs(std::initializer_list<const char*> specs)
{
    AlarmSettings settings;
    for (const char* spec : specs) {
        const auto error = core::applyAlarmSpec(spec, settings);
        EXPECT_FALSE(error) << *error;
    }
    return settings;
}

// One sample a second of T1 = the given values; the events of each sample in turn.
std::vector<std::string> feedT1(AlarmMonitor& monitor, const std::vector<float>& t1)
{
    std::vector<std::string> out;
    monitor.start(0);
    for (std::size_t i = 0; i < t1.size(); ++i)
        out.push_back(summary(monitor.sample(static_cast<double>(i + 1), values(t1[i]))));
    return out;
}

TEST(AlarmRules, BandRaisesOnceOutsideAndClearsInside)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> specs;
        std::vector<float> t1;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"low",
         {"T1:low=19.5"},
         {20, 19.4f, 19.3f, none, 19.6f},
         {"", "T1 low raised", "", "", "T1 low cleared"}},
        {"high",
         {"t1:high=20.5"},
         {20, 20.6f, 20.7f, 20.5f},
         {"", "T1 high raised", "", "T1 high cleared"}},
        // From below the band straight to above it: the first alarm ends before the second.
        {"band, across",
         {"T1:band=19.5..20.5"},
         {19, 21, 20},
         {"T1 low raised", "T1 low cleared, T1 high raised", "T1 high cleared"}},
        // An "inf" answer is no value: the band says nothing about it.
        {"infinite value",
         {"T1:high=20"},
         {std::numeric_limits<float>::infinity(), 21},
         {"", "T1 high raised"}},
    };
    for (const auto& c : cases) {
        AlarmSettings settings;
        for (const char* spec : c.specs) ASSERT_FALSE(core::applyAlarmSpec(spec, settings));
        AlarmMonitor monitor(settings);
        EXPECT_EQ(feedT1(monitor, c.t1), c.expected) << c.name;
    }
}

TEST(AlarmRules, BandEventCarriesValueAndLimit)
{
    AlarmMonitor monitor(withSpecs({"R2:high=110"}));
    monitor.start(0);
    const auto events = monitor.sample(1, values(20, 100, 20, 110.25f));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].channel, 3);
    EXPECT_DOUBLE_EQ(events[0].value, 110.25);
    EXPECT_DOUBLE_EQ(events[0].limit, 110);
    EXPECT_TRUE(monitor.active(3, AlarmRule::High));
    EXPECT_TRUE(monitor.anyActive(3));
    EXPECT_FALSE(monitor.anyActive(0));
    EXPECT_EQ(core::describeAlarm(events[0]), "R2 above 110 (110.25)");
}

TEST(AlarmRules, DriftIsTheSlopeOfTheLastMinute)
{
    // A bath that ramps at 0.02 K/min for two minutes, then holds: limit 0.01 K/min.
    AlarmMonitor monitor(withSpecs({"T1:drift=0.01"}));
    monitor.start(0);
    std::vector<std::pair<double, std::string>> events;
    for (int s = 1; s <= 300; ++s) {
        const double t = s;
        const float value = static_cast<float>(20 + 0.02 / 60 * std::min(t, 120.0));
        for (const auto& e : monitor.sample(t, values(value))) {
            events.emplace_back(t, summary({e}));
            if (e.state == AlarmState::Raised) {
                EXPECT_NEAR(e.value, 0.02, 0.002);
                EXPECT_DOUBLE_EQ(e.limit, 0.01);
            }
        }
    }
    ASSERT_EQ(events.size(), 2u);
    // Raised as soon as the window spans half a minute (samples 1 to 31), not before.
    EXPECT_EQ(events[0], std::make_pair(31.0, std::string("T1 drift raised")));
    // Cleared once the last minute's line is flat enough: within a minute of the hold.
    EXPECT_EQ(events[1].second, "T1 drift cleared");
    EXPECT_GT(events[1].first, 120);
    EXPECT_LT(events[1].first, 180);
}

TEST(AlarmRules, DriftOfASlowPollComparesWithTheSampleBefore)
{
    // One sample every 2 minutes: the minute's window holds the last two.
    AlarmMonitor monitor(withSpecs({"T2:drift=0.05"}));
    monitor.start(0);
    EXPECT_EQ(summary(monitor.sample(120, values(20, 100, 20.00f))), "");
    EXPECT_EQ(summary(monitor.sample(240, values(20, 100, 20.01f))), "");  // 0.005/min
    EXPECT_EQ(summary(monitor.sample(360, values(20, 100, 20.30f))), "T2 drift raised");
    EXPECT_EQ(summary(monitor.sample(480, values(20, 100, 20.31f))), "T2 drift cleared");
}

TEST(AlarmRules, StaleAfterTheLimitWithoutAValue)
{
    AlarmMonitor monitor(withSpecs({"T2:stale=30"}));
    monitor.start(100);
    // Counting from the start: a channel that never had a value is stale too.
    EXPECT_EQ(summary(monitor.idle(130)), "");
    const auto raised = monitor.idle(131);
    EXPECT_EQ(summary(raised), "T2 stale raised");
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_DOUBLE_EQ(raised[0].value, 31);
    EXPECT_EQ(core::describeAlarm(raised[0]), "T2 without a value for 31 s (limit 30 s)");
    EXPECT_EQ(summary(monitor.idle(200)), "");  // once
    EXPECT_EQ(summary(monitor.sample(201, values(20, 100, 20))), "T2 stale cleared");
    // A sample without that channel's value counts as none.
    EXPECT_EQ(summary(monitor.sample(220, values(20, 100, none))), "");
    EXPECT_EQ(summary(monitor.sample(232, values(20, 100, none))), "T2 stale raised");
    EXPECT_TRUE(monitor.active(2, AlarmRule::Stale));
}

TEST(AlarmRules, RunAlarmsFollowTheirSettings)
{
    AlarmMonitor monitor;  // the run's alarms are on by default
    const auto lost = monitor.deviceLost();
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->rule, AlarmRule::DeviceLost);
    EXPECT_EQ(lost->channel, -1);
    EXPECT_FALSE(monitor.deviceLost());  // once while it is away
    const auto back = monitor.deviceBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, AlarmState::Cleared);
    EXPECT_EQ(core::describeAlarm(*back), "thermometer back");
    EXPECT_FALSE(monitor.deviceBack());
    const auto failed = monitor.writeFailed("No space left on device");
    ASSERT_TRUE(failed);
    EXPECT_EQ(core::describeAlarm(*failed), "the recording's file failed: No space left on device");
    const auto stopped = monitor.stopped("signal");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(core::describeAlarm(*stopped), "recording stopped: signal");

    AlarmMonitor quiet(withSpecs({"device-lost=off", "stopped=off", "write-failure=off"}));
    EXPECT_FALSE(quiet.deviceLost());
    EXPECT_FALSE(quiet.deviceBack());
    EXPECT_FALSE(quiet.stopped("signal"));
    EXPECT_FALSE(quiet.writeFailed("disk full"));
}

TEST(AlarmSettings, SpecsAreCheckedBeforeTheyApply)
{
    struct Case
    {
        const char* spec;
        bool valid;
    };
    const Case cases[] = {
        {"T1:low=19.5", true},
        {"r1:HIGH=110.5", true},
        {"T2:band=-0.1..0.1", true},
        {"T1:drift=0.002", true},
        {"R2:stale=30", true},
        {"T1:off", true},
        {"stopped=off", true},
        {"device-lost=ON", true},
        {"T3:low=1", false},
        {"T1:low=abc", false},
        {"T1:low=inf", false},
        {"T1:band=2..1", false},
        {"T1:band=1", false},
        {"T1:drift=0", false},
        {"T1:stale=-5", false},
        {"T1:slope=1", false},
        {"T1", false},
        {"stopped=maybe", false},
        {"drift=on", false},
        {"", false},
    };
    for (const auto& c : cases) {
        AlarmSettings settings = withSpecs({"T1:band=10..30"});
        const AlarmSettings before = settings;
        const auto error = core::applyAlarmSpec(c.spec, settings);
        EXPECT_EQ(!error, c.valid) << c.spec << ": " << error.value_or("");
        if (error) {
            EXPECT_EQ(settings, before) << c.spec;
            EXPECT_NE(error->find(c.spec), std::string::npos) << *error;
        }
    }
    // A low limit above a high one given before it is refused as a band would be.
    AlarmSettings settings = withSpecs({"T1:high=10"});
    EXPECT_TRUE(core::applyAlarmSpec("T1:low=20", settings));
    const AlarmSettings band = withSpecs({"T1:band=19.5..20.5", "T1:stale=30"});
    EXPECT_EQ(band.channels[0].low, 19.5);
    EXPECT_EQ(band.channels[0].high, 20.5);
    EXPECT_EQ(band.channels[0].staleSeconds, 30);
    EXPECT_EQ(withSpecs({"T1:band=19.5..20.5", "T1:off"}).channels[0], core::ChannelAlarms{});
}

TEST(AlarmSettings, KeptInTheirOwnSectionOfQevIni)
{
    core::IniFile ini = core::IniFile::parse("[App]\r\nPollTime=5\r\n");
    EXPECT_EQ(core::readAlarmSettings(ini), AlarmSettings{});
    const AlarmSettings settings = withSpecs(
        {"T1:band=19.5..20.5", "R1:drift=0.0001", "T2:stale=45", "R2:high=1e3", "stopped=off"});
    core::writeAlarmSettings(ini, settings);
    EXPECT_EQ(core::readAlarmSettings(core::IniFile::parse(ini.text())), settings);
    const std::string text = ini.text();
    EXPECT_EQ(text.find("[App]\r\nPollTime=5\r\n"), 0u);
    EXPECT_NE(text.find("[Alarms]\r\nT1Low=19.5\r\nT1High=20.5\r\nT1Drift=\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Stopped=0\r\n"), std::string::npos);

    // A hand-edited file: a decimal comma, a word, a drift of 0.
    const auto edited = core::readAlarmSettings(core::IniFile::parse(
        "[alarms]\nT1Low=19,5\nT1High=warm\nT2Drift=0\nT2Stale= 12 \nDeviceLost=0\n"));
    EXPECT_EQ(edited.channels[0].low, 19.5);
    EXPECT_FALSE(edited.channels[0].high);
    EXPECT_FALSE(edited.channels[2].driftPerMinute);
    EXPECT_EQ(edited.channels[2].staleSeconds, 12);
    EXPECT_FALSE(edited.deviceLost);
    EXPECT_TRUE(edited.stopped);
}

AlarmEvent stamped(AlarmEvent event, double recordingTime)
{
    event.wall = core::makePlainTime(2026, 12, 14, 9, 31, 5);
    event.recordingTime = recordingTime;
    event.serial = "QEV00417";
    return event;
}

TEST(AlarmFile, LinesReadBackAsWritten)
{
    AlarmEvent high;
    high.rule = AlarmRule::High;
    high.channel = 0;
    high.value = 30.12346;
    high.limit = 30;
    EXPECT_EQ(core::formatAlarmLine(stamped(high, 60)),
              "2026-12-14 09:31:05\t1;00:01:00\tQEV00417\tT1\thigh\t30.1235\traised\t");
    AlarmEvent stopped;
    stopped.rule = AlarmRule::Stopped;
    stopped.detail = "disk\tfull\n";
    AlarmEvent stale;
    stale.rule = AlarmRule::Stale;
    stale.state = AlarmState::Cleared;
    stale.channel = 3;
    stale.value = 45;
    for (const AlarmEvent& event :
         {stamped(high, 60), stamped(stopped, 2 * 86400.0 + 3723), stamped(stale, std::nan(""))}) {
        const std::string line = core::formatAlarmLine(event);
        const auto read = core::parseAlarmLine(line);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(read->rule, event.rule);
        EXPECT_EQ(read->state, event.state);
        EXPECT_EQ(read->channel, event.channel);
        EXPECT_EQ(read->serial, "QEV00417");
        EXPECT_DOUBLE_EQ(read->wall, event.wall);
        if (std::isnan(event.recordingTime))
            EXPECT_TRUE(std::isnan(read->recordingTime));
        else
            EXPECT_DOUBLE_EQ(read->recordingTime, event.recordingTime);
        EXPECT_EQ(core::formatAlarmLine(*read), line);
    }
    EXPECT_EQ(core::parseAlarmLine(core::formatAlarmLine(stamped(stopped, 0)))->detail,
              "disk full ");
}

TEST(AlarmFile, KeptBesideTheRecordingAndReadWithoutItsBadLines)
{
    TempDir dir;
    const auto recording = dir.path() / "run.qev";
    const auto path = core::alarmsPath(recording);
    EXPECT_EQ(path, dir.path() / "run.alarms");
    AlarmEvent lost;
    lost.rule = AlarmRule::DeviceLost;
    {
        core::AlarmLog log(path);
        ASSERT_TRUE(log.append(stamped(lost, 10)));
        lost.state = AlarmState::Cleared;
        ASSERT_TRUE(log.append(stamped(lost, 20)));
    }
    {
        // A second run of the same name appends, with no second header.
        core::AlarmLog log(path);
        ASSERT_TRUE(log.append(stamped(lost, 30)));
    }
    std::string text = readFile(path);
    EXPECT_EQ(text.find("#QevGraph alarms\n#time\t"), 0u);
    EXPECT_EQ(text.find("#QevGraph", 1), std::string::npos);
    writeFile(path, text + "garbage\n\n2026-12-14 09:31:05\t1;00:00:01\tX\tT9\tlow\t1\traised\t\n");
    core::FileError error;
    const auto file = core::readAlarmFile(path, error);
    ASSERT_TRUE(file) << error.message();
    ASSERT_EQ(file->events.size(), 3u);
    EXPECT_EQ(file->skippedLines, 2u);
    EXPECT_DOUBLE_EQ(file->events[2].recordingTime, 30);
    EXPECT_EQ(file->events[1].state, AlarmState::Cleared);

    EXPECT_FALSE(core::readAlarmFile(dir.path() / "none.alarms", error));
    EXPECT_EQ(error.errorNumber, ENOENT);
#ifndef _WIN32  // symbolic links are POSIX's
    // A link at the program's name is never written through.
    const auto linked = dir.path() / "linked.alarms";
    std::filesystem::create_symlink(dir.path() / "elsewhere", linked);
    core::AlarmLog log(linked);
    std::string why;
    EXPECT_FALSE(log.append(stamped(lost, 1), &why));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
    EXPECT_NE(why.find("linked.alarms"), std::string::npos) << why;
#endif
}

}  // namespace
