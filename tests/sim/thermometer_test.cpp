// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <thread>

#include "sim/thermometer.h"
#include "sim_line_client.h"
#include "test_files.h"

namespace {

using qev_test::Received;
using qev_test::ReceiveStatus;
using qev_test::SimLineClient;
using namespace std::chrono_literals;

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    for (const auto& w : words(text)) out.push_back(w == "inf" ? INFINITY : std::stod(w));
    return out;
}

// The inverse equation written out on its own, to check the thermometer against.
double referenceTemperature(const sim::CvdFactors& f, double r)
{
    const double d = r / f.r0;
    const double t0 = (std::sqrt(f.a * f.a - 4 * f.b * (1 - d)) - f.a) / (2 * f.b);
    if (d >= 1) return t0;
    double lo = t0 - 5, hi = t0 + 5, mid = t0;
    while (std::fabs(hi - lo) >= 0.0001) {
        mid = lo + (hi - lo) * 0.5;
        const double g = 1 - d + mid * (f.a + mid * (f.b + f.c * mid * (mid - 100)));
        (g > 0 ? hi : lo) = mid;
    }
    return mid;
}

class Thermometer : public ::testing::Test
{
protected:
    void SetUp() override { sim::Bus::instance().unplugAll(); }
    void TearDown() override { sim::Bus::instance().unplugAll(); }

    // No drift, no noise, an ideal reference, IEC sensors: every value is known.
    sim::ThermometerOptions quiet()
    {
        sim::ThermometerOptions o;
        o.clock = clock_->source();
        o.referenceGain = 1;
        o.referenceOffset = 0;
        o.resistanceNoise = 0;
        for (auto& ch : o.channels) {
            ch.sensor = sim::iec60751;
            ch.noise = 0;
            ch.waveAmplitude = 0;
        }
        o.channels[0].temperature = 21.5;
        o.channels[1].temperature = 23.31;
        return o;
    }

    void plug(sim::ThermometerOptions options)
    {
        thermometer_ = sim::plugThermometer(L"QEV123", std::move(options));
        client_.emplace(thermometer_->device());
    }

    std::string ask(const std::string& line)
    {
        const Received r = client_->ask(line);
        EXPECT_EQ(r.status, ReceiveStatus::Ok) << line;
        return r.text;
    }

    std::vector<double> measure() { return numbers(ask("tr")); }

    std::shared_ptr<sim::ManualClock> clock_ = sim::ManualClock::create(1000);
    std::shared_ptr<sim::PluggedThermometer> thermometer_;
    std::optional<SimLineClient> client_;
};

TEST_F(Thermometer, PresentsItselfAndFramesAnswersInReports)
{
    plug(quiet());
    const auto device = thermometer_->device();
    EXPECT_EQ(device->config().manufacturer, L"solvek");
    EXPECT_EQ(device->config().product, L"qev thermometer");
    EXPECT_EQ(device->config().serialNumber, L"QEV123");
    EXPECT_EQ(sim::thermometerOf(*device).get(), &thermometer_->model());

    // 100 erased bytes: 299 characters, CR LF and 0x04 make 302 bytes, five full reports
    // and one of two bytes.
    ASSERT_TRUE(client_->sendLine("script data 0 100"));
    std::string payload;
    std::vector<std::size_t> lengths;
    for (sim::Bytes report; device->hostRead(report, 2000) == sim::ReadStatus::Ok;) {
        ASSERT_EQ(report.size(), 65u);
        EXPECT_EQ(report[0], 0);
        EXPECT_EQ(report[3], 0);
        EXPECT_EQ(report[4], 0);
        const std::size_t n = report[1] | report[2] << 8;
        lengths.push_back(n);
        payload.append(report.begin() + 5, report.begin() + 5 + static_cast<long>(n));
        EXPECT_TRUE(std::all_of(report.begin() + 5 + static_cast<long>(n), report.end(),
                                [](auto b) { return b == 0; }));
        if (payload.back() == '\x04') break;
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{60, 60, 60, 60, 60, 2}));
    std::string expected = "ff";
    for (int i = 1; i < 100; ++i) expected += " ff";
    EXPECT_EQ(payload, expected + "\r\n\x04");
}

// Every digit as 9: the form of an answer without its values.
std::string shape(std::string text)
{
    for (auto& ch : text)
        if (ch >= '0' && ch <= '9') ch = '9';
    return text;
}

TEST_F(Thermometer, AnswerForms)
{
    plug(sim::ThermometerOptions{});  // the default physics, noise and all
    const struct
    {
        const char* line;
        const char* form;
    } cases[] = {
        {"tr", "99.9999 999.99999 99.9999 999.99999"},
        {"get_tcoef 1", "999.99999 9.999999E-99 -9.999999E-99 -9.999999E-99"},
        {"get_fparam 2", "99 9.9"},
        {"time sample", "9"},
        {"time log", "99"},
        {"time shutdown", "9"},
        {"tunit", "C"},
        {"decimal", "9"},
        {"script autostart", "9"},
        {"filter", "9"},
        {"get_rcoef", "9.99999999 9.999999"},
        {"log count", "9"},
        {"script info", "9 9 9"},
        {"script pcount", "9"},
        {"script psize", "999"},
        {"script data 0 3", "ff ff ff"},
        {"set_rcoef 1.0 0.0", "ok"},
        {"bogus", "error: unknown command"},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(ask(c.line)), std::string(c.form) + "\r\n");
    EXPECT_EQ(ask("get_tcoef 2"), "100.00000 3.908300E-03 -5.775000E-07 -4.183000E-12\r\n");
    EXPECT_EQ(ask("get_fparam 2"), "10 0.5\r\n");
    EXPECT_EQ(ask("get_rcoef"), "1.00000000 0.000000\r\n");
}

TEST_F(Thermometer, SettingsAreWrittenAndReadBack)
{
    plug(quiet());
    const struct
    {
        const char* write;
        const char* read;
        const char* value;
    } cases[] = {
        {"time sample 0010", "time sample", "10"},
        {"time sample 3600", "time sample", "3600"},
        {"time log 1", "time log", "1"},
        {"time shutdown 64800", "time shutdown", "64800"},
        {"time shutdown 0", "time shutdown", "0"},
        {"tunit F", "tunit", "F"},
        {"tunit c", "tunit", "C"},
        {"decimal 1", "decimal", "1"},
        {"script autostart 1", "script autostart", "1"},
        {"filter 1", "filter", "1"},
        {"set_fparam 2 100 0.25", "get_fparam 2", "100 0.25"},
        {"set_fparam 1 1 0", "get_fparam 1", "1 0"},
        {"set_tcoef 2 100.01 3.9E-3 -5.8e-7 -4.2e-12", "get_tcoef 2",
         "100.01000 3.900000E-03 -5.800000E-07 -4.200000E-12"},
        {"set_rcoef 1.000025 -0.0015", "get_rcoef", "1.00002500 -0.001500"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ask(c.write), "ok\r\n") << c.write;
        EXPECT_EQ(ask(c.read), std::string(c.value) + "\r\n") << c.write;
    }
}

TEST_F(Thermometer, RejectsWhatIsOutOfRangeOrMalformed)
{
    plug(quiet());
    const std::vector<std::string> reads = {
        "time sample",      "time log",  "time shutdown", "tunit",        "decimal",
        "script autostart", "filter",    "get_fparam 1",  "get_fparam 2", "get_tcoef 1",
        "get_tcoef 2",      "get_rcoef", "log count",     "script info"};
    auto snapshot = [&] {
        std::string all;
        for (const auto& line : reads) all += ask(line);
        return all;
    };
    const std::string before = snapshot();
    const char* bad[] = {"time sample 0",
                         "time sample 3601",
                         "time sample x",
                         "time sample 1.5",
                         "time sample -1",
                         "time sample 99999999999999999999999",
                         "time sample 1 2",
                         "time log 0",
                         "time log 3601",
                         "time shutdown 64801",
                         "time shutdown -1",
                         "time",
                         "time foo",
                         "tunit K",
                         "tunit C F",
                         "decimal 0",
                         "decimal 4",
                         "script autostart 2",
                         "filter -1",
                         "filter 2",
                         "set_fparam 1 0 1",
                         "set_fparam 1 101 1",
                         "set_fparam 1 10 -0.1",
                         "set_fparam 1 10 100.5",
                         "set_fparam 1 10 0,5",
                         "set_fparam 3 10 1",
                         "set_fparam 1 10",
                         "get_fparam 0",
                         "get_fparam",
                         "get_tcoef 3",
                         "get_tcoef",
                         "set_tcoef 1 0 3.9e-3 -5.8e-7 -4e-12",
                         "set_tcoef 1 100 abc -5.8e-7 -4e-12",
                         "set_tcoef 1 100 inf -5.8e-7 -4e-12",
                         "set_tcoef 1 100 3.9e-3 -5.8e-7",
                         "set_tcoef 1 +-100 3.9e-3 -5.8e-7 -4e-12",
                         "set_rcoef 1.0",
                         "set_rcoef 5 0",
                         "set_rcoef nan 0",
                         "get_rcoef 1",
                         "rclb 2 100",
                         "rclb 0 -1",
                         "rclb 0 x",
                         "rclb 0",
                         "tr 1",
                         "log range 0 1",
                         "log range 1 1",
                         "log range 1",
                         "log foo",
                         "log",
                         "script foo",
                         "script",
                         "script pdata",
                         "script pdata zz",
                         "script pdata 100",
                         "script pdata 1 2 3 4 5 6 7 8 9 a b c d e f 10 11",
                         "script pdata 00",
                         "script pstore 8",
                         "script pstore x",
                         "script pstore 0",
                         "script pfix 0",
                         "script pfix 2049",
                         "script pfix 10",
                         "script data 0 2049",
                         "script data 5 4",
                         "script data -1 4",
                         "script start",
                         "script pass hello",
                         "script pass",
                         "TR",
                         "bogus",
                         "tr\x01"};
    for (const char* line : bad) EXPECT_EQ(ask(line).rfind("error: ", 0), 0u) << line;
    EXPECT_EQ(snapshot(), before);
}

// The session's upload, line by line: stop, wait, flash geometry, then per page "pbegin",
// 16-byte "pdata" lines, "pstore", and "pfix" with the size.
std::vector<std::string> upload(SimLineClient& client, const sim::Bytes& bytes)
{
    std::vector<std::string> lines;
    auto step = [&](const std::string& line) {
        lines.push_back(line);
        return client.ask(line).text;
    };
    EXPECT_EQ(step("script stop"), "ok\r\n");
    EXPECT_EQ(words(step("script info")).at(1), "0");
    const auto count = std::stoul(step("script pcount"));
    const auto size = std::stoul(step("script psize"));
    EXPECT_LE(bytes.size(), count * size);
    std::size_t position = 0;
    for (std::size_t page = 0; position < bytes.size(); ++page) {
        EXPECT_EQ(step("script pbegin"), "ok\r\n");
        const std::size_t end = std::min(bytes.size(), position + size);
        while (position < end) {
            std::string line = "script pdata";
            for (std::size_t k = 0; k < 16 && position < end; ++k, ++position) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02x", bytes[position]);
                line += hex;
            }
            EXPECT_EQ(step(line), "ok\r\n") << line;
        }
        EXPECT_EQ(step("script pstore " + std::to_string(page)), "ok\r\n");
    }
    EXPECT_EQ(step("script pfix " + std::to_string(bytes.size())), "ok\r\n");
    return lines;
}

sim::Bytes download(SimLineClient& client)
{
    sim::Bytes bytes;
    const auto size = std::stoul(words(client.ask("script info").text).at(0));
    for (std::size_t at = 0; at < size; at += 128) {
        const auto end = std::min<std::size_t>(size, at + 128);
        const auto text =
            client.ask("script data " + std::to_string(at) + " " + std::to_string(end)).text;
        for (const auto& w : words(text))
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(w, nullptr, 16)));
    }
    return bytes;
}

TEST_F(Thermometer, UploadsAndReadsBackAThreeHundredByteScript)
{
    plug(quiet());
    sim::Bytes script(300);
    for (std::size_t i = 0; i < script.size(); ++i) script[i] = static_cast<std::uint8_t>(i);
    const auto lines = upload(*client_, script);

    // Page 0: 16 lines of 16 bytes; page 1: lines of 16, 16 and 12 bytes.
    std::vector<std::string> shape;
    for (const auto& line : lines) {
        const auto w = words(line);
        shape.push_back(w[1] == "pdata" ? std::to_string(w.size() - 2) : line);
    }
    std::vector<std::string> expected = {"script stop", "script info", "script pcount",
                                         "script psize", "script pbegin"};
    expected.insert(expected.end(), 16, "16");
    expected.insert(expected.end(), {"script pstore 0", "script pbegin", "16", "16", "12",
                                     "script pstore 1", "script pfix 300"});
    EXPECT_EQ(shape, expected);
    EXPECT_EQ(lines[5], "script pdata 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
    EXPECT_EQ(lines[20], "script pdata f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff");

    EXPECT_EQ(ask("script info"), "300 0 0\r\n");
    EXPECT_EQ(download(*client_), script);
    EXPECT_EQ(thermometer_->model().script(), script);

    EXPECT_EQ(ask("script start"), "ok\r\n");
    EXPECT_EQ(ask("script info"), "300 1 0\r\n");
    EXPECT_EQ(ask("script pass set  led on"), "ok\r\n");
    EXPECT_EQ(client_->receiveAnswer().text, "echo: set  led on\r\n");
    EXPECT_EQ(ask("script pbegin"), "error: script running\r\n");
    EXPECT_EQ(ask("script erase"), "error: script running\r\n");
    EXPECT_EQ(ask("script stop"), "ok\r\n");
    EXPECT_EQ(ask("script info"), "300 0 0\r\n");
}

TEST_F(Thermometer, ScriptIsValidOnlyWhenFixedWithItsSize)
{
    plug(quiet());
    upload(*client_, sim::Bytes(40, 0xab));
    EXPECT_EQ(ask("script info"), "40 0 0\r\n");

    // Storing a page damages the stored script until the next good "pfix".
    EXPECT_EQ(ask("script pdata 01"), "error: no page\r\n");
    EXPECT_EQ(ask("script pbegin"), "ok\r\n");
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(ask("script pdata 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"), "ok\r\n");
    EXPECT_EQ(ask("script pdata 01"), "error: page full\r\n");
    EXPECT_EQ(ask("script pstore 0"), "ok\r\n");
    EXPECT_EQ(ask("script pstore 1"), "error: no page\r\n");
    EXPECT_EQ(ask("script info"), "0 0 0\r\n");
    EXPECT_EQ(ask("script start"), "error: no script\r\n");
    EXPECT_EQ(ask("script pfix 300"), "error: size mismatch\r\n");  // page 1 never stored
    EXPECT_EQ(ask("script pfix 256"), "error: size mismatch\r\n");  // nothing since the fix
    EXPECT_EQ(ask("script info"), "0 0 0\r\n");

    // A partly filled page fixes only with exactly its size.
    EXPECT_EQ(ask("script pbegin"), "ok\r\n");
    EXPECT_EQ(ask("script pdata 1 2 A"), "ok\r\n");
    EXPECT_EQ(ask("script pstore 0"), "ok\r\n");
    EXPECT_EQ(ask("script pfix 3"), "ok\r\n");
    EXPECT_EQ(thermometer_->model().script(), (sim::Bytes{1, 2, 10}));

    EXPECT_EQ(ask("script erase"), "ok\r\n");
    EXPECT_EQ(ask("script info"), "0 0 0\r\n");
    EXPECT_EQ(ask("script data 0 4"), "ff ff ff ff\r\n");
    EXPECT_EQ(ask("script data 2048 2048"), "\r\n");

    // Another flash: 2 pages of 16 bytes.
    thermometer_->updateOptions([](auto& o) {
        o.pageCount = 2;
        o.pageSize = 16;
    });
    EXPECT_EQ(ask("script pcount"), "2\r\n");
    EXPECT_EQ(ask("script psize"), "16\r\n");
    EXPECT_EQ(ask("script pfix 33"), "error: out of range\r\n");
    upload(*client_, sim::Bytes(32, 7));
    EXPECT_EQ(download(*client_), sim::Bytes(32, 7));
}

TEST_F(Thermometer, ScriptThatRefusesToStopKeepsRunning)
{
    auto options = quiet();
    options.scriptRefusesStop = true;
    options.scriptError = 17;
    plug(options);
    upload(*client_, sim::Bytes(5, 1));
    EXPECT_EQ(ask("script start"), "ok\r\n");
    EXPECT_EQ(ask("script stop"), "ok\r\n");
    EXPECT_EQ(ask("script info"), "5 1 17\r\n");
    EXPECT_EQ(ask("script pbegin"), "error: script running\r\n");
    thermometer_->updateOptions([](auto& o) { o.scriptRefusesStop = false; });
    EXPECT_EQ(ask("script stop"), "ok\r\n");
    EXPECT_EQ(ask("script info"), "5 0 17\r\n");
}

TEST_F(Thermometer, LogRanges)
{
    auto options = quiet();
    for (int i = 0; i < 70; ++i) options.initialLog.push_back({20 + i * 0.01, -(i * 0.5), 2});
    options.initialLog[69] = {INFINITY, 1.25, 1};
    plug(options);
    EXPECT_EQ(ask("log count"), "70\r\n");
    const std::string first = ask("log range 1 32");
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 32);
    EXPECT_EQ(first.substr(0, 25), "20.00 0.00\r\n20.01 -0.50\r\n");
    EXPECT_EQ(ask("log range 65 70"),
              "20.64 -32.00\r\n20.65 -32.50\r\n20.66 -33.00\r\n20.67 -33.50\r\n"
              "20.68 -34.00\r\ninf 1.2\r\n");
    for (const char* bad : {"log range 0 1", "log range 70 71", "log range 5 4"})
        EXPECT_EQ(ask(bad), "error: out of range\r\n") << bad;
    EXPECT_EQ(ask("log clr"), "ok\r\n");
    EXPECT_EQ(ask("log count"), "0\r\n");
}

TEST_F(Thermometer, LogRecordsAtItsStepWhilePlugged)
{
    auto options = quiet();
    options.logCapacity = 50;
    plug(options);
    EXPECT_EQ(ask("time log 10"), "ok\r\n");
    clock_->advance(95);
    EXPECT_EQ(ask("log count"), "9\r\n");
    EXPECT_EQ(ask("log range 1 1"), "21.500 23.310\r\n");

    // Records keep the unit and decimals of the moment they were taken.
    EXPECT_EQ(ask("decimal 1"), "ok\r\n");
    EXPECT_EQ(ask("tunit F"), "ok\r\n");
    clock_->advance(10);
    EXPECT_EQ(ask("log range 9 10"), "21.500 23.310\r\n70.7 74.0\r\n");

    // Nothing is logged while unplugged; the step restarts at power-on.
    thermometer_->unplug();
    clock_->advance(1000);
    thermometer_->replug();
    client_.emplace(thermometer_->device());
    EXPECT_EQ(ask("log count"), "10\r\n");
    clock_->advance(10);
    EXPECT_EQ(ask("log count"), "11\r\n");

    // A long absence fills the log to its capacity at once, oldest records dropped.
    clock_->advance(1e7);
    EXPECT_EQ(ask("log count"), "50\r\n");
    thermometer_->updateOptions([](auto& o) { o.logCapacity = 20; });
    EXPECT_EQ(ask("log count"), "20\r\n");
}

TEST_F(Thermometer, MeasurementFollowsTheStoredFactorsAndCorrection)
{
    auto options = quiet();
    options.channels[0].sensor = {100.0183, 3.90872e-3, -5.7712e-7, -4.2051e-12};
    options.channels[1].temperature = -38.7;  // below 0 °C the halving search runs
    options.referenceGain = 1 + 50e-6;
    options.referenceOffset = 0.002;
    plug(options);

    auto check = [](const std::vector<double>& v, const sim::CvdFactors& f1,
                    const sim::CvdFactors& f2) {
        ASSERT_EQ(v.size(), 4u);
        // Printing rounds T to 1e-4 and R to 1e-5; the halving works to 1e-4.
        EXPECT_NEAR(v[0], referenceTemperature(f1, v[1]), 2e-4);
        EXPECT_NEAR(v[2], referenceTemperature(f2, v[3]), 2e-4);
    };
    const auto before = measure();
    check(before, sim::iec60751, sim::iec60751);
    // The raw reading includes the reference's error; the true temperature lies near.
    EXPECT_NEAR(before[1], 1.00005 * sim::cvdResistance(options.channels[0].sensor, 21.5) + 0.002,
                1e-5);
    EXPECT_NEAR(before[2], -38.7, 0.03);

    const sim::CvdFactors other{100.5, 3.91e-3, -5.8e-7, -4.2e-12};
    EXPECT_EQ(ask("set_tcoef 1 100.5 3.91e-3 -5.8e-7 -4.2e-12"), "ok\r\n");
    EXPECT_EQ(ask("set_tcoef 2 100.5 3.91e-3 -5.8e-7 -4.2e-12"), "ok\r\n");
    const auto after = measure();  // the same sample: the clock stands still
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[3], before[3]);
    check(after, other, other);
    EXPECT_LT(after[0], before[0] - 1);

    EXPECT_EQ(ask("set_rcoef 1.001 0.01"), "ok\r\n");
    const auto corrected = measure();
    EXPECT_NEAR(corrected[1], 1.001 * before[1] + 0.01, 2e-5);
    EXPECT_NEAR(corrected[3], 1.001 * before[3] + 0.01, 2e-5);
    check(corrected, other, other);
}

TEST_F(Thermometer, CorrectsItsReferenceAtOneAndTwoPoints)
{
    auto options = quiet();
    options.referenceGain = 1.0001;
    options.referenceOffset = 0.003;
    options.channels[0].resistor = 100.0;
    plug(options);
    EXPECT_NEAR(measure()[1], 100.013, 1e-5);

    auto connect = [&](double ohms) {
        thermometer_->updateOptions([&](auto& o) { o.channels[0].resistor = ohms; });
        clock_->advance(1);  // the next sample sees it
    };
    EXPECT_EQ(ask("rclb 0 100"), "ok\r\n");  // one point: a pure scale
    EXPECT_NEAR(measure()[1], 100.0, 1e-5);
    EXPECT_EQ(ask("get_rcoef"), "0.99987002 0.000000\r\n");

    connect(138.5);
    EXPECT_EQ(ask("rclb 1 138.5"), "ok\r\n");  // two points: the line through both
    EXPECT_NEAR(measure()[1], 138.5, 1e-5);
    connect(100.0);
    EXPECT_NEAR(measure()[1], 100.0, 1e-5);
    EXPECT_EQ(ask("get_rcoef"), "0.99990001 -0.003000\r\n");

    EXPECT_EQ(ask("rclb 0 150"), "error: correction out of range\r\n");
    EXPECT_EQ(ask("rclb 1 100.3"), "error: correction out of range\r\n");  // points too close
    EXPECT_EQ(ask("get_rcoef"), "0.99990001 -0.003000\r\n");

    // Setting the correction by hand starts over: one point scales again.
    EXPECT_EQ(ask("set_rcoef 1.0 0.0"), "ok\r\n");
    EXPECT_EQ(ask("rclb 1 100"), "ok\r\n");
    EXPECT_EQ(ask("get_rcoef"), "0.99987002 0.000000\r\n");

    thermometer_->updateOptions([](auto& o) { o.channels[0].connected = false; });
    clock_->advance(1);
    EXPECT_EQ(ask("rclb 0 100"), "error: no sensor\r\n");
}

TEST_F(Thermometer, FilterAveragesAndFollowsRealSteps)
{
    plug(quiet());
    auto setTemperature = [&](double t) {
        thermometer_->updateOptions([&](auto& o) { o.channels[0].temperature = t; });
        clock_->advance(1);
    };
    EXPECT_EQ(ask("set_fparam 1 4 0.5"), "ok\r\n");
    EXPECT_EQ(ask("filter 1"), "ok\r\n");
    EXPECT_NEAR(measure()[0], 21.5, 1e-4);
    setTemperature(21.7);
    EXPECT_NEAR(measure()[0], 21.6, 2e-4);
    clock_->advance(1);
    EXPECT_NEAR(measure()[0], 21.6333, 2e-4);
    clock_->advance(2);
    EXPECT_NEAR(measure()[0], 21.7, 2e-4);  // the last 4 samples
    setTemperature(25.0);                   // a step beyond the threshold passes at once
    EXPECT_NEAR(measure()[0], 25.0, 1e-4);

    EXPECT_EQ(ask("set_fparam 1 4 0"), "ok\r\n");  // threshold 0: no step test
    setTemperature(35.0);
    EXPECT_NEAR(measure()[0], 30.0, 0.01);  // the mean of 25 and 35

    EXPECT_EQ(ask("filter 0"), "ok\r\n");
    EXPECT_NEAR(measure()[0], 35.0, 1e-4);
    EXPECT_NEAR(measure()[2], 23.31, 1e-4);  // channel 2 untouched throughout
}

TEST_F(Thermometer, ReportsFahrenheitAndDisconnectedChannels)
{
    plug(quiet());
    const auto celsius = measure();
    EXPECT_EQ(ask("tunit F"), "ok\r\n");
    const auto fahrenheit = measure();
    EXPECT_NEAR(fahrenheit[0], celsius[0] * 1.8 + 32, 2e-4);
    EXPECT_NEAR(fahrenheit[2], celsius[2] * 1.8 + 32, 2e-4);
    EXPECT_EQ(fahrenheit[1], celsius[1]);

    EXPECT_EQ(ask("time log 1"), "ok\r\n");
    thermometer_->updateOptions([](auto& o) { o.channels[1].connected = false; });
    clock_->advance(1);
    const auto answer = words(ask("tr"));
    EXPECT_EQ(answer.at(2), "inf");
    EXPECT_EQ(answer.at(3), "inf");
    EXPECT_EQ(ask("log range 1 1"), "70.700 inf\r\n");

    thermometer_->updateOptions([](auto& o) { o.channels[1].connected = true; });
    clock_->advance(1);
    EXPECT_NEAR(measure()[3], sim::cvdResistance(sim::iec60751, 23.31), 1e-5);
}

TEST_F(Thermometer, AssemblesLinesFromReports)
{
    plug(quiet());
    auto report = [&](std::string_view payload, std::size_t declared) {
        sim::Bytes r(65, 0);
        r[1] = static_cast<std::uint8_t>(declared);
        std::copy(payload.begin(), payload.end(), r.begin() + 5);
        ASSERT_TRUE(thermometer_->device()->hostWrite(r));
    };
    client_->setTimeout(100);
    report("time sa", 7);
    report("mple\ntime log\r\n", 15);  // split over reports; CR LF accepted
    EXPECT_EQ(client_->receiveAnswer().text, "1\r\n");
    EXPECT_EQ(client_->receiveAnswer().text, "60\r\n");

    report("tr\n", 61);     // claims more than a report carries: ignored
    report("  \t\n\n", 5);  // blank lines: no answer
    EXPECT_EQ(client_->receiveAnswer().status, ReceiveStatus::Timeout);
    ASSERT_TRUE(thermometer_->device()->hostWrite(sim::Bytes{0, 1, 0}));  // too short

    // A line beyond 4 KiB is dropped with an error; the next line is answered.
    ASSERT_TRUE(client_->sendBytes(std::string(10000, 'x') + "\ntime log\n"));
    EXPECT_EQ(client_->receiveAnswer().text, "error: line too long\r\n");
    EXPECT_EQ(client_->receiveAnswer().text, "60\r\n");
    EXPECT_EQ(ask(std::string(4096, ' ') + "decimal"), "error: line too long\r\n");
    EXPECT_EQ(ask(std::string(4000, ' ') + "decimal"), "3\r\n");
}

TEST_F(Thermometer, InjectedFaultsSpoilTheNextAnswers)
{
    plug(quiet());
    client_->setTimeout(200);
    auto inject = [&](sim::Fault fault, int answers) {
        thermometer_->updateOptions([&](auto& o) {
            o.fault = fault;
            o.faultAnswers = answers;
        });
    };

    inject(sim::Fault::NoAnswer, 1);
    EXPECT_EQ(client_->ask("time log 7").status, ReceiveStatus::Timeout);
    EXPECT_EQ(ask("time log"), "7\r\n");  // carried out, and the fault has cleared
    EXPECT_EQ(thermometer_->options().fault, sim::Fault::None);

    inject(sim::Fault::NoEndByte, 2);
    for (int i = 0; i < 2; ++i) {
        const Received r = client_->ask("time log");
        EXPECT_EQ(r.status, ReceiveStatus::Timeout);
        EXPECT_EQ(r.text, "7\r\n");
    }
    EXPECT_EQ(ask("time log"), "7\r\n");

    inject(sim::Fault::OversizedReport, 1);
    EXPECT_EQ(client_->ask("time log").status, ReceiveStatus::FormatError);

    inject(sim::Fault::Garbage, 1);
    const Received garbage = client_->ask("time log");
    EXPECT_EQ(garbage.status, ReceiveStatus::Ok);
    EXPECT_NE(garbage.text, "7\r\n");
    EXPECT_GE(garbage.text.size(), 8u);
    EXPECT_EQ(ask("time log"), "7\r\n");

    // A trickle: one byte per report, a period apart, and no end byte.
    thermometer_->updateOptions([](auto& o) { o.tricklePeriod = std::chrono::milliseconds(200); });
    inject(sim::Fault::Trickle, 1);
    ASSERT_TRUE(client_->sendLine("time log"));
    const auto device = thermometer_->device();
    std::string trickled;
    sim::Bytes report;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(device->hostRead(report, 1000), sim::ReadStatus::Ok);
        EXPECT_EQ(report[1] | report[2] << 8, 1);
        trickled.push_back(static_cast<char>(report[5]));
        if (i < 2) {
            EXPECT_EQ(device->hostRead(report, 1), sim::ReadStatus::Timeout) << "not yet";
        }
    }
    EXPECT_EQ(trickled, "7\r\n");
    EXPECT_EQ(device->pendingInput(), 0u);
    EXPECT_EQ(ask("time log"), "7\r\n");

    inject(sim::Fault::NoAnswer, -1);  // until cleared
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client_->ask("tr").status, ReceiveStatus::Timeout);
    inject(sim::Fault::None, -1);
    EXPECT_EQ(ask("time log"), "7\r\n");
}

TEST_F(Thermometer, UnplugsInTheMiddleOfAnAnswer)
{
    plug(quiet());
    thermometer_->updateOptions([](auto& o) {
        o.fault = sim::Fault::UnplugMidAnswer;
        o.faultAnswers = 1;
        o.faultAfterReports = 2;
    });
    const auto device = thermometer_->device();
    ASSERT_TRUE(client_->sendLine("script data 0 100"));  // six reports
    sim::Bytes report;
    EXPECT_EQ(device->hostRead(report, 1000), sim::ReadStatus::Ok);
    EXPECT_EQ(device->hostRead(report, 1000), sim::ReadStatus::Ok);
    EXPECT_EQ(device->hostRead(report, 1000), sim::ReadStatus::Gone);
    EXPECT_FALSE(device->plugged());
    EXPECT_TRUE(sim::Bus::instance().devices().empty());
    EXPECT_FALSE(thermometer_->model().powered());

    // Plugged in again, it is a new connection with the same flash.
    thermometer_->replug();
    EXPECT_NE(thermometer_->device(), device);
    client_.emplace(thermometer_->device());
    EXPECT_EQ(ask("script data 0 2"), "ff ff\r\n");

    // With no report allowed out, the device goes at once.
    thermometer_->updateOptions([](auto& o) {
        o.fault = sim::Fault::UnplugMidAnswer;
        o.faultAnswers = 1;
        o.faultAfterReports = 0;
    });
    EXPECT_EQ(client_->ask("tr").status, ReceiveStatus::Gone);
}

TEST_F(Thermometer, SendsUnsolicitedLinesOnItsClock)
{
    auto options = quiet();
    options.unsolicitedPeriod = 60;
    plug(options);
    client_->setTimeout(100);
    EXPECT_EQ(ask("time log"), "60\r\n");
    EXPECT_EQ(client_->receiveAnswer().status, ReceiveStatus::Timeout);

    clock_->advance(61);  // due: it comes before the answer
    ASSERT_TRUE(client_->sendLine("time log"));
    EXPECT_EQ(client_->receiveAnswer().text, "@ battery 87%\r\n");
    EXPECT_EQ(client_->receiveAnswer().text, "60\r\n");

    clock_->advance(3600);  // one line, not sixty: missed lines are not made up for
    EXPECT_EQ(client_->receiveAnswer().text, "@ battery 87%\r\n");
    EXPECT_EQ(client_->receiveAnswer().status, ReceiveStatus::Timeout);
    clock_->advance(59);
    EXPECT_EQ(client_->receiveAnswer().text, "@ battery 87%\r\n");

    thermometer_->sendText("@ custom\r\n");
    EXPECT_EQ(client_->receiveAnswer().text, "@ custom\r\n");
    thermometer_->updateOptions([](auto& o) { o.unsolicitedPeriod = 0; });
    clock_->advance(600);
    EXPECT_EQ(client_->receiveAnswer().status, ReceiveStatus::Timeout);
}

TEST_F(Thermometer, PacesAnswersByLatencyAndUsbFrames)
{
    auto options = quiet();
    options.latency = 300ms;
    plug(options);
    client_->setTimeout(5000);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(client_->ask("time log").text, "60\r\n");
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);

    thermometer_->updateOptions([](auto& o) {
        o.latency = {};
        o.usbTiming = true;
    });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client_->sendLine("script data 0 100"));  // one write, six input reports
    EXPECT_EQ(client_->receiveAnswer().status, ReceiveStatus::Ok);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 7ms);
}

TEST_F(Thermometer, PowerCycleKeepsTheFlash)
{
    plug(quiet());
    EXPECT_EQ(ask("set_tcoef 1 100.1 3.9e-3 -5.8e-7 -4.2e-12"), "ok\r\n");
    EXPECT_EQ(ask("time sample 5"), "ok\r\n");
    EXPECT_EQ(ask("script autostart 1"), "ok\r\n");
    upload(*client_, sim::Bytes{1, 2, 3});
    EXPECT_EQ(ask("script info"), "3 0 0\r\n");
    const auto oldDevice = thermometer_->device();

    thermometer_->replug();
    EXPECT_FALSE(oldDevice->plugged());
    EXPECT_GT(thermometer_->device()->identity(), oldDevice->identity());
    EXPECT_EQ(thermometer_->device()->config().serialNumber, L"QEV123");
    client_.emplace(thermometer_->device());
    EXPECT_EQ(ask("get_tcoef 1"), "100.10000 3.900000E-03 -5.800000E-07 -4.200000E-12\r\n");
    EXPECT_EQ(ask("time sample"), "5\r\n");
    EXPECT_EQ(ask("script info"), "3 1 0\r\n");  // started by itself
}

TEST_F(Thermometer, DefaultPhysicsDriftsSlowlyWithSmallNoise)
{
    auto options = sim::ThermometerOptions{};
    options.clock = clock_->source();
    plug(options);
    std::vector<double> t1;
    for (int i = 0; i < 60; ++i) {
        t1.push_back(measure()[0]);
        clock_->advance(1);
    }
    double noise = 0;
    for (std::size_t i = 1; i < t1.size(); ++i)
        noise = std::max(noise, std::fabs(t1[i] - t1[i - 1]));
    EXPECT_GT(noise, 0.0);
    EXPECT_LT(noise, 0.03);
    for (double t : t1) EXPECT_NEAR(t, 22.4, 0.2);

    // The same seed, the same values; another seed, others.
    sim::Thermometer one(options), two(options);
    EXPECT_EQ(one.execute("tr"), two.execute("tr"));
    options.seed = 2;
    sim::Thermometer three(options);
    EXPECT_NE(three.execute("tr"), two.execute("tr"));
}

TEST_F(Thermometer, HostsAndTestsMayUseItFromManyThreads)
{
    auto options = quiet();
    options.unsolicitedPeriod = 1;
    plug(options);
    std::atomic<bool> stop{false};
    std::thread poker([&] {
        for (int i = 0; !stop; ++i) {
            thermometer_->updateOptions([&](auto& o) {
                o.channels[0].temperature = 20 + i % 7;
                o.latency = std::chrono::microseconds(i % 3 * 100);
            });
            clock_->advance(0.5);
            (void)thermometer_->model().log();
            (void)thermometer_->model().scriptRunning();
            std::this_thread::yield();
        }
    });
    std::thread reader([&] {
        SimLineClient other(thermometer_->device());
        for (int i = 0; i < 50; ++i) other.sendLine("log count");
    });
    int answered = 0;
    for (int i = 0; i < 500; ++i) {
        const Received r = client_->ask(i % 2 ? "tr" : "time log 1");
        if (r.status == ReceiveStatus::Ok) ++answered;
    }
    stop = true;
    poker.join();
    reader.join();
    EXPECT_EQ(answered, 500);
}

// QEV_SIM_FLASH: what the flash holds survives into the next thermometer of the same file.
TEST_F(Thermometer, FlashFileKeepsTheFlashForTheNextInstance)
{
    TempDir dir;
    auto options = quiet();
    options.flashFile = (dir.path() / "SIM.flash").string();
    options.initialLog = {{21.5, 22.5, 3}, {INFINITY, 1.25, 2}};
    {
        sim::Thermometer first(options);
        for (const char* line : {"set_tcoef 2 99.5 3.9E-3 -5.7E-7 -4.1E-12", "time log 5",
                                 "set_fparam 1 20 0.25", "set_rcoef 1.0001 0.002", "script pbegin",
                                 "script pdata 01 02 fe", "script pstore 0", "script pfix 3"})
            EXPECT_EQ(first.execute(line), std::vector<std::string>{"ok\r\n"}) << line;
    }
    options.initialLog.clear();
    sim::Thermometer second(options);
    const auto answer = [&](const char* line) { return second.execute(line).at(0); };
    EXPECT_EQ(answer("get_tcoef 2"), "99.50000 3.900000E-03 -5.700000E-07 -4.100000E-12\r\n");
    EXPECT_EQ(answer("time log"), "5\r\n");
    EXPECT_EQ(answer("get_fparam 1"), "20 0.25\r\n");
    EXPECT_EQ(answer("get_rcoef"), "1.00010000 0.002000\r\n");
    EXPECT_EQ(answer("log range 1 2"), "21.500 22.500\r\ninf 1.25\r\n");
    EXPECT_EQ(answer("script info"), "3 0 0\r\n");
    EXPECT_EQ(answer("script data 0 3"), "01 02 fe\r\n");

    // Another flash geometry: the script is not taken over, the rest is.
    options.pageCount = 4;
    sim::Thermometer third(options);
    EXPECT_EQ(third.execute("script info").at(0), "0 0 0\r\n");
    EXPECT_EQ(third.execute("time log").at(0), "5\r\n");
}

// A flash file written by hand or damaged: what lies outside the device's ranges stays at the
// factory state, whatever reads whole and fits is taken.
TEST_F(Thermometer, FlashFileItemsOutsideTheRangesStayAtTheFactoryState)
{
    TempDir dir;
    auto options = quiet();
    options.pageCount = 2;
    options.pageSize = 16;
    options.flashFile = (dir.path() / "SIM.flash").string();
    struct Case
    {
        std::string item;
        const char* command;
        const char* answer;
    };
    std::string bytes = " 32";
    for (int i = 0; i < 32; ++i) bytes += " 7";
    const Case cases[] = {
        {"settings 0 60 0 0 3 0 0", "time sample", "1\r\n"},
        {"settings 1 60 0 0 9 0 0", "decimal", "3\r\n"},
        {"settings 2 60 0 0 2 0 0", "decimal", "2\r\n"},
        {"settings 2 60", "time sample", "1\r\n"},
        {"channel -5 0.0039 -5.8e-07 -4.2e-12 10 0.5", "get_tcoef 1",
         "100.00000 3.908300E-03 -5.775000E-07 -4.183000E-12\r\n"},
        {"channel 100 0.0039 -5.8e-07 -4.2e-12 0 0.5", "get_fparam 1", "10 0.5\r\n"},
        {"channel 100 0.0039 -5.8e-07 -4.2e-12 7 0.5", "get_fparam 1", "7 0.5\r\n"},
        {"reference 1e300 0", "get_rcoef", "1.00000000 0.000000\r\n"},
        {"reference 1.0001 0.002", "get_rcoef", "1.00010000 0.002000\r\n"},
        {"record 21.5 22.5 1000000", "log count", "0\r\n"},
        {"record 21.5 inf 2", "log range 1 1", "21.50 inf\r\n"},
        {"script 99 1" + bytes, "script info", "0 0 0\r\n"},
        {"script 3 1" + bytes, "script data 0 3", "07 07 07\r\n"},
        {"fill 16 -1", "script pfix 16", "ok\r\n"},
    };
    for (const Case& c : cases) {
        writeFile(options.flashFile, c.item + "\n");
        sim::Thermometer device(options);
        EXPECT_EQ(device.execute(c.command), std::vector<std::string>{c.answer}) << c.item;
        EXPECT_LE(device.script().size(), 32u) << c.item;
    }
}

}  // namespace

namespace {

// Two thermometers on one flash file are the same device seen by two processes. The file's
// lock lets one host at a time hold it, and whoever takes it next finds the other's writes.
TEST_F(Thermometer, FlashFileIsHeldByOneHostAtATimeAndNoWriteIsLost)
{
    TempDir dir;
    auto options = quiet();
    options.flashFile = (dir.path() / "SIM.flash").string();
    sim::Thermometer first(options);
    sim::Thermometer second(options);  // created while nobody holds the file

    ASSERT_TRUE(first.claimFlash());
    EXPECT_FALSE(second.claimFlash()) << "held by the first";
    EXPECT_EQ(first.execute("time sample 5").at(0), "ok\r\n");
    EXPECT_EQ(first.execute("set_fparam 2 30 0.75").at(0), "ok\r\n");
    first.releaseFlash();

    ASSERT_TRUE(second.claimFlash());
    EXPECT_FALSE(first.claimFlash()) << "held by the second now";
    EXPECT_EQ(second.execute("time sample").at(0), "5\r\n") << "the first one's write";
    EXPECT_EQ(second.execute("time log 7").at(0), "ok\r\n");
    second.releaseFlash();

    ASSERT_TRUE(first.claimFlash());
    EXPECT_EQ(first.execute("time log").at(0), "7\r\n");
    EXPECT_EQ(first.execute("get_fparam 2").at(0), "30 0.75\r\n") << "nothing lost";
    first.releaseFlash();
}

// A thermometer created from a flash that holds a valid script with autostart set runs it,
// as after a power-on, so that one process can start a script and the next talk to it.
TEST_F(Thermometer, StartsTheStoredScriptFromTheFlashFileWhenAutostartIsSet)
{
    TempDir dir;
    auto options = quiet();
    options.flashFile = (dir.path() / "SIM.flash").string();
    struct Case
    {
        const char* autostart;
        bool running;
    };
    for (const Case c : {Case{"1", true}, Case{"0", false}}) {
        SCOPED_TRACE(c.autostart);
        {
            sim::Thermometer writer(options);
            const std::string autostart = std::string("script autostart ") + c.autostart;
            for (const char* line :
                 {"script stop", "script erase", "script pbegin", "script pdata 01 02",
                  "script pstore 0", "script pfix 2", autostart.c_str()})
                ASSERT_EQ(writer.execute(line).at(0), "ok\r\n") << line;
            EXPECT_FALSE(writer.scriptRunning()) << "stored, not started";
        }
        sim::Thermometer reader(options);
        EXPECT_EQ(reader.scriptRunning(), c.running);
        EXPECT_EQ(reader.execute("script info").at(0),
                  std::string("2 ") + (c.running ? "1" : "0") + " 0\r\n");
    }
}

}  // namespace
