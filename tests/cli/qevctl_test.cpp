// qevctl run as a process against the simulated bus (--simulate). The virtual thermometers
// keep their flash in the test's folder (QEV_SIM_FLASH), so that a write in one run is read in
// the next, as with a real device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/calibration.h"
#include "core/data_files.h"
#include "test_files.h"

extern char** environ;

namespace {

struct Outcome
{
    int exitCode = -1;
    std::string out, err;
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
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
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
    pid_t start(const std::vector<std::string>& args, const std::string& input = {})
    {
        writeFile(dir_.path() / "stdin", input);
        std::vector<std::string> argv{QEVCTL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (auto& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);
        auto envs = environment();
        std::vector<char*> envp;
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const auto in = (dir_.path() / "stdin").string();
        const auto out = (dir_.path() / "stdout").string();
        const auto err = (dir_.path() / "stderr").string();
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        const int result =
            posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(result, 0);
        return pid;
    }

    Outcome finish(pid_t pid)
    {
        Outcome run;
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        run.out = readFile(dir_.path() / "stdout");
        run.err = readFile(dir_.path() / "stderr");
        return run;
    }

    Outcome qevctl(std::vector<std::string> args, const std::string& input = {})
    {
        args.insert(args.begin(), "--simulate" + simulate_);
        return finish(start(args, input));
    }

    std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }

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

struct CountingSink final : core::PointSink
{
    std::vector<std::vector<std::pair<double, double>>> points{4};
    void addPoint(int series, double x, double y) override
    {
        points.at(static_cast<std::size_t>(series)).emplace_back(x, y);
    }
};

core::LoadResult loadRecording(const std::filesystem::path& path, core::ValuesStore& values,
                               CountingSink& sink)
{
    return core::loadDataFile(path, 0, 0, values, sink);
}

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
    EXPECT_EQ(lines(chosen.out).size(), 2u);
}

TEST_F(QevctlTest, MeasuresLinesInEachFormat)
{
    const Outcome csv = qevctl({"measure", "-n", "3", "-i", "0"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const auto csvLines = lines(csv.out);
    ASSERT_EQ(csvLines.size(), 4u) << csv.out;
    EXPECT_EQ(csvLines[0], "elapsed,T1,R1,T2,R2");
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(std::count(csvLines[i].begin(), csvLines[i].end(), ','), 4) << csvLines[i];

    const Outcome json = qevctl({"--json", "measure", "-n", "3", "-i", "0"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto jsonLines = lines(json.out);
    ASSERT_EQ(jsonLines.size(), 3u);
    for (const auto& line : jsonLines) {
        EXPECT_EQ(line.rfind("{\"elapsed\":", 0), 0u) << line;
        EXPECT_NE(line.find("\"R2\":108."), std::string::npos) << line;
    }

    const Outcome qev = qevctl({"measure", "-n", "3", "-i", "0", "--format", "qev"});
    ASSERT_EQ(qev.exitCode, 0) << qev.err;
    writeFile(file("measured.qev"), qev.out);
    core::ValuesStore values;
    CountingSink sink;
    ASSERT_TRUE(loadRecording(file("measured.qev"), values, sink).ok());
    EXPECT_EQ(values.lineCount(), 4u);
    EXPECT_EQ(sink.points[1].size(), 3u);
}

TEST_F(QevctlTest, RecordWritesAFileTheReaderOpensAndNeverReplacesOne)
{
    const auto path = file("run.qev");
    const Outcome run = qevctl({"record", "-o", path.string(), "--duration", "0.35", "-i", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    core::ValuesStore values;
    CountingSink sink;
    const auto loaded = loadRecording(path, values, sink);
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    EXPECT_GE(sink.points[0].size(), 3u);
    EXPECT_LE(sink.points[0].size(), 5u);
    EXPECT_EQ(values.line(0).rfind(">", 0), 0u);

    const std::string before = readFile(path);
    const Outcome again = qevctl({"record", "-o", path.string(), "--duration", "0.1"});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_EQ(readFile(path), before);
}

// Ctrl+C ends a recording after its current line; a kill leaves every line written.
TEST_F(QevctlTest, RecordEndedBySignalLeavesAValidFile)
{
    for (const int signal : {SIGINT, SIGKILL}) {
        const auto path = file("signal" + std::to_string(signal) + ".qev");
        const pid_t pid = start({"--simulate", "record", "-o", path.string(), "-i", "0.02"});
        ASSERT_TRUE(waitForLines(path, 4)) << signal;
        ::kill(pid, signal);
        const Outcome run = finish(pid);
        if (signal == SIGINT) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        const std::string text = readFile(path);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(text.ends_with("\r\n")) << signal;
        core::ValuesStore values;
        CountingSink sink;
        const auto loaded = loadRecording(path, values, sink);
        ASSERT_TRUE(loaded.ok()) << signal << " " << loaded.message;
        EXPECT_EQ(sink.points[0].size() + 1, values.lineCount()) << signal;
        EXPECT_GE(sink.points[0].size(), 3u);
    }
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
              "{\"length1\":\"20\",\"length2\":\"10\",\"threshold1\":\"0.5\","
              "\"threshold2\":\"0.25\"}\n");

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
    EXPECT_NE(run.err.find("result 3"), std::string::npos) << run.err;
    // A value the device refuses.
    EXPECT_EQ(qevctl({"settings", "set", "sample_time=0"}).exitCode, 13);
}

TEST_F(QevctlTest, LogReadIntoAQevFile)
{
    writeFile(file("SIM00001.flash"), "record 21.5 22.5 3\nrecord 21.25 1e9 3\nrecord 21 23 3\n");
    const Outcome text = qevctl({"log", "read"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(lines(text.out).size(), 3u) << text.out;

    const auto path = file("log.qev");
    const Outcome run = qevctl({"log", "read", "--qev", path.string(), "--step", "5000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    core::ValuesStore values;
    CountingSink sink;
    ASSERT_TRUE(loadRecording(path, values, sink).ok());
    EXPECT_EQ(values.lineCount(), 4u);
    ASSERT_EQ(sink.points[0].size(), 3u);
    EXPECT_EQ(sink.points[0][1].first - sink.points[0][0].first, 3600);
    EXPECT_EQ(sink.points[0][1].second, 21.25);
    EXPECT_EQ(sink.points[2].size(), 2u);  // "inf" is no value
    EXPECT_TRUE(sink.points[1].empty());
    EXPECT_TRUE(sink.points[3].empty());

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

}  // namespace
