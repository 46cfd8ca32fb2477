// SPDX-License-Identifier: GPL-3.0-or-later
// The "Chart" page on its own: the page, the acquisition with its recording document and the
// page stand-in over a real
// session with a virtual thermometer on the simulated bus, no main window. The poll timer's
// ticks are explicit (its period is an hour).
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <string>

#include "acquisition.h"
#include "chart_page.h"
#include "chart_plot.h"
#include "page_stand_in.h"
#include "sim/bus.h"
#include "sim/thermometer.h"
#include "values_view.h"

namespace {

// Generous: a request without an answer takes 2 s before it fails.
constexpr int deadlineMs = 10000;

core::DocumentOptions withClock(const core::Clock& clock)
{
    core::DocumentOptions options;
    options.clock = &clock;
    return options;
}

// The shell's part, as MainWindow wires it: pages and the acquisition in their tabs and hooks.
struct ChartAlone
{
    ChartAlone()
        : document(withClock(clock)),
          acquisition(host, document),
          page(*new ChartPage(acquisition, host, host))
    {
        host.install(ChartTab, &page);
        host.install(ValuesTab, page.valuesView());
        host.pages = {&page};
        host.selectionListener = [this](QevHandle previous, QevHandle current) {
            acquisition.onSelectionChanged(previous, current);
        };
        host.onEveryCompletion = [this](const core::Completion& done) {
            if (done.id == core::CompletionId::Measure) ++measurements;
        };
        acquisition.setPollPeriod(3600);
    }
    QPushButton* recordButton() const { return page.findChild<QPushButton*>("RecordBtn"); }

    core::ManualClock clock{core::makePlainTime(2026, 12, 14, 9, 30, 5), 100};
    core::RecordingDocument document;
    PageStandIn host;
    Acquisition acquisition;
    ChartPage& page;
    int measurements = 0;
};

}  // namespace

class ChartAloneTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { sim::Bus::instance().unplugAll(); }
    void cleanup() { sim::Bus::instance().unplugAll(); }

    void recordsThroughTheAcquisition();
    void stoppedRecordingDropsALateMeasurement();
};

void ChartAloneTest::recordsThroughTheAcquisition()
{
    sim::ThermometerOptions options;
    options.channels[1].connected = false;
    const auto thermometer = sim::plugThermometer(L"T1", options);
    ChartAlone chart;
    QVERIFY(!chart.recordButton()->isEnabled());
    QVERIFY(chart.host.select(L"T1"));
    QVERIFY(chart.recordButton()->isEnabled());

    QTest::mouseClick(chart.recordButton(), Qt::LeftButton);
    QVERIFY(chart.acquisition.isRecording());
    QVERIFY(chart.acquisition.pollTimer()->isActive());
    const auto& values = chart.document.recording().lines();
    QCOMPARE(values.lineCount(), std::size_t(1));  // the segment's header

    for (int k = 1; k <= 3; ++k) {
        chart.clock.advance(1);
        // Further ticks while the measurement is on its way ask nothing more.
        for (int tick = 0; tick < 3; ++tick) chart.acquisition.onPollTimeout();
        QTRY_COMPARE_WITH_TIMEOUT(values.lineCount(), std::size_t(k + 1), deadlineMs);
        QCOMPARE(values.line(std::size_t(k)).substr(0, 11), "1;00:00:0" + std::to_string(k) + ";");
    }
    QTest::qWait(50);
    QCOMPARE(values.lineCount(), std::size_t(4));
    QCOMPARE(chart.page.plot()->pointCount(0), std::size_t(3));
    QCOMPARE(chart.page.plot()->pointCount(2), std::size_t(0));
    QCOMPARE(chart.page.findChild<QLabel*>("T2CurValue")->text(), QString("     ---"));
    QVERIFY(chart.document.modified());
    QVERIFY(chart.host.failures.empty());
}

void ChartAloneTest::stoppedRecordingDropsALateMeasurement()
{
    sim::ThermometerOptions slow;
    slow.latency = std::chrono::milliseconds(300);
    const auto thermometer = sim::plugThermometer(L"T1", slow);
    ChartAlone chart;
    QVERIFY(chart.host.select(L"T1"));
    QTest::mouseClick(chart.recordButton(), Qt::LeftButton);
    chart.clock.advance(1);
    chart.acquisition.onPollTimeout();
    QTest::mouseClick(chart.recordButton(), Qt::LeftButton);
    QVERIFY(!chart.acquisition.isRecording());
    QVERIFY(!chart.acquisition.pollTimer()->isActive());

    // The measurement completes and adds nothing; the next recording may ask again at once.
    QTRY_COMPARE_WITH_TIMEOUT(chart.measurements, 1, deadlineMs);
    const auto& values = chart.document.recording().lines();
    QCOMPARE(values.lineCount(), std::size_t(1));
    QCOMPARE(chart.page.plot()->pointCount(0), std::size_t(0));
    QVERIFY(!chart.document.modified());

    QTest::mouseClick(chart.recordButton(), Qt::LeftButton);
    chart.clock.advance(1);
    chart.acquisition.onPollTimeout();
    QTRY_COMPARE_WITH_TIMEOUT(values.lineCount(), std::size_t(3), deadlineMs);
    QCOMPARE(chart.page.plot()->pointCount(0), std::size_t(1));
}

QTEST_MAIN(ChartAloneTest)
#include "chart_alone_test.moc"
