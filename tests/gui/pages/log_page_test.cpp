// SPDX-License-Identifier: GPL-3.0-or-later
// The "Log" page on its own (the shell's stand-in and a real acquisition and document), through
// the real
// session and library against the virtual thermometer's log.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

#include "acquisition.h"
#include "channel_points.h"
#include "core/base/plain_time.h"
#include "device_answer.h"
#include "language.h"
#include "log_page.h"
#include "messages.h"
#include "page_stand_in.h"
#include "recorded_prompts.h"
#include "sim/bus.h"
#include "sim/thermometer.h"

namespace {

using gui_test::deviceAnswer;

constexpr int deadlineMs = 10000;

core::DocumentOptions withClock(const core::Clock& clock)
{
    core::DocumentOptions options;
    options.clock = &clock;
    return options;
}

// The shell's part, as MainWindow wires it; the thermometer is plugged first.
struct LogAlone
{
    explicit LogAlone(sim::ThermometerOptions options = {})
        : thermometer(sim::plugThermometer(L"T1", std::move(options))),
          document(withClock(clock)),
          acquisition(host, document),
          page(*new LogPage(host, host, host, acquisition))
    {
        host.install(LogTab, &page);
        host.pages = {&page};
        host.selectionListener = [this](QevHandle previous, QevHandle current) {
            acquisition.onSelectionChanged(previous, current);
        };
        host.tabs.setCurrentIndex(LogTab);
        host.tabs.resize(800, 500);
        host.tabs.show();
        previous = setPrompts(&prompts);
    }
    ~LogAlone() { setPrompts(previous); }
    template <typename T>
    T* child(const char* name) const
    {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* readButton() const { return child<QPushButton>("ReadLogBtn"); }
    QCheckBox* toChart() const { return child<QCheckBox>("cbToGraph"); }
    QLineEdit* step() const { return child<QLineEdit>("edLogDt"); }
    QPlainTextEdit* memo() const { return child<QPlainTextEdit>("LogMemo"); }
    QProgressBar* progress() const { return child<QProgressBar>("LogProgressBar"); }
    bool tabEnabled() const { return host.tabs.widget(LogTab)->isEnabled(); }
    // Clicks Read and waits until the read ended (the tab usable again).
    void read()
    {
        QTest::mouseClick(readButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tabEnabled() && !progress()->isVisible(), deadlineMs);
    }
    std::vector<double> times(int series) const
    {
        std::vector<double> out;
        for (const auto& point :
             gui_test::channelPoints(document.recording().samples(), std::size_t(series)))
            out.push_back(point.key);
        return out;
    }

    core::ManualClock clock{core::makePlainTime(2026, 12, 14, 9, 30, 5), 100};
    gui_test::RecordedPrompts prompts;
    Prompts* previous = nullptr;
    std::shared_ptr<sim::PluggedThermometer> thermometer;
    core::RecordingDocument document;
    PageStandIn host;
    Acquisition acquisition;
    LogPage& page;
};

std::vector<sim::LogRecord> records(int count)
{
    std::vector<sim::LogRecord> out;
    for (int i = 0; i < count; ++i) out.push_back({20.0 + i, 30.0 + i, 3});
    return out;
}

}  // namespace

class LogPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { sim::Bus::instance().unplugAll(); }
    void cleanup() { sim::Bus::instance().unplugAll(); }

    void threeRecordsStepApartOnTheChart();
    void stepOfTheEdit_data();
    void stepOfTheEdit();
    void withoutSeeOnChartTheChartStays();
    void readingWithoutChartPausesRecording();
    void questionOnlyWhenTheChartHoldsPoints();
    void emptyLogGivesOneSampleWithoutValues();
    void failedReadLeavesMemoAndChart();
    void clearAsksThenErases();
    void russianTexts();
};

void LogPageTest::threeRecordsStepApartOnTheChart()
{
    LogAlone log;
    log.thermometer->model().setLog(records(3));
    // The device logs every 15 s: the read proposes that step in place of the edit's 10.
    QCOMPARE(deviceAnswer(*log.thermometer, "time log 15"), std::string("ok"));
    QVERIFY(!log.readButton()->isEnabled());
    QVERIFY(log.host.select(L"T1"));
    QCOMPARE(log.step()->text(), QStringLiteral("10"));
    QVERIFY(!log.progress()->isVisible());
    log.toChart()->setChecked(true);
    log.acquisition.start();  // a recording running is stopped before the read

    QTest::mouseClick(log.readButton(), Qt::LeftButton);
    QVERIFY(!log.acquisition.isRecording());
    QVERIFY(!log.tabEnabled());
    QVERIFY(log.progress()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(log.tabEnabled() && !log.progress()->isVisible(), deadlineMs);
    QVERIFY(!log.acquisition.isRecording());  // the log replaced the recording: it stays stopped

    QCOMPARE(log.memo()->toPlainText(),
             QStringLiteral("20.000 30.000\n21.000 31.000\n22.000 32.000\n"));
    QVERIFY(log.prompts.boxes.isEmpty());  // the chart held no point
    QCOMPARE(log.step()->text(), QStringLiteral("15"));
    const double origin = log.document.recording().timeOrigin();
    QCOMPARE(origin, core::makePlainTime(2026, 12, 1, 0, 0, 0));
    QCOMPARE(log.times(0), (std::vector<double>{origin, origin + 15, origin + 30}));
    QCOMPARE(log.times(2), log.times(0));
    QVERIFY(!(log.document.recording().samples().extent(std::size_t(1)).points > 0));
    QVERIFY(!(log.document.recording().samples().extent(std::size_t(3)).points > 0));
    QCOMPARE(gui_test::channelPoints(log.document.recording().samples(), 2).front().value, 30.0);
    // The header and one line per record, in the recording's lines.
    QCOMPARE(log.document.recording().lines().lineCount(), std::size_t(4));
    QVERIFY(log.document.modified());
    QCOMPARE(log.host.failures, std::vector<int>{});
}

// The step the device proposes may be changed: while the chart holds nothing but that log,
// it is put on the chart again with the step typed.
void LogPageTest::stepOfTheEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("step");
    QTest::newRow("zero") << "0" << 1.0;
    QTest::newRow("above the limit") << "5000" << 3600.0;
    QTest::newRow("letters") << "abc" << 10.0;
    QTest::newRow("whole") << "25" << 25.0;
    QTest::newRow("the device's own") << "60" << 60.0;
}

void LogPageTest::stepOfTheEdit()
{
    QFETCH(QString, text);
    QFETCH(double, step);
    LogAlone log;
    log.thermometer->model().setLog(records(2));
    QCOMPARE(deviceAnswer(*log.thermometer, "time log 60"), std::string("ok"));
    QVERIFY(log.host.select(L"T1"));
    log.toChart()->setChecked(true);
    log.read();
    QCOMPARE(log.step()->text(), QStringLiteral("60"));
    QCOMPARE(log.times(0)[1] - log.times(0)[0], 60.0);

    log.step()->setFocus();
    log.step()->selectAll();
    QTest::keyClicks(log.step(), text);
    QTest::keyClick(log.step(), Qt::Key_Return);
    const auto times = log.times(0);
    QCOMPARE(times.size(), std::size_t(2));
    QCOMPARE(times[1] - times[0], step);
    QCOMPARE(log.document.recording().lines().lineCount(), std::size_t(3));
    QVERIFY(log.document.modified());

    // Once the chart holds anything else, a new step changes nothing there.
    log.document.appendSample(times[1] + 1, core::Measurement{{1, 2, 3, 4}});
    log.step()->selectAll();
    QTest::keyClicks(log.step(), QStringLiteral("7"));
    QTest::keyClick(log.step(), Qt::Key_Return);
    QCOMPARE(log.times(0).size(), std::size_t(3));
    QCOMPARE(log.times(0)[1] - log.times(0)[0], step);
}

void LogPageTest::withoutSeeOnChartTheChartStays()
{
    LogAlone log;
    log.thermometer->model().setLog(records(3));
    QVERIFY(log.host.select(L"T1"));
    log.document.appendSample(log.document.recording().timeOrigin() + 1,
                              core::Measurement{{1, 2, 3, 4}});
    log.document.setModified(false);
    log.read();
    QVERIFY(log.prompts.boxes.isEmpty());
    QCOMPARE(log.document.recording().samples().extent(0).points, std::size_t(1));
    QVERIFY(!log.document.modified());
    QVERIFY(log.memo()->toPlainText().startsWith(QStringLiteral("20.000 30.000\n")));
}

// Without "See on chart" the read leaves the recording alone: it pauses while the log comes
// and goes on afterwards in a new segment. A Record or Stop of the user's meanwhile wins.
void LogPageTest::readingWithoutChartPausesRecording()
{
    LogAlone log;
    log.thermometer->model().setLog(records(40));
    QVERIFY(log.host.select(L"T1"));
    log.acquisition.setPollPeriod(3600);  // headers only: no sample comes meanwhile
    log.acquisition.start();
    QTest::mouseClick(log.readButton(), Qt::LeftButton);
    QVERIFY(!log.acquisition.isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(log.tabEnabled(), deadlineMs);
    QVERIFY(log.acquisition.isRecording());
    const core::RecordingLines& values = log.document.recording().lines();
    QCOMPARE(values.lineCount(), std::size_t(2));
    QVERIFY(values.line(1).starts_with(">"));

    QTest::mouseClick(log.readButton(), Qt::LeftButton);
    log.acquisition.toggle();  // the user starts again during the read,
    log.acquisition.toggle();  // and stops
    QTRY_VERIFY_WITH_TIMEOUT(log.tabEnabled(), deadlineMs);
    QVERIFY(!log.acquisition.isRecording());
    QVERIFY(log.prompts.boxes.isEmpty());
}

void LogPageTest::questionOnlyWhenTheChartHoldsPoints()
{
    LogAlone log;
    log.thermometer->model().setLog(records(3));
    QVERIFY(log.host.select(L"T1"));
    log.toChart()->setChecked(true);
    log.document.appendSample(log.document.recording().timeOrigin() + 1,
                              core::Measurement{{1, 2, 3, 4}});
    log.memo()->setPlainText(QStringLiteral("before"));

    // No: nothing is read, nothing changes.
    QTest::mouseClick(log.readButton(), Qt::LeftButton);
    QCOMPARE(log.prompts.texts(), QStringList{message(Message::ReadLogAnyway)});
    QCOMPARE(log.prompts.boxes.front().icon, QMessageBox::Question);
    QVERIFY(log.tabEnabled());
    QCOMPARE(log.memo()->toPlainText(), QStringLiteral("before"));
    QCOMPARE(log.document.recording().samples().extent(0).points, std::size_t(1));

    // Yes: the log replaces the chart's points.
    log.prompts.answers = {QMessageBox::Yes};
    log.read();
    QCOMPARE(log.prompts.boxes.size(), 2);
    QCOMPARE(log.document.recording().samples().extent(0).points, std::size_t(3));
}

void LogPageTest::emptyLogGivesOneSampleWithoutValues()
{
    LogAlone log;
    log.thermometer->model().setLog({});
    QVERIFY(log.host.select(L"T1"));
    log.toChart()->setChecked(true);
    log.read();
    QCOMPARE(log.memo()->toPlainText(), QString());
    for (std::size_t i = 0; i < core::sampleChannels; ++i)
        QVERIFY(log.document.recording().samples().extent(i).points == 0);
    QCOMPARE(log.document.recording().lines().lineCount(), std::size_t(2));
    QVERIFY(log.document.modified());
}

// A count the session cannot read fails the read: the shell's error path, the page usable
// again, the memo empty and the chart untouched.
void LogPageTest::failedReadLeavesMemoAndChart()
{
    sim::ThermometerOptions options;
    options.fault = sim::Fault::Garbage;
    LogAlone log(options);
    QVERIFY(log.host.select(L"T1"));
    log.toChart()->setChecked(true);
    log.memo()->setPlainText(QStringLiteral("before"));
    log.read();
    QCOMPARE(log.host.failures.size(), std::size_t(1));
    QCOMPARE(log.memo()->toPlainText(), QString());
    QVERIFY(!(log.document.recording().samples().extent(std::size_t(0)).points > 0));
    QVERIFY(!log.document.modified());
    QVERIFY(log.readButton()->isEnabled());
}

void LogPageTest::clearAsksThenErases()
{
    LogAlone log;
    log.thermometer->model().setLog(records(3));
    QVERIFY(log.host.select(L"T1"));
    auto* clear = log.child<QPushButton>("ClearLogBtn");
    QTest::mouseClick(clear, Qt::LeftButton);  // No
    QCOMPARE(log.prompts.texts(),
             QStringList{QStringLiteral("Thermometer T1\n") + message(Message::DeleteLog)});
    QTest::qWait(100);
    QCOMPARE(log.thermometer->model().log().size(), std::size_t(3));

    log.prompts.answers = {QMessageBox::Yes};
    log.host.setStatusText(StatusPanel::Transfer, QStringLiteral("old"));
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(log.host.statusText(StatusPanel::Transfer), QStringLiteral("OK"),
                              deadlineMs);
    QVERIFY(log.thermometer->model().log().empty());
}

void LogPageTest::russianTexts()
{
    LogAlone log;
    setLanguage(QStringLiteral("ru"));
    const QString russian = log.readButton()->text();
    const QString chart = log.toChart()->text();
    const QString step = log.step()->text();
    setLanguage(QStringLiteral("en"));
    QVERIFY(russian != QStringLiteral("Read"));
    QVERIFY(chart != QStringLiteral("See on chart"));
    QCOMPARE(step, QStringLiteral("10"));  // the edit keeps what it holds
    QCOMPARE(log.readButton()->text(), QStringLiteral("&Read"));
}

QTEST_MAIN(LogPageTest)
#include "log_page_test.moc"
