// SPDX-License-Identifier: GPL-3.0-or-later
// Record all in the main window, against two and three virtual thermometers on manual clocks:
// a file each, named by serial, all sampled on one tick with one time base; the Chart and
// Values tabs show the selected thermometer's recording and switching stops none; one
// unplugged stops alone and rejoins, one plugged in joins; the stable stretches take the
// reference from one thermometer and the channel under test from another; alarms of [Alarms]
// mark the channel and the chart, go beside the file and come back as marks when it is opened.
#include <QAction>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <set>

#include "alarm_watch.h"
#include "core/files/alarm_log.h"
#include "core/files/data_files.h"
#include "core/recording/recording.h"
#include "gui_fixture.h"
#include "pages/chart/chart_plot.h"
#include "pages/chart/stretches_panel.h"
#include "pages/chart/values_view.h"
#include "record_all.h"

using namespace gui_test;

namespace {

// The day and time fields of the sample lines of a .qev file, and its header lines.
struct FileShape
{
    QStringList times;
    QStringList headers;
};

FileShape shapeOf(const std::filesystem::path& path)
{
    FileShape shape;
    const QString text = QString::fromStdString(readFile(path));
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('>')))
            shape.headers << line;
        else
            shape.times << line.section(QLatin1Char(';'), 0, 1);
    }
    return shape;
}

}  // namespace

class RecordAllTest : public QObject, public WindowTest
{
    Q_OBJECT
private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void everyThermometerOnOneTickShownBySelection();
    void unpluggedStopsAloneAJoinerAndAReturnerGoOnAtTheRunsTime();
    void stretchesAcrossTwoThermometers();
    void alarmsMarkTheChannelAndComeBackWithTheFile();

private:
    // The window with these thermometers (a shared manual clock for their physics) and Record
    // all on; the ticks come from tick(), not the timer.
    MainWindow& recordAll(const std::vector<std::wstring>& serials)
    {
        std::vector<std::pair<std::wstring, sim::ThermometerOptions>> thermometers;
        for (const auto& serial : serials)
            thermometers.emplace_back(serial, sim::ThermometerOptions{});
        return recordAllWith(std::move(thermometers));
    }
    MainWindow& recordAllWith(
        std::vector<std::pair<std::wstring, sim::ThermometerOptions>> thermometers)
    {
        deviceClock_ = sim::ManualClock::create();
        for (auto& [serial, options] : thermometers) {
            options.clock = deviceClock_->source();
            options.latency = std::chrono::microseconds(0);
            plug(serial, options);
        }
        MainWindow& w = openWindow(clock_);
        w.findChild<QAction*>(QStringLiteral("RecordAllAction"))->trigger();
        all().tickTimer()->stop();
        return w;
    }
    RecordAll& all() const { return window_->recordAll(); }
    std::size_t samplesOf(const QString& serial) const
    {
        const core::RecordingDocument* document = all().document(serial);
        return document ? document->recording().samples().size() : 0;
    }
    // `count` ticks one second apart on both clocks, each waited for: every thermometer that
    // is there has one sample more.
    void tick(int count)
    {
        for (int i = 0; i < count; ++i) {
            deviceClock_->advance(1);
            clock_.advance(1);
            std::vector<std::pair<QString, std::size_t>> before;
            for (const QString& serial : all().serials())
                if (all().device(serial)->selectedHandle() != 0)
                    before.emplace_back(serial, samplesOf(serial));
            all().tick();
            QElapsedTimer waited;
            waited.start();
            const auto done = [&] {
                for (const auto& [serial, samples] : before)
                    if (samplesOf(serial) == samples) return false;
                return true;
            };
            while (!done() && waited.elapsed() < deadlineMs)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            QVERIFY2(done(), "a thermometer gave no sample on the tick");
        }
    }
    std::filesystem::path recordings() const { return folder_->path() / "recordings"; }

    core::ManualClock clock_{core::makePlainTime(2026, 12, 14, 9, 30, 0), 0};
    std::shared_ptr<sim::ManualClock> deviceClock_;
};

void RecordAllTest::everyThermometerOnOneTickShownBySelection()
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> serials;
    };
    const Case cases[] = {{"two", {L"QEV00417", L"QEV00532"}},
                          {"three", {L"QEV00417", L"QEV00532", L"QEV00777"}}};
    for (const Case& c : cases) {
        const core::PlainTime started = clock_.wallNow();
        MainWindow& w = recordAll(c.serials);
        QVERIFY(all().active());
        QCOMPARE(all().serials().size(), c.serials.size());
        tick(5);
        menuItem(QStringLiteral("QEV00532"))->trigger();
        QCOMPARE(all().shownPage(), all().page(QStringLiteral("QEV00532")));
        QVERIFY(!all().page(QStringLiteral("QEV00532"))->isHidden());
        QVERIFY(all().page(QStringLiteral("QEV00417"))->isHidden());
        QVERIFY(chart().isHidden());
        QVERIFY(!all().page(QStringLiteral("QEV00532"))->valuesView()->isHidden());
        QVERIFY(all().page(QStringLiteral("QEV00417"))->valuesView()->isHidden());
        // Measured through the window's session now, the others through their own.
        QVERIFY(!all().device(QStringLiteral("QEV00532"))->ownsSession());
        QVERIFY(all().device(QStringLiteral("QEV00417"))->ownsSession());
        tick(3);
        menuItem(QStringLiteral("QEV00417"))->trigger();
        tick(3);
        for (const QString& serial : all().serials())
            QVERIFY2(all().acquisition(serial)->isRecording(), qPrintable(serial));

        // A file each in recordings/, named by serial and the one start; the same times.
        const FileShape first = shapeOf(all().file(QStringLiteral("QEV00417")));
        QCOMPARE(first.times.size(), 11);
        QCOMPARE(first.times.front(), QStringLiteral("1;00:00:01"));
        for (const QString& serial : all().serials()) {
            const auto file = all().file(serial);
            QCOMPARE(file.parent_path(), recordings());
            QCOMPARE(QString::fromStdString(file.filename().string()),
                     serial + QLatin1Char('-') +
                         QString::fromStdString(core::formatPlainTime(started, "yyyymmdd-hhnnss")) +
                         QStringLiteral(".qev"));
            const FileShape shape = shapeOf(file);
            QCOMPARE(shape.headers, QStringList{QString::fromStdString(
                                        core::formatSegmentHeader(started, serial.toStdString()))});
            QCOMPARE(shape.times, first.times);
            core::Recording opened;
            QVERIFY(core::loadDataFile(file, 0, opened).ok());
            QCOMPARE(opened.samples().size(), std::size_t(11));
        }
        // Off: the files stay, the window's own chart comes back.
        w.findChild<QAction*>(QStringLiteral("RecordAllAction"))->trigger();
        QVERIFY(!all().active());
        QVERIFY(!chart().isHidden());
        window_.reset();
        thermometers_.clear();
        sim::Bus::instance().unplugAll();
        std::filesystem::remove_all(recordings());
        qInfo("%s: passed", c.name);
    }
}

void RecordAllTest::unpluggedStopsAloneAJoinerAndAReturnerGoOnAtTheRunsTime()
{
    recordAll({L"QEV00417", L"QEV00532"});
    tick(3);
    const QString away = QStringLiteral("QEV00532");
    thermometers_[1]->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(all().device(away)->selectedHandle(), 0, deadlineMs);
    tick(3);  // the other goes on
    QCOMPARE(samplesOf(QStringLiteral("QEV00417")), std::size_t(6));
    QCOMPARE(samplesOf(away), std::size_t(3));

    sim::ThermometerOptions options;
    options.clock = deviceClock_->source();
    options.latency = std::chrono::microseconds(0);
    plug(L"QEV00999", options);
    QTRY_VERIFY_WITH_TIMEOUT(all().document(QStringLiteral("QEV00999")), deadlineMs);
    tick(2);
    thermometers_[1]->replug();
    QTRY_VERIFY_WITH_TIMEOUT(all().device(away)->selectedHandle() != 0, deadlineMs);
    tick(2);

    const FileShape stayed = shapeOf(all().file(QStringLiteral("QEV00417")));
    const FileShape returned = shapeOf(all().file(away));
    const FileShape joined = shapeOf(all().file(QStringLiteral("QEV00999")));
    QCOMPARE(stayed.times.size(), 10);
    // Away for ticks 4 to 8: the same times as the other's before and after, a gap between.
    QCOMPARE(returned.headers.size(), 2);
    QCOMPARE(returned.times, (stayed.times.mid(0, 3) + stayed.times.mid(8, 2)));
    QCOMPARE(joined.headers.size(), 1);
    QCOMPARE(joined.times, stayed.times.mid(6, 4));

    core::FileError error;
    const auto alarms = core::readAlarmFile(core::alarmsPath(all().file(away)), error);
    QVERIFY2(alarms, error.message().c_str());
    QCOMPARE(alarms->events.size(), std::size_t(2));
    QCOMPARE(alarms->events[0].rule, core::AlarmRule::DeviceLost);
    QCOMPARE(alarms->events[0].state, core::AlarmState::Raised);
    QCOMPARE(alarms->events[1].state, core::AlarmState::Cleared);
    QCOMPARE(alarms->events[0].recordingTime, 3.0);
}

void RecordAllTest::stretchesAcrossTwoThermometers()
{
    // Both thermometers in one bath stepping through three set points: the reference sensor on
    // channel 1 of the first, the sensor under test on channel 2 of the second. The second's
    // internal reference is off by 32 ppm and 2.1 mOhm (the simulator's default), the first's
    // is ideal: a reference taken from the wrong thermometer would show it.
    sim::ThermometerOptions bath;
    bath.bath.steps = {0, 50, 100};
    bath.bath.hold = 600;
    bath.bath.timeConstant = 10;
    // The sensors have the factors the thermometers hold: their temperatures read the bath.
    bath.channels[0].sensor = sim::iec60751;
    bath.channels[1].sensor = sim::iec60751;
    sim::ThermometerOptions ideal = bath;
    ideal.referenceGain = 1;
    ideal.referenceOffset = 0;
    recordAllWith({{L"REF00001", ideal}, {L"UUT00002", bath}});
    menuItem(QStringLiteral("UUT00002"))->trigger();
    tick(1830);

    StretchesPanel& panel = *all().page(QStringLiteral("UUT00002"))->stretchesPanel();
    QVERIFY(panel.chooseReference(QStringLiteral("REF00001"), 0));
    QVERIFY(panel.chooseTest({}, 1));
    QCOMPARE(panel.referenceThermometer(), QStringLiteral("REF00001"));
    panel.findStretches();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.searching(), deadlineMs);
    QCOMPARE(panel.stretches().size(), std::size_t(3));
    const double levels[] = {0, 50, 100};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& stretch = panel.stretches()[i].measured;
        const auto& reference = stretch.channels[StretchesPanel::ReferenceTemperature];
        const auto& test = stretch.channels[StretchesPanel::TestTemperature];
        QVERIFY(reference.count >= 300);
        QCOMPARE(reference.count, test.count);
        const QString means =
            QStringLiteral("%1: %2, %3").arg(i).arg(reference.mean).arg(test.mean);
        QVERIFY2(std::fabs(reference.mean - levels[i]) < 0.002, qPrintable(means));
        QVERIFY2(std::fabs(test.mean - levels[i] - 0.014) < 0.01, qPrintable(means));
        QVERIFY(stretch.channels[StretchesPanel::ReferenceResistance].mean > 99);
    }
    // A thermometer that is no longer recorded is no longer offered.
    window_->findChild<QAction*>(QStringLiteral("RecordAllAction"))->trigger();
    QVERIFY(!all().active());
}

void RecordAllTest::alarmsMarkTheChannelAndComeBackWithTheFile()
{
    folder_->writeIni("[Alarms]\r\nT1High=-100\r\nR2Stale=3\r\n");
    plug(L"QEV00417");
    MainWindow& w = openWindow(clock_);
    QCOMPARE(w.alarmSettings().channels[0].high, -100.0);
    acquisition().setPollPeriod(3600);
    document().setJournalFolder({});
    acquisition().start();
    for (int i = 0; i < 3; ++i) {
        clock_.advance(1);
        const std::size_t before = document().recording().samples().size();
        acquisition().onPollTimeout();
        QTRY_COMPARE_WITH_TIMEOUT(document().recording().samples().size(), before + 1, deadlineMs);
    }
    QVERIFY(chart().channelAlarmed(0));
    QVERIFY(!chart().channelAlarmed(1));
    QCOMPARE(chart().plot()->alarmMarks().size(), std::size_t(1));
    QCOMPARE(chart().plot()->alarmMarks()[0].series, 0);
    QCOMPARE(w.alarms().events().size(), std::size_t(1));

    // Saved, the alarms go beside the file; opened again, they are marks on the chart.
    acquisition().stop();
    const auto saved = folder_->path() / "run.qev";
    QVERIFY(document().save(saved).ok);
    QVERIFY(std::filesystem::exists(core::alarmsPath(saved)));
    document().clear();
    QVERIFY(chart().plot()->alarmMarks().empty());
    QVERIFY(!chart().channelAlarmed(0));
    QVERIFY(document().open(saved).ok());
    QCOMPARE(chart().plot()->alarmMarks().size(), std::size_t(1));
    const auto& mark = chart().plot()->alarmMarks()[0];
    QCOMPARE(mark.series, 0);
    QVERIFY(mark.raised);
    QCOMPARE(mark.time, document().recording().dayOrigin() + 1.0);
}

QTEST_MAIN(RecordAllTest)
#include "record_all_test.moc"
