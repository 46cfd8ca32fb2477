// Record all in the main window (offscreen) with 8 simulated thermometers that answer at once:
// the cost of one tick on the window's thread, from the tick (the time taken, a measurement
// asked of each) until all eight samples are in their recordings (each through its document,
// its file, its chart page and Values view, hidden but one, and its alarm rules). The
// counters: `thread_ms`, the window thread's CPU time per tick (the goal: under 2 ms), and
// `longest_ms`, the longest single pass of the event loop meanwhile (what the window's
// responsiveness sees); the benchmark's time is the wall time per tick, the thermometers'
// answers included.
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
        double longest = 0;
        for (auto _ : state) {
            const std::size_t before = samples();
            const double started = threadSeconds();
            all.tick();
            while (samples() < before + std::size_t(thermometers)) {
                QElapsedTimer pass;
                pass.start();
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                longest = std::max(longest, pass.nsecsElapsed() * 1e-6);
            }
            threadTotal += threadSeconds() - started;
        }
        state.counters["thread_ms"] = threadTotal * 1000 / double(state.iterations());
        state.counters["longest_ms"] = longest;
        window.findChild<QAction*>(QStringLiteral("RecordAllAction"))->trigger();
    }
    setPrompts(nullptr);
    sim::Bus::instance().unplugAll();
}
BENCHMARK(BM_RecordAllTick)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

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
