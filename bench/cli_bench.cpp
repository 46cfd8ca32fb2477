// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl as a process: `measure -n 1000 -i 0` against a simulated thermometer that answers at
// once (QEV_SIM_LATENCY=0). Goal: at least 2,000 lines per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.h"

extern char** environ;

namespace {

constexpr int lineCount = 1000;

// Runs qevctl with its output in `output`; its exit code (-1 when it did not exit).
int runMeasure(const std::string& output)
{
    std::vector<std::string> args{
        QEVCTL_PATH, "--simulate", "measure", "-n", std::to_string(lineCount), "-i", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    int status = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// lines/s: the whole process (start, finding the thermometer, 1000 lines, exit);
// loop_lines/s: the lines alone, from the elapsed time of the last line.
void BM_MeasureThousandLines(benchmark::State& state)
{
    ::setenv("QEV_SIM_LATENCY", "0", 1);
    ::unsetenv("QEV_BACKEND");
    ::unsetenv("QEV_SIM_DEVICES");
    TempDir dir;
    const std::string output = (dir.path() / "lines.csv").string();
    double loopSeconds = 0;
    for (auto _ : state) {
        if (runMeasure(output) != 0) {
            state.SkipWithError("qevctl failed");
            return;
        }
        const std::string text = readFile(output);
        const auto last = text.rfind('\n', text.size() - 2);
        loopSeconds += std::strtod(text.c_str() + last + 1, nullptr);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["lines/s"] = benchmark::Counter(lineCount * runs, benchmark::Counter::kIsRate);
    state.counters["loop_lines/s"] = loopSeconds > 0 ? lineCount * runs / loopSeconds : 0;
}
BENCHMARK(BM_MeasureThousandLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
