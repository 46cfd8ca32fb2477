// SPDX-License-Identifier: GPL-3.0-or-later
// From a recording to a calibration in the main window: a virtual thermometer whose two
// sensors sit in a bath stepping through set points is recorded on manual clocks, the stable
// stretches are found and sent to the calculator, Calculate recovers the sensor's own factors
// and the report lists the points. Beside it: a stretch by hand, the question before the
// calculator's points are replaced, and a search whose recording went away.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <functional>

#include "calculator_window.h"
#include "calibration_table.h"
#include "core/calibration/cvd.h"
#include "core/calibration/reference_standards.h"
#include "gui_fixture.h"
#include "lab_panel.h"
#include "pages/chart/chart_plot.h"
#include "pages/chart/stretches_panel.h"
#include "standards_register.h"

using namespace gui_test;

namespace {

constexpr double setPoints[] = {-40, 0, 50, 100, 150};
constexpr double hold = 720;  // s at each set point
// The sensor on channel 2, not the thermometer's stored (IEC 60751) factors.
constexpr sim::CvdFactors sensorUnderTest{100.042, 3.9120e-3, -5.81e-7, -4.6e-12};

sim::ThermometerOptions bathOptions(const std::shared_ptr<sim::ManualClock>& clock)
{
    sim::ThermometerOptions options;
    options.clock = clock->source();
    options.bath.steps.assign(std::begin(setPoints), std::end(setPoints));
    options.bath.hold = hold;
    options.bath.timeConstant = 20;
    // The reference reads the bath: its sensor has the factors the thermometer holds.
    options.channels[0].sensor = sim::iec60751;
    options.channels[1].sensor = sensorUnderTest;
    // An ideal internal reference: the fit must find the sensor, not the reference's error.
    options.referenceGain = 1;
    options.referenceOffset = 0;
    return options;
}

}  // namespace

class StretchesTest : public QObject, public WindowTest
{
    Q_OBJECT
private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void bathProgramToFactorsAndReport();
    void readmeExampleThroughARegisteredStandard();
    void stretchByHandAndTheQuestionBeforeReplacing();
    void searchOfAClearedRecordingIsDropped();

private:
    // Records `seconds` samples one second apart on both clocks.
    void record(int seconds)
    {
        const core::SampleSeries& samples = document().recording().samples();
        for (int i = 0; i < seconds; ++i) {
            deviceClock_->advance(1);
            clock_.advance(1);
            const std::size_t before = samples.size();
            acquisition().onPollTimeout();
            // Without QTRY's 50 ms steps: thousands of samples must take seconds, not minutes.
            QElapsedTimer waited;
            waited.start();
            while (samples.size() == before && waited.elapsed() < deadlineMs)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            QCOMPARE(samples.size(), before + 1);
        }
    }
    MainWindow& recordingWindow() { return recordingWindow(bathOptions); }
    MainWindow& recordingWindow(
        const std::function<sim::ThermometerOptions(const std::shared_ptr<sim::ManualClock>&)>&
            options)
    {
        deviceClock_ = sim::ManualClock::create();
        plug(L"BATH0001", options(deviceClock_));
        MainWindow& w = openWindow(clock_);
        acquisition().setPollPeriod(3600);  // the polls come from record(), not the timer
        document().setJournalFolder({});
        acquisition().start();
        return w;
    }
    StretchesPanel& panel() const { return *chart().stretchesPanel(); }
    CalculatorWindow& calculator() const { return window_->calculator(); }

    core::ManualClock clock_{core::makePlainTime(2026, 12, 14, 9, 30, 5), 0};
    std::shared_ptr<sim::ManualClock> deviceClock_;
};

void StretchesTest::bathProgramToFactorsAndReport()
{
    recordingWindow();
    record(int(std::size(setPoints) * hold) + 60);

    // Channel 1 is the reference, channel 2 under test; a stirred bath's limits.
    QCOMPARE(panel().referenceChannel(), 0);
    QCOMPARE(panel().testChannel(), 1);
    panel().findStretches();
    QVERIFY(panel().searching());
    QTRY_VERIFY_WITH_TIMEOUT(!panel().searching(), deadlineMs);
    const auto& stretches = panel().stretches();
    QCOMPARE(stretches.size(), std::size(setPoints));
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const auto& reference =
            stretches[i].measured.channels[StretchesPanel::ReferenceTemperature];
        QVERIFY(reference.count >= 300);
        QVERIFY2(std::fabs(reference.mean - setPoints[i]) < 0.002,
                 qPrintable(QString("%1: %2 over %3 from %4")
                                .arg(i)
                                .arg(reference.mean, 0, 'f', 5)
                                .arg(reference.count)
                                .arg(stretches[i].measured.start - stretches[0].measured.start)));
        QVERIFY(reference.deviation < 0.002);
    }
    QCOMPARE(chart().plot()->shadedRanges().size(), std::size(setPoints));

    // The calculator reads resistances; its table was empty, so nothing is asked.
    calculator().setPauseMs(0);
    calculator().findChild<QRadioButton*>("rbResist")->setChecked(true);
    panel().sendToCalculator();
    QVERIFY(prompts_.boxes.isEmpty());
    CalibrationTable& table = *calculator().table();
    for (int row = 1; row <= 5; ++row) QVERIFY(!table.text(row, 3).isEmpty());
    QVERIFY(table.text(6, 2).isEmpty());

    calculator().onCalculate();
    const auto factor = [&](const char* name) {
        return calculator().findChild<QLineEdit*>(name)->text().toDouble();
    };
    const core::CvdFactors fitted{factor("edNewR0"), factor("edNewA"), factor("edNewB"),
                                  factor("edNewC")};
    QVERIFY2(std::fabs(fitted.r0 - sensorUnderTest.r0) < 0.002,
             qPrintable(QString::number(fitted.r0, 'f', 5)));
    // Within the noise over the whole range: the fitted factors read the sensor's true
    // resistance as its true temperature.
    for (double t = -40; t <= 150; t += 10) {
        const double r = sim::cvdResistance(sensorUnderTest, t);
        const auto read = core::cvdTemperature(fitted, r);
        QVERIFY(read);
        QVERIFY2(std::fabs(*read - t) < 0.005, qPrintable(QString("%1 °C: %2").arg(t).arg(*read)));
    }

    // The report lists the five points.
    const QString pdf = QString::fromStdString((folder_->path() / "report.pdf").string());
    prompts_.fileAnswers = {pdf};
    calculator().onReport();
    QVERIFY(QFileInfo::exists(pdf));
    const QString text = pdfText(pdf);
    if (text.isNull()) QSKIP("pdftotext (poppler-utils) is not installed");
    for (int row = 1; row <= 5; ++row) {
        QVERIFY2(text.contains(table.text(row, 2)), qPrintable(table.text(row, 2)));
        QVERIFY2(text.contains(table.text(row, 3)), qPrintable(table.text(row, 3)));
    }
}

// The README's worked example on the simulated thermometer as it comes (its reference's error,
// its sensors' own factors, its noise): the bath holds -40, 0, 50, 100 and 150 °C for 180 s
// each and settles in 5 s; channel 1's sensor is registered as the reference standard with
// its true factors. Through the standard the fit finds channel 2's R0 of 99.9768 ohms (the
// README states "near 99.977"); from the reference's temperature, computed with the IEC
// factors the channel holds, it would be 18 mOhm off.
void StretchesTest::readmeExampleThroughARegisteredStandard()
{
    const sim::ThermometerOptions simulated;
    recordingWindow([](const std::shared_ptr<sim::ManualClock>& clock) {
        sim::ThermometerOptions options;
        options.clock = clock->source();
        options.bath.steps = {-40, 0, 50, 100, 150};
        options.bath.hold = 180;
        options.bath.timeConstant = 5;
        return options;
    });
    record(5 * 180 + 30);

    core::ReferenceStandard standard;
    standard.id = "SIM-REF";
    const sim::CvdFactors& truth = simulated.channels[0].sensor;
    standard.cvd = {truth.r0, truth.a, truth.b, truth.c};
    standard.expandedUncertainty = 0.002;
    QString error;
    QVERIFY(window_->standards().replace({standard}, error));
    panel().selectStandard("SIM-REF");
    panel().findChild<QDoubleSpinBox*>("StretchWindowSpin")->setValue(1);
    panel().findStretches();
    QTRY_VERIFY_WITH_TIMEOUT(!panel().searching(), deadlineMs);
    QCOMPARE(panel().stretches().size(), std::size_t(5));

    calculator().setPauseMs(0);
    calculator().findChild<QRadioButton*>("rbResist")->setChecked(true);
    const auto fit = [&] {
        panel().sendToCalculator();
        calculator().onCalculate();
        return calculator().findChild<QLineEdit*>("edNewR0")->text().toDouble();
    };
    const double r0 = fit();
    QVERIFY2(std::fabs(r0 - 99.9768) <= 0.0003, qPrintable(QString::number(r0, 'f', 4)));
    // Every point carries its uncertainty, the standard's share among it, and the fit its own.
    LabPanel& lab = *calculator().labPanel();
    for (int row = 1; row <= 5; ++row) {
        QVERIFY(!lab.row(row).referenceResistance.empty());
        QVERIFY(!lab.row(row).statistical.empty());
        QCOMPARE(lab.row(row).reference, std::string("1.0000"));
    }
    QVERIFY2(lab.resultsText().contains("R0"), qPrintable(lab.resultsText()));

    // Without the standard, the reference channel's own temperatures carry its error.
    prompts_.answers = {QMessageBox::Yes};
    panel().selectStandard({});
    const double off = fit();
    QVERIFY2(std::fabs(off - 99.9768) > 0.01, qPrintable(QString::number(off, 'f', 4)));
}

void StretchesTest::stretchByHandAndTheQuestionBeforeReplacing()
{
    recordingWindow();
    record(int(hold) + 10);
    window_->show();
    chart().plot()->replot(QCustomPlot::rpImmediateRefresh);

    // Shift and a drag over the chart: a stretch by hand, shown in the list; the chart does
    // not zoom.
    ChartPlot* plot = chart().plot();
    const QRect area = plot->axisRect()->rect();
    const QPoint from(area.left() + area.width() / 2, area.top() + 20);
    const QPoint to(area.right() - 10, area.bottom() - 20);
    QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(plot, (from + to) / 2);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, to);
    QVERIFY(!plot->zoomed());
    QCOMPARE(panel().stretches().size(), std::size_t(1));
    QVERIFY(panel().stretches()[0].byHand);
    QVERIFY(panel().isVisible());
    // Its mean difference T1 - T2 in mK, in the last column: the difference of the channels'
    // means over the same samples (to the rounding of each sample's difference).
    {
        const core::Stretch& p = panel().stretches()[0].measured;
        const double t1 =
            p.channels[panel().referenceChannel() == 0 ? StretchesPanel::ReferenceTemperature
                                                       : StretchesPanel::TestTemperature]
                .mean;
        const double t2 =
            p.channels[panel().referenceChannel() == 0 ? StretchesPanel::TestTemperature
                                                       : StretchesPanel::ReferenceTemperature]
                .mean;
        const double difference = p.channels[StretchesPanel::Difference].mean;
        QVERIFY2(std::fabs(difference - (t1 - t2) * 1000) < 1e-3,
                 qPrintable(QString("%1 mK, %2 - %3").arg(difference).arg(t1).arg(t2)));
        auto* list = window_->findChild<QTableWidget*>("StretchList");
        const int last = list->columnCount() - 1;
        QCOMPARE(list->horizontalHeaderItem(last)->text(), QString("T1 − T2, mK"));
        QVERIFY(!list->item(0, last)->text().isEmpty());
    }

    // The calculator's table holds a point: sending asks first; No keeps it.
    calculator().table()->setText(7, 2, "12.5");
    prompts_.answers = {QMessageBox::No};
    panel().sendToCalculator();
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(calculator().table()->text(7, 2), QStringLiteral("12.5"));
    QVERIFY(calculator().table()->text(1, 2).isEmpty());
    // Yes replaces the whole table: the stretch in row 1, row 7 emptied.
    prompts_.answers = {QMessageBox::Yes};
    panel().sendToCalculator();
    QVERIFY(!calculator().table()->text(1, 2).isEmpty());
    QVERIFY(calculator().table()->text(7, 2).isEmpty());

    // Unticked, a stretch is not sent.
    panel().setTicked(0, false);
    prompts_.clear();
    panel().sendToCalculator();
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(prompts_.boxes[0].icon, QMessageBox::Information);
}

void StretchesTest::searchOfAClearedRecordingIsDropped()
{
    recordingWindow();
    record(int(2 * hold));
    panel().findStretches();
    prompts_.answers = {QMessageBox::Yes};
    chart().onClearClicked();  // while the worker searches
    QTRY_VERIFY_WITH_TIMEOUT(!panel().searching(), deadlineMs);
    QVERIFY(panel().stretches().empty());
    QVERIFY(chart().plot()->shadedRanges().empty());
}

QTEST_MAIN(StretchesTest)
#include "stretches_test.moc"
