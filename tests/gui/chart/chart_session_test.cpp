// Recording the virtual thermometer through the real library and session: the completions
// reach the page as the main window hands them on, posted to the user-interface thread.
#include <QLabel>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chart_page.h"
#include "chart_plot.h"
#include "chart_test_host.h"
#include "core/helper.h"
#include "core/qev_device.h"
#include "qev.h"
#include "sim/bus.h"
#include "sim/thermometer.h"

class Chart_session_test : public QObject
{
    Q_OBJECT

private slots:
    void recordsTheVirtualThermometer();
};

namespace {

// The fields of a sample line.
std::vector<std::string> Fields(const std::string& line)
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

void Chart_session_test::recordsTheVirtualThermometer()
{
    ::setenv("QEV_BACKEND", "sim", 1);
    sim::Bus::instance().unplug_all();
    sim::Thermometer_options options;
    options.channels[1].connected = false;
    const auto thermometer = sim::plug_thermometer(L"T1", options);
    QVERIFY(QevInit());
    QevEnumerate();
    const QevHandle handle = QevCheckoutBySerialNumber(L"T1");
    QVERIFY(handle > 0);

    Chart_test_host host;
    host.handle = handle;
    core::Manual_clock clock(core::MakePlainTime(2026, 12, 14, 9, 30, 5), 100);
    QWidget values_tab;
    gui::ChartPage page(host, core::App_settings{}, &values_tab, clock);
    page.ApplyPollTime(3600);  // ticks are explicit
    auto session = std::make_unique<core::Qev_device>(nullptr, [&page](int id, int result) {
        QMetaObject::invokeMethod(
            &page,
            [&page, id, result] {
                if (id == core::cmpl_measure && result == 0) page.OnSampleDone(result);
            },
            Qt::QueuedConnection);
    });
    session->set_handle(handle);
    host.on_measure = [&] { session->measure(); };
    host.last_measurement_source = [&] { return session->last_measurement(); };

    const auto& values = page.recording_store().values();
    page.ShowDeviceSelected();
    page.RecordBtnClick();
    for (int k = 1; k <= 3; ++k) {
        clock.advance(1);
        page.DataTimerTimer();
        QTRY_COMPARE_WITH_TIMEOUT(values.line_count(), std::size_t(k + 1), 20000);
        const auto fields = Fields(values.line(std::size_t(k)));
        QCOMPARE(fields.size(), std::size_t(6));
        QCOMPARE(fields[0] + ";" + fields[1], "1;00:00:0" + std::to_string(k));
        QVERIFY(std::abs(core::ParseValue(fields[2]) - 22.5) < 0.3);
        QVERIFY(std::abs(core::ParseValue(fields[3]) - 108.7) < 0.3);
        QCOMPARE(fields[4], std::string("       inf"));  // channel 2 unconnected
    }
    QCOMPARE(page.plot()->data(0).size(), 3);
    QCOMPARE(page.plot()->data(2).size(), 0);
    QCOMPARE(page.findChild<QLabel*>("T2CurValue")->text(), QString("     ---"));

    // The thermometer goes away: recording stops, and a measurement still in the queue adds
    // nothing when it completes.
    clock.advance(1);
    page.DataTimerTimer();
    page.ShowNoDevice();
    QVERIFY(!page.recording());
    session.reset();  // joins the worker; its last completion is already posted
    QCoreApplication::processEvents();
    QCOMPARE(values.line_count(), std::size_t(4));

    QevDeinit();
    sim::Bus::instance().unplug_all();
}

QTEST_MAIN(Chart_session_test)
#include "chart_session_test.moc"
