// The main window's thermometer table, selection, completion dispatch and language switch,
// against virtual thermometers on the simulated bus.
#include <QFile>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include "gui_fixture.h"
#include "messages.h"

using namespace gui_test;

class Devices_test : public QObject, public Window_test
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
    void failedRequestReportsAndRefreshes();
    void oneErrorBoxAtATime();
    void oneMeasurementPendingAtATime();
    void errorTextsKeepFirstLanguage();
    void consolePausesRecording();
    void libraryInitFailure();
    void debugTraceOnlyWhenAsked();
};

void Devices_test::oneThermometerIsSelected()
{
    plug(L"QEV00417");
    TMainFrm& w = open_window();
    Fake_console console(w);
    QPushButton control;
    w.add_device_control(&control);

    QCOMPARE(w.status_text(0), QStringLiteral("Thermometer: QEV00417"));
    QCOMPARE(w.selected_handle(), handle_of(L"QEV00417"));
    QVERIFY(control.isEnabled());
    QVERIFY(console.editable);
    QVERIFY(menu_item(QStringLiteral("QEV00417"))->isChecked());

    // Plugged in while another is selected: listed, not selected.
    plug(L"QEV00532");
    QTRY_COMPARE_WITH_TIMEOUT(menu_texts().size(), 2, deadline_ms);
    QCOMPARE(w.selected_handle(), handle_of(L"QEV00417"));
    QVERIFY(!menu_item(QStringLiteral("QEV00532"))->isChecked());
}

void Devices_test::twoThermometersSelectNoneAndListByHandle()
{
    plug(L"QEV00532");
    plug(L"QEV00417");
    TMainFrm& w = open_window();
    QPushButton control;
    w.add_device_control(&control);

    QCOMPARE(w.status_text(0), QStringLiteral("Thermometer: not selected"));
    QCOMPARE(w.selected_handle(), 0);
    QVERIFY(!control.isEnabled());
    QCOMPARE(menu_texts(), (QStringList{QStringLiteral("QEV00532"), QStringLiteral("QEV00417")}));
    const QList<QevHandle> handles = menu_handles();
    QVERIFY(handles.at(0) < handles.at(1));
    for (QAction* item : w.device_menu()->actions()) QVERIFY(!item->isChecked());

    menu_item(QStringLiteral("QEV00417"))->trigger();
    QCOMPARE(w.status_text(0), QStringLiteral("Thermometer: QEV00417"));
    QCOMPARE(w.selected_handle(), handle_of(L"QEV00417"));
    QVERIFY(control.isEnabled());
}

void Devices_test::unplugSelectedSelectsTheOther()
{
    auto first = plug(L"QEV00417");
    plug(L"QEV00532");
    TMainFrm& w = open_window();
    menu_item(QStringLiteral("QEV00417"))->trigger();
    QTest::mouseClick(record_button(), Qt::LeftButton);

    first->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.status_text(0), QStringLiteral("Thermometer: QEV00532"),
                              deadline_ms);
    QCOMPARE(w.selected_handle(), handle_of(L"QEV00532"));
    QCOMPARE(menu_texts(), QStringList{QStringLiteral("QEV00532")});
    QVERIFY(menu_item(QStringLiteral("QEV00532"))->isChecked());
    // The recording stopped with the thermometer and stays stopped.
    QVERIFY(!recording());
    QVERIFY(!w.data_timer()->isActive());
    QVERIFY(record_button()->isEnabled());

    // A thermometer that is not selected goes: the selection stays.
    plug(L"QEV00600");
    QTRY_COMPARE_WITH_TIMEOUT(menu_texts().size(), 2, deadline_ms);
    thermometers.back()->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(menu_texts(), QStringList{QStringLiteral("QEV00532")}, deadline_ms);
    QCOMPARE(w.selected_handle(), handle_of(L"QEV00532"));
}

// The unplug handler runs inside QevEnumerate, which holds the library's lock, while the
// session's worker, with a long queue to work through, is in the middle of a command and about
// to wait for that lock: re-pointing the session there would wait for the worker for ever.
void Devices_test::unplugDuringRequestsStopsRecordingWithoutHanging()
{
    sim::Thermometer_options slow;
    slow.latency = std::chrono::milliseconds(5);
    auto thermometer = plug(L"QEV00417", slow);
    TMainFrm& w = open_window();
    Completion_record completions;
    completions.listen(w, core::cmpl_measure);
    QTest::mouseClick(record_button(), Qt::LeftButton);
    QVERIFY(w.data_timer()->isActive());
    for (int i = 0; i < 20000; ++i) w.session().measure();
    QTRY_VERIFY_WITH_TIMEOUT(!completions.seen.isEmpty(), deadline_ms);

    thermometer->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.status_text(0), QStringLiteral("Thermometer: not selected"),
                              deadline_ms);
    QCOMPARE(w.selected_handle(), 0);
    QVERIFY(!recording());
    QVERIFY(!w.data_timer()->isActive());
    QVERIFY(!record_button()->isEnabled());
    QVERIFY(menu_texts().isEmpty());
}

void Devices_test::clickingSelectedItemKeepsQueue()
{
    sim::Thermometer_options slow;
    slow.latency = std::chrono::milliseconds(1000);
    plug(L"QEV00417", slow);
    TMainFrm& w = open_window();
    Completion_record completions;
    completions.listen(w, core::cmpl_measure);

    // The first runs for a second; the second waits in the queue meanwhile.
    w.session().measure();
    w.session().measure();
    menu_item(QStringLiteral("QEV00417"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(completions.seen.size(), 2, deadline_ms);
    QCOMPARE(completions.seen.at(1), std::make_pair(0, 0));
    QVERIFY(prompts.boxes.isEmpty());
}

void Devices_test::failedRequestReportsAndRefreshes()
{
    sim::Thermometer_options mute;
    mute.fault = sim::Fault::no_answer;
    plug(L"QEV00417", mute);
    TMainFrm& w = open_window();
    Completion_record completions;
    completions.listen(w, core::cmpl_measure);
    QCOMPARE(w.selected_handle(), handle_of(L"QEV00417"));

    // Only the failure's refresh can find this one: the window hears of no device change.
    QevSetDeviceChangeHandler(nullptr);
    plug(L"QEV00532");
    w.session().measure();
    QTRY_COMPARE_WITH_TIMEOUT(w.status_text(1), QStringLiteral("xfer: Timeout"), deadline_ms);
    QCOMPARE(prompts.boxes.size(), 1);
    QCOMPARE(prompts.boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(prompts.boxes.at(0).text, QStringLiteral("Operation failed.\nPlease try again"));
    QVERIFY(completions.seen.isEmpty());
    QCOMPARE(menu_texts(), (QStringList{QStringLiteral("QEV00417"), QStringLiteral("QEV00532")}));
    QCOMPARE(w.selected_handle(), handle_of(L"QEV00417"));
}

// A thermometer that stopped answering fails every request: while the first failure's box is
// open (its own event loop delivers the next failures), later failures only update panel 1.
void Devices_test::oneErrorBoxAtATime()
{
    plug(L"QEV00417");
    TMainFrm& w = open_window();
    prompts.on_ask = [&] {
        w.OnCompletion(core::cmpl_read_options, 2);
        w.OnCompletion(core::cmpl_measure, core::xfer_bad_answer);
    };
    w.OnCompletion(core::cmpl_measure, 2);
    QCOMPARE(prompts.boxes.size(), 1);
    QCOMPARE(w.status_text(1), QStringLiteral("xfer: ") + Ids(26 + core::xfer_bad_answer));
    // Once it is closed, the next failure has its box again.
    w.OnCompletion(core::cmpl_measure, 2);
    QCOMPARE(prompts.boxes.size(), 2);
}

// The poll timer requests a measurement only when none is on its way.
void Devices_test::oneMeasurementPendingAtATime()
{
    sim::Thermometer_options slow;
    slow.latency = std::chrono::milliseconds(800);
    plug(L"QEV00417", slow);
    folder->write_ini("[App]\r\nPollTime=3600\r\n");
    TMainFrm& w = open_window();
    Completion_record completions;
    completions.listen(w, core::cmpl_measure);
    QTest::mouseClick(record_button(), Qt::LeftButton);
    for (int tick = 0; tick < 3; ++tick) w.DataTimerTimer();
    QTRY_COMPARE_WITH_TIMEOUT(completions.seen.size(), 1, deadline_ms);
    QTest::qWait(1600);  // two more would have completed by now
    QCOMPARE(completions.seen.size(), 1);
    w.DataTimerTimer();
    QTRY_COMPARE_WITH_TIMEOUT(completions.seen.size(), 2, deadline_ms);
}

void Devices_test::errorTextsKeepFirstLanguage()
{
    auto thermometer = plug(L"QEV00417");
    TMainFrm& w = open_window();
    w.show();
    Completion_record completions;
    completions.listen(w, core::cmpl_measure);
    w.session().measure();
    QTRY_COMPARE_WITH_TIMEOUT(completions.seen.size(), 1, deadline_ms);

    // A click on the language panel switches to Russian.
    Status_bar* bar = w.status_bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->panel_rect(3).center());
    QVERIFY(!w.english());
    QCOMPARE(w.status_text(3), QStringLiteral(" ENG"));
    QCOMPARE(w.status_text(0), QStringLiteral("Термометр: QEV00417"));
    QCOMPARE(w.findChild<QTabWidget*>(QStringLiteral("Tabs"))->tabText(GraphTab),
             QStringLiteral("График"));
    // A click elsewhere changes nothing.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->panel_rect(2).center());
    QVERIFY(!w.english());

    thermometer->update_options([](sim::Thermometer_options& o) {
        o.fault = sim::Fault::no_answer;
        o.fault_answers = 1;
    });
    w.session().measure();
    QTRY_COMPARE_WITH_TIMEOUT(w.status_text(1), QStringLiteral("xfer: Timeout"), deadline_ms);
    QCOMPARE(prompts.texts(),
             QStringList{QStringLiteral("Операция не выполнена.\nПопробуйте ещё раз")});
}

void Devices_test::consolePausesRecording()
{
    auto thermometer = plug(L"QEV00417");
    TMainFrm& w = open_window();
    Fake_console console(w);
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));
    const QevHandle handle = w.selected_handle();
    QTest::mouseClick(record_button(), Qt::LeftButton);

    tabs->setCurrentIndex(ConsoleTab);
    QVERIFY(!recording());
    QCOMPARE(console.calls, QStringList{QStringLiteral("attach %1").arg(handle)});
    w.post_console_text();
    QTRY_COMPARE_WITH_TIMEOUT(console.calls.size(), 2, deadline_ms);
    tabs->setCurrentIndex(OptionsTab);
    QVERIFY(recording());
    QCOMPARE(console.calls.last(), QStringLiteral("detach %1").arg(handle));

    // Gone while the console was shown: leaving it does not resume.
    tabs->setCurrentIndex(ConsoleTab);
    QVERIFY(!recording());
    thermometer->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.selected_handle(), 0, deadline_ms);
    QVERIFY(!console.editable);
    tabs->setCurrentIndex(GraphTab);
    QVERIFY(!recording());
}

void Devices_test::libraryInitFailure()
{
    ::setenv("QEV_BACKEND", "no-such-backend", 1);
    TMainFrm& w = open_window();
    ::setenv("QEV_BACKEND", "sim", 1);
    QVERIFY(!w.library_initialized());
    QCOMPARE(prompts.boxes.size(), 1);
    QCOMPARE(prompts.boxes.at(0).icon, QMessageBox::Critical);
    QCOMPARE(prompts.boxes.at(0).text, QStringLiteral("Failed to initialize qev.dll"));
    QCOMPARE(w.status_text(0), QStringLiteral("Thermometer: not selected"));
    QVERIFY(menu_texts().isEmpty());
}

void Devices_test::debugTraceOnlyWhenAsked()
{
    plug(L"QEV00417");
    const auto traces = [this] {
        QStringList names;
        for (const auto& entry : std::filesystem::directory_iterator(folder->path()))
            if (entry.path().extension() == ".log")
                names << QString::fromStdString(entry.path().filename().string());
        return names;
    };
    const auto measure_once = [this] {
        TMainFrm& w = open_window();
        Completion_record completions;
        completions.listen(w, core::cmpl_measure);
        w.session().measure();
        QTRY_COMPARE_WITH_TIMEOUT(completions.seen.size(), 1, deadline_ms);
        window.reset();
    };

    measure_once();
    QVERIFY(traces().isEmpty());

    folder->write_ini("[Log]\r\nDBG=1\r\n");
    measure_once();
    const QStringList names = traces();
    QCOMPARE(names.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^qev \\d{6}-\\d{6}\\.log$"))
                 .match(names.at(0))
                 .hasMatch(),
             qPrintable(names.at(0)));
    QFile file(QString::fromStdString((folder->path() / names.at(0).toStdString()).string()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray trace = file.readAll();
    QVERIFY2(trace.startsWith("\nrecv: '"), trace.constData());
}

QTEST_MAIN(Devices_test)
#include "devices_test.moc"
