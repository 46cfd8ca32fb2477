// SPDX-License-Identifier: GPL-3.0-or-later
// The session through the real library and the virtual thermometer: how many measurements a
// second it turns around, how long one takes from the request to its completion, and what a
// 10,000-byte script upload and download cost the host (instant peer) and on USB timing.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>

#include "core/device/device_session.h"
#include "qev.h"
#include "sim/thermometer.h"

namespace {

// Counts final completions and lets the benchmark wait for a number of them.
class Completions
{
public:
    void add(int result)
    {
        if (result < 0) return;
        {
            std::lock_guard lock(mutex_);
            ++count_;
            failed_ = failed_ || result != 0;
        }
        changed_.notify_all();
    }
    void waitFor(long n)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= n; });
    }
    long count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool failed()
    {
        std::lock_guard lock(mutex_);
        return failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long count_ = 0;
    bool failed_ = false;
};

// One virtual thermometer on the bus, the library and a session pointed at it.
struct Setup
{
    explicit Setup(bool usbTiming)
    {
        ::setenv("QEV_BACKEND", "sim", 1);
        sim::Bus::instance().unplugAll();
        sim::ThermometerOptions options;
        options.usbTiming = usbTiming;
        options.pageCount = 64;
        thermometer = sim::plugThermometer(L"BENCH", options);
        QevInit();
        QevEnumerate();
        session = std::make_unique<core::DeviceSession>(
            nullptr, [this](core::Completion done) { completions.add(done.result); });
        session->setHandle(QevCheckoutBySerialNumber(L"BENCH"));
    }
    ~Setup()
    {
        session.reset();
        QevDeinit();
        sim::Bus::instance().unplugAll();
    }

    std::shared_ptr<sim::PluggedThermometer> thermometer;
    Completions completions;
    std::unique_ptr<core::DeviceSession> session;
};

void BM_MeasurementsBackToBack(benchmark::State& state)
{
    Setup setup(false);
    constexpr long batch = 1000;
    long done = 0;
    for (auto _ : state) {
        for (long i = 0; i < batch; ++i) setup.session->measure();
        done += batch;
        setup.completions.waitFor(done);
    }
    if (setup.completions.failed()) state.SkipWithError("a measurement failed");
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MeasurementsBackToBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeasureLatencyWhenIdle(benchmark::State& state)
{
    Setup setup(false);
    long done = 0;
    for (auto _ : state) {
        setup.session->measure();
        setup.completions.waitFor(++done);
    }
    if (setup.completions.failed()) state.SkipWithError("a measurement failed");
}
BENCHMARK(BM_MeasureLatencyWhenIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::vector<std::uint8_t> randomScript()
{
    std::mt19937 random(1);
    std::vector<std::uint8_t> bytes(10000);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Exchanges of a 10,000-byte upload into 256-byte pages: stop, one running test, page count
// and size, 40 x (begin, store), 625 data lines, fix.
constexpr double uploadExchanges = 1 + 1 + 2 + 80 + 625 + 1;
// The upload waits the specified 250 ms before its first running test; that wait is not the
// host's work and is reported apart.
constexpr double stopPollSeconds = 0.25;

void BM_ScriptUpload(benchmark::State& state)
{
    Setup setup(state.range(0) != 0);
    const auto script = randomScript();
    long done = 0;
    for (auto _ : state) {
        setup.session->writeScript(script);
        setup.completions.waitFor(++done);
    }
    if (setup.completions.failed()) state.SkipWithError("the upload failed");
    state.counters["exchanges/s"] =
        benchmark::Counter(uploadExchanges, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["stop_poll_s"] = stopPollSeconds;
}
BENCHMARK(BM_ScriptUpload)
    ->ArgName("usb_timing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ScriptDownload(benchmark::State& state)
{
    Setup setup(state.range(0) != 0);
    setup.session->writeScript(randomScript());
    setup.completions.waitFor(1);
    long done = 1;
    for (auto _ : state) {
        setup.session->readScript();
        setup.completions.waitFor(++done);
    }
    if (setup.completions.failed()) state.SkipWithError("the download failed");
    // "script info" and 79 chunks of 128 bytes.
    state.counters["exchanges/s"] =
        benchmark::Counter(80, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScriptDownload)
    ->ArgName("usb_timing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
