// SPDX-License-Identifier: GPL-3.0-or-later
// Record all in the main window (offscreen) with 8 simulated thermometers that answer at once:
// the cost of one tick on the window's thread, a tick at a time as the window's timer gives
// them (each tick is followed by the rest of a display frame, so that the shown chart's
// replot, which the chart merges to the frame rate, comes once per tick as it does at any
// real poll time, and not once per hundreds of ticks run back to back). The counters:
// `thread_ms`, the window thread's CPU time from the tick (the time taken, a measurement asked
// of each) until all eight samples are in their recordings (each through its document, its
// file, its chart page and Values view, hidden but one, and its alarm rules): the goal, under
// 2 ms; `display_ms`, the window thread's CPU time for the rest of the frame (the shown chart's
// replot); `longest_ms`, the window thread's CPU time in the longest single pass of the event
// loop (what the window's responsiveness sees). The benchmark's own time is the wall time per tick
// with its frame.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "prompts.h"
#include "record_all.h"
#include "recorded_prompts.h"
#include "sim/bus.h"
#include "sim/thermometer.h"

namespace {

// A display frame and some (the chart merges its replots to 60 frames a second).
constexpr qint64 frameMs = 25;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_RecordAllTick(benchmark::State& state)
{
    const int thermometers = static_cast<int>(state.range(0));
    ::setenv("QEV_BACKEND", "sim", 1);
    ::unsetenv("QEV_SIM_DEVICES");
    sim::Bus::instance().unplugAll();
    std::vector<std::shared_ptr<sim::PluggedThermometer>> plugged;
    sim::ThermometerOptions options;
    options.latency = std::chrono::microseconds(0);
    for (int i = 0; i < thermometers; ++i)
        plugged.push_back(sim::plugThermometer(L"BENCH" + std::to_wstring(1000 + i), options));
    gui_test::RecordedPrompts prompts;  // nothing is asked while recording all
    setPrompts(&prompts);
    QTemporaryDir folder;
    ::setenv("XDG_DATA_HOME", (folder.path() + "/data").toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() + "/config").toLocal8Bit().constData(), 1);
    {
        MainWindow window(folder.path().toStdString());
        window.show();
        window.findChild<QAction*>(QStringLiteral("RecordAllAction"))->trigger();
        RecordAll& all = window.recordAll();
        all.tickTimer()->stop();
        const auto samples = [&] {
            std::size_t total = 0;
            for (const QString& serial : all.serials())
                total += all.document(serial)->recording().samples().size();
            return total;
        };
        double threadTotal = 0;
        double displayTotal = 0;
        double longest = 0;
        // A pass of the event loop that sleeps until there is something to do (the overload
        // with a time limit would spin, and charge the wait for the thermometers' answers to
        // the window's thread); a timer wakes it at the end of the frame at the latest.
        const auto pass = [&] {
            const double started = threadSeconds();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longest = std::max(longest, (threadSeconds() - started) * 1000);
        };
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        for (auto _ : state) {
            const std::size_t before = samples();
            QElapsedTimer frame;
            frame.start();
            wake.start(int(frameMs));
            const double started = threadSeconds();
            all.tick();
            while (samples() < before + std::size_t(thermometers)) pass();
            const double recorded = threadSeconds();
            threadTotal += recorded - started;
            while (frame.elapsed() < frameMs) pass();
            displayTotal += threadSeconds() - recorded;
        }
        state.counters["thread_ms"] = threadTotal * 1000 / double(state.iterations());
        state.counters["display_ms"] = displayTotal * 1000 / double(state.iterations());
        state.counters["longest_ms"] = longest;
        window.findChild<QAction*>(QStringLiteral("RecordAllAction"))->trigger();
    }
    setPrompts(nullptr);
    sim::Bus::instance().unplugAll();
}
// A tick with its frame takes 25 ms of wall time: a fixed count keeps the run short.
BENCHMARK(BM_RecordAllTick)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
