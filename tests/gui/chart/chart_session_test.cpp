// SPDX-License-Identifier: GPL-3.0-or-later
// Recording the virtual thermometer in the main window: its poll timer queues measurements on
// the session, and their completions reach the chart as posted events (completion id 0).
#include <QLabel>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/base/numbers.h"
#include "gui_fixture.h"
#include "pages/chart/chart_page.h"
#include "pages/chart/chart_plot.h"

using namespace gui_test;

class ChartSessionTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void recordsTheVirtualThermometer();
    void anotherThermometerBeginsASegmentOfItsOwn();
};

namespace {

// The fields of a sample line.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = line.find(';', begin);
        fields.push_back(line.substr(begin, end - begin));
        if (end == std::string::npos) return fields;
        begin = end + 1;
    }
}

}  // namespace

void ChartSessionTest::recordsTheVirtualThermometer()
{
    sim::ThermometerOptions options;
    options.channels[1].connected = false;
    const auto thermometer = plug(L"T1", options);
    // Ticks of the poll timer are explicit: its period is an hour.
    folder_->writeIni("[App]\nPollTime=3600\n");
    core::ManualClock clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 100);
    MainWindow& w = openWindow(clock);
    ChartPage& page = chart();
    const auto& values = document().recording().lines();

    QTest::mouseClick(recordButton(), Qt::LeftButton);
    for (int k = 1; k <= 3; ++k) {
        clock.advance(1);
        w.acquisition().onPollTimeout();
        QTRY_COMPARE_WITH_TIMEOUT(values.lineCount(), std::size_t(k + 1), deadlineMs);
        const auto fields = fieldsOf(values.line(std::size_t(k)));
        QCOMPARE(fields.size(), std::size_t(6));
        QCOMPARE(fields[0] + ";" + fields[1], "1;00:00:0" + std::to_string(k));
        QVERIFY(std::abs(core::parseValue(fields[2]) - 22.5) < 0.3);
        QVERIFY(std::abs(core::parseValue(fields[3]) - 108.7) < 0.3);
        QCOMPARE(fields[4], std::string("       inf"));  // channel 2 unconnected
    }
    QCOMPARE(page.plot()->pointCount(0), std::size_t(3));
    QCOMPARE(page.plot()->pointCount(2), std::size_t(0));
    QCOMPARE(w.findChild<QLabel*>("T2CurValue")->text(), QString("     ---"));
    QVERIFY(w.document().modified());

    // Stopped while a measurement is on its way: it adds nothing when it completes, nor after
    // the thermometer has gone.
    clock.advance(1);
    w.acquisition().onPollTimeout();
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    QVERIFY(!acquisition().isRecording());
    thermometer->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.devices().selectedHandle(), 0, deadlineMs);
    QVERIFY(!recordButton()->isEnabled());
    QCoreApplication::processEvents();
    QCOMPARE(values.lineCount(), std::size_t(4));
}

// Choosing another thermometer while recording never merges two instruments: a new segment
// continues the time axis under a header that names the new one, and a measurement of the
// previous one that completes while the session is re-pointed adds nothing to it.
void ChartSessionTest::anotherThermometerBeginsASegmentOfItsOwn()
{
    // The device's clock is read once a command has reached it: then the measurement runs.
    auto commandsSeen = std::make_shared<std::atomic<int>>(0);
    const auto bath = [&](double temperature, bool slow) {
        sim::ThermometerOptions options;
        options.channels[0].temperature = temperature;
        options.channels[1].connected = false;
        if (slow) {
            options.latency = std::chrono::milliseconds(300);
            options.clock = [commandsSeen] {
                ++*commandsSeen;
                return std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            };
        }
        return options;
    };
    const auto first = plug(L"QEV00417", bath(10, true));
    const auto second = plug(L"QEV00532", bath(50, false));
    folder_->writeIni("[App]\nPollTime=3600\n");
    core::ManualClock clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 100);
    MainWindow& w = openWindow(clock);
    const auto& values = document().recording().lines();
    const auto measure = [&](std::size_t lines) {
        clock.advance(1);
        w.acquisition().onPollTimeout();
        QTRY_COMPARE_WITH_TIMEOUT(values.lineCount(), lines, deadlineMs);
    };
    const auto t1Of = [&](std::size_t line) {
        return core::parseValue(fieldsOf(values.line(line))[2]);
    };

    menuItem("QEV00417")->trigger();
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    measure(2);
    measure(3);
    QCOMPARE(values.line(0), std::string(">14/12/2026 09:30:05 QEV00417"));
    QVERIFY(std::abs(t1Of(2) - 10) < 0.3);

    // A measurement of QEV00417 is running when QEV00532 is chosen.
    clock.advance(1);
    const int before = *commandsSeen;
    w.acquisition().onPollTimeout();
    QTRY_VERIFY_WITH_TIMEOUT(*commandsSeen > before, deadlineMs);
    clock.advance(2);
    menuItem("QEV00532")->trigger();
    QVERIFY(recording());
    QCOMPARE(values.lineCount(), std::size_t(4));
    QCOMPARE(values.line(3), std::string(">14/12/2026 09:30:10 QEV00532"));
    QCoreApplication::processEvents();
    QCOMPARE(values.lineCount(), std::size_t(4));  // the late one of QEV00417 is dropped

    measure(5);
    QVERIFY(std::abs(t1Of(4) - 50) < 0.3);
    // The new segment goes on from the last point, as after Stop and Record.
    QCOMPARE(fieldsOf(values.line(4))[1], std::string("00:00:03"));
    QCOMPARE(chart().plot()->pointCount(0), std::size_t(3));
    // A printout names both.
    QVERIFY(chart().printTitle().contains("    Thermometers: QEV00417, QEV00532    "));
}

QTEST_MAIN(ChartSessionTest)
#include "chart_session_test.moc"
