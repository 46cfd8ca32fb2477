// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and memory of the "Chart" page with long recordings (offscreen):
//   - 4 x 1,000,000 samples: one more live sample until the chart is repainted on the screen,
//     event loop included, in the 15-minute frame and the whole plot (goal <= 1.5 ms median);
//     one more sample plus a replot of the frame, without the event loop;
//   - the whole plot drawn at 4 x 1,000,000, 4 x 100,000 and 4 x 10,000,000 samples (goal
//     <= 10 ms, and at 10 M at most 1.5 times the time at 100 k);
//   - mean and RMS of 200,000 visible points, as a right click computes them (goal <= 5 ms);
//   - the hit test of the hover cursor (goal <= 0.2 ms per tick) and of a click, over the
//     whole plot;
//   - memory per sample of the recording (chart and "Values" line, one store) after a week at
//     one sample per second, recorded sample by sample (goal <= 28 bytes), and the resident
//     memory of the program after thirty days recorded in the main window (goal <= 250 MB);
//   - opening a 1,000,000-line .qev file (about 55 MB) in the main window until the chart is
//     drawn (goal <= 0.35 s), and the bytes per loaded line (goal <= 28);
//   - a repaint of the "Values" page showing a line of 55 bytes or of 10 MB;
//   - Select All and Copy of a week of "Values" lines: the window thread's longest stall, with
//     the text made at once as before (/7/0) and on the worker thread (/7/1), and of a month
//     cut at the clipboard's limit (/31/1);
//   - the window thread's share of an autosave of a week at one sample per second (604,800
//     samples): the whole file written from the recording on the window's thread, as long ago
//     (/0), the copy of the recording's journal started on a worker thread (/1) and, without
//     a journal, a snapshot of the lines written on the worker (/2) (goal <= 1 ms);
//   - one sample recorded in the main window with and without the journal (goal <= 50 us for
//     the journal's share);
//   - the memory of opening hostile files (one 300 MB line, 100 MB of empty lines): run each
//     alone (--benchmark_filter), as the peak RSS is the process's.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "acquisition.h"
#include "core/files/data_files.h"
#include "document_actions.h"
#include "main_window.h"
#include "page_stand_in.h"
#include "pages/chart/chart_page.h"
#include "pages/chart/chart_plot.h"
#include "pages/chart/values_view.h"
#include "prompts.h"

namespace {

core::Measurement sampleAt(long i)
{
    const double t = double(i);
    const double t1 = 22.5 + 0.05 * std::sin(t / 1200 * 6.283) + 0.002 * std::sin(t * 1.7);
    const double t2 = 21.6 + 0.3 * std::sin(t / 20000 * 6.283) + 0.002 * std::cos(t * 2.3);
    return {{float(t1), float(108.7 + 0.39 * (t1 - 22.5)), float(t2),
             float(108.4 + 0.39 * (t2 - 21.6))}};
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return 0;
}

core::DocumentOptions withClock(const core::Clock& clock)
{
    core::DocumentOptions options;
    options.clock = &clock;
    return options;
}

// A shown page recording `samples` samples, one per second.
struct RecordedPage
{
    // `bulk`: loaded as a file is, in one load.
    explicit RecordedPage(long samples, bool bulk)
        : clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 0),
          document(withClock(clock)),
          acquisition(host, document),
          page(*new ChartPage(acquisition, host, host))
    {
        host.install(ChartTab, &page);
        host.install(ValuesTab, page.valuesView());
        host.tabs.resize(1200, 700);
        host.tabs.show();
        acquisition.start();
        if (bulk) {
            // As a loaded file fills it: the samples with their lines, seen when complete.
            document.load([samples](core::Recording& recording) {
                const double origin = recording.timeOrigin();
                for (long i = 1; i <= samples; ++i)
                    recording.appendLoadedSampleLine(origin + double(i), sampleAt(i));
            });
            clock.advance(double(samples));
            page.findChild<QCheckBox*>("cbXAuto")->setChecked(false);
        } else {
            for (long i = 1; i <= samples; ++i) {
                recordOne(i);
                // The event loop runs between samples while recording.
                if (i % 1000 == 0) QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
        }
        this->samples = samples;
    }
    void recordOne(long i)
    {
        clock.advance(1);
        document.recordSample(sampleAt(i));
    }

    core::ManualClock clock;
    core::RecordingDocument document;
    PageStandIn host;
    Acquisition acquisition;
    ChartPage& page;
    long samples = 0;
};

// Shared by the benchmarks; main() ends it before the QApplication.
std::unique_ptr<RecordedPage> millionPage;

RecordedPage& million()
{
    if (!millionPage) millionPage = std::make_unique<RecordedPage>(1'000'000, true);
    return *millionPage;
}

void BM_AppendSampleAndReplotFrame(benchmark::State& state)
{
    RecordedPage& r = million();
    r.page.findChild<QCheckBox*>("cbXAuto")->setChecked(false);
    r.page.findChild<QCheckBox*>("cbYAuto")->setChecked(true);
    for (auto _ : state) {
        r.recordOne(++r.samples);
        r.page.plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["points_T1"] = double(r.page.plot()->pointCount(0));
}
BENCHMARK(BM_AppendSampleAndReplotFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Counts the paint events of a widget.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// One live sample as the user sees it, 4 x 1,000,000 samples: the recording path, the event
// loop and the chart's repaint on the screen (offscreen), in the 15-minute frame (first
// argument 0) and the whole plot (1). Between samples the program idles for more than a
// frame, as at one sample per second, so that the merged replot runs at once: busy (second
// argument 0: the core stays awake and its caches warm, as when other work keeps the program
// going) or asleep (1: the core may slow down and other processes take the caches, as on an
// otherwise idle lab PC). Third argument 1: the difference series and the statistics strip
// shown as well (the strip's figures on its worker thread, asked for at every sample).
void BM_SampleUntilPainted(benchmark::State& state)
{
    RecordedPage& r = million();
    r.page.findChild<QCheckBox*>("cbXAuto")->setChecked(state.range(0) == 1);
    r.page.findChild<QCheckBox*>("cbYAuto")->setChecked(true);
    const bool lab = state.range(2) == 1;
    const auto showLab = [&r](bool shown) {
        r.page.plot()->setSeriesShown(ChartPlot::differenceSeries, shown);
        r.page.onLegendClicked(ChartPlot::differenceSeries);
        r.page.setStatisticsShown(shown);
    };
    if (lab) showLab(true);
    PaintCounter counter(r.page.plot());
    const auto idle = [asleep = state.range(1) == 1] {
        constexpr auto pause = std::chrono::milliseconds(20);
        if (asleep) {
            std::this_thread::sleep_for(pause);
            return;
        }
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            idle();
        }
    };
    settle();
    int replots = 0;
    QObject scope;  // the connection ends with this run
    QObject::connect(r.page.plot(), &QCustomPlot::afterReplot, &scope, [&] { ++replots; });
    const int paintsBefore = counter.paints;
    for (auto _ : state) {
        state.PauseTiming();
        idle();
        const int before = counter.paints;
        state.ResumeTiming();
        r.recordOne(++r.samples);
        while (counter.paints == before) QCoreApplication::processEvents();
    }
    state.counters["replots"] = double(replots) / double(state.iterations());
    state.counters["paints"] = double(counter.paints - paintsBefore) / double(state.iterations());
    if (lab) showLab(false);
    r.page.findChild<QCheckBox*>("cbXAuto")->setChecked(false);
    settle();
}
BENCHMARK(BM_SampleUntilPainted)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_ReplotWholePlot(benchmark::State& state)
{
    RecordedPage& r = million();
    r.page.findChild<QCheckBox*>("cbXAuto")->setChecked(true);
    r.page.findChild<QCheckBox*>("cbYAuto")->setChecked(true);
    for (auto _ : state) r.page.plot()->replot(QCustomPlot::rpImmediateRefresh);
    r.page.findChild<QCheckBox*>("cbXAuto")->setChecked(false);
}
BENCHMARK(BM_ReplotWholePlot)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

void BM_StatisticsOf200kVisiblePoints(benchmark::State& state)
{
    RecordedPage& r = million();
    const double origin = r.document.recording().timeOrigin();
    r.page.plot()->timeAxis()->setRange(origin + 400'000, origin + 600'000);
    for (auto _ : state) r.page.onSeriesClicked(1, 0, Qt::RightButton);
    state.counters["points"] = 200'001;
}
BENCHMARK(BM_StatisticsOf200kVisiblePoints)->Unit(benchmark::kMillisecond)->Iterations(50);

// The whole plot drawn (replot and repaint) at 4 x 100,000 and 4 x 10,000,000 samples: the
// time must not grow with the samples.
void BM_ReplotWholePlotOf(benchmark::State& state)
{
    RecordedPage r(state.range(0), true);
    r.page.findChild<QCheckBox*>("cbXAuto")->setChecked(true);
    r.page.findChild<QCheckBox*>("cbYAuto")->setChecked(true);
    for (auto _ : state) r.page.plot()->replot(QCustomPlot::rpImmediateRefresh);
    state.counters["samples"] = double(r.document.recording().samples().size());
}
BENCHMARK(BM_ReplotWholePlotOf)
    ->Arg(100'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The hit test over the whole plot of 4 x 1,000,000 samples: the hover's, every 40 ms while
// the mouse moves (/0: is a series under the cursor), and a click's (/1: which point).
void BM_HitTestWholePlot(benchmark::State& state)
{
    RecordedPage& r = million();
    r.page.findChild<QCheckBox*>("cbXAuto")->setChecked(true);
    r.page.plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QRect area = r.page.plot()->axisRect()->rect();
    int x = area.left();
    for (auto _ : state) {
        // Across the plot at the height of the first channel's line.
        x = area.left() + (x - area.left() + 37) % area.width();
        const double y = r.page.plot()->valueAxis()->coordToPixel(22.5);
        if (state.range(0) == 0)
            benchmark::DoNotOptimize(r.page.plot()->seriesUnder(QPointF(x, y)));
        else
            benchmark::DoNotOptimize(r.page.plot()->seriesAt(QPointF(x, y)));
    }
    r.page.findChild<QCheckBox*>("cbXAuto")->setChecked(false);
}
BENCHMARK(BM_HitTestWholePlot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A week at one sample per second, recorded one sample at a time (the growth of the series'
// storage included); heap bytes counted by the allocator and by the containers.
void BM_MemoryPerSampleOfAWeek(benchmark::State& state)
{
    constexpr long week = 7L * 24 * 3600;
    for (auto _ : state) {
        const auto heap = [] {
            const struct mallinfo2 info = mallinfo2();
            return double(info.uordblks + info.hblkhd);  // small and mmapped blocks in use
        };
        // The page itself (widgets, paint buffers) is not per sample.
        double before = heap();
        auto empty = std::make_unique<RecordedPage>(0, false);
        const double pageBytes = heap() - before;
        empty.reset();
        before = heap();
        auto recorded = std::make_unique<RecordedPage>(week, false);
        state.counters["heap_bytes_per_sample"] = (heap() - before - pageBytes) / week;
        state.counters["page_kib"] = pageBytes / 1024;
        state.counters["container_bytes_per_sample"] =
            double(recorded->document.recording().memoryBytes()) / week;
    }
}
BENCHMARK(BM_MemoryPerSampleOfAWeek)->Unit(benchmark::kSecond)->Iterations(1);

// Answers the open dialog with one file and every question with Yes.
class OpenPrompts final : public Prompts
{
public:
    QMessageBox::StandardButton ask(QWidget*, QMessageBox::Icon, const QString&,
                                    QMessageBox::StandardButtons) override
    {
        return QMessageBox::Yes;
    }
    QString openFileName(QWidget*, const FileDialog&) override { return file; }
    QString saveFileName(QWidget*, const FileDialog&) override { return {}; }
    bool printSetup(QWidget*, QPrinter&) override { return false; }
    QSize imageSize(QWidget*, const QSize&) override { return {}; }

    QString file;
};

// Open in the main window (the real Open action: read, parse, the points onto the chart at
// once, the view fitted) and the first replot of the whole plot.
void BM_OpenMillionLineQev(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath("million.qev").toStdString();
    {
        core::Recording recording;
        recording.appendLine(">14/12/2026 09:30:05");
        for (long i = 1; i <= 1'000'000; ++i)
            recording.appendSample(recording.dayOrigin() + double(i), sampleAt(i));
        if (!core::saveValues(recording.lines(), file).ok) {
            state.SkipWithError("cannot write the test file");
            return;
        }
    }
    OpenPrompts prompts;
    prompts.file = QString::fromStdString(file.string());
    Prompts* previous = setPrompts(&prompts);
    {
        MainWindow window(folder.path().toStdString());
        window.resize(1200, 700);
        window.show();
        auto* chart = window.findChild<ChartPage*>();
        for (auto _ : state) {
            window.documents().onOpen();
            chart->plot()->replot(QCustomPlot::rpImmediateRefresh);
        }
        const double bytes = double(std::filesystem::file_size(file));
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes * double(state.iterations())));
        state.counters["points_T1"] = double(chart->plot()->pointCount(0));
        // The recording of the loaded file (samples with the chart's index, and lines), per
        // line.
        state.counters["bytes_per_line"] =
            double(window.document().recording().memoryBytes()) / 1'000'001;
    }
    setPrompts(previous);
}
BENCHMARK(BM_OpenMillionLineQev)->Unit(benchmark::kMillisecond)->Iterations(3);

// A week at one sample per second recorded in the main window (with the journal unless
// `journal` is false), autosave on.
struct RecordingWindow
{
    explicit RecordingWindow(long samples, bool journal = true)
        : clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 0),
          window(std::filesystem::path(folder.path().toStdString()), clock)
    {
        if (!journal) window.document().setJournalFolder({});
        window.acquisition().setAutosave(true, 10);
        window.acquisition().start();
        for (long i = 1; i <= samples; ++i) {
            clock.advance(1);
            window.document().recordSample(sampleAt(i));
            if (i % 1000 == 0) QCoreApplication::processEvents();
        }
    }

    QTemporaryDir folder;
    core::ManualClock clock;
    MainWindow window;
};

// The window thread's time per autosave of a week: /0 writes the file from the recording on
// the window's thread (the autosave before the journal); /1 starts the journal's copy on the
// worker thread, /2 (no journal) a snapshot of the lines written on the worker; the worker's
// wall time is counted apart (worker_ms).
void BM_AutosaveWeek(benchmark::State& state)
{
    RecordingWindow recording(7L * 24 * 3600, state.range(0) != 2);
    DocumentActions& documents = recording.window.documents();
    const std::filesystem::path target =
        std::filesystem::path(recording.folder.path().toStdString()) / "week.qev";
    double workerSeconds = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            if (!core::saveValues(recording.window.document().recording().lines(), target).ok)
                state.SkipWithError("the save failed");
            continue;
        }
        documents.onAutosaveTimeout();
        state.PauseTiming();
        const auto started = std::chrono::steady_clock::now();
        documents.finishAutosave();
        workerSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.ResumeTiming();
    }
    if (state.range(0) != 0)
        state.counters["worker_ms"] = workerSeconds * 1000 / double(state.iterations());
    state.counters["journal"] = recording.window.document().journal() ? 1 : 0;
}
BENCHMARK(BM_AutosaveWeek)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

// One sample through the recording path of the main window (the chart and the "Values" page
// follow it), with the journal (/1) and without (/0).
void BM_RecordSampleInWindow(benchmark::State& state)
{
    QTemporaryDir folder;
    core::ManualClock clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 0);
    MainWindow window(std::filesystem::path(folder.path().toStdString()), clock);
    core::RecordingDocument& document = window.document();
    if (state.range(0) == 0) document.setJournalFolder({});
    window.acquisition().start();
    long i = 0;
    for (auto _ : state) {
        clock.advance(1);
        document.recordSample(sampleAt(++i));
        if (i % 1000 == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["journal"] = document.journal() ? 1 : 0;
}
BENCHMARK(BM_RecordSampleInWindow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100000);

// Thirty days at one sample per second (2,592,000 samples) recorded in the main window with
// the journal on: the resident memory of the whole program then (run it alone, as the
// figure is the process's).
void BM_MonthRecordedInWindow(benchmark::State& state)
{
    constexpr long month = 30L * 24 * 3600;
    for (auto _ : state) {
        RecordingWindow recording(month);
        QCoreApplication::processEvents();
        state.counters["rss_mb"] = double(residentKiB()) / 1024;
        state.counters["container_bytes_per_sample"] =
            double(recording.window.document().recording().memoryBytes()) / month;
    }
}
BENCHMARK(BM_MonthRecordedInWindow)->Unit(benchmark::kSecond)->Iterations(1);

// A repaint of the "Values" page whose first line in sight is 55 bytes or 10 MB long.
void BM_ValuesRepaint(benchmark::State& state)
{
    core::Recording recording;
    recording.appendLine(std::string(std::size_t(state.range(0)), '7'));
    for (long i = 1; i <= 100; ++i)
        recording.appendSample(recording.dayOrigin() + double(i), sampleAt(i));
    ValuesView view(recording.lines());
    view.resize(1200, 700);
    for (auto _ : state) benchmark::DoNotOptimize(view.viewport()->grab());
}
BENCHMARK(BM_ValuesRepaint)->Arg(55)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// Select All and Copy in the "Values" page of `days` at one sample per second (a week: 604,800
// sample lines and a header, 33.9 MB; a month of 31 days: 150 MB, cut at the clipboard's limit of
// 64 MiB): mode 0 makes the whole text at once on the window's thread, as Copy did before;
// mode 1 is Copy as it is, the worker making the text while the window's event loop turns.
// longest_stall_ms: the longest the window's thread went without coming back to its event loop,
// from Copy until the text is on the clipboard (the iteration's time); copy_call_ms: the longest
// of these that Copy itself took (the first 2 MiB made at once, the snapshot, the thread started).
void BM_CopyValues(benchmark::State& state)
{
    const long samples = state.range(0) * 24 * 3600;
    core::Recording recording;
    recording.appendLine(">14/12/2026 09:30:05");
    for (long i = 1; i <= samples; ++i)
        recording.appendSample(recording.dayOrigin() + double(i), sampleAt(i));
    ValuesView view(recording.lines());
    view.resize(1200, 700);
    view.show();
    view.selectAll();
    OpenPrompts prompts;  // the message of a copy cut at the limit
    Prompts* previous = setPrompts(&prompts);
    using Clock = std::chrono::steady_clock;
    double longest = 0;
    double copyCall = 0;
    Clock::time_point turn;
    const auto loopTurned = [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - turn).count());
        turn = now;
    };
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::clipboard()->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        turn = Clock::now();
        if (state.range(1) == 0) {
            QApplication::clipboard()->setText(view.selectedText());
            loopTurned();
            continue;
        }
        view.copy();
        copyCall = std::max(copyCall,
                            std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
        loopTurned();
        while (view.copying()) {
            QCoreApplication::processEvents();
            loopTurned();
        }
    }
    setPrompts(previous);
    state.counters["longest_stall_ms"] = longest;
    if (state.range(1) == 1) state.counters["copy_call_ms"] = copyCall;
    state.counters["clipboard_mb"] =
        double(QApplication::clipboard()->text().toUtf8().size()) / 1e6;
}
BENCHMARK(BM_CopyValues)
    ->Args({7, 0})
    ->Args({7, 1})
    ->Args({31, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Opening a hostile file in the main window: one line of 300 MB (refused as too long) or
// 100 MB of empty lines (kept). The peak and the remaining resident memory.
void BM_OpenHostileFile(benchmark::State& state)
{
    QTemporaryDir folder;
    const bool oneLine = state.range(0) == 0;
    const std::filesystem::path file =
        folder.filePath(oneLine ? "one_line.qev" : "empty_lines.qev").toStdString();
    {
        std::ofstream out(file, std::ios::binary);
        const std::string block(1 << 20, oneLine ? '7' : '\n');
        for (int i = 0; i < (oneLine ? 300 : 100); ++i) out << block;
    }
    OpenPrompts prompts;
    prompts.file = QString::fromStdString(file.string());
    Prompts* previous = setPrompts(&prompts);
    {
        MainWindow window(folder.path().toStdString());
        window.show();
        const long before = residentKiB();
        for (auto _ : state) window.documents().onOpen();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["file_mb"] = double(std::filesystem::file_size(file)) / 1e6;
        state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024;
        state.counters["rss_growth_mb"] = double(residentKiB() - before) / 1024;
    }
    setPrompts(previous);
}
BENCHMARK(BM_OpenHostileFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The main window of the open benchmark runs on the simulated bus without thermometers.
    setenv("QEV_BACKEND", "sim", 1);
    setenv("QEV_SIM_DEVICES", "", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    millionPage.reset();  // its widgets go before the QApplication
    return 0;
}
