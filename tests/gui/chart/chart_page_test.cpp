// SPDX-License-Identifier: GPL-3.0-or-later
// The "Chart" page in the main window: recording with a manual clock, the value scale, trace,
// time frames, statistics, legend, zoom, copy and print, a bulk load, the Russian texts.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "channel_points.h"
#include "core/base/numbers.h"
#include "core/files/data_files.h"
#include "core/recording/recording.h"
#include "core/recording/statistics.h"
#include "gui_fixture.h"
#include "pages/chart/chart_page.h"
#include "pages/chart/chart_plot.h"
#include "pages/chart/series_colors.h"
#include "pages/chart/statistics_strip.h"
#include "pages/chart/values_view.h"

using namespace gui_test;

namespace {

using core::makePlainTime;
using core::Measurement;

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();
const Measurement example{{21.5432f, 108.41234f, 21.6001f, 108.43567f}};
const double monthStart = makePlainTime(2026, 12, 1);

// The main window's chart page, with a virtual thermometer selected, a manual clock that starts
// on 14 December 2026 at 09:30:05 and a poll period of an hour: measurements are explicit.
struct Chart
{
    Chart(MainWindow& window, core::ManualClock& clock)
        : w(window),
          page(*window.findChild<ChartPage*>()),
          document(window.document()),
          acquisition(window.acquisition()),
          clock(clock)
    {
        w.resize(1300, 800);
        w.show();
        page.plot()->replot();
    }

    template <class T>
    T* find(const char* name) const
    {
        T* widget = w.findChild<T*>(name);
        if (!widget) qFatal("no child %s", name);
        return widget;
    }
    QLabel* label(int i) const
    {
        static const char* const names[] = {"T1CurValue", "R1CurValue", "T2CurValue", "R2CurValue"};
        return find<QLabel>(names[i]);
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        const auto& values = document.recording().lines();
        for (std::size_t i = 0; i < values.lineCount(); ++i) out.push_back(values.line(i));
        return out;
    }
    std::string lastLine() const { return lines().back(); }
    void record() { QTest::mouseClick(find<QPushButton>("RecordBtn"), Qt::LeftButton); }
    // `seconds` later a measurement completes with `sample`.
    void tick(const Measurement& sample = example, double seconds = 1)
    {
        clock.advance(seconds);
        document.recordSample(sample);
    }
    int points(int series) const { return int(page.plot()->pointCount(series)); }
    QCPRange valueRange() const { return page.plot()->valueAxis()->range(); }
    QCPRange timeRange() const { return page.plot()->timeAxis()->range(); }
    QAction* traceItem(int tag) const { return find<QMenu>("CatchPopup")->actions().at(tag); }
    // `file` loaded as a bulk load (as Open does, without a file).
    core::LoadResult load(const std::string& file)
    {
        core::LoadResult result;
        core::MemorySource source(file);
        document.load(
            [&](core::Recording& recording) { result = core::loadQev(source, recording); });
        return result;
    }

    MainWindow& w;
    ChartPage& page;
    core::RecordingDocument& document;
    Acquisition& acquisition;
    core::ManualClock& clock;
};

void fuzzyRange(const QCPRange& actual, double lower, double upper)
{
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(upper - lower));
    if (std::fabs(actual.lower - lower) > tolerance || std::fabs(actual.upper - upper) > tolerance)
        QFAIL(qPrintable(QString("range [%1, %2], expected [%3, %4]")
                             .arg(actual.lower, 0, 'g', 15)
                             .arg(actual.upper, 0, 'g', 15)
                             .arg(lower, 0, 'g', 15)
                             .arg(upper, 0, 'g', 15)));
}

// Presses at `from`, drags to `to` and releases, as a user drawing a zoom rectangle.
void drag(QWidget* widget, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

}  // namespace

class ChartPageTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init()
    {
        start();
        clock_ = core::ManualClock(makePlainTime(2026, 12, 14, 9, 30, 5), 5000.0);
    }
    void cleanup()
    {
        thermometer_.reset();
        finish();
    }

    void firstSampleLineAndRecordingState();
    void restartContinuesTheTimeAxisAcrossDays();
    void seriesZeroWithoutPointsRestartsAtDayOne();
    void channelWithoutNumber();
    void clearWhileRecording();
    void scaleTable();
    void traceRecentresTheValueAxis();
    void statisticsOverTheVisibleRange();
    void wholePlotAndFrames();
    void wholePlotGivesBackTheViewAndTheScrollBarKeepsInStep();
    void liveRecordingIsNeverOutOfSight();
    void lookingBackWhileRecording();
    void hidingTheTracedSeries();
    void zoomSuspendsFollowingUntilUndone();
    void timeAxisCountsTheRecordingsDays();
    void copyAndPrint();
    void longCopyOfValuesThroughRecordingClearAndClose();
    void bulkLoadFitsTheView();
    void russianTexts();
    void axesWithTheOptionOffAndOn();
    void coloursStayReadableOnADarkPalette();
    void differenceSeriesAgainstTheRecording();
    void cursorsAndTheStatisticsStrip();
    void wheelAndKeysZoomAndPan();
    void chartSavedAsPngSvgAndPdf();
    void exportForAnalysisNamesTheShownDifference();

private:
    // The window with one virtual thermometer; `ini` is added to qev.ini after the poll
    // period of an hour.
    Chart openChart(const std::string& ini = {})
    {
        window_.reset();
        folder_->writeIni("[App]\nPollTime=3600\n" + ini);
        if (!thermometer_) thermometer_ = plug(L"QEV00417");
        return Chart(openWindow(clock_), clock_);
    }

    core::ManualClock clock_;
    std::shared_ptr<sim::PluggedThermometer> thermometer_;
};

void ChartPageTest::firstSampleLineAndRecordingState()
{
    Chart p = openChart("Autosave=1\n");
    auto* record = p.find<QPushButton>("RecordBtn");
    auto* open = p.find<QAction>("OpenAction");
    QVERIFY(record->isEnabled());  // the thermometer is selected
    QCOMPARE(record->text(), QString("Rec&ord"));
    QCOMPARE(record->toolTip(), QString("Start/Stop record (Ctrl+R)"));
    QCOMPARE(p.w.acquisition().pollTimer()->interval(), 3600 * 1000);
    QCOMPARE(p.w.acquisition().pollTimer()->timerType(), Qt::PreciseTimer);

    p.record();
    QCOMPARE(record->text(), QString("St&op"));
    QVERIFY(p.acquisition.isRecording());
    QVERIFY(p.w.acquisition().pollTimer()->isActive());
    QVERIFY(p.w.acquisition().autosaveTimer()->isActive());
    QVERIFY(!open->isEnabled());
    // The header names the thermometer that records.
    QCOMPARE(p.lines(), std::vector<std::string>{">14/12/2026 09:30:05 QEV00417"});

    p.tick();
    QCOMPARE(p.lastLine(), std::string("1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567"));
    QCOMPARE(p.label(0)->text(), QString("  21.543"));
    QCOMPARE(p.label(1)->text(), QString("108.412"));
    QCOMPARE(p.label(3)->text(), QString("108.436"));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(p.points(i), 1);
        QCOMPARE(p.document.recording().samples().extent(std::size_t(i)).timeMax, monthStart + 1);
    }
    QVERIFY(p.w.document().modified());
    QCOMPARE(p.w.windowTitle(), MainWindow::caption);  // no file name: no "*"
    // The newest point stays in the last tenth of the frame.
    QVERIFY(p.timeRange().contains(monthStart + 1));
    QCOMPARE(p.page.valuesView()->parentWidget(), p.find<QWidget>("ValuesTab"));

    p.record();
    QCOMPARE(record->text(), QString("Rec&ord"));
    QVERIFY(!p.w.acquisition().pollTimer()->isActive());
    QVERIFY(!p.w.acquisition().autosaveTimer()->isActive());
    QVERIFY(open->isEnabled());
    // A measurement completing after Stop adds nothing.
    p.document.recordSample(example);
    QCOMPARE(p.lines().size(), std::size_t(2));

    // Losing the thermometer stops the recording.
    p.record();
    thermometer_->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(p.w.devices().selectedHandle(), 0, deadlineMs);
    QVERIFY(!p.acquisition.isRecording());
    QVERIFY(!record->isEnabled());
    QVERIFY(open->isEnabled());
    QCOMPARE(record->text(), QString("Rec&ord"));
}

void ChartPageTest::restartContinuesTheTimeAxisAcrossDays()
{
    Chart p = openChart();
    p.record();
    for (int i = 0; i < 3; ++i) p.tick();
    QCOMPARE(p.lastLine().substr(0, 11), std::string("1;00:00:03;"));
    p.record();
    p.clock.advance(600);
    p.record();
    // A second header with the wall-clock time, and the pause is not on the time axis.
    QCOMPARE(p.lastLine(), std::string(">14/12/2026 09:40:08 QEV00417"));
    p.tick();
    QCOMPARE(p.lastLine().substr(0, 11), std::string("1;00:00:04;"));

    // Setting the wall clock back does not bend the time axis.
    p.clock.setWall(makePlainTime(2026, 12, 14, 8, 0, 0));
    p.tick();
    QCOMPARE(p.lastLine().substr(0, 11), std::string("1;00:00:05;"));
    QCOMPARE(p.page.plot()->timeTicker()->timeFormat(), core::TimeAxisFormat::TimeOfDay);

    // Past 24 hours: day 2, and the axis labels carry the day.
    p.tick(example, 86400);
    QCOMPARE(p.lastLine().substr(0, 11), std::string("2;00:00:05;"));
    QCOMPARE(p.page.plot()->timeTicker()->timeFormat(), core::TimeAxisFormat::DayAndTime);
    QCOMPARE(p.page.plot()->timeTicker()->dateTimeSpec(), Qt::UTC);
}

void ChartPageTest::seriesZeroWithoutPointsRestartsAtDayOne()
{
    Chart p = openChart();
    const Measurement noT1{{noValue, 108.4f, 21.6f, 108.43f}};
    p.record();
    for (int i = 0; i < 5; ++i) p.tick(noT1);
    p.record();
    p.clock.advance(60);
    p.record();
    p.tick(noT1);
    QCOMPARE(p.lastLine().substr(0, 11), std::string("1;00:00:01;"));
    QCOMPARE(p.points(0), 0);
    // The new segment lies over the old one.
    QCOMPARE(p.points(1), 6);
    QCOMPARE(p.document.recording().samples().extent(1).timeMax, monthStart + 5);
}

void ChartPageTest::channelWithoutNumber()
{
    Chart p = openChart();
    p.record();
    p.tick({{21.5432f, 108.41234f, noValue, noValue}});
    QCOMPARE(p.lastLine(), std::string("1;00:00:01;   21.5432; 108.41234;       nan;       nan"));
    QCOMPARE(p.label(2)->text(), QString("     ---"));
    QCOMPARE(p.label(3)->text(), QString("     ---"));
    QCOMPARE(p.points(2), 0);
    QCOMPARE(p.points(3), 0);
    QCOMPARE(p.points(0), 1);
}

void ChartPageTest::clearWhileRecording()
{
    Chart p = openChart();
    p.record();
    p.tick();
    prompts_.fileAnswers = {QString::fromStdString((folder_->path() / "run.qev").string())};
    p.w.documents().onSave();
    p.tick();
    QVERIFY(p.w.windowTitle().endsWith("run.qev*]"));
    auto* clear = p.find<QPushButton>("ClearBtn");

    prompts_.answers = {QMessageBox::No};
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(prompts_.texts(), QStringList{"All measured data will be lost.\nProceed?"});
    QCOMPARE(prompts_.boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(prompts_.boxes.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(p.lines().size(), std::size_t(3));
    QCOMPARE(p.points(0), 2);

    prompts_.answers = {QMessageBox::Yes};
    p.clock.advance(30);
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(p.lines(), std::vector<std::string>{">14/12/2026 09:30:37 QEV00417"});
    QVERIFY(!p.w.document().modified());
    QCOMPARE(p.w.windowTitle(), MainWindow::caption);
    QVERIFY(p.w.document().saveFileName().empty());
    for (int i = 0; i < 4; ++i) QCOMPARE(p.points(i), 0);
    QCOMPARE(p.find<QScrollBar>("ScrollBar")->value(), 100);
    QVERIFY(p.acquisition.isRecording());
    // The values view starts again at the top, and follows the new lines (how many lines it
    // shows depends on the font).
    const ValuesView* view = p.page.valuesView();
    QCOMPARE(view->firstVisibleLine(), std::size_t(0));
    p.tick();
    QCOMPARE(p.lastLine().substr(0, 11), std::string("1;00:00:01;"));
    QVERIFY(view->atEnd());
    const auto shown = std::size_t(view->visibleLineCount());
    QCOMPARE(view->firstVisibleLine(), p.lines().size() > shown ? p.lines().size() - shown : 0);
}

void ChartPageTest::scaleTable()
{
    {
        Chart p = openChart();
        auto* track = p.find<QSlider>("TrackBar");
        QCOMPARE(p.find<QLabel>("stYScale")->text(), QString("1000"));
        fuzzyRange(p.valueRange(), -2000, 2000);
        track->setValue(9);
        QCOMPARE(p.find<QLabel>("stYScale")->text(), QString("0.001"));
        fuzzyRange(p.valueRange(), -0.002, 0.002);
        track->setValue(11);
        fuzzyRange(p.valueRange(), -2e-5, 2e-5);

        // "Auto" hands the scale to the data and back.
        auto* automatic = p.find<QCheckBox>("cbYAuto");
        p.document.appendSample(monthStart + 1, {{10, 100, 20, 110}});
        p.document.appendSample(monthStart + 2, {{12, 101, 22, 111}});
        automatic->setChecked(true);
        QVERIFY(!track->isEnabled());
        QVERIFY(p.page.findChild<QTimer*>("YAutoTimer")->isActive());
        fuzzyRange(p.valueRange(), 10 - 2.02, 111 + 2.02);
        automatic->setChecked(false);
        QVERIFY(track->isEnabled());
        fuzzyRange(p.valueRange(), -2e-5, 2e-5);

        core::AppSettings saved;
        p.page.storeSettings(saved);
        QCOMPARE(saved.rAxis, 11);
    }
    {
        Chart p = openChart("[Chart]\nMaxY=500\nRAxis=0\n");
        QCOMPARE(p.find<QLabel>("stYScale")->text(), QString("1000"));
        fuzzyRange(p.valueRange(), -500, 500);
    }
}

void ChartPageTest::traceRecentresTheValueAxis()
{
    Chart p = openChart();
    p.traceItem(2)->trigger();  // R1
    QCOMPARE(p.page.traceChannel(), 2);
    QCOMPARE(p.find<QLabel>("CatchPnl")->text(), QString("R1"));
    p.page.plot()->valueAxis()->setRange(100.0, 100.2);
    p.record();
    p.tick({{21.5f, 100.2f, 21.6f, 108.4f}});  // on the bound: stays
    fuzzyRange(p.valueRange(), 100.0, 100.2);
    p.tick({{21.5f, 108.5f, 21.6f, 108.4f}});
    fuzzyRange(p.valueRange(), 108.5f - 0.1, 108.5f + 0.1);
    p.traceItem(0)->trigger();
    QCOMPARE(p.find<QLabel>("CatchPnl")->text(), QString("Nope"));
    QCOMPARE(p.page.traceChannel(), 0);
}

void ChartPageTest::statisticsOverTheVisibleRange()
{
    core::setLocalDecimalSeparator(",");
    const auto restore = qScopeGuard([] { core::setLocalDecimalSeparator("."); });
    Chart p = openChart();
    std::vector<double> keys, values;
    for (int i = 0; i < 1000; ++i) {
        keys.push_back(monthStart + i);
        values.push_back(20 + 0.001 * i + 0.01 * std::sin(i * 0.7));
        p.document.appendSample(keys.back(), {{float(values.back()), noValue, noValue, noValue}});
    }
    // The view shows points 500 to 699 and ends between 699 and 700.
    p.page.plot()->timeAxis()->setRange(keys[500], keys[699] + 0.5);
    p.page.plot()->valueAxis()->setRange(20.4, 20.8);
    p.page.plot()->replot();

    double sum = 0;
    for (int i = 500; i <= 700; ++i) sum += float(values[std::size_t(i)]);
    const double mean = sum / 201;
    double squares = 0;
    for (int i = 500; i <= 700; ++i) squares += std::pow(mean - float(values[std::size_t(i)]), 2);
    core::SeriesStatistics expected;
    expected.valid = true;
    expected.mean = mean;
    expected.rms = std::sqrt(squares / 200);
    expected.firstX = keys[500];
    expected.lastX = keys[700];

    QCustomPlot* plot = p.page.plot();
    const auto pointAt = [&](int i) {
        return QPoint(int(std::lround(plot->xAxis->coordToPixel(keys[std::size_t(i)]))),
                      int(std::lround(plot->yAxis2->coordToPixel(float(values[std::size_t(i)])))));
    };
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, pointAt(600));
    // In status panel 2 a quarter second later.
    const QString text = "T1" +
                         QString::fromStdString(core::formatStatistics(expected, ",", monthStart)) +
                         "  (Mean value сopied to clipboard)";
    QTRY_COMPARE_WITH_TIMEOUT(p.w.statusText(StatusPanel::Statistics), text, 5000);
    QVERIFY(text.contains("[0:08:20, 0:11:40]"));
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromStdString(core::formatMean(mean, ",")));

    // A new click blanks the panel at once, so that a repeated result visibly comes anew.
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, pointAt(650));
    QCOMPARE(p.w.statusText(StatusPanel::Statistics), QString());
    QTRY_COMPARE_WITH_TIMEOUT(p.w.statusText(StatusPanel::Statistics),
                              "X = 1 0:10:50, Y = " + QString::fromStdString(core::formatGeneral(
                                                          float(values[650]), 7, ",")),
                              5000);

    // Fewer than three points in view: no statistics, nothing on the clipboard.
    QApplication::clipboard()->setText("unchanged");
    p.page.plot()->timeAxis()->setRange(keys[600] - 0.2, keys[600] + 0.2);
    p.page.onSeriesClicked(0, 600, Qt::RightButton);
    QTRY_COMPARE_WITH_TIMEOUT(p.w.statusText(StatusPanel::Statistics),
                              QString("T1:  M = -   RMS = -"), 5000);
    QCOMPARE(QApplication::clipboard()->text(), QString("unchanged"));
}

void ChartPageTest::wholePlotAndFrames()
{
    Chart p = openChart("[Chart]\nFrame=0\n");  // 5 minutes
    auto* whole = p.find<QCheckBox>("cbXAuto");
    auto* scroll = p.find<QScrollBar>("ScrollBar");
    for (int i = 1; i <= 10; ++i) p.document.appendSample(monthStart + i, example);
    p.page.plot()->timeAxis()->setRange(monthStart - 200, monthStart + 100);
    const QCPRange manual = p.timeRange();

    whole->setChecked(true);
    QVERIFY(!scroll->isEnabled());
    fuzzyRange(p.timeRange(), monthStart + 1, monthStart + 10);
    whole->setChecked(false);  // no new data: the remembered view returns
    fuzzyRange(p.timeRange(), manual.lower, manual.upper);

    whole->setChecked(true);
    for (int i = 11; i <= 1000; ++i) p.document.appendSample(monthStart + i, example);
    fuzzyRange(p.timeRange(), monthStart + 1, monthStart + 1000);
    // Another frame while the whole plot shows changes only the width used later.
    p.find<QAction>("N21")->trigger();
    QCOMPARE(p.page.frameIndex(), 4);
    fuzzyRange(p.timeRange(), monthStart + 1, monthStart + 1000);
    whole->setChecked(false);
    QVERIFY(scroll->isEnabled());
    fuzzyRange(p.timeRange(), monthStart + 1000 + 120 - 7200, monthStart + 1000 + 120);

    // The scroll bar moves the view by hundredths of the recording's span.
    const QCPRange before = p.timeRange();
    scroll->setValue(90);
    fuzzyRange(p.timeRange(), before.lower - 9.99 * 10, before.upper - 9.99 * 10);

    core::AppSettings saved;
    p.page.storeSettings(saved);
    QCOMPARE(saved.frame, 4);
}

namespace {

// A recording of `minutes` samples, one a minute, opened as a file is.
void loadMinutes(Chart& p, int minutes)
{
    std::string file = ">14/12/2026 09:30:05\r\n";
    for (int i = 1; i <= minutes; ++i) file += core::formatSampleLine(60.0 * i, example) + "\r\n";
    QVERIFY(p.load(file).ok());
}

double newest(const Chart& p)
{
    return p.document.recording().samples().extent(0).timeMax;
}

}  // namespace

// "Whole plot" on and off gives back the view it replaced, wherever that was, and whatever
// changes the view takes the scroll bar along: a week, the scroll bar at the left, Frame ->
// 5 minutes, Whole plot on and off.
void ChartPageTest::wholePlotGivesBackTheViewAndTheScrollBarKeepsInStep()
{
    Chart p = openChart();  // 15 minutes
    auto* whole = p.find<QCheckBox>("cbXAuto");
    auto* scroll = p.find<QScrollBar>("ScrollBar");
    loadMinutes(p, 7 * 24 * 60);
    const double first = p.document.recording().samples().extent(0).timeMin;
    const double last = newest(p);
    QVERIFY(whole->isChecked());
    whole->setChecked(false);
    fuzzyRange(p.timeRange(), last + 15 - 900, last + 15);
    QCOMPARE(scroll->value(), scroll->maximum());

    // The scroll bar's left end: the view ends a sixtieth of the frame after the first point.
    scroll->setValue(0);
    fuzzyRange(p.timeRange(), first + 15 - 900, first + 15);
    p.find<QAction>("FramePopupItem")->trigger();  // 5 minutes: the last frame, and the bar
    fuzzyRange(p.timeRange(), last + 5 - 300, last + 5);
    QCOMPARE(scroll->value(), scroll->maximum());
    whole->setChecked(true);
    QCOMPARE(scroll->value(), scroll->maximum());
    whole->setChecked(false);
    fuzzyRange(p.timeRange(), last + 5 - 300, last + 5);

    // A view back in the recording returns as it was, the scroll bar where it was.
    scroll->setValue(30);
    const QCPRange back = p.timeRange();
    QVERIFY(back.upper < last - 0.6 * (last - first));
    whole->setChecked(true);
    fuzzyRange(p.timeRange(), first, last);
    whole->setChecked(false);
    fuzzyRange(p.timeRange(), back.lower, back.upper);
    QCOMPARE(scroll->value(), 30);
}

// However the view was moved before, a live recording shows its newest sample, also with a poll
// period longer than a tenth of the frame.
void ChartPageTest::liveRecordingIsNeverOutOfSight()
{
    Chart p = openChart("[Chart]\nFrame=0\n");  // 5 minutes
    auto* whole = p.find<QCheckBox>("cbXAuto");
    auto* scroll = p.find<QScrollBar>("ScrollBar");
    p.record();
    for (int i = 0; i < 600; ++i) p.tick();
    scroll->setValue(0);
    p.find<QAction>("FramePopupItem")->trigger();
    whole->setChecked(true);
    whole->setChecked(false);
    for (const double period : {1.0, 60.0, 250.0}) {
        for (int i = 0; i < 10; ++i) {
            p.tick(example, period);
            QVERIFY2(p.timeRange().contains(newest(p)), qPrintable(QString::number(period)));
            QVERIFY(p.timeRange().size() == 300);
        }
    }
    QCOMPARE(scroll->value(), scroll->maximum());
}

// Scrolled back during a recording, the view stays while samples come; the scroll bar's end,
// Trace or Frame make it follow the newest data again.
void ChartPageTest::lookingBackWhileRecording()
{
    Chart p = openChart("[Chart]\nFrame=0\n");  // 5 minutes
    auto* scroll = p.find<QScrollBar>("ScrollBar");
    p.record();
    for (int i = 0; i < 1800; ++i) p.tick();
    const struct
    {
        const char* way;
        std::function<void()> follow;
    } ways[] = {
        {"scroll bar at its end", [&] { scroll->setValue(scroll->maximum()); }},
        {"Trace", [&] { p.traceItem(1)->trigger(); }},
        {"Frame", [&] { p.find<QAction>("FramePopupItem")->trigger(); }},
    };
    for (const auto& w : ways) {
        scroll->setValue(50);
        const QCPRange back = p.timeRange();
        QVERIFY(back.upper < newest(p) - 600);
        for (int i = 0; i < 5; ++i) p.tick(example, 60);
        fuzzyRange(p.timeRange(), back.lower, back.upper);
        // In step: the view lags the newest data by more, and the bar shows it.
        QVERIFY(scroll->value() < 50);

        w.follow();
        fuzzyRange(p.timeRange(), newest(p) + 5 - 300, newest(p) + 5);
        QCOMPARE(scroll->value(), scroll->maximum());
        for (int i = 0; i < 40; ++i) p.tick();
        QVERIFY2(p.timeRange().contains(newest(p)), w.way);
        QVERIFY2(p.timeRange().upper > newest(p) - 1, w.way);
        p.traceItem(0)->trigger();
    }
}

void ChartPageTest::hidingTheTracedSeries()
{
    Chart p = openChart();
    p.document.appendSample(monthStart + 1, example);
    p.traceItem(3)->trigger();  // T2
    QCOMPARE(p.page.traceChannel(), 3);
    QCustomPlot* plot = p.page.plot();
    plot->replot();
    const QPoint entry = plot->legend->item(2)->outerRect().center();

    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, entry);
    QVERIFY(!p.page.plot()->seriesShown(2));
    QVERIFY(!p.label(2)->isVisible());
    QCOMPARE(p.page.traceChannel(), 0);
    QCOMPARE(p.find<QLabel>("CatchPnl")->text(), QString("Nope"));
    QVERIFY(!p.traceItem(3)->isEnabled());
    QVERIFY(p.traceItem(0)->isChecked());

    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, entry);
    QVERIFY(p.page.plot()->seriesShown(2));
    QVERIFY(p.label(2)->isVisible());
    QVERIFY(p.traceItem(3)->isEnabled());
    core::AppSettings saved;
    p.page.storeSettings(saved);
    QCOMPARE(saved.visible, (std::array<bool, 4>{true, true, true, true}));
}

void ChartPageTest::zoomSuspendsFollowingUntilUndone()
{
    Chart p = openChart();
    p.traceItem(2)->trigger();  // R1
    p.record();
    for (int i = 0; i < 20; ++i) p.tick({{21.5f, 108.0f + 0.01f * float(i), 21.6f, 108.4f}});
    QCustomPlot* plot = p.page.plot();
    plot->replot();
    const QCPRange timeBefore = p.timeRange();
    const QCPRange valueBefore = p.valueRange();
    auto* reset = plot->findChild<QToolButton*>("ResetZoomBtn");
    QVERIFY(reset->isHidden());

    const QRect area = plot->axisRect()->rect();
    drag(plot, area.center() - QPoint(100, 60), area.center() + QPoint(100, 60));
    QVERIFY(p.page.plot()->zoomed());
    QVERIFY(!reset->isHidden());
    const QCPRange zoomedTime = p.timeRange();
    QVERIFY(zoomedTime.size() < timeBefore.size());

    // While zoomed, neither the trace nor the sliding frame move the view.
    p.tick({{21.5f, 150.0f, 21.6f, 108.4f}}, 200);
    fuzzyRange(p.timeRange(), zoomedTime.lower, zoomedTime.upper);

    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, area.center());
    QVERIFY(!p.page.plot()->zoomed());
    QVERIFY(reset->isHidden());
    // The view follows the newest data again, and the trace keeps R1 in sight.
    QVERIFY(p.timeRange().contains(p.document.recording().samples().extent(1).timeMax));
    QVERIFY(p.valueRange().contains(150.0));
    QCOMPARE(p.valueRange().size(), valueBefore.size());

    // A drag from right to left undoes a zoom too; a slip of a few pixels zooms nothing.
    drag(plot, area.center() - QPoint(100, 60), area.center() + QPoint(100, 60));
    QVERIFY(p.page.plot()->zoomed());
    drag(plot, area.center() + QPoint(100, 60), area.center() - QPoint(100, 60));
    QVERIFY(!p.page.plot()->zoomed());
    drag(plot, area.center(), area.center() + QPoint(5, 5));
    QVERIFY(!p.page.plot()->zoomed());
}

// Past a month's end the day before the time goes on (32, 33, ...) as the sample lines count,
// on the axis, in a click's coordinates and in the statistics of a range over days.
void ChartPageTest::timeAxisCountsTheRecordingsDays()
{
    Chart p = openChart();
    const double monthEnd = monthStart + 31 * 86400.0;  // 1 January 2027, 00:00
    for (int i = -300; i <= 300; ++i) p.document.appendSample(monthEnd + 600.0 * i, example);
    p.page.updateTimeFormat();
    p.page.plot()->timeAxis()->setRange(monthEnd - 3600, monthEnd + 3600);
    p.page.plot()->replot();
    const QVector<QString> labels = p.page.plot()->timeAxis()->tickVectorLabels();
    QVERIFY(labels.contains(" 32 0:00:00"));
    QVERIFY(labels.contains(" 31 23:30:00"));
    for (const QString& label : labels) QVERIFY2(!label.startsWith(" 1 "), qPrintable(label));

    p.page.onSeriesClicked(0, 306, Qt::LeftButton);  // 1 January, 01:00
    QTRY_VERIFY_WITH_TIMEOUT(
        p.w.statusText(StatusPanel::Statistics).startsWith("X = 32 1:00:00, Y = 21.5432"), 5000);
    p.page.plot()->timeAxis()->setRange(monthEnd - 2 * 86400, monthEnd + 86400);
    p.page.onSeriesClicked(0, 300, Qt::RightButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        p.w.statusText(StatusPanel::Statistics).contains("[30 0:00:00, 33 0:00:00]"), 5000);
}

void ChartPageTest::copyAndPrint()
{
    Chart p = openChart();
    auto* copy = p.find<QAction>("CopyAction");
    auto* tabs = p.find<QTabWidget>("Tabs");
    for (int i = 1; i <= 100; ++i)
        p.document.appendSample(monthStart + i, {{20 + 0.01f * float(i), 108, 21, 108.4f}});
    // Ctrl+C copies the chart on its page only; the values view copies its lines itself.
    QCOMPARE(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    tabs->setCurrentIndex(ValuesTab);
    QCOMPARE(copy->shortcut(), QKeySequence());
    tabs->setCurrentIndex(ChartTab);

    copy->trigger();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime->hasFormat("image/svg+xml"));
    const QByteArray svg = mime->data("image/svg+xml");
    QVERIFY(svg.contains("<svg"));
    QVERIFY(svg.contains("T1"));
    QVERIFY(mime->hasImage());
    QCOMPARE(qvariant_cast<QImage>(mime->imageData()).size(), p.page.plot()->size());

    auto* print = p.find<QAction>("PrintAction");
    QCOMPARE(print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    print->trigger();  // cancelled
    QCOMPARE(prompts_.printDialogs, 1);
    prompts_.printTo = QString::fromStdString((folder_->path() / "chart.pdf").string());
    print->trigger();
    QFile pdf(prompts_.printTo);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QVERIFY(pdf.size() > 1000);

    // The title line over the printed chart: which recording, which thermometer, when.
    QCOMPARE(p.page.printTitle(), QString("File: unsaved    Thermometer: unknown    "
                                          "Printed: 14/12/2026 09:30"));
    p.document.clear();
    p.record();
    p.tick();
    p.clock.advance(3600);
    const QString file = QString::fromStdString((folder_->path() / "run.qev").string());
    prompts_.fileAnswers = {file};
    p.w.documents().onSave();
    QCOMPARE(p.page.printTitle(), "File: " + file +
                                      "    Thermometer: QEV00417    Recorded: 14/12/2026 09:30"
                                      "    Printed: 14/12/2026 10:30");
    p.tick();
    QVERIFY(p.page.printTitle().startsWith("File: " + file + "*    "));
}

// Points of a load reach the chart at once, in time order whatever the file's order.
// A copy of the "Values" page made on the worker thread goes on while recording appends lines
// and Clear empties the recording: it copies the lines selected when Copy was pressed. The
// window closes at once during another.
void ChartPageTest::longCopyOfValuesThroughRecordingClearAndClose()
{
    Chart p = openChart();
    const auto load = [&p] {
        std::string file = ">14/12/2026 09:30:05\r\n";
        for (int i = 1; i <= 60'000; ++i)
            file += core::formatSampleLine(i, {{20 + 0.001f * float(i), 108, 21, 108.4f}}) + "\r\n";
        QVERIFY(p.load(file).ok());
    };
    load();
    p.record();
    p.tick();
    const auto& values = p.document.recording().lines();
    QString expected;
    for (std::size_t i = 0; i < values.lineCount(); ++i)
        expected += QString::fromStdString(values.line(i)) + "\n";
    auto* tabs = p.find<QTabWidget>("Tabs");
    tabs->setCurrentIndex(ValuesTab);
    ValuesView* view = p.page.valuesView();
    view->setFocus();
    QTest::keySequence(view, QKeySequence::SelectAll);
    QTest::keySequence(view, QKeySequence::Copy);
    QVERIFY(view->copying());

    p.tick();
    prompts_.answers = {QMessageBox::Yes};
    QTest::mouseClick(p.find<QPushButton>("ClearBtn"), Qt::LeftButton);
    QCOMPARE(values.lineCount(), std::size_t(1));
    p.tick();
    QVERIFY(p.acquisition.isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(!view->copying(), 60'000);
    QVERIFY(QApplication::clipboard()->text() == expected);
    QCOMPARE(prompts_.boxes.size(), 1);  // Clear's question only

    p.record();
    load();
    QApplication::clipboard()->setText("before");
    view->selectAll();
    view->copy();
    QVERIFY(view->copying());
    window_.reset();
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
}

void ChartPageTest::bulkLoadFitsTheView()
{
    Chart p = openChart();
    p.traceItem(1)->trigger();
    const std::string file =
        ">14/12/2026 09:30:05\r\n"
        "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n"
        "2;06:00:00;   21.7000; 108.60000;   21.7001; 108.63567\r\n"
        "1;12:00:00;   21.6000; 108.50000;       nan;       nan\r\n";
    QVERIFY(p.load(file).ok());
    QVERIFY(p.find<QCheckBox>("cbXAuto")->isChecked());
    QVERIFY(p.find<QCheckBox>("cbYAuto")->isChecked());
    QCOMPARE(p.page.traceChannel(), 0);
    QCOMPARE(p.points(0), 3);
    QCOMPARE(p.points(2), 2);
    // The last line goes back in time: a line of its own on the chart; in time order it is
    // the second point. The chart keeps the values in single precision, as the device sends
    // them.
    auto t1 = gui_test::channelPoints(p.document.recording().samples(), 0);
    std::stable_sort(t1.begin(), t1.end(), [](auto& a, auto& b) { return a.key < b.key; });
    QCOMPARE(t1[1].key, monthStart + 12 * 3600);
    QCOMPARE(t1[1].value, double(21.6f));
    QCOMPARE(p.document.recording().samples().runCount(), std::size_t(2));
    QCOMPARE(double(p.document.recording().samples().extent(0).values.min), double(21.5432f));
    QCOMPARE(double(p.document.recording().samples().extent(0).values.max), double(21.7f));
    fuzzyRange(p.timeRange(), monthStart + 1, monthStart + 86400 + 6 * 3600);
    QVERIFY(p.valueRange().contains(21.5432) && p.valueRange().contains(108.63567));
    QCOMPARE(p.page.plot()->timeTicker()->timeFormat(), core::TimeAxisFormat::DayAndTime);
    QCOMPARE(p.page.valuesView()->firstVisibleLine(), std::size_t(0));
    QCOMPARE(p.document.recording().lines().lineCount(), std::size_t(4));
}

void ChartPageTest::russianTexts()
{
    Chart p = openChart();
    // The language panel of the status bar switches.
    p.w.onStatusBarClicked(p.w.mainStatusBar()->panelRect(StatusPanel::Language).center().x());
    QCOMPARE(p.find<QPushButton>("RecordBtn")->text(), QString("&Запись"));
    QCOMPARE(p.find<QCheckBox>("cbXAuto")->text(), QString("Весь &график"));
    QCOMPARE(p.traceItem(0)->text(), QString("Нет"));
    QCOMPARE(p.find<QLabel>("CatchPnl")->text(), QString("Нет"));
    QCOMPARE(p.find<QAction>("N11")->text(), QString("&1 час"));
    QCOMPARE(p.find<QPushButton>("StretchesBtn")->text(), QString("У&частки"));
    QCOMPARE(p.find<QPushButton>("FindStretchesBtn")->text(), QString("На&йти стабильные участки"));
    QVERIFY(p.page.plot()->toolTip().startsWith("Щелчок по графику"));
    QVERIFY(p.page.printTitle().startsWith("Файл: не сохранён    Термометр: неизвестен    "));
    // The next language is German, then English again.
    p.w.onStatusBarClicked(p.w.mainStatusBar()->panelRect(StatusPanel::Language).center().x());
    QCOMPARE(p.find<QPushButton>("RecordBtn")->text(), QString("A&ufzeichnen"));
    QCOMPARE(p.find<QCheckBox>("cbXAuto")->text(), QString("G&esamtansicht"));
    QCOMPARE(p.traceItem(0)->text(), QString("Keiner"));
    QCOMPARE(p.find<QPushButton>("StretchesBtn")->text(), QString("Abs&chnitte"));
    QVERIFY(p.page.plot()->toolTip().startsWith("Klick in das Diagramm"));
    p.w.onStatusBarClicked(p.w.mainStatusBar()->panelRect(StatusPanel::Language).center().x());
    QCOMPARE(p.find<QPushButton>("RecordBtn")->text(), QString("Rec&ord"));
    QCOMPARE(p.traceItem(0)->text(), QString("Nope"));
    QVERIFY(p.page.plot()->toolTip().startsWith("Click on the chart:\n"));
}

// With the option off the program's one value axis at its default scale; with it on, temperatures
// on the left and resistances on the right, each fitted to its own values in view.
void ChartPageTest::axesWithTheOptionOffAndOn()
{
    for (const bool two : {false, true}) {
        Chart p = openChart(two ? "[Chart]\nTwoAxes=1\n" : "");
        for (int i = 1; i <= 50; ++i)
            p.document.appendSample(monthStart + i,
                                    {{20 + 0.01f * float(i), 108 + 0.001f * float(i), 21, 108.4f}});
        p.find<QCheckBox>("cbXAuto")->setChecked(true);
        ChartPlot* plot = p.page.plot();
        QCOMPARE(plot->twoAxes(), two);
        QCOMPARE(plot->yAxis->visible(), two);
        QVERIFY(plot->yAxis2->visible());
        if (!two) {
            for (int i = 0; i < 4; ++i) QCOMPARE(plot->valueAxisOf(i), plot->yAxis2);
            fuzzyRange(p.valueRange(), -2000, 2000);
            QVERIFY(plot->yAxis2->label().isEmpty());
            continue;
        }
        QCOMPARE(plot->valueAxisOf(0), plot->yAxis);
        QCOMPARE(plot->valueAxisOf(2), plot->yAxis);
        QCOMPARE(plot->valueAxisOf(1), plot->yAxis2);
        QCOMPARE(plot->valueAxisOf(3), plot->yAxis2);
        QCOMPARE(plot->yAxis->label(), QString("Temperature, °C"));
        QCOMPARE(plot->yAxis2->label(), QString("Resistance, Ω"));
        // Each axis holds its series' values in view, and not much more.
        const QCPRange left = plot->yAxis->range();
        const QCPRange right = plot->yAxis2->range();
        QVERIFY2(left.lower <= 20.01f && left.upper >= 21 && left.size() < 1.1,
                 qPrintable(QString("%1 %2").arg(left.lower).arg(left.upper)));
        QVERIFY2(right.lower <= 108.001f && right.upper >= 108.4f && right.size() < 0.5,
                 qPrintable(QString("%1 %2").arg(right.lower).arg(right.upper)));
        QVERIFY(!p.find<QSlider>("TrackBar")->isEnabled());
    }
}

// The program's own colours are the default and stay as they are on white; on a dark palette every
// series and value stands out from its background, in either colour set.
void ChartPageTest::coloursStayReadableOnADarkPalette()
{
    Chart p = openChart();
    ChartPlot* plot = p.page.plot();
    const std::array<int, 5> stored{core::defaultSeriesColors[0], core::defaultSeriesColors[1],
                                    core::defaultSeriesColors[2], core::defaultSeriesColors[3],
                                    core::defaultDifferenceColor};
    QPalette light = p.page.palette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Window, Qt::white);
    p.page.setPalette(light);
    p.page.applyChartOptions(p.w.appSettings());
    for (int i = 0; i < ChartPage::seriesCount; ++i)
        QCOMPARE(p.page.seriesColor(i), settingsColor(stored[std::size_t(i)]));
    QCOMPARE(plot->series(3)->pen().color(), QColor(Qt::black));

    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.page.setPalette(dark);
    QCOMPARE(plot->palette().color(QPalette::Base), QColor(30, 30, 30));
    QVERIFY(contrastRatio(plot->series(3)->pen().color(), QColor(30, 30, 30)) >= minimumContrast);
    core::AppSettings settings = p.w.appSettings();
    for (const core::ChartPalette set :
         {core::ChartPalette::Configured, core::ChartPalette::ColourBlindSafe}) {
        settings.palette = set;
        p.page.applyChartOptions(settings);
        for (int i = 0; i < ChartPage::seriesCount; ++i) {
            QVERIFY2(contrastRatio(p.page.seriesColor(i), QColor(30, 30, 30)) >= minimumContrast,
                     qPrintable(p.page.seriesColor(i).name()));
            QCOMPARE(plot->series(i)->pen().color(), p.page.seriesColor(i));
        }
    }
    QVERIFY(contrastRatio(p.find<QLabel>("R2CurValue")->palette().color(QPalette::WindowText),
                          QColor(45, 45, 48)) >= minimumContrast);
}

// The fifth series is T1 - T2 in mK (or R1 - R2 in mΩ): its points, label, trace item and click
// statistics follow the recording's values.
void ChartPageTest::differenceSeriesAgainstTheRecording()
{
    Chart p = openChart("[Graph]\nVisible4=1\n");
    ChartPlot* plot = p.page.plot();
    QVERIFY(plot->seriesShown(ChartPlot::differenceSeries));
    QVERIFY(p.find<QLabel>("DiffCurValue")->isVisible());
    QCOMPARE(p.find<QLabel>("DiffCurName")->text(), QString("T1 − T2, mK"));
    QCOMPARE(p.find<QLabel>("T1CurName")->text(), QString("T1, °C"));
    QCOMPARE(p.find<QLabel>("R2CurName")->text(), QString("R2, Ω"));
    p.record();
    p.tick();
    const float t1 = example[0], t2 = example[2];
    QCOMPARE(p.find<QLabel>("DiffCurValue")->text(),
             QString::fromStdString(
                 core::formatCurrentValue(core::temperatureDifference, (t1 - t2) * 1000)));
    QCOMPARE(p.find<QLabel>("DiffCurValue")->text(), QString(" -56.900"));
    for (int i = 2; i <= 10; ++i) p.tick({{20 + 0.001f * float(i), 100, 20, 100.5f}});
    QCOMPARE(p.points(ChartPlot::differenceSeries), 10);
    QCOMPARE(plot->series(ChartPlot::differenceSeries)->channel(), core::temperatureDifference);
    QCOMPARE(p.traceItem(ChartPage::differenceSeries + 1)->text(), QString("T1 − T2"));
    plot->timeAxis()->setRange(monthStart, monthStart + 20);
    p.page.onSeriesClicked(ChartPage::differenceSeries, 5, Qt::RightButton);
    QVERIFY(p.page.statText().startsWith("T1 − T2:  M = "));

    // R1 - R2 in mΩ once the App settings say so.
    core::AppSettings settings = p.w.appSettings();
    settings.difference = core::DifferenceQuantity::Resistance;
    p.page.applyChartOptions(settings);
    QCOMPARE(p.find<QLabel>("DiffCurName")->text(), QString("R1 − R2, mΩ"));
    QCOMPARE(plot->series(ChartPlot::differenceSeries)->channel(), core::resistanceDifference);
    QCOMPARE(p.find<QLabel>("DiffCurValue")->text(),
             QString::fromStdString(
                 core::formatCurrentValue(core::resistanceDifference, (100.0f - 100.5f) * 1000)));
}

// Cursors A and B: Δt and each shown channel's Δ of the points nearest to them; the strip's
// figures are those of core::computeChannelStatistics over the view, then between the cursors.
void ChartPageTest::cursorsAndTheStatisticsStrip()
{
    Chart p = openChart();
    for (int i = 0; i < 600; ++i)
        p.document.appendSample(monthStart + i, {{20 + 0.001f * float(i), 100 + 0.01f * float(i),
                                                  21 - 0.002f * float(i), 108}});
    ChartPlot* plot = p.page.plot();
    plot->timeAxis()->setRange(monthStart + 100, monthStart + 400);
    p.find<QAction>("CursorsAction")->setChecked(true);
    QVERIFY(plot->timeCursorsShown());
    plot->setTimeCursor(0, monthStart + 150.2);
    plot->setTimeCursor(1, monthStart + 350.4);
    const std::vector<ChartPage::CursorChange> changes = p.page.cursorChanges();
    QCOMPARE(int(changes.size()), 4);
    const auto& samples = p.document.recording().samples();
    for (const ChartPage::CursorChange& change : changes) {
        const auto c = std::size_t(change.series);
        QCOMPARE(change.from, double(samples[150].values[c]));
        QCOMPARE(change.to, double(samples[350].values[c]));
    }
    const QString readout = p.find<QLabel>("CursorsPnl")->text();
    QVERIFY2(readout.contains("Δt = 0:03:20"), qPrintable(readout));
    QVERIFY2(readout.contains("ΔT1 = 0.2000 °C"), qPrintable(readout));
    QVERIFY2(readout.contains("ΔR1 = 2.00000 Ω"), qPrintable(readout));

    StatisticsStrip* strip = p.page.statisticsStrip();
    const auto figuresFor = [&](double from, double to) {
        QTRY_VERIFY(!strip->pending());
        QCOMPARE(strip->shownRequest().from, from);
        QCOMPARE(strip->shownRequest().to, to);
        QCOMPARE(int(strip->figures().size()), 4);
        for (std::size_t i = 0; i < 4; ++i) {
            const core::SeriesStatistics want =
                core::computeChannelStatistics(samples, i, from, to);
            QVERIFY(want.valid);
            QCOMPARE(strip->figures()[i].statistics.mean, want.mean);
            QCOMPARE(strip->figures()[i].statistics.rms, want.rms);
        }
    };
    p.find<QAction>("StatisticsAction")->setChecked(true);
    QVERIFY(strip->isVisible());
    figuresFor(monthStart + 150.2, monthStart + 350.4);
    // T1 rises 1 mK a second: 0.06 °C a minute.
    QVERIFY(std::fabs(strip->figures()[0].driftPerMinute - 0.06) < 1e-4);
    p.find<QAction>("CursorsAction")->setChecked(false);
    figuresFor(monthStart + 100, monthStart + 400);
    QCOMPARE(strip->figures()[0].count, std::size_t(301));
    QCOMPARE(strip->figures()[0].min, double(samples[100].values[0]));
    QCOMPARE(strip->figures()[0].max, double(samples[400].values[0]));
}

// The wheel zooms time around the pointer (Ctrl: the values), the keys zoom and pan, and Esc
// gives back the view from before.
void ChartPageTest::wheelAndKeysZoomAndPan()
{
    Chart p = openChart();
    for (int i = 0; i < 600; ++i) p.document.appendSample(monthStart + i, example);
    ChartPlot* plot = p.page.plot();
    plot->timeAxis()->setRange(monthStart + 100, monthStart + 400);
    plot->replot();
    const QCPRange before = p.timeRange();
    const QCPRange values = p.valueRange();
    const QPoint at(int(std::lround(plot->xAxis->coordToPixel(monthStart + 200))),
                    plot->axisRect()->rect().center().y());
    const double under = plot->xAxis->pixelToCoord(at.x());
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &event);
    };
    wheel(Qt::NoModifier);
    QVERIFY(plot->zoomed());
    QVERIFY(std::fabs(p.timeRange().size() - before.size() * 0.8) < 1e-6);
    QVERIFY(std::fabs(plot->xAxis->pixelToCoord(at.x()) - under) < 1e-6);
    QCOMPARE(p.valueRange(), values);
    wheel(Qt::ControlModifier);
    QVERIFY(std::fabs(p.valueRange().size() - values.size() * 0.8) < 1e-6 * values.size());
    // New samples leave the user's view alone.
    const QCPRange zoomedIn = p.timeRange();
    p.document.appendSample(monthStart + 700, example);
    QCOMPARE(p.timeRange(), zoomedIn);
    QTest::keyClick(plot, Qt::Key_Right);
    QVERIFY(std::fabs(p.timeRange().lower - (zoomedIn.lower + zoomedIn.size() * 0.1)) < 1e-6);
    QTest::keyClick(plot, Qt::Key_Minus);
    QVERIFY(std::fabs(p.timeRange().size() - zoomedIn.size() / 0.8) < 1e-6);
    QTest::keyClick(plot, Qt::Key_Escape);
    QVERIFY(!plot->zoomed());
    QCOMPARE(p.valueRange(), values);
}

// "Save chart as..." under File and the tool bar's Copy button: PNG, SVG and PDF of the size
// asked for.
void ChartPageTest::chartSavedAsPngSvgAndPdf()
{
    Chart p = openChart();
    for (int i = 1; i <= 100; ++i)
        p.document.appendSample(monthStart + i, {{20 + 0.01f * float(i), 108, 21, 108.4f}});
    auto* save = p.find<QAction>("SaveChartAction");
    QVERIFY(p.find<QMenu>("FileMenu")->actions().contains(save));
    auto* copyButton = p.find<QToolButton>("CopyBtn");
    QVERIFY(copyButton->menu() && copyButton->menu()->actions().contains(save));
    prompts_.imageAnswer = QSize(800, 500);
    const auto path = [&](const char* name) {
        return QString::fromStdString((folder_->path() / name).string());
    };
    prompts_.fileAnswers = {path("chart.png"), path("chart.svg"), path("chart.pdf")};
    for (int i = 0; i < 3; ++i) save->trigger();
    QCOMPARE(prompts_.imageDialogs, 3);
    QVERIFY(prompts_.boxes.isEmpty());
    QImage png(path("chart.png"));
    QCOMPARE(png.size(), QSize(800, 500));
    QSvgRenderer svg(path("chart.svg"));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox(), QRect(0, 0, 800, 500));
    QFile pdf(path("chart.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // 800 x 500 pixels at 96 per inch: 600 x 375 points.
    const QRegularExpressionMatch box =
        QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")
            .match(QString::fromLatin1(bytes));
    QVERIFY(box.hasMatch());
    QCOMPARE(box.captured(1).toDouble(), 600.0);
    QCOMPARE(box.captured(2).toDouble(), 375.0);

    // A folder that is not there: a failure with its reason, no file.
    QString error;
    QVERIFY(!p.page.saveChartTo(path("missing/none.png"), QSize(10, 10), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(path("missing/none.png")));
}

// "Export for analysis..." writes the difference the chart shows, beside the channels.
void ChartPageTest::exportForAnalysisNamesTheShownDifference()
{
    Chart p = openChart("[Graph]\nVisible4=1\nDifference=1\n");
    p.record();
    p.tick();
    const QString file = QString::fromStdString((folder_->path() / "analysis.csv").string());
    prompts_.fileAnswers = {file};
    p.find<QAction>("ExportAnalysisAction")->trigger();
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readLine(), QByteArray("time,elapsed [s],T1 [°C],R1 [Ω],T2 [°C],R2 [Ω],"
                                        "R1-R2 [mΩ]\r\n"));
    QCOMPARE(csv.readLine(), QByteArray("# thermometer: QEV00417\r\n"));
    QVERIFY(csv.readLine().startsWith("# start: 2026-12-14T09:30:05.000"));
    QVERIFY(csv.readLine().endsWith(",1.000,21.5432,108.41234,21.6001,108.43567,-23.33\r\n"));
}

QTEST_MAIN(ChartPageTest)
#include "chart_page_test.moc"
