// SPDX-License-Identifier: GPL-3.0-or-later
// A lab on one broker: 100 simulated thermometers at 1 Hz, recorded by 10 qevctl processes
// (record --all into a folder each, --mqtt) publishing into one Mosquitto of the benchmark's own on
// 127.0.0.1, and a subscriber that keeps every sample message. Counters: the samples received,
// the sequence numbers missing and repeated (goal: none of either), the end-to-end latency from
// the sample's time (the moment its measurement completed, in the message) to its arrival at the
// subscriber, p50 and p99 (goal: p99 under 50 ms), and the CPU of one publishing process (its
// user and system time over the run, in percent of one core).
//
// The run takes about 40 s; QEV_MQTT_BENCH_SECONDS sets the measured part (default 30), and
// QEV_MQTT_BENCH_LAYOUT the processes and thermometers per process (default 10x10; 100x1 runs
// `record -o FILE` of one thermometer in each of 100 processes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/broker/mqtt_subscriber.h"
#include "core/device/broker_messages.h"
#include "mosquitto_broker.h"
#include "test_files.h"

extern char** environ;

namespace {

// PROCESSESxTHERMOMETERS, as QEV_MQTT_BENCH_LAYOUT gives it.
std::pair<int, int> layout()
{
    int processes = 10, thermometers = 10;
    if (const char* text = std::getenv("QEV_MQTT_BENCH_LAYOUT"))
        if (std::sscanf(text, "%dx%d", &processes, &thermometers) != 2 || processes < 1 ||
            thermometers < 1 || processes * thermometers > 1000)
            processes = 10, thermometers = 10;
    return {processes, thermometers};
}

double unixNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string serialOf(int process, int thermometer)
{
    char text[32];
    std::snprintf(text, sizeof text, "SIM%02d%03d", process % 100, (thermometer + 1) % 1000);
    return text;
}

// qevctl recording its thermometers into `folder` (`several`: record --all, a file each;
// else the one into a file), publishing to `url`; its output into files there.
pid_t startRecorder(const std::filesystem::path& folder, const std::string& serials, bool several,
                    const std::string& url)
{
    std::vector<std::string> args{QEVCTL_PATH, "--simulate=" + serials, "record"};
    if (several) args.push_back("--all");
    args.push_back("-o");
    args.push_back(several ? folder.string() + "/" : (folder / "run.qev").string());
    for (const char* arg : {"-i", "1", "--mqtt"}) args.push_back(arg);
    args.push_back(url);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (folder / "stdout").string();
    const std::string err = (folder / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// User and system time of a process so far, in seconds (/proc/PID/stat, fields 14 and 15).
double cpuSeconds(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return 0;
    char text[1024] = {};
    const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    const char* close = std::strrchr(text, ')');
    if (!close || size == 0) return 0;
    unsigned long long utime = 0, stime = 0;
    // After the name: state, then fields 4..13, then utime and stime.
    if (std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double loadAverage()
{
    double load = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

struct Arrival
{
    std::string serial;
    long long seq;
    double latency;  // seconds
};

void BM_HundredThermometersTenProcesses(benchmark::State& state)
{
    const char* seconds = std::getenv("QEV_MQTT_BENCH_SECONDS");
    const double measured = seconds ? std::max(5.0, std::atof(seconds)) : 30.0;
    ::unsetenv("QEV_BACKEND");
    ::unsetenv("QEV_SIM_DEVICES");
    const auto [processCount, thermometersPerProcess] = layout();
    for (auto _ : state) {
        TempDir dir;
        MosquittoBroker broker(dir.path());
        if (!broker.start()) {
            state.SkipWithError(broker.failure().c_str());
            return;
        }
        std::mutex mutex;
        std::vector<Arrival> arrivals;
        arrivals.reserve(static_cast<std::size_t>(measured + 20) * 100);
        core::BrokerConnection connection;
        connection.url = *core::parseBrokerUrl(broker.url("lab"));
        core::SubscriberOptions options;
        options.topics = {"lab/+/sample"};
        options.message = [&](const core::ReceivedMessage& message) {
            const double now = unixNow();
            const auto sample = core::parseSampleMessage(message.payload);
            if (!sample) return;
            const auto first = message.topic.find('/') + 1;
            std::lock_guard lock(mutex);
            arrivals.push_back({message.topic.substr(first, message.topic.rfind('/') - first),
                                sample->seq, now - sample->time});
        };
        core::MqttSubscriber subscriber(connection, "bench-subscriber", options);
        while (subscriber.link().state != core::LinkState::Connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        std::vector<pid_t> recorders;
        for (int p = 0; p < processCount; ++p) {
            std::string serials;
            for (int t = 0; t < thermometersPerProcess; ++t)
                serials += (t > 0 ? "," : "") + serialOf(p, t);
            const auto folder = dir.path() / ("run" + std::to_string(p));
            std::filesystem::create_directories(folder);
            recorders.push_back(
                startRecorder(folder, serials, thermometersPerProcess > 1, broker.url("lab")));
        }
        // Started and connected: the measured part begins after a few seconds.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double loadBefore = loadAverage();
        const double cpuStart = cpuSeconds(recorders.front());
        const auto wallStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(measured));
        const double cpu = cpuSeconds(recorders.front()) - cpuStart;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double loadAfter = loadAverage();
        for (const pid_t pid : recorders) ::kill(pid, SIGTERM);
        bool clean = true;
        for (const pid_t pid : recorders) {
            int status = 0;
            clean = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0 && clean;
        }
        // What the broker still delivers after the recorders ended.
        std::this_thread::sleep_for(std::chrono::seconds(1));

        std::lock_guard lock(mutex);
        std::map<std::string, std::vector<long long>> seqs;
        std::vector<double> latencies;
        for (const auto& arrival : arrivals) {
            seqs[arrival.serial].push_back(arrival.seq);
            latencies.push_back(arrival.latency);
        }
        long long missing = 0;
        long long repeated = 0;
        for (auto& [serial, numbers] : seqs) {
            // The order of arrival is the publisher's: a number not above the last is a repeat.
            long long last = 0;
            for (const long long seq : numbers) {
                if (seq <= last) {
                    ++repeated;
                    continue;
                }
                missing += seq - last - 1;
                last = seq;
            }
        }
        // A thermometer never heard of counts as one missing.
        missing += processCount * thermometersPerProcess - static_cast<long long>(seqs.size());
        std::sort(latencies.begin(), latencies.end());
        const auto quantile = [&](double q) {
            if (latencies.empty()) return 0.0;
            return latencies[std::min(
                       latencies.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(latencies.size())))] *
                   1000.0;
        };
        state.counters["samples"] = static_cast<double>(arrivals.size());
        state.counters["thermometers"] = static_cast<double>(seqs.size());
        state.counters["missing"] = static_cast<double>(missing);
        state.counters["repeated"] = static_cast<double>(repeated);
        state.counters["p50_ms"] = quantile(0.50);
        state.counters["p99_ms"] = quantile(0.99);
        state.counters["max_ms"] = latencies.empty() ? 0 : latencies.back() * 1000.0;
        state.counters["cpu_one_process_%"] = 100.0 * cpu / wall;
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAfter;
        state.counters["clean_exit"] = clean ? 1 : 0;
    }
}
BENCHMARK(BM_HundredThermometersTenProcesses)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
