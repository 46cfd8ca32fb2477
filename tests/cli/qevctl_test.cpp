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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/calibration.h"
#include "core/calibration_lab.h"
#include "core/data_files.h"
#include "core/its90.h"
#include "core/reference_standards.h"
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
