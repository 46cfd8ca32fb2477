// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl run as a process against the simulated bus (--simulate). The virtual thermometers
// keep their flash in the test's folder (QEV_SIM_FLASH), so that a write in one run is read in
// the next, as with a real device.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/base/file_names.h"
#include "core/calibration/calibration.h"
#include "core/calibration/calibration_lab.h"
#include "core/calibration/its90.h"
#include "core/files/alarm_log.h"
#include "core/files/data_files.h"
#if QEV_MQTT
#include "broker.h"
#include "core/broker/mqtt_subscriber.h"
#include "mosquitto_broker.h"
#endif
#include "core/base/text.h"
#include "core/calibration/reference_standards.h"
#include "environment.h"
#include "file_size_limit.h"
#include "test_files.h"

namespace {

struct Outcome
{
    int exitCode = -1;
    std::string out, err;
};

// How a run starts beside the default (stdin from a file, stdout and stderr to files).
struct Launch
{
    bool closedStdout = false;
    // As the user nobody when the tests run as root: what the program does then cannot harm
    // the system's own files, a fault included.
    bool unprivileged = false;
    // The output files' names end in it, so that a program running beside others keeps its own.
    std::string tag = {};
};

class QevctlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        env_["QEV_SIM_FLASH"] = dir_.path().string();
        env_["QEV_SIM_LATENCY"] = "0";
    }

    std::vector<std::string> environment() const
    {
        std::map<std::string, std::string> all;
        for (const std::string& entry : currentEnvironment()) {
            const auto equals = entry.find('=');
            if (equals != std::string::npos)
                all[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
        // The program decides the backend from --simulate alone.
        all.erase("QEV_BACKEND");
        all.erase("QEV_SIM_DEVICES");
        for (const auto& [key, value] : env_) all[key] = value;
        std::vector<std::string> result;
        for (const auto& [key, value] : all) result.push_back(key + "=" + value);
        return result;
    }

    // Starts qevctl with `args`, stdin from `input`; output goes to files in the folder.
    ChildProcess start(const std::vector<std::string>& args, const std::string& input = {},
                       Launch launch = {})
    {
        writeFile(dir_.path() / "stdin", input);
        ChildLaunch child;
        child.arguments = {qevctlPath()};
        child.arguments.insert(child.arguments.end(), args.begin(), args.end());
        child.environment = environment();
        child.input = dir_.path() / "stdin";
        child.output = dir_.path() / ("stdout" + launch.tag);
        child.errors = dir_.path() / ("stderr" + launch.tag);
        child.closedOutput = launch.closedStdout;
#ifndef _WIN32
        if (launch.unprivileged) {
            std::vector<char*> argp;
            for (auto& a : child.arguments) argp.push_back(a.data());
            argp.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : child.environment) envp.push_back(e.data());
            envp.push_back(nullptr);
            return ChildProcess::adopt(startUnprivileged(
                argp, envp, child.input.string(), child.output.string(), child.errors.string()));
        }
#endif
        ChildProcess started(child);
        EXPECT_TRUE(started.started());
        return started;
    }

    // qevctl beside the test program (on Windows, where wine starts it, in the same folder).
    static std::string qevctlPath()
    {
#ifdef _WIN32
        return (programFolder() / "qevctl.exe").string();
#else
        return QEVCTL_PATH;
#endif
    }

#ifndef _WIN32
    pid_t startUnprivileged(const std::vector<char*>& argp, const std::vector<char*>& envp,
                            const std::string& in, const std::string& out, const std::string& err)
    {
        // The folder and the output files are the unprivileged run's too.
        for (const auto& path : {out, err}) writeFile(path, "");
        for (const auto& path : {in, out, err}) ::chmod(path.c_str(), 0666);
        ::chmod(dir_.path().c_str(), 0777);
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(126);
        const int fds[3] = {::open(in.c_str(), O_RDONLY), ::open(out.c_str(), O_WRONLY | O_TRUNC),
                            ::open(err.c_str(), O_WRONLY | O_TRUNC)};
        for (int i = 0; i < 3; ++i)
            if (fds[i] < 0 || ::dup2(fds[i], i) < 0) ::_exit(126);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
#endif

    Outcome finish(ChildProcess child, const std::string& tag = {})
    {
        Outcome run;
        run.exitCode = child.wait();
        run.out = readFile(dir_.path() / ("stdout" + tag));
        run.err = readFile(dir_.path() / ("stderr" + tag));
        return run;
    }

    Outcome qevctl(std::vector<std::string> args, const std::string& input = {}, Launch launch = {})
    {
        // Built front to back: GCC 12 at -O3 warns of a null pointer in vector::insert at the
        // front.
        std::vector<std::string> all{"--simulate" + simulate_};
        for (auto& arg : args) all.push_back(std::move(arg));
        return finish(start(all, input, launch));
    }

    std::filesystem::path file(const std::string& name) const
    {
        return dir_.path() / name;
    }

    // Waits until `path` holds at least `lines` line ends.
    static bool waitForLines(const std::filesystem::path& path, std::size_t lines)
    {
        for (int i = 0; i < 500; ++i) {
            const std::string text = readFile(path);
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir dir_;
    std::map<std::string, std::string> env_;
    std::string simulate_;  // "" or "=SERIALS"
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        result.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

// A recording file as the window opens it: its lines and, per channel, the points (chart time,
// value) of its samples.
struct Opened
{
    explicit Opened(const std::filesystem::path& path)
        : result(core::loadDataFile(path, 0, recording))
    {
        const core::SampleSeries& samples = recording.samples();
        for (std::size_t i = 0; i < samples.size(); ++i)
            for (std::size_t c = 0; c < 4; ++c)
                if (core::isPointValue(samples[i].values[c]))
                    points[c].emplace_back(samples[i].time, samples[i].values[c]);
    }
    const core::RecordingLines& lines() const { return recording.lines(); }

    core::Recording recording;
    core::LoadResult result;
    std::vector<std::vector<std::pair<double, double>>> points{4};
};

// `args` behind --json. (Made anew rather than by an insert at the front, which GCC 12 at -O3
// takes for a null dereference.)
std::vector<std::string> withJson(const std::vector<std::string>& args)
{
    std::vector<std::string> out{"--json"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

#ifndef _WIN32  // FIFOs, device nodes and links: POSIX's
// Reads a FIFO to its end on a thread of its own, as the reader of a pipe would.
class FifoReader
{
public:
    explicit FifoReader(std::filesystem::path path) : path_(std::move(path))
    {
        thread_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_RDONLY);
            if (fd < 0) return;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                text_.append(buffer, static_cast<std::size_t>(n));
            ::close(fd);
        });
    }
    ~FifoReader() { text(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // What arrived, once the writer is gone. A reader still waiting for a writer (the program
    // never opened the FIFO) is let go with nothing.
    const std::string& text()
    {
        if (thread_.joinable()) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            thread_.join();
        }
        return text_;
    }

private:
    std::filesystem::path path_;
    std::string text_;
    std::thread thread_;
};

// The kind of what stands at `path` itself (a link is not followed).
mode_t typeAt(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

mode_t typeBehind(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}
#endif

// A device log of three records and a 300-byte script in the flash of the thermometer
// SIM00001, as a run of the program leaves them.
const std::string threeRecords = "record 21.5 22.5 3\nrecord 21.25 1e9 3\nrecord 21 23 3\n";

TEST_F(QevctlTest, BadArgumentsAreUsageErrors)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"measure", "-n", "three"},
        {"measure", "--format", "xml"},
        {"record"},
        {"factors", "get", "3"},
        {"factors", "set", "1", "100", "3.9E-3", "-5.7E-7"},
        {"factors", "set", "1", "a", "b", "c", "d", "--dry-run"},
        {"settings", "set", "colour=red"},
        {"filter", "set", "length1"},
        {"log", "read", "--step", "5"},
        {"script", "send"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        const Outcome run = qevctl(args);
        EXPECT_EQ(run.exitCode, 1) << joined << run.err;
        EXPECT_FALSE(run.err.empty()) << joined;
        EXPECT_TRUE(run.out.empty()) << joined;
    }
}

TEST_F(QevctlTest, ListsEveryThermometerAndNeedsAChoiceAmongSeveral)
{
    simulate_ = "=QEV00417,QEV00532";
    const Outcome list = qevctl({"list", "--json"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\"serial\":\"QEV00417\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"serial\":\"QEV00532\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"product\":\"qev thermometer\""), std::string::npos) << list.out;

    const Outcome ambiguous = qevctl({"measure", "-n", "1"});
    EXPECT_EQ(ambiguous.exitCode, 2);
    EXPECT_NE(ambiguous.err.find("QEV00417"), std::string::npos) << ambiguous.err;
    EXPECT_NE(ambiguous.err.find("QEV00532"), std::string::npos) << ambiguous.err;

    EXPECT_EQ(qevctl({"-d", "QEV99999", "measure", "-n", "1"}).exitCode, 2);
    const Outcome chosen = qevctl({"measure", "-d", "QEV00532", "-n", "1", "-i", "0"});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_EQ(lines(chosen.out).size(), 3u);  // the start line, the header, one line
    EXPECT_NE(chosen.out.find(",QEV00532,"), std::string::npos) << chosen.out;

    // Both on one tick: a line for each with its serial, in the order of the -d, one time each
    // tick.
    const Outcome both =
        qevctl({"-d", "QEV00532", "-d", "QEV00417", "measure", "-n", "2", "-i", "0.05"});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    const auto bothLines = lines(both.out);
    ASSERT_EQ(bothLines.size(), 6u) << both.out;
    EXPECT_NE(bothLines[0].find(" serial=QEV00532,QEV00417"), std::string::npos) << bothLines[0];
    for (std::size_t tick = 0; tick < 2; ++tick) {
        const std::string& first = bothLines[2 + 2 * tick];
        const std::string& second = bothLines[3 + 2 * tick];
        EXPECT_NE(first.find(",QEV00532,"), std::string::npos) << first;
        EXPECT_NE(second.find(",QEV00417,"), std::string::npos) << second;
        EXPECT_EQ(first.substr(0, first.find(",QEV")), second.substr(0, second.find(",QEV")));
    }
    const Outcome json =
        qevctl({"--json", "-d", "QEV00417", "-d", "QEV00532", "measure", "-n", "1", "-i", "0"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"serials\":[\"QEV00417\",\"QEV00532\"]}"), std::string::npos)
        << json.out;
    EXPECT_EQ(lines(json.out).size(), 3u) << json.out;
    // A .qev holds one thermometer; the other commands use one.
    EXPECT_EQ(qevctl({"-d", "QEV00417", "-d", "QEV00532", "measure", "--format", "qev"}).exitCode,
              1);
    EXPECT_EQ(qevctl({"-d", "QEV00417", "-d", "QEV00532", "settings", "get"}).exitCode, 1);
    EXPECT_EQ(qevctl({"-d", "QEV00417", "-d", "QEV00532", "record", "-o", file("x.qev").string(),
                      "--duration", "0.1"})
                  .exitCode,
              1);
}

TEST_F(QevctlTest, MeasuresLinesInEachFormat)
{
    const Outcome csv = qevctl({"measure", "-n", "3", "-i", "0"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const auto csvLines = lines(csv.out);
    ASSERT_EQ(csvLines.size(), 5u) << csv.out;
    EXPECT_EQ(csvLines[0].rfind("# start=", 0), 0u) << csvLines[0];
    EXPECT_EQ(csvLines[1], "time,elapsed_s,serial,T1_degC,R1_ohm,T2_degC,R2_ohm");
    for (std::size_t i = 2; i < 5; ++i)
        EXPECT_EQ(std::count(csvLines[i].begin(), csvLines[i].end(), ','), 6) << csvLines[i];

    const Outcome json = qevctl({"--json", "measure", "-n", "3", "-i", "0"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto jsonLines = lines(json.out);
    ASSERT_EQ(jsonLines.size(), 4u);
    EXPECT_EQ(jsonLines[0].rfind("{\"start\":", 0), 0u) << jsonLines[0];
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(jsonLines[i].rfind("{\"time\":", 0), 0u) << jsonLines[i];
        EXPECT_NE(jsonLines[i].find("\"R2_ohm\":108."), std::string::npos) << jsonLines[i];
    }

    // InfluxDB's line protocol: measurement, serial tag, the four fields, nanoseconds.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const Outcome influx = qevctl({"measure", "-n", "2", "-i", "0", "--format", "influx"});
    ASSERT_EQ(influx.exitCode, 0) << influx.err;
    const auto influxLines = lines(influx.out);
    ASSERT_EQ(influxLines.size(), 2u) << influx.out;
    for (const auto& line : influxLines) {
        long long stamp = 0;
        double t1 = 0, r1 = 0, t2 = 0, r2 = 0;
        char tail = 0;
        ASSERT_EQ(
            std::sscanf(line.c_str(), "qev,serial=SIM00001 T1=%lf,R1=%lf,T2=%lf,R2=%lf %lld%c", &t1,
                        &r1, &t2, &r2, &stamp, &tail),
            5)
            << line;
        EXPECT_NEAR(r1, 108.7, 1) << line;
        EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(now), 10e9) << line;
    }

    const Outcome qev = qevctl({"measure", "-n", "3", "-i", "0", "--format", "qev"});
    ASSERT_EQ(qev.exitCode, 0) << qev.err;
    writeFile(file("measured.qev"), qev.out);
    const Opened opened(file("measured.qev"));
    ASSERT_TRUE(opened.result.ok());
    EXPECT_EQ(opened.lines().lineCount(), 4u);
    EXPECT_EQ(opened.points[1].size(), 3u);
}

TEST_F(QevctlTest, RecordWritesAFileTheReaderOpensAndNeverReplacesOne)
{
    const auto path = file("run.qev");
    const Outcome run = qevctl({"record", "-o", path.string(), "--duration", "0.35", "-i", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Opened opened(path);
    const core::LoadResult& loaded = opened.result;
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    EXPECT_GE(opened.points[0].size(), 3u);
    EXPECT_LE(opened.points[0].size(), 5u);
    EXPECT_EQ(opened.lines().line(0).rfind(">", 0), 0u);

    const std::string before = readFile(path);
    const Outcome again = qevctl({"record", "-o", path.string(), "--duration", "0.1"});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_EQ(readFile(path), before);
}

// A file name in any script is the name given, and messages name it so: on Windows the command
// line is read as UTF-16, not in the ANSI code page, which holds none of these letters.
TEST_F(QevctlTest, FileNamesInAnyScriptAreKept)
{
    const std::string name = "запись-記録.qev";
    const auto path = dir_.path() / core::pathFromUtf8(name);
    const std::string text = core::pathText(path);
    const Outcome run = qevctl({"record", "-o", text, "--duration", "0.1", "-i", "0.05"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(readFile(path).rfind(">", 0), 0u);
    const Outcome again = qevctl({"record", "-o", text, "--duration", "0.1"});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_NE(again.err.find(name), std::string::npos) << again.err;
    const Outcome fit =
        qevctl({"fit", core::pathText(dir_.path() / core::pathFromUtf8("точки.csv"))});
    EXPECT_EQ(fit.exitCode, 3);
    EXPECT_NE(fit.err.find("точки.csv"), std::string::npos) << fit.err;
}

// Ctrl+C ends a recording after its current line; a kill leaves every line written.
TEST_F(QevctlTest, RecordEndedBySignalLeavesAValidFile)
{
#ifdef _WIN32
    // A console control event reaches no process without a console (the tests' under wine).
    const bool ways[] = {false};
#else
    const bool ways[] = {true, false};
#endif
    for (const bool interrupt : ways) {
        const char* signal = interrupt ? "Ctrl+C" : "kill";
        const auto path = file(std::string("signal-") + signal + ".qev");
        ChildProcess child = start({"--simulate", "record", "-o", path.string(), "-i", "0.02"});
        ASSERT_TRUE(waitForLines(path, 4)) << signal;
        if (interrupt)
            child.interrupt();
        else
            child.kill();
        const Outcome run = finish(std::move(child));
        if (interrupt) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        const std::string text = readFile(path);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(text.ends_with("\r\n")) << signal;
        const Opened opened(path);
        const core::LoadResult& loaded = opened.result;
        ASSERT_TRUE(loaded.ok()) << signal << " " << loaded.message;
        EXPECT_EQ(opened.points[0].size() + 1, opened.lines().lineCount()) << signal;
        EXPECT_GE(opened.points[0].size(), 3u);
    }
}

// Every thermometer's file of `record --all` stays readable when the program is killed.
TEST_F(QevctlTest, RecordAllKilledLeavesEveryFileReadable)
{
    const auto folder = file("all");
    ChildProcess child = start({"--simulate=QEV00417,QEV00532,QEV00777", "record", "--all", "-o",
                                folder.string() + "/", "-i", "0.02"});
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 1000 && files.size() < 3; ++i) {
        files.clear();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".qev") files.push_back(entry.path());
        if (files.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(files.size(), 3u);
    for (const auto& path : files) ASSERT_TRUE(waitForLines(path, 4)) << path;
    child.kill();
    finish(std::move(child));
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::string text = readFile(path);
        EXPECT_TRUE(text.ends_with("\r\n"));
        const Opened opened(path);
        ASSERT_TRUE(opened.result.ok()) << opened.result.message;
        EXPECT_EQ(opened.points[0].size() + 1, opened.lines().lineCount());
        EXPECT_GE(opened.points[0].size(), 3u);
    }
}

// A full disk (here the process's file size limit) ends each thermometer's recording with the
// system's text and exit status 3, which the service restarts; the write-failure alarm is
// logged beside each file, whose lines stay readable.
TEST_F(QevctlTest, RecordOfAFullDiskFailsWithItsAlarmLogged)
{
    const auto folder = file("full");
    std::filesystem::create_directory(folder);
    Outcome run;
    {
        // Room for the events on standard error too.
        FileSizeLimit limit(4000);
        QEV_REQUIRE_FILE_SIZE_LIMIT(limit);
        run = finish(start({"--simulate=QEV00417,QEV00532", "record", "--all", "-o",
                            folder.string() + "/", "-i", "0", "--duration", "60"}));
    }
    EXPECT_EQ(run.exitCode, 3) << run.err;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".qev") files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    for (const auto& path : files) {
        const std::string serial = path.filename().string().substr(0, 8);
        SCOPED_TRACE(serial);
        EXPECT_NE(run.err.find(serial + ": alarm the recording's file failed"), std::string::npos)
            << run.err;
        core::FileError error;
        const auto alarms = core::readAlarmFile(core::alarmsPath(path), error);
        ASSERT_TRUE(alarms) << error.message();
        ASSERT_FALSE(alarms->events.empty());
        EXPECT_EQ(alarms->events.front().rule, core::AlarmRule::WriteFailure);
        EXPECT_NE(alarms->events.front().detail.find("File too large"), std::string::npos)
            << alarms->events.front().detail;
        const Opened opened(path);
        ASSERT_TRUE(opened.result.ok()) << opened.result.message;
        EXPECT_GE(opened.points[0].size(), 10u);
    }
}

// A thermometer another program holds (here a running record) is listed busy with that
// program's name and pid, and every command that needs it says so and exits 2 instead of
// reading the other program's answers; its simulated flash (QEV_SIM_FLASH) is written by one
// program at a time, so nothing written beside the other program is silently lost.
TEST_F(QevctlTest, ThermometerInUseElsewhereIsBusyAndRefused)
{
    const auto path = file("held.qev");
    ChildProcess holder =
        start({"--simulate", "record", "-o", path.string(), "-i", "0.05"}, {}, {.tag = ".holder"});
    ASSERT_TRUE(waitForLines(path, 3));
    // Windows does not tell who holds a thermometer.
#ifdef _WIN32
    const std::string holderText = "";
    const std::string holderJson = "null";
#else
    const std::string holderText = " (qevctl, pid " + std::to_string(holder.id()) + ")";
    const std::string holderJson = std::to_string(holder.id());
#endif

    const Outcome list = qevctl({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\tbusy" + holderText + "\n"), std::string::npos) << list.out;
    const Outcome json = qevctl({"--json", "list"});
    EXPECT_NE(json.out.find("\"accessible\":true,\"busy\":true,\"pid\":" + holderJson + "}"),
              std::string::npos)
        << json.out;
    const std::vector<std::vector<std::string>> commands = {
        {"settings", "set", "log_time=7"},
        {"measure", "-n", "1"},
        {"-d", "SIM00001", "settings", "get"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        const Outcome refused = qevctl(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("in use by another program" + holderText), std::string::npos)
            << refused.err;
        EXPECT_TRUE(refused.out.empty()) << refused.out;
    }

#ifdef _WIN32
    holder.kill();  // (no console control event reaches it here, see above)
    finish(std::move(holder), ".holder");
#else
    holder.interrupt();
    EXPECT_EQ(finish(std::move(holder), ".holder").exitCode, 0);
#endif
    EXPECT_NE(qevctl({"list"}).out.find("\tok\n"), std::string::npos);
    ASSERT_EQ(qevctl({"settings", "set", "log_time=7"}).exitCode, 0);
    EXPECT_NE(qevctl({"settings", "get"}).out.find("log_time=7\n"), std::string::npos);
}

TEST_F(QevctlTest, SettingsFiltersFactorsAndReferenceRoundTrip)
{
    ASSERT_EQ(qevctl({"settings", "set", "log_time=5", "filter=1"}).exitCode, 0);
    const Outcome settings = qevctl({"settings", "get"});
    EXPECT_NE(settings.out.find("log_time=5\n"), std::string::npos) << settings.out;
    EXPECT_NE(settings.out.find("filter=1\n"), std::string::npos) << settings.out;
    EXPECT_NE(settings.out.find("sample_time=1\n"), std::string::npos) << settings.out;

    const Outcome dry = qevctl({"settings", "set", "unit=F", "--dry-run"});
    EXPECT_NE(dry.out.find("tunit F\n"), std::string::npos) << dry.out;
    EXPECT_NE(qevctl({"settings", "get"}).out.find("unit=C\n"), std::string::npos);

    EXPECT_EQ(qevctl({"--json", "filter", "set", "length1=20", "threshold2=0,25"}).out,
              "{\"result\":\"ok\"}\n");
    EXPECT_EQ(qevctl({"--json", "filter", "get"}).out,
              "{\"length1\":20,\"length2\":10,\"threshold1\":0.5,\"threshold1_text\":\"0.5\","
              "\"threshold2\":0.25,\"threshold2_text\":\"0.25\"}\n");

    const Outcome factorsDry = qevctl(
        {"factors", "set", "2", "99.98", "3,9079E-3", "-5.7804E-7", "-4.1647E-12", "--dry-run"});
    EXPECT_EQ(factorsDry.out, "set_tcoef 2 99.98 3.9079E-3 -5.7804E-7 -4.1647E-12\n");
    ASSERT_EQ(
        qevctl({"factors", "set", "2", "99.98", "3.9079E-3", "-5.7804E-7", "-4.1647E-12"}).exitCode,
        0);
    EXPECT_EQ(qevctl({"factors", "get", "2"}).out,
              "R0=99.98000\nA=3.907900E-03\nB=-5.780400E-07\nC=-4.164700E-12\n");
    EXPECT_EQ(qevctl({"factors", "get", "1"}).out,
              "R0=100.00000\nA=3.908300E-03\nB=-5.775000E-07\nC=-4.183000E-12\n");

    EXPECT_EQ(qevctl({"rref", "reset"}).out, "k=1.00000000\nb=0.000000\n");
    EXPECT_EQ(qevctl({"rref", "point", "1", "100", "--dry-run"}).out, "rclb 0 100\n");
}

TEST_F(QevctlTest, DeviceRefusalIsTenPlusTheResultCode)
{
    // No script stored: the device answers an error, the session's bad-answer code 3.
    const Outcome run = qevctl({"script", "start"});
    EXPECT_EQ(run.exitCode, 13) << run.err;
    // In the thermometer's own words, as the window tells it.
    EXPECT_NE(run.err.find("script start: error: no script (result 3)"), std::string::npos)
        << run.err;
    // A value the window's rules let by (no upper bound for a threshold) and the device refuses.
    EXPECT_EQ(qevctl({"filter", "set", "threshold1=150"}).exitCode, 13);
}

TEST_F(QevctlTest, LogReadIntoAQevFile)
{
    writeFile(file("SIM00001.flash"), threeRecords);
    const Outcome text = qevctl({"log", "read"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(lines(text.out).size(), 3u) << text.out;

    const auto path = file("log.qev");
    const Outcome run = qevctl({"log", "read", "--qev", path.string(), "--step", "3600"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Opened opened(path);
    ASSERT_TRUE(opened.result.ok());
    EXPECT_EQ(opened.lines().lineCount(), 4u);
    ASSERT_EQ(opened.points[0].size(), 3u);
    EXPECT_EQ(opened.points[0][1].first - opened.points[0][0].first, 3600);
    EXPECT_EQ(opened.points[0][1].second, 21.25);
    EXPECT_EQ(opened.points[2].size(), 2u);  // "inf" is no value
    EXPECT_TRUE(opened.points[1].empty());
    EXPECT_TRUE(opened.points[3].empty());

    // Without --step, the records lie the thermometer's own logging period apart.
    ASSERT_EQ(qevctl({"settings", "set", "log_time=15"}).exitCode, 0);
    const auto byPeriod = file("period.qev");
    ASSERT_EQ(qevctl({"log", "read", "--qev", byPeriod.string()}).exitCode, 0);
    const Opened byPeriodOpened(byPeriod);
    ASSERT_TRUE(byPeriodOpened.result.ok());
    ASSERT_EQ(byPeriodOpened.points[0].size(), 3u);
    EXPECT_EQ(byPeriodOpened.points[0][1].first - byPeriodOpened.points[0][0].first, 15);

    EXPECT_EQ(qevctl({"log", "clear"}).exitCode, 0);
    EXPECT_EQ(qevctl({"log", "read"}).out, "");
}

TEST_F(QevctlTest, ScriptOfTenThousandBytesWritesReadsAndVerifies)
{
    env_["QEV_SIM_PAGES"] = "64x256";
    std::string script(10000, '\0');
    std::mt19937 random(7);
    for (auto& byte : script) byte = static_cast<char>(random() & 0xff);
    writeFile(file("script.amx"), script);

    const Outcome write = qevctl({"script", "write", file("script.amx").string()});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    EXPECT_TRUE(write.err.empty()) << "no progress bar when stderr is no terminal";
    EXPECT_NE(qevctl({"script", "info"}).out.find("size=10000\n"), std::string::npos);
    ASSERT_EQ(qevctl({"script", "read", "-o", file("back.amx").string()}).exitCode, 0);
    EXPECT_EQ(readFile(file("back.amx")), script);
    EXPECT_EQ(qevctl({"script", "verify", file("script.amx").string()}).exitCode, 0);

    script[5000] = static_cast<char>(script[5000] ^ 1);
    writeFile(file("other.amx"), script);
    const Outcome differs = qevctl({"script", "verify", file("other.amx").string()});
    EXPECT_EQ(differs.exitCode, 3);
    EXPECT_NE(differs.err.find("byte 5000"), std::string::npos) << differs.err;

    EXPECT_EQ(qevctl({"script", "erase"}).exitCode, 0);
    EXPECT_NE(qevctl({"script", "info"}).out.find("size=0\n"), std::string::npos);
}

TEST_F(QevctlTest, ConsoleSendsLinesAndShowsAnswers)
{
    const Outcome run = qevctl({"console"}, "get_tcoef 1\nnonsense\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "100.00000 3.908300E-03 -5.775000E-07 -4.183000E-12\r\nerror: unknown command\r\n");
}

// The fit of a .clb file gives what the calculator window gives for it, and the same points
// as POINTS.csv give the same factors.
TEST_F(QevctlTest, FitMatchesTheCalculator)
{
    const core::CvdFactors truth{100.012, 3.9091e-3, -5.79e-7, -4.3e-12};
    core::CalibrationSheet sheet;
    sheet.temperatureSource = false;
    std::string csv = "# t_std;reading\n";
    const double temperatures[] = {-80, -40, -10, 0.01, 30, 100, 160, 230};
    int row = 1;
    for (double t : temperatures) {
        char standard[32], reading[32];
        std::snprintf(standard, sizeof standard, "%.3f", t);
        std::snprintf(reading, sizeof reading, "%.5f",
                      core::cvdResistance(truth, t) + 0.0003 * row);
        sheet.cell(row, core::CalibrationSheet::standardColumn) = standard;
        sheet.cell(row, core::CalibrationSheet::readingColumn) = reading;
        std::string line = std::string(standard) + ";" + reading + "\n";
        std::replace(line.begin(), line.end(), '.', ',');
        csv += line;
        ++row;
    }
    ASSERT_TRUE(core::saveClb(sheet, file("points.clb")).ok);
    writeFile(file("points.csv"), csv);

    core::CalibrationSheet window = sheet;
    const auto expected = core::calculate(window);
    ASSERT_TRUE(expected.ok());

    const Outcome clb = qevctl({"fit", file("points.clb").string()});
    ASSERT_EQ(clb.exitCode, 0) << clb.err;
    const auto out = lines(clb.out);
    ASSERT_EQ(out.size(), 4u + 8u + 1u) << clb.out;
    EXPECT_EQ(out[0], "R0 = " + window.newFactors[0]);
    EXPECT_EQ(out[3], "C = " + window.newFactors[3]);
    EXPECT_EQ(out[4], "row 1: \xCE\x94 = " + window.cell(1, core::CalibrationSheet::errorColumn));
    EXPECT_EQ(out[12], core::formatMaxError("|\xCE\x94max| = %1.3f in row %d", expected.maxError,
                                            expected.maxErrorRow));

    const Outcome points = qevctl({"fit", file("points.csv").string(), "--resistance"});
    EXPECT_EQ(points.out, clb.out) << points.err;

    // The factors as written, as JSON numbers.
    const Outcome json = qevctl({"--json", "fit", file("points.clb").string()});
    const auto r0 = json.out.find("\"R0\":");
    ASSERT_NE(r0, std::string::npos) << json.out;
    EXPECT_EQ(std::stod(json.out.substr(r0 + 5)), std::stod(window.newFactors[0])) << json.out;

    // Temperatures need the factors they were taken with.
    EXPECT_EQ(qevctl({"fit", file("points.csv").string()}).exitCode, 3);
    writeFile(file("few.csv"), "0;100\n10;103.9\n");
    const Outcome few = qevctl({"fit", file("few.csv").string(), "--resistance"});
    EXPECT_EQ(few.exitCode, 3);
    EXPECT_NE(few.err.find("Not enough data"), std::string::npos) << few.err;
}

// Every value is checked by the window's rules before anything is sent: exit 1, the field and
// what it allows named (as text, and with --json as the error object's "field").
TEST_F(QevctlTest, BadValuesNameTheFieldAndWhatItAllows)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* field;
        const char* allowed;
    };
    const Case cases[] = {
        {{"log", "read", "--qev", "x.qev", "--step", "abc"}, "step", "from 1 to 3600"},
        {{"log", "read", "--qev", "x.qev", "--step", "2.5"}, "step", "from 1 to 3600"},
        {{"log", "read", "--qev", "x.qev", "--step", "0"}, "step", "from 1 to 3600"},
        {{"log", "read", "--qev", "x.qev", "--step", "-5"}, "step", "from 1 to 3600"},
        {{"log", "read", "--qev", "x.qev", "--step", "5000"}, "step", "from 1 to 3600"},
        {{"measure", "-n", "abc"}, "count", "whole number from 0"},
        {{"measure", "-n", "1.5"}, "count", "whole number from 0"},
        {{"measure", "-i", "-1"}, "interval", "from 0 to 86400"},
        {{"measure", "-i", "inf"}, "interval", "from 0 to 86400"},
        {{"record", "-o", "r.qev", "--duration", "abc"}, "duration", "seconds from 0"},
        {{"record", "-o", "r.qev", "-i", "90000"}, "interval", "from 0 to 86400"},
        {{"settings", "set", "sample_time=abc", "--dry-run"}, "sample_time", "from 1 to 3600"},
        {{"settings", "set", "sample_time=0"}, "sample_time", "from 1 to 3600"},
        {{"settings", "set", "log_time=3601"}, "log_time", "from 1 to 3600"},
        {{"settings", "set", "shutdown_time=-5"}, "shutdown_time", "from 0 to 64800"},
        {{"settings", "set", "shutdown_time=64801"}, "shutdown_time", "from 0 to 64800"},
        {{"settings", "set", "unit=K"}, "unit", "C or F"},
        {{"settings", "set", "decimals=4"}, "decimals", "from 1 to 3"},
        {{"settings", "set", "script_autostart=2"}, "script_autostart", "0 or 1"},
        {{"settings", "set", "log_time=5", "filter=yes"}, "filter", "0 or 1"},
        {{"filter", "set", "length1=0"}, "length1", "from 1 to 100"},
        {{"filter", "set", "length2=101"}, "length2", "from 1 to 100"},
        {{"filter", "set", "threshold1=-0.5"}, "threshold1", "not below 0"},
        {{"filter", "set", "threshold2=abc"}, "threshold2", "not below 0"},
        {{"factors", "set", "1", "abc", "3.9E-3", "-5.7E-7", "-4.1E-12"}, "R0", "single precision"},
        {{"factors", "set", "2", "100", "1e39", "-5.7E-7", "-4.1E-12"}, "A", "single precision"},
        {{"factors", "set", "1", "100", "3.9E-3", "-5.7E-7", "inf", "--dry-run"},
         "C",
         "single precision"},
        {{"factors", "get", "3"}, "channel", "1 or 2"},
        {{"rref", "point", "3", "100"}, "point", "1 or 2"},
        {{"rref", "point", "1", "abc", "--dry-run"}, "resistance", "single precision"},
    };
    const std::string before = qevctl({"settings", "get"}).out + qevctl({"filter", "get"}).out;
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        const Outcome text = qevctl(c.args);
        EXPECT_EQ(text.exitCode, 1) << joined << text.err;
        EXPECT_EQ(text.err.rfind(std::string("qevctl: ") + c.field + " must be ", 0), 0u)
            << joined << text.err;
        EXPECT_NE(text.err.find(c.allowed), std::string::npos) << joined << text.err;
        EXPECT_TRUE(text.out.empty()) << joined << text.out;

        const Outcome json = qevctl(withJson(c.args));
        EXPECT_EQ(json.exitCode, 1) << joined;
        EXPECT_EQ(json.err.rfind("{\"error\":\"", 0), 0u) << joined << json.err;
        EXPECT_NE(json.err.find(std::string(",\"code\":1,\"field\":\"") + c.field + "\"}\n"),
                  std::string::npos)
            << joined << json.err;
    }
    EXPECT_EQ(qevctl({"settings", "get"}).out + qevctl({"filter", "get"}).out, before);
}

// A text that becomes one device line never carries a second command.
TEST_F(QevctlTest, LineBreaksNeverReachTheDevice)
{
    writeFile(file("SIM00001.flash"), threeRecords);
    const std::vector<std::vector<std::string>> cases = {
        {"script", "send", "hi\nlog clr"},
        {"script", "send", "hi\rlog clr"},
        {"settings", "set", "unit=C\nlog clr"},
        {"filter", "set", "threshold1=0.5\rlog clr"},
    };
    for (const auto& args : cases) {
        const Outcome run = qevctl(args);
        EXPECT_EQ(run.exitCode, 1) << args.back() << run.err;
        EXPECT_NE(run.err.find("line feed"), std::string::npos) << run.err;
    }
    EXPECT_EQ(lines(qevctl({"log", "read"}).out).size(), 3u);
}

#ifndef _WIN32  // FIFOs, device nodes, links and other users: POSIX only
// -o FILE and --qev FILE: a FIFO (or a character device) is written in place and stays what
// it is; "-" is standard output, with nothing else mixed into it.
TEST_F(QevctlTest, SpecialOutputFilesAreWrittenInPlace)
{
    writeFile(file("SIM00001.flash"), threeRecords);
    std::string script(300, '\0');
    for (std::size_t i = 0; i < script.size(); ++i) script[i] = static_cast<char>(i * 7);
    writeFile(file("script.amx"), script);
    ASSERT_EQ(qevctl({"script", "write", file("script.amx").string()}).exitCode, 0);
    const std::string logText = qevctl({"log", "read"}).out;
    ASSERT_EQ(lines(logText).size(), 3u);

    const auto qevSamples = [&](const std::string& text) {
        writeFile(file("check.qev"), text);
        const Opened opened(file("check.qev"));
        const bool ok = opened.result.ok();
        return ok ? opened.points[0].size() : std::size_t{0};
    };
    struct Case
    {
        std::vector<std::string> args;  // "@" stands for the output's name
        std::function<void(const std::string&)> expect;
    };
    const Case cases[] = {
        {{"log", "read", "-o", "@"}, [&](const std::string& out) { EXPECT_EQ(out, logText); }},
        {{"log", "read", "--qev", "@"},
         [&](const std::string& out) { EXPECT_EQ(qevSamples(out), 3u); }},
        {{"script", "read", "-o", "@"}, [&](const std::string& out) { EXPECT_EQ(out, script); }},
        {{"record", "-o", "@", "--duration", "0.25", "-i", "0.05"},
         [&](const std::string& out) { EXPECT_GE(qevSamples(out), 3u); }},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(c.args[0] + " " + c.args[1] + (json ? " --json" : ""));
            const auto fifo = file("out.fifo");
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            std::vector<std::string> toFifo = c.args, toStdout = c.args;
            std::replace(toFifo.begin(), toFifo.end(), std::string("@"), fifo.string());
            std::replace(toStdout.begin(), toStdout.end(), std::string("@"), std::string("-"));
            if (json) {
                toFifo = withJson(toFifo);
                toStdout = withJson(toStdout);
            }
            FifoReader reader(fifo);
            const Outcome written = qevctl(toFifo);
            EXPECT_EQ(written.exitCode, 0) << written.err;
            c.expect(reader.text());
            EXPECT_EQ(typeAt(fifo), S_IFIFO);
            ::unlink(fifo.c_str());

            const Outcome standard = qevctl(toStdout);
            EXPECT_EQ(standard.exitCode, 0) << standard.err;
            c.expect(standard.out);
        }
    }
    EXPECT_EQ(qevctl({"log", "read", "-o", "-", "--qev", "-"}).exitCode, 1);
}
#endif

#ifndef _WIN32  // FIFOs, device nodes, links and other users: POSIX only
// A link to a device is followed and the device written, never replaced; a link to a file
// gets its file replaced and stays a link. Run as an unprivileged user: a program that
// replaced the device would fail here instead of changing the system.
TEST_F(QevctlTest, LinksAreFollowedToTheDeviceNeverReplacingIt)
{
    writeFile(file("SIM00001.flash"), threeRecords);
    const auto toDevice = file("null-link");
    std::filesystem::create_symlink("/dev/null", toDevice);
    ASSERT_EQ(typeBehind(toDevice), S_IFCHR);
    const auto toFile = file("file-link");
    writeFile(file("old.txt"), "old");
    std::filesystem::create_symlink(file("old.txt"), toFile);
    // The unprivileged user's files.
    for (const char* name : {"old.txt", "SIM00001.flash"})
        std::filesystem::permissions(file(name), std::filesystem::perms::all &
                                                     ~std::filesystem::perms::owner_exec &
                                                     ~std::filesystem::perms::group_exec &
                                                     ~std::filesystem::perms::others_exec);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"log", "read", "-o", toDevice.string()},
             {"log", "read", "--qev", toDevice.string()},
             {"script", "read", "-o", toDevice.string()},
             {"record", "-o", toDevice.string(), "--duration", "0.1", "-i", "0.05"},
             {"log", "read", "-o", toFile.string()}}) {
        const Outcome run = qevctl(args, {}, {.unprivileged = true});
        EXPECT_EQ(run.exitCode, 0) << args[0] << " " << args[2] << run.err;
    }
    EXPECT_EQ(typeAt(toDevice), S_IFLNK);
    EXPECT_EQ(typeBehind(toDevice), S_IFCHR);
    EXPECT_EQ(typeAt(toFile), S_IFLNK);
    EXPECT_EQ(lines(readFile(file("old.txt"))).size(), 3u);
}
#endif

// Standard output that takes nothing (closed, or a full disk) fails the command with the
// system's text: nothing is lost silently.
TEST_F(QevctlTest, FailedWritesToStandardOutputAreExitThree)
{
    // Each writes more than the full disk's 120 bytes (its error, on stderr, fits).
    const std::vector<std::vector<std::string>> commands = {
        {"measure", "-n", "3", "-i", "0"},
        {"measure", "-n", "3", "-i", "0", "--format", "qev"},
        {"--json", "measure", "-n", "3", "-i", "0"},
        {"--json", "factors", "get", "1"},
        {"log", "read", "-o", "-"},
    };
    writeFile(file("SIM00001.flash"), threeRecords + threeRecords + threeRecords);
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const Outcome closed = qevctl(args, {}, {.closedStdout = true});
        EXPECT_EQ(closed.exitCode, 3) << closed.err;
        EXPECT_NE(closed.err.find("cannot write to standard output: Bad file descriptor"),
                  std::string::npos)
            << closed.err;
        Outcome full;
        {
            FileSizeLimit limit(120);
            QEV_REQUIRE_FILE_SIZE_LIMIT(limit);
            full = qevctl(args);
        }
        EXPECT_EQ(full.exitCode, 3) << full.err;
        EXPECT_NE(full.err.find("cannot write to standard output: File too large"),
                  std::string::npos)
            << full.err;
    }
}

// The lines of measure carry the absolute time with the offset, the serial and the units of
// the device's setting; the header the start time.
TEST_F(QevctlTest, MeasuredLinesCarryTimeSerialAndUnits)
{
#ifdef _WIN32
    env_["TZ"] = "IST-5:30";  // the C runtime's form of the same zone
#else
    env_["TZ"] = "<+0530>-5:30";
#endif
    ASSERT_EQ(qevctl({"settings", "set", "unit=F"}).exitCode, 0);
    const std::time_t before = std::time(nullptr);
    const Outcome csv = qevctl({"measure", "-n", "2", "-i", "0"});
    const Outcome json = qevctl({"--json", "measure", "-n", "2", "-i", "0"});
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    ASSERT_EQ(json.exitCode, 0) << json.err;

    // "2026-12-15T10:35:07.123+05:30" as seconds since 1970, or -1.
    const auto epochOf = [](const std::string& text) -> std::time_t {
        std::tm tm{};
        int millis = 0, offsetHours = 0, offsetMinutes = 0;
        char sign = 0;
        if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &tm.tm_year,
                        &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &millis,
                        &sign, &offsetHours, &offsetMinutes) != 10 ||
            text.size() != 29)
            return -1;
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        const int offset = (offsetHours * 60 + offsetMinutes) * 60 * (sign == '-' ? -1 : 1);
#ifdef _WIN32
        return ::_mkgmtime(&tm) - offset;
#else
        return ::timegm(&tm) - offset;
#endif
    };
    const auto plausible = [&](const std::string& time) {
        const std::time_t t = epochOf(time);
        return time.ends_with("+05:30") && t >= before - 1 && t <= after + 1;
    };

    const auto csvLines = lines(csv.out);
    ASSERT_EQ(csvLines.size(), 4u) << csv.out;
    EXPECT_EQ(csvLines[0].substr(0, 8), "# start=");
    EXPECT_TRUE(plausible(csvLines[0].substr(8, 29))) << csvLines[0];
    EXPECT_TRUE(csvLines[0].ends_with(" serial=SIM00001")) << csvLines[0];
    EXPECT_EQ(csvLines[1], "time,elapsed_s,serial,T1_degF,R1_ohm,T2_degF,R2_ohm");
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_TRUE(plausible(csvLines[i].substr(0, 29))) << csvLines[i];
        EXPECT_NE(csvLines[i].find(",SIM00001,"), std::string::npos) << csvLines[i];
    }

    const auto jsonLines = lines(json.out);
    ASSERT_EQ(jsonLines.size(), 3u) << json.out;
    EXPECT_TRUE(plausible(jsonLines[0].substr(10, 29))) << jsonLines[0];
    EXPECT_EQ(jsonLines[0].substr(39), "\",\"serial\":\"SIM00001\"}");
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(plausible(jsonLines[i].substr(9, 29))) << jsonLines[i];
        for (const char* key : {"\"serial\":\"SIM00001\"", "\"T1_degF\":", "\"R1_ohm\":",
                                "\"T2_degF\":", "\"R2_ohm\":", "\"elapsed\":"})
            EXPECT_NE(jsonLines[i].find(key), std::string::npos) << key << " " << jsonLines[i];
    }
}

// With --json: numbers as numbers (the device's text beside those that may round), one value
// by its key, and every error as one JSON object on stderr.
TEST_F(QevctlTest, JsonForScripts)
{
    ASSERT_EQ(
        qevctl({"factors", "set", "1", "99.9999", "3.9083E-3", "-5.775E-7", "-4.183E-12"}).exitCode,
        0);
    const Outcome factors = qevctl({"--json", "factors", "get", "1"});
    EXPECT_EQ(
        factors.out,
        "{\"R0\":99.9999,\"R0_text\":\"99.99990\",\"A\":0.0039083,\"A_text\":\"3.908300E-03\","
        "\"B\":-5.775e-07,\"B_text\":\"-5.775000E-07\",\"C\":-4.183e-12,"
        "\"C_text\":\"-4.183000E-12\"}\n");
    EXPECT_EQ(qevctl({"--json", "rref", "get"}).out,
              "{\"k\":1,\"k_text\":\"1.00000000\",\"b\":0,\"b_text\":\"0.000000\"}\n");
    EXPECT_EQ(qevctl({"--json", "settings", "get"}).out,
              "{\"sample_time\":1,\"log_time\":60,\"shutdown_time\":0,\"unit\":\"C\","
              "\"decimals\":3,\"script_autostart\":0,\"filter\":0}\n");
    EXPECT_EQ(qevctl({"--json", "script", "info"}).out, "{\"size\":0,\"running\":0,\"error\":0}\n");

    EXPECT_EQ(qevctl({"settings", "get", "log_time"}).out, "60\n");
    EXPECT_EQ(qevctl({"settings", "get", "unit", "log_time"}).out, "unit=C\nlog_time=60\n");
    EXPECT_EQ(qevctl({"--json", "settings", "get", "decimals"}).out, "{\"decimals\":3}\n");
    EXPECT_EQ(qevctl({"filter", "get", "threshold1"}).out, "0.5\n");
    const Outcome unknown = qevctl({"settings", "get", "colour"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("sample_time, log_time"), std::string::npos) << unknown.err;

    struct Case
    {
        std::vector<std::string> args;
        int code;
        const char* error;
    };
    const Case errors[] = {
        {{"bogus"}, 1, "subcommand"},
        {{"-d", "QEV99999", "measure"}, 2, "no thermometer with the serial number QEV99999"},
        {{"script", "start"}, 13, "script start: error: no script"},
        {{"script", "write", file("missing.amx").string()}, 3, "missing.amx"},
    };
    for (const Case& c : errors) {
        const Outcome run = qevctl(withJson(c.args));
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(run.err.rfind("{\"error\":\"", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.ends_with(",\"code\":" + std::to_string(c.code) + "}\n")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Every command and subcommand says what it does in --help.
TEST_F(QevctlTest, EverySubcommandHasAHelpText)
{
    const std::vector<std::vector<std::string>> commands = {
        {}, {"script"}, {"settings"}, {"filter"}, {"factors"}, {"rref"}, {"log"}};
    for (const auto& command : commands) {
        auto args = command;
        args.push_back("--help");
        const Outcome help = finish(start(args));
        EXPECT_EQ(help.exitCode, 0) << help.err;
        const auto helpLines = lines(help.out);
        const auto from = std::find(helpLines.begin(), helpLines.end(), "Subcommands:");
        ASSERT_NE(from, helpLines.end()) << help.out;
        int listed = 0;
        for (auto it = from + 1; it != helpLines.end() && !it->empty(); ++it, ++listed) {
            const std::string description(
                core::trimmed(it->substr(std::min<std::size_t>(it->size(), 30))));
            EXPECT_FALSE(description.empty()) << *it;
        }
        EXPECT_GE(listed, 2) << help.out;
    }
    const Outcome record = finish(start({"record", "--help"}));
    EXPECT_NE(record.out.find("tried up to 3 more times"), std::string::npos) << record.out;
}

#ifndef _WIN32  // FIFOs, device nodes, links and other users: POSIX only
// Input files are read only when they are regular files no larger than they can be: a FIFO
// does not block, /dev/zero is not read, a script larger than any flash is refused unread.
TEST_F(QevctlTest, SpecialInputFilesAreRefused)
{
    const auto fifo = file("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = file("zero");
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto huge = file("huge.amx");
    writeFile(huge, "");
    std::filesystem::resize_file(huge, 4 * 1024 * 1024 + 1);
    struct Case
    {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"script", "write", fifo.string()}, "not a regular file"},
        {{"script", "verify", zero.string()}, "not a regular file"},
        {{"script", "write", huge.string()}, "larger than 4194304 bytes"},
        {{"script", "write", dir_.path().string()}, "Is a directory"},
        {{"fit", fifo.string(), "--resistance"}, "not a regular file"},
        {{"fit", zero.string() + ".clb"}, "No such file"},
    };
    for (const Case& c : cases) {
        const Outcome run = qevctl(c.args);
        EXPECT_EQ(run.exitCode, 3) << c.args[1] << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.args[1] << run.err;
    }
    EXPECT_EQ(qevctl({"script", "info"}).out.find("size=0\n"), 0u);
}
#endif

}  // namespace

namespace {

constexpr core::CvdFactors referenceTruth{100.0183, 3.90872E-3, -5.7712E-7, -4.2051E-12};
constexpr core::CvdFactors sensorTruth{99.9768, 3.90791E-3, -5.7804E-7, -4.1647E-12};

// The number after `key` in a JSON text (NaN when it is missing or not a number).
double jsonValue(const std::string& json, const std::string& key, std::size_t from = 0)
{
    const auto at = json.find("\"" + key + "\":", from);
    if (at == std::string::npos) return std::nan("");
    const char* start = json.c_str() + at + key.size() + 3;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? std::nan("") : value;
}

#if QEV_MQTT
// qevctl and a broker of the test's own: what record --mqtt and publish send (every sample, in
// order, with its serial, time and units; the retained status), a broker restart in the middle,
// the last will when qevctl is killed, TLS and the password's file or variable.
class QevctlBrokerTest : public QevctlTest
{
protected:
    void SetUp() override
    {
        QevctlTest::SetUp();
        std::filesystem::create_directories(file("broker"));
        broker_ = std::make_unique<MosquittoBroker>(file("broker"));
    }

    core::BrokerConnection connection() const
    {
        core::BrokerConnection connection;
        connection.url = *core::parseBrokerUrl(broker_->url("lab"));
        connection.retryFirst = std::chrono::milliseconds(100);
        connection.retryLongest = std::chrono::milliseconds(300);
        if (connection.url.tls) {
            connection.caFile = broker_->tls().ca.string();
            connection.username = "lab";
            connection.password = password;
        }
        return connection;
    }

    // Subscribes to everything under lab/ (persistent: what comes while the broker restarts is
    // kept for it).
    void subscribe()
    {
        core::SubscriberOptions options;
        options.topics = {"lab/#"};
        options.persistentSession = true;
        options.message = [this](const core::ReceivedMessage& message) {
            std::lock_guard lock(mutex_);
            received_.push_back(message);
        };
        subscriber_ =
            std::make_unique<core::MqttSubscriber>(connection(), "qevctl-test-subscriber", options);
        ASSERT_TRUE(
            waitFor([&] { return subscriber_->link().state == core::LinkState::Connected; }));
    }

    static bool waitFor(const std::function<bool()>& done, int seconds = 10)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    std::vector<core::ReceivedMessage> on(const std::string& topic)
    {
        std::lock_guard lock(mutex_);
        std::vector<core::ReceivedMessage> found;
        for (const auto& message : received_)
            if (message.topic == topic) found.push_back(message);
        return found;
    }
    // The samples received, each once: a repeat (QoS 1 after the broker's restart) dropped by
    // its seq, as a subscriber that stores them does; `repeats` counts those dropped.
    std::vector<core::SampleMessage> samples(std::size_t* repeats = nullptr,
                                             const std::string& serial = "SIM00001")
    {
        std::vector<core::SampleMessage> kept;
        std::size_t dropped = 0;
        for (const auto& message : on("lab/" + serial + "/sample")) {
            const auto sample = core::parseSampleMessage(message.payload);
            EXPECT_TRUE(sample) << message.payload;
            if (!sample) continue;
            if (!kept.empty() && sample->seq <= kept.back().seq) {
                ++dropped;
                continue;
            }
            kept.push_back(*sample);
        }
        if (repeats) *repeats = dropped;
        return kept;
    }
    std::optional<core::StatusMessage> lastStatus(const std::string& serial = "SIM00001")
    {
        const auto statuses = on("lab/" + serial + "/status");
        if (statuses.empty()) return std::nullopt;
        return core::parseStatusMessage(statuses.back().payload);
    }

    static void expectInOrderFromOne(const std::vector<core::SampleMessage>& samples)
    {
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i].seq, static_cast<long long>(i) + 1);
    }

    static constexpr const char* password = "lab pass 7";
    std::unique_ptr<MosquittoBroker> broker_;
    // What the subscriber's thread fills: the subscriber (its thread) goes first.
    std::mutex mutex_;
    std::vector<core::ReceivedMessage> received_;
    std::unique_ptr<core::MqttSubscriber> subscriber_;
};

// Every sample of the file reaches the subscriber with its serial, time, values and units, in
// order; the status is online with the program and both channels' factors while it records and
// offline after a clean end.
TEST_F(QevctlBrokerTest, RecordPublishesEverySampleAndItsStatus)
{
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    subscribe();
    const auto path = file("run.qev");
    const Outcome run = qevctl({"record", "-o", path.string(), "--duration", "0.55", "-i", "0.1",
                                "--mqtt", broker_->url("lab")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Opened opened(path);
    ASSERT_TRUE(opened.result.ok());
    const std::size_t count = opened.recording.samples().size();
    ASSERT_GE(count, 3u);
    ASSERT_TRUE(waitFor([&] { return samples().size() >= count; }));
    const auto sent = samples();
    ASSERT_EQ(sent.size(), count);
    expectInOrderFromOne(sent);
    for (std::size_t i = 0; i < count; ++i) {
        const core::Sample& recorded = opened.recording.samples()[i];
        EXPECT_FLOAT_EQ(sent[i].values[0], recorded.values[0]);
        EXPECT_FLOAT_EQ(sent[i].values[3], recorded.values[3]);
        // The line keeps whole seconds of the same elapsed time.
        EXPECT_EQ(std::floor(sent[i].elapsed + 5e-4),
                  std::floor(opened.recording.recordingTime(recorded.time) + 5e-4));
        EXPECT_EQ(sent[i].unitT, "C");
        EXPECT_NEAR(sent[i].time, static_cast<double>(std::time(nullptr)), 30);
    }
    const auto statuses = on("lab/SIM00001/status");
    ASSERT_GE(statuses.size(), 2u);
    const auto online = core::parseStatusMessage(statuses.front().payload);
    ASSERT_TRUE(online);
    EXPECT_TRUE(online->online);
    EXPECT_EQ(online->program, "qevctl");
    EXPECT_DOUBLE_EQ(online->pollPeriod, 0.1);
    EXPECT_TRUE(online->factors[0] && online->factors[1]);
    EXPECT_FALSE(lastStatus()->online);
    EXPECT_EQ(core::readAcknowledged(path, "lab/SIM00001/sample"), static_cast<long long>(count));
}

// record --all: every thermometer publishes its own recording, each from seq 1, with the
// times of the shared tick; each status says online, then offline.
TEST_F(QevctlBrokerTest, RecordAllPublishesEveryThermometer)
{
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    subscribe();
    const auto folder = file("runs");
    const Outcome run = finish(
        start({"--simulate=QEV00417,QEV00532", "record", "--all", "-o", folder.string() + "/",
               "--duration", "0.55", "-i", "0.1", "--mqtt", broker_->url("lab")}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::vector<core::SampleMessage>> sent;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".qev") continue;
        const std::string serial = entry.path().filename().string().substr(0, 8);
        const Opened opened(entry.path());
        const std::size_t count = opened.recording.samples().size();
        ASSERT_GE(count, 3u) << serial;
        ASSERT_TRUE(waitFor([&] { return samples(nullptr, serial).size() >= count; })) << serial;
        sent[serial] = samples(nullptr, serial);
        EXPECT_EQ(sent[serial].size(), count) << serial;
        expectInOrderFromOne(sent[serial]);
        const auto statuses = on("lab/" + serial + "/status");
        ASSERT_GE(statuses.size(), 2u) << serial;
        EXPECT_TRUE(core::parseStatusMessage(statuses.front().payload)->online);
        EXPECT_FALSE(core::parseStatusMessage(statuses.back().payload)->online);
    }
    ASSERT_EQ(sent.size(), 2u);
    const auto& first = sent["QEV00417"];
    const auto& second = sent["QEV00532"];
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i)
        EXPECT_DOUBLE_EQ(first[i].elapsed, second[i].elapsed) << "one time base, seq " << i + 1;
}

// The broker stops in the middle of a recording and comes back: what was recorded meanwhile
// follows in order, nothing lost, nothing repeated of what the broker had not delivered.
TEST_F(QevctlBrokerTest, ABrokerRestartInTheMiddleLosesNothing)
{
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    subscribe();
    const auto path = file("run.qev");
    ChildProcess child = start(
        {"--simulate", "record", "-o", path.string(), "-i", "0.1", "--mqtt", broker_->url("lab")});
    ASSERT_TRUE(waitFor([&] { return samples().size() >= 3; }));
    broker_->stop();
    const std::size_t before = samples().size();
    // Ten samples recorded while the broker is away.
    const auto lineCount = [&] { return lines(readFile(path)).size(); };
    ASSERT_TRUE(waitFor(
        [&] { return readFile(file("stderr")).find("disconnected") != std::string::npos; }));
    const std::size_t atStop = lineCount();
    ASSERT_TRUE(waitFor([&] { return lineCount() >= atStop + 10; }));
    ASSERT_TRUE(broker_->restart()) << broker_->failure();
    ASSERT_TRUE(waitFor([&] { return samples().size() >= atStop + 12; }));
    ::kill(child.id(), SIGTERM);
    const Outcome run = finish(std::move(child));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Opened opened(path);
    const std::size_t count = opened.recording.samples().size();
    ASSERT_TRUE(waitFor([&] { return samples().size() >= count; }));
    std::size_t repeats = 0;
    const auto sent = samples(&repeats);
    EXPECT_EQ(sent.size(), count);
    expectInOrderFromOne(sent);
    EXPECT_LE(repeats, before) << "only what the broker had delivered before it stopped";
    EXPECT_NE(run.err.find("disconnected"), std::string::npos) << run.err;
}

// Killed, qevctl says no goodbye: the broker's last will sets the retained status offline.
TEST_F(QevctlBrokerTest, ALastWillSaysOfflineWhenQevctlIsKilled)
{
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    subscribe();
    ChildProcess child =
        start({"--simulate", "publish", "-i", "0.1", "--mqtt", broker_->url("lab")});
    ASSERT_TRUE(waitFor([&] { return samples().size() >= 2; }));
    ASSERT_TRUE(lastStatus() && lastStatus()->online);
    child.kill();
    finish(std::move(child));
    ASSERT_TRUE(waitFor([&] {
        const auto status = lastStatus();
        return status && !status->online;
    }));
    EXPECT_EQ(lastStatus()->serial, "SIM00001");
    // Retained: a newcomer hears offline.
    std::vector<std::string> heard;
    std::mutex heardMutex;
    core::SubscriberOptions options;
    options.topics = {"lab/SIM00001/status"};
    options.message = [&](const core::ReceivedMessage& message) {
        std::lock_guard lock(heardMutex);
        if (message.retained) heard.push_back(message.payload);
    };
    core::MqttSubscriber newcomer(connection(), "qevctl-test-late", options);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(heardMutex);
        return !heard.empty();
    }));
    std::lock_guard lock(heardMutex);
    EXPECT_FALSE(core::parseStatusMessage(heard.front())->online);
}

// TLS with the test's CA and a password file of mode 0600 or the environment's variable; a file
// others may read, a wrong password and a URL with a password in it are refused.
TEST_F(QevctlBrokerTest, TlsAndThePasswordFromAFileOrTheEnvironment)
{
    if (::access(MosquittoBroker::program, X_OK) != 0)
        GTEST_SKIP() << "mosquitto cannot be started: it is not installed";
    ASSERT_TRUE(broker_->enableTls()) << broker_->failure();
    ASSERT_TRUE(broker_->addUser("lab", password)) << broker_->failure();
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    subscribe();
    const std::string url = broker_->url("lab");
    const std::string ca = broker_->tls().ca.string();
    writeFile(file("password"), std::string(password) + "\n");
    ::chmod(file("password").c_str(), 0600);
    const Outcome fromFile =
        qevctl({"publish", "--duration", "0.25", "-i", "0.1", "--mqtt", url, "--mqtt-ca", ca,
                "--mqtt-user", "lab", "--mqtt-password-file", file("password").string()});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    ASSERT_TRUE(waitFor([&] { return samples().size() >= 2; }));
    EXPECT_NE(fromFile.err.find("connected"), std::string::npos) << fromFile.err;

    env_[cli::passwordVariable] = password;
    const Outcome fromVariable = qevctl({"publish", "--duration", "0.25", "-i", "0.1", "--mqtt",
                                         url, "--mqtt-ca", ca, "--mqtt-user", "lab"});
    ASSERT_EQ(fromVariable.exitCode, 0) << fromVariable.err;
    ASSERT_TRUE(waitFor([&] { return on("lab/SIM00001/status").size() >= 4; }));

    env_[cli::passwordVariable] = "wrong";
    const Outcome wrong = qevctl({"publish", "--duration", "0.3", "-i", "0.1", "--mqtt", url,
                                  "--mqtt-ca", ca, "--mqtt-user", "lab"});
    EXPECT_NE(wrong.err.find("not authorised"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("were not acknowledged"), std::string::npos) << wrong.err;

    ::chmod(file("password").c_str(), 0644);
    const Outcome readable =
        qevctl({"publish", "--duration", "0.2", "--mqtt", url, "--mqtt-ca", ca, "--mqtt-user",
                "lab", "--mqtt-password-file", file("password").string()});
    EXPECT_EQ(readable.exitCode, 3);
    EXPECT_NE(readable.err.find("may be read by others"), std::string::npos) << readable.err;
    const Outcome inUrl = qevctl({"publish", "--duration", "0.2", "--mqtt",
                                  "mqtts://lab:" + std::string("x") + "@127.0.0.1/lab"});
    EXPECT_EQ(inUrl.exitCode, 1);
    EXPECT_NE(inUrl.err.find("password"), std::string::npos) << inUrl.err;
}
#endif

}  // namespace

// The register of standards from the command line, in the file the window reads.
TEST_F(QevctlTest, StandardRegisterListAddShowRemove)
{
    const std::string folder = dir_.path().string();
    const Outcome added = qevctl(
        {"standard", "--data-folder", folder, "add", "REF-100", "--type", "Pt100 reference",
         "--cvd", "100.0183,3.90872E-3,-5.7712E-7,-4.2051E-12", "--certificate", "C-117",
         "--calibrated", "2025-06-01", "--due", "2026-06-01", "--u", "0.002", "--range=-50..200"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const Outcome sprt = qevctl({"--json", "standard", "--data-folder", folder, "add", "SPRT-1",
                                 "--rtpw", "25.54321", "--subrange", "4=-1.2e-4,-1e-5",
                                 "--subrange", "7=-1.2e-4,-1.1e-5,2e-6"});
    ASSERT_EQ(sprt.exitCode, 0) << sprt.err;
    EXPECT_EQ(sprt.out, "{\"result\":\"ok\"}\n");
    const core::StandardsLoad load = core::loadStandards(core::standardsFile(dir_.path()));
    ASSERT_EQ(load.standards.size(), 2u);
    EXPECT_EQ(load.standards[0].cvd, referenceTruth);
    EXPECT_EQ(load.standards[0].rangeHigh, 200);
    EXPECT_EQ(load.standards[1].its90.size(), 2u);
    EXPECT_EQ(load.standards[1].its90[1].coefficients,
              (std::vector<double>{-1.2e-4, -1.1e-5, 2e-6}));

    // An ID once; --replace replaces it.
    EXPECT_EQ(
        qevctl({"standard", "--data-folder", folder, "add", "ref-100", "--cvd", "100,0.0039,0,0"})
            .exitCode,
        3);
    EXPECT_EQ(qevctl({"standard", "--data-folder", folder, "add", "SPRT-1", "--rtpw", "25.5",
                      "--subrange", "7=-1.2e-4", "--replace"})
                  .exitCode,
              1);  // subrange 7 takes three coefficients
    const Outcome list = qevctl({"standard", "--data-folder", folder, "list"});
    EXPECT_EQ(lines(list.out).size(), 2u) << list.out;
    EXPECT_NE(list.out.find("REF-100"), std::string::npos);
    const Outcome show = qevctl({"--json", "standard", "--data-folder", folder, "show", "ref-100"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(jsonValue(show.out, "R0"), 100.0183);
    EXPECT_EQ(jsonValue(show.out, "U"), 0.002);
    EXPECT_EQ(qevctl({"standard", "--data-folder", folder, "remove", "SPRT-1"}).exitCode, 0);
    EXPECT_EQ(qevctl({"standard", "--data-folder", folder, "show", "SPRT-1"}).exitCode, 3);
    EXPECT_EQ(qevctl({"standard", "--data-folder", folder, "add", "X", "--cvd", "1,2,3"}).exitCode,
              1);
}

TEST_F(QevctlTest, Its90ReferenceAndTemperature)
{
    const Outcome gallium = qevctl({"--json", "its90", "reference", "29.7646"});
    ASSERT_EQ(gallium.exitCode, 0) << gallium.err;
    EXPECT_NEAR(jsonValue(gallium.out, "Wr"), 1.11813889, 0.5e-8);
    // At the triple point of water to the eighth decimal the text's constants carry.
    EXPECT_EQ(qevctl({"its90", "reference", "0.01"}).out.substr(0, 10), "0.99999999");
    EXPECT_EQ(qevctl({"its90", "reference", "1000"}).exitCode, 1);

    const core::Its90Calibration sprt{4, 25.54321, {-1.2e-4, -1e-5}};
    const double r = *core::its90Resistance(sprt, -100);
    char ohms[32];
    std::snprintf(ohms, sizeof ohms, "%.9f", r);
    const Outcome t = qevctl({"--json", "its90", "temperature", "--rtpw", "25.54321", "--range",
                              "-189.3442..0.01", "--coefficients", "-1.2e-4,-1e-5", ohms});
    ASSERT_EQ(t.exitCode, 0) << t.err;
    EXPECT_NEAR(jsonValue(t.out, "t90"), -100, 1e-6);
    EXPECT_EQ(jsonValue(t.out, "subrange"), 4);
    EXPECT_EQ(qevctl({"its90", "temperature", "--rtpw", "25.5", "--range", "0..100",
                      "--coefficients", "1e-4", "30"})
                  .exitCode,
              1);
    EXPECT_EQ(qevctl({"its90", "temperature", "--rtpw", "25.5", "--range", "0..660.323",
                      "--coefficients", "1e-4", "30"})
                  .exitCode,
              1);  // subrange 7 takes three
}

// R_ref;R_uut;u lines through a registered standard: the factors, their uncertainties and
// correlations, the degrees of freedom, chi-squared and u(t) as JSON numbers.
TEST_F(QevctlTest, FitThroughAStandardWithUncertainties)
{
    const std::string folder = dir_.path().string();
    ASSERT_EQ(qevctl({"standard", "--data-folder", folder, "add", "REF-100", "--cvd",
                      "100.0183,3.90872E-3,-5.7712E-7,-4.2051E-12", "--u", "0.002"})
                  .exitCode,
              0);
    std::string csv;
    const double temperatures[] = {-40, 0, 50, 100, 150, 200};
    for (std::size_t i = 0; i < std::size(temperatures); ++i) {
        char line[96];
        std::snprintf(
            line, sizeof line, "%.6f;%.6f;0.0005\n",
            core::cvdResistance(referenceTruth, temperatures[i]),
            core::cvdResistance(sensorTruth, temperatures[i]) + 0.0001 * std::sin(1.3 * i));
        csv += line;
    }
    writeFile(file("points.csv"), csv);
    const Outcome json = qevctl({"--json", "fit", file("points.csv").string(), "--standard",
                                 "REF-100", "--data-folder", folder, "--table", "50"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NEAR(jsonValue(json.out, "R0"), sensorTruth.r0, 0.0005) << json.out;
    const auto u = json.out.find("\"u\":{");
    ASSERT_NE(u, std::string::npos) << json.out;
    EXPECT_GT(jsonValue(json.out, "R0", u), 0);
    EXPECT_GT(jsonValue(json.out, "C", u), 0);
    EXPECT_EQ(jsonValue(json.out, "dof"), 2);
    EXPECT_GE(jsonValue(json.out, "chi2"), 0);
    EXPECT_NE(json.out.find("\"correlation\":[[1,"), std::string::npos) << json.out;
    // u(t): the shared 1 mK of the standard at least, inside and beyond the points.
    const auto profile = json.out.find("\"u_t\":[{\"t\":");
    ASSERT_NE(profile, std::string::npos);
    EXPECT_GE(jsonValue(json.out, "u", profile), 0.001);
    EXPECT_NE(json.out.find("\"inside\":false"), std::string::npos);
    EXPECT_NE(json.out.find("\"inside\":true"), std::string::npos);
    const auto points = json.out.find("\"points\":[");
    EXPECT_NEAR(jsonValue(json.out, "standard", points), -40, 1e-6);
    EXPECT_NEAR(jsonValue(json.out, "u", points), std::hypot(0.0005, 0.001), 1e-6);
    EXPECT_NE(json.out.find("\"table\":[{\"t\":-40,"), std::string::npos) << json.out;

    // The same in words; the calculator's lines come first, as they always did.
    const Outcome text = qevctl(
        {"fit", file("points.csv").string(), "--standard", "REF-100", "--data-folder", folder});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto out = lines(text.out);
    EXPECT_EQ(out[0].rfind("R0 = ", 0), 0u);
    EXPECT_NE(text.out.find("dof = 2, chi2 = "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("u(t), k = 1"), std::string::npos);

    // One uncertainty for every point instead of a third column; the weighted fit.
    writeFile(file("two.csv"), "-40;84.27;\n");
    EXPECT_EQ(qevctl({"fit", file("two.csv").string(), "--resistance"}).exitCode, 3);
    const Outcome weighted =
        qevctl({"--json", "fit", file("points.csv").string(), "--standard", "REF-100",
                "--data-folder", folder, "--weighted", "--uncertainty", "0.01"});
    ASSERT_EQ(weighted.exitCode, 0) << weighted.err;
    EXPECT_NE(weighted.out.find("weighted by the points"), std::string::npos) << weighted.out;
    EXPECT_EQ(
        qevctl({"fit", file("points.csv").string(), "--standard", "NONE", "--data-folder", folder})
            .exitCode,
        3);
}

TEST_F(QevctlTest, FitOfAnSprtSubrange)
{
    const core::Its90Calibration sprt{7, 25.54321, {-1.2e-4, -1.1e-5, 2e-6}};
    std::string csv;
    for (const double t : {0.01, 156.5985, 231.928, 419.527, 660.323}) {
        char line[64];
        std::snprintf(line, sizeof line, "%.4f;%.8f\n", t, *core::its90Resistance(sprt, t));
        csv += line;
    }
    writeFile(file("sprt.csv"), csv);
    const Outcome json = qevctl({"--json", "fit", file("sprt.csv").string(), "--resistance",
                                 "--its90", "0..660.323", "--rtpw", "25.54321"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    ASSERT_EQ(json.out.rfind("{\"coefficients\":{\"a\":", 0), 0u) << json.out;
    EXPECT_NEAR(jsonValue(json.out, "a"), -1.2e-4, 1e-9);
    EXPECT_NEAR(jsonValue(json.out, "b"), -1.1e-5, 1e-9);
    EXPECT_NEAR(jsonValue(json.out, "c"), 2e-6, 1e-9);
    EXPECT_EQ(jsonValue(json.out, "subrange"), 7);
    EXPECT_EQ(jsonValue(json.out, "dof"), 2);
    EXPECT_NE(json.out.find("\"points\":[{\"row\":1"), std::string::npos);
    const Outcome text = qevctl({"fit", file("sprt.csv").string(), "--resistance", "--its90",
                                 "0..660.323", "--rtpw", "25.54321"});
    EXPECT_EQ(lines(text.out)[0].rfind("a = -1.2", 0), 0u) << text.out;

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--its90", "0..100", "--rtpw", "25.5"},
          std::vector<std::string>{"--its90", "0..660.323"},
          std::vector<std::string>{"--uncertainty", "x"}, std::vector<std::string>{"--iec", "Z"}}) {
        std::vector<std::string> args{"fit", file("sprt.csv").string(), "--resistance"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(qevctl(args).exitCode, 1) << bad[0];
    }
}

// The report of a fit, its number from the laboratory's prefix, and the calibration kept in
// the sensor's history beside the register.
TEST_F(QevctlTest, FitWritesTheReportAndKeepsTheHistory)
{
#if !QEV_HAS_REPORT
    GTEST_SKIP() << "qevctl is built without reports";
#endif
    const std::string folder = dir_.path().string();
    writeFile(file("qev.ini"), "[Laboratory]\r\nName=Temperature lab\r\nReportPrefix=TL-\r\n");
    writeFile(file("pt77.clbx"), "[Certificate]\r\nSensorId=PT-77\r\nCustomer=Customer Ltd\r\n");
    std::string csv;
    for (const double t : {-40.0, 0.0, 50.0, 100.0, 150.0})
        csv += std::to_string(t) + ";" + std::to_string(core::cvdResistance(sensorTruth, t)) +
               ";0.001\n";
    writeFile(file("points.csv"), csv);
    for (const char* language : {"en", "ru"}) {
        const Outcome run = qevctl({"fit", file("points.csv").string(), "--resistance", "--report",
                                    file(std::string(language) + ".pdf").string(), "--language",
                                    language, "--certificate", file("pt77.clbx").string(),
                                    "--data-folder", folder, "--iec", "A"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_EQ(readFile(file(std::string(language) + ".pdf")).rfind("%PDF-", 0), 0u);
    }
    const auto history = core::loadHistory(core::historyFile(dir_.path()));
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries[0].sensorId, "PT-77");
    EXPECT_EQ(history.entries[0].event.rfind("report TL-", 0), 0u);
    EXPECT_EQ(history.entries[1].event.substr(history.entries[1].event.size() - 3), "-02");
}
