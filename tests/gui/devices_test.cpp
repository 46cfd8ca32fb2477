// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's thermometer table, selection, completion dispatch and language switch,
// against virtual thermometers on the simulated bus.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include "core/device/device_access.h"
#include "gui_fixture.h"
#include "messages.h"

using namespace gui_test;

class DevicesTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void oneThermometerIsSelected();
    void twoThermometersSelectNoneAndListByHandle();
    void unplugSelectedSelectsTheOther();
    void unplugDuringRequestsStopsRecordingWithoutHanging();
    void clickingSelectedItemKeepsQueue();
    void thermometerHeldElsewhereWaitsInTheDevicePanel();
    void thermometerRefusedToThisUserIsExplained();
    void failedRequestReportsAndRefreshes();
    void oneErrorBoxAtATime();
    void oneMeasurementPendingAtATime();
    void failedMeasurementEndsTheWait();
    void errorTextsFollowTheLanguage();
    void consolePausesRecording();
    void libraryInitFailure();
    void debugTraceOnlyWhenAsked();
};

void DevicesTest::oneThermometerIsSelected()
{
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    QPushButton control;
    w.devices().addDeviceControl(&control);

    QCOMPARE(w.statusText(StatusPanel::Device), QStringLiteral("Thermometer: QEV00417"));
    QCOMPARE(w.devices().selectedHandle(), handleOf(L"QEV00417"));
    QVERIFY(control.isEnabled());
    QVERIFY(!w.findChild<QPlainTextEdit*>(QStringLiteral("edConsole"))->isReadOnly());
    QVERIFY(menuItem(QStringLiteral("QEV00417"))->isChecked());

    // Plugged in while another is selected: listed, not selected.
    plug(L"QEV00532");
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts().size(), 2, deadlineMs);
    QCOMPARE(w.devices().selectedHandle(), handleOf(L"QEV00417"));
    QVERIFY(!menuItem(QStringLiteral("QEV00532"))->isChecked());
}

void DevicesTest::twoThermometersSelectNoneAndListByHandle()
{
    plug(L"QEV00532");
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    QPushButton control;
    w.devices().addDeviceControl(&control);

    QCOMPARE(w.statusText(StatusPanel::Device), QStringLiteral("Thermometer: not selected"));
    QCOMPARE(w.devices().selectedHandle(), 0);
    QVERIFY(!control.isEnabled());
    QCOMPARE(menuTexts(), (QStringList{QStringLiteral("QEV00532"), QStringLiteral("QEV00417")}));
    const QList<QevHandle> handles = menuHandles();
    QVERIFY(handles.at(0) < handles.at(1));
    for (QAction* item : w.deviceMenu()->actions()) QVERIFY(!item->isChecked());

    menuItem(QStringLiteral("QEV00417"))->trigger();
    QCOMPARE(w.statusText(StatusPanel::Device), QStringLiteral("Thermometer: QEV00417"));
    QCOMPARE(w.devices().selectedHandle(), handleOf(L"QEV00417"));
    QVERIFY(control.isEnabled());
}

void DevicesTest::unplugSelectedSelectsTheOther()
{
    auto first = plug(L"QEV00417");
    plug(L"QEV00532");
    MainWindow& w = openWindow();
    menuItem(QStringLiteral("QEV00417"))->trigger();
    QTest::mouseClick(recordButton(), Qt::LeftButton);

    first->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.statusText(StatusPanel::Device),
                              QStringLiteral("Thermometer: QEV00532"), deadlineMs);
    QCOMPARE(w.devices().selectedHandle(), handleOf(L"QEV00532"));
    QCOMPARE(menuTexts(), QStringList{QStringLiteral("QEV00532")});
    QVERIFY(menuItem(QStringLiteral("QEV00532"))->isChecked());
    // The recording stopped with the thermometer and stays stopped.
    QVERIFY(!recording());
    QVERIFY(!w.acquisition().pollTimer()->isActive());
    QVERIFY(recordButton()->isEnabled());

    // A thermometer that is not selected goes: the selection stays.
    plug(L"QEV00600");
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts().size(), 2, deadlineMs);
    thermometers_.back()->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts(), QStringList{QStringLiteral("QEV00532")}, deadlineMs);
    QCOMPARE(w.devices().selectedHandle(), handleOf(L"QEV00532"));
}

// The unplug handler runs inside QevEnumerate, which holds the library's lock, while the
// session's worker, with a long queue to work through, is in the middle of a command and about
// to wait for that lock: re-pointing the session there would wait for the worker for ever.
void DevicesTest::unplugDuringRequestsStopsRecordingWithoutHanging()
{
    sim::ThermometerOptions slow;
    slow.latency = std::chrono::milliseconds(5);
    auto thermometer = plug(L"QEV00417", slow);
    MainWindow& w = openWindow();
    CompletionRecord completions;
    completions.listen(w.devices(), core::CompletionId::Measure);
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    QVERIFY(w.acquisition().pollTimer()->isActive());
    for (int i = 0; i < 20000; ++i) w.devices().session().measure();
    QTRY_VERIFY_WITH_TIMEOUT(!completions.seen.isEmpty(), deadlineMs);

    thermometer->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.statusText(StatusPanel::Device),
                              QStringLiteral("Thermometer: not selected"), deadlineMs);
    QCOMPARE(w.devices().selectedHandle(), 0);
    QVERIFY(!recording());
    QVERIFY(!w.acquisition().pollTimer()->isActive());
    QVERIFY(!recordButton()->isEnabled());
    QVERIFY(menuTexts().isEmpty());
}

void DevicesTest::clickingSelectedItemKeepsQueue()
{
    sim::ThermometerOptions slow;
    slow.latency = std::chrono::milliseconds(1000);
    plug(L"QEV00417", slow);
    MainWindow& w = openWindow();
    CompletionRecord completions;
    completions.listen(w.devices(), core::CompletionId::Measure);

    // The first runs for a second; the second waits in the queue meanwhile.
    w.devices().session().measure();
    w.devices().session().measure();
    menuItem(QStringLiteral("QEV00417"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(completions.seen.size(), 2, deadlineMs);
    QCOMPARE(completions.seen.at(1), std::make_pair(0, 0));
    QVERIFY(prompts_.boxes.isEmpty());
}

// A thermometer another program holds (here this test, locking the simulated thermometer's
// flash file as that program would) is selected, but the Device panel says who holds it and
// the device controls wait; once the program lets go, the window notices by itself.
void DevicesTest::thermometerHeldElsewhereWaitsInTheDevicePanel()
{
    TempDir dir;
    sim::ThermometerOptions options;
    options.flashFile = (dir.path() / "QEV00417.flash").string();
    const int other = ::open(options.flashFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    plug(L"QEV00417", options);
    MainWindow& w = openWindow();
    QPushButton control;
    w.devices().addDeviceControl(&control);

    QCOMPARE(w.devices().selectedHandle(), handleOf(L"QEV00417"));
    const QString holder = QString::fromStdString(core::processName(::getpid()));
    QCOMPARE(
        w.statusText(StatusPanel::Device),
        QStringLiteral("Thermometer: QEV00417 (in use by %1, pid %2)").arg(holder).arg(::getpid()));
    QVERIFY(!control.isEnabled());
    QVERIFY(!recordButton()->isEnabled());

    ::flock(other, LOCK_UN);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusText(StatusPanel::Device),
                              QStringLiteral("Thermometer: QEV00417"), deadlineMs);
    QVERIFY(control.isEnabled());
    CompletionRecord completions;
    completions.listen(w.devices(), core::CompletionId::Measure);
    w.devices().session().measure();
    QTRY_VERIFY_WITH_TIMEOUT(!completions.seen.isEmpty(), deadlineMs);
    QCOMPARE(completions.seen.first().second, 0);
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);  // the window holds it now
    ::close(other);
}

// A thermometer whose node opened query-only: the panel says so, the controls stay off, and
// the udev fix is explained once.
void DevicesTest::thermometerRefusedToThisUserIsExplained()
{
    sim::DeviceConfig config;
    config.serialNumber = L"QEV00417";
    config.readWrite = false;
    thermometers_.push_back(sim::plugThermometer(config));
    MainWindow& w = openWindow();
    QPushButton control;
    w.devices().addDeviceControl(&control);

    QCOMPARE(w.statusText(StatusPanel::Device),
             QStringLiteral("Thermometer: QEV00417 (no access for this user)"));
    QVERIFY(!control.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(prompts_.boxes.size(), 1, deadlineMs);
    QVERIFY(prompts_.boxes.first().text.contains(QStringLiteral("(QEV00417)")));
    QVERIFY(prompts_.boxes.first().text.contains(QStringLiteral("udevadm control --reload")));
}

void DevicesTest::failedRequestReportsAndRefreshes()
{
    sim::ThermometerOptions mute;
    mute.fault = sim::Fault::NoAnswer;
    plug(L"QEV00417", mute);
    MainWindow& w = openWindow();
    CompletionRecord completions;
    completions.listen(w.devices(), core::CompletionId::Measure);
    QCOMPARE(w.devices().selectedHandle(), handleOf(L"QEV00417"));

    // Only the failure's refresh can find this one: the window hears of no device change.
    QevSetDeviceChangeHandler(nullptr);
    plug(L"QEV00532");
    w.devices().session().measure();
    QTRY_COMPARE_WITH_TIMEOUT(w.statusText(StatusPanel::Transfer), QStringLiteral("xfer: Timeout"),
                              deadlineMs);
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(prompts_.boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(prompts_.boxes.at(0).text, QStringLiteral("Operation failed.\nPlease try again"));
    QVERIFY(completions.seen.isEmpty());
    QCOMPARE(menuTexts(), (QStringList{QStringLiteral("QEV00417"), QStringLiteral("QEV00532")}));
    QCOMPARE(w.devices().selectedHandle(), handleOf(L"QEV00417"));
}

// A thermometer that stopped answering fails every request: while the first failure's box is
// open (its own event loop delivers the next failures), later failures only update panel 1.
void DevicesTest::oneErrorBoxAtATime()
{
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    prompts_.onAsk = [&] {
        w.onCompletion({core::CompletionId::ReadSettings, 2, {}});
        w.onCompletion({core::CompletionId::Measure, core::ResultBadAnswer, {}});
    };
    w.onCompletion({core::CompletionId::Measure, 2, {}});
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(w.statusText(StatusPanel::Transfer),
             QStringLiteral("xfer: ") + resultText(core::ResultBadAnswer));
    // Once it is closed, the next failure has its box again.
    w.onCompletion({core::CompletionId::Measure, 2, {}});
    QCOMPARE(prompts_.boxes.size(), 2);
}

// The poll timer requests a measurement only when none is on its way.
void DevicesTest::oneMeasurementPendingAtATime()
{
    sim::ThermometerOptions slow;
    slow.latency = std::chrono::milliseconds(800);
    plug(L"QEV00417", slow);
    folder_->writeIni("[App]\r\nPollTime=3600\r\n");
    MainWindow& w = openWindow();
    const core::SampleSeries& samples = document().recording().samples();
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    for (int tick = 0; tick < 3; ++tick) w.acquisition().onPollTimeout();
    QVERIFY(w.acquisition().measurementPending());
    QTRY_COMPARE_WITH_TIMEOUT(samples.size(), std::size_t(1), deadlineMs);
    QVERIFY(!w.acquisition().measurementPending());  // the acquisition saw its end
    QTest::qWait(1600);                              // two more would have completed by now
    QCOMPARE(samples.size(), std::size_t(1));
    w.acquisition().onPollTimeout();
    QTRY_COMPARE_WITH_TIMEOUT(samples.size(), std::size_t(2), deadlineMs);
}

// A measurement that fails ends the wait for it as a success does: the shell reports the
// failure (one box), and the next poll asks again.
void DevicesTest::failedMeasurementEndsTheWait()
{
    auto thermometer = plug(L"QEV00417");
    folder_->writeIni("[App]\r\nPollTime=3600\r\n");
    MainWindow& w = openWindow();
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    thermometer->updateOptions([](sim::ThermometerOptions& o) {
        o.fault = sim::Fault::OversizedReport;
        o.faultAnswers = 1;
    });
    w.acquisition().onPollTimeout();
    QVERIFY(w.acquisition().measurementPending());
    QTRY_VERIFY_WITH_TIMEOUT(!w.acquisition().measurementPending(), deadlineMs);
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(w.statusText(StatusPanel::Transfer).startsWith(QStringLiteral("xfer: ")));
    QVERIFY(document().recording().samples().empty());
    w.acquisition().onPollTimeout();
    QTRY_COMPARE_WITH_TIMEOUT(document().recording().samples().size(), std::size_t(1), deadlineMs);
}

// The first completion of the run came in English; a failure after the switch to Russian
// reads in Russian, in the Transfer panel and in its box.
void DevicesTest::errorTextsFollowTheLanguage()
{
    auto thermometer = plug(L"QEV00417");
    MainWindow& w = openWindow();
    w.show();
    CompletionRecord completions;
    completions.listen(w.devices(), core::CompletionId::Measure);
    w.devices().session().measure();
    QTRY_COMPARE_WITH_TIMEOUT(completions.seen.size(), 1, deadlineMs);

    // A click on the language panel switches to Russian.
    StatusBar* bar = w.mainStatusBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->panelRect(StatusPanel::Language).center());
    QVERIFY(!w.english());
    QCOMPARE(w.statusText(StatusPanel::Language), QStringLiteral(" DEU"));
    QCOMPARE(w.statusText(StatusPanel::Device), QStringLiteral("Термометр: QEV00417"));
    QCOMPARE(w.findChild<QTabWidget*>(QStringLiteral("Tabs"))->tabText(ChartTab),
             QStringLiteral("График"));
    // A click elsewhere changes nothing.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->panelRect(StatusPanel::Statistics).center());
    QVERIFY(!w.english());

    thermometer->updateOptions([](sim::ThermometerOptions& o) {
        o.fault = sim::Fault::NoAnswer;
        o.faultAnswers = 1;
    });
    w.devices().session().measure();
    QTRY_COMPARE_WITH_TIMEOUT(w.statusText(StatusPanel::Transfer),
                              QStringLiteral("xfer: Превышено время ожидания"), deadlineMs);
    QCOMPARE(prompts_.texts(),
             QStringList{QStringLiteral("Операция не выполнена.\nПопробуйте ещё раз")});
}

void DevicesTest::consolePausesRecording()
{
    auto thermometer = plug(L"QEV00417");
    MainWindow& w = openWindow();
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));
    auto* console = w.findChild<QPlainTextEdit*>(QStringLiteral("edConsole"));
    QTest::mouseClick(recordButton(), Qt::LeftButton);

    tabs->setCurrentIndex(ConsoleTab);
    QVERIFY(!recording());
    tabs->setCurrentIndex(SettingsTab);
    QVERIFY(recording());

    // Gone while the console was shown: leaving it does not resume.
    tabs->setCurrentIndex(ConsoleTab);
    QVERIFY(!recording());
    thermometer->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.devices().selectedHandle(), 0, deadlineMs);
    QVERIFY(console->isReadOnly());
    tabs->setCurrentIndex(ChartTab);
    QVERIFY(!recording());
}

void DevicesTest::libraryInitFailure()
{
    ::setenv("QEV_BACKEND", "no-such-backend", 1);
    MainWindow& w = openWindow();
    ::setenv("QEV_BACKEND", "sim", 1);
    QVERIFY(!w.libraryInitialized());
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(prompts_.boxes.at(0).icon, QMessageBox::Critical);
    QCOMPARE(prompts_.boxes.at(0).text, QStringLiteral("Failed to initialize qev.dll"));
    QCOMPARE(w.statusText(StatusPanel::Device), QStringLiteral("Thermometer: not selected"));
    QVERIFY(menuTexts().isEmpty());
}

void DevicesTest::debugTraceOnlyWhenAsked()
{
    plug(L"QEV00417");
    const auto traces = [this] {
        QStringList names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
            if (entry.path().extension() == ".log")
                names << QString::fromStdString(entry.path().filename().string());
        return names;
    };
    const auto measureOnce = [this] {
        MainWindow& w = openWindow();
        CompletionRecord completions;
        completions.listen(w.devices(), core::CompletionId::Measure);
        w.devices().session().measure();
        QTRY_COMPARE_WITH_TIMEOUT(completions.seen.size(), 1, deadlineMs);
        window_.reset();
    };

    measureOnce();
    QVERIFY(traces().isEmpty());

    folder_->writeIni("[Log]\r\nDBG=1\r\n");
    measureOnce();
    const QStringList names = traces();
    QCOMPARE(names.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^qev \\d{6}-\\d{6}\\.log$"))
                 .match(names.at(0))
                 .hasMatch(),
             qPrintable(names.at(0)));
    QFile file(QString::fromStdString((folder_->path() / names.at(0).toStdString()).string()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray trace = file.readAll();
    QVERIFY2(trace.startsWith("\nrecv: '"), trace.constData());
}

QTEST_MAIN(DevicesTest)
#include "devices_test.moc"
