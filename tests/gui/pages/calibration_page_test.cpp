// SPDX-License-Identifier: GPL-3.0-or-later
// The "Calibration" page on its own (the shell's stand-in), through the real session and
// library over the simulated bus, against the virtual thermometer: factor reads and writes,
// the default sets, the checks, the reference correction, [RRef], and the factor calculator's
// transfers through the page.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "calculator_window.h"
#include "calibration_page.h"
#include "core/base/ini_file.h"
#include "device_answer.h"
#include "empty_sim_bus.h"
#include "page_stand_in.h"
#include "recorded_prompts.h"
#include "sim/bus.h"
#include "sim/thermometer.h"
#include "ui_calibration_page.h"

namespace {

using gui_test::deviceAnswer;

constexpr int deadlineMs = 20000;

struct Setting
{
    Setting()
    {
        setPrompts(&prompts);
        host.pages.push_back(&page);
        host.install(CalibrationTab, &page);
        host.tabs.setCurrentIndex(CalibrationTab);
        host.tabs.show();
    }
    ~Setting() { setPrompts(nullptr); }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    EmptySimBus bus;
    std::shared_ptr<sim::PluggedThermometer> thermometer = sim::plugThermometer(L"T1");
    gui_test::RecordedPrompts prompts;
    PageStandIn host;
    int calculatorShown = 0;
    CalibrationPage page{host, host, [this] { ++calculatorShown; }};
};

const QString invalidFactors = QStringLiteral("Invalid factor values");
const QString changeFactors =
    QStringLiteral("Thermometer T1, channel 1\nThe factors will be changed.\nProceed?");
// The question before a change of the reference correction: what will be done, then the values
// the device holds now.
QString correctionQuestion(const QString& change, const QString& k, const QString& b)
{
    return QStringLiteral("Thermometer T1, channels 1 and 2\n%1\nNow: k = %2, b = %3\nProceed?")
        .arg(change, k, b);
}

}  // namespace

class CalibrationPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonsFollowTheSelection();
    void factorDisplay_data();
    void factorDisplay();
    void readShowsTheDeviceFactors();
    void writeSendsTheTextsAsTyped();
    void writeChecks_data();
    void writeChecks();
    void defaultSetsSendNothing();
    void refusedFactorsKeepTheTexts();
    void failedReadLeavesTheEditsEmpty();
    void rrefSettings();
    void correctionReadResetAndPoints();
    void pointChecks();
    void calculatorTransfers();

private:
    const Ui::CalibrationPage& form() const { return s_->page.form(); }
    void select() { QVERIFY(s_->host.select(L"T1")); }
    QString focused() const
    {
        return s_->page.focusWidget() ? s_->page.focusWidget()->objectName() : QString();
    }

    std::unique_ptr<Setting> s_;
};

void CalibrationPageTest::init()
{
    s_ = std::make_unique<Setting>();
}

void CalibrationPageTest::cleanup()
{
    s_.reset();
}

void CalibrationPageTest::buttonsFollowTheSelection()
{
    const QList<QPushButton*> device = {
        form().ReadClbCoef1Btn,  form().ReadClbCoef2Btn, form().WriteClbCoef1Btn,
        form().WriteClbCoef2Btn, form().ReadRCoefBtn,    form().ResetRCoefBtn,
        form().Clb1Btn,          form().Clb2Btn,         form().RestoreRCoefBtn};
    const QList<QPushButton*> always = {form().StdCoef1BtnPt100, form().StdCoef2BtnPt100,
                                        form().StdCoef1Btn100P, form().StdCoef2Btn100P,
                                        form().CalcCoefBtn};
    for (QPushButton* button : device) QVERIFY(!button->isEnabled());
    for (QPushButton* button : always) QVERIFY(button->isEnabled());
    select();
    for (QPushButton* button : device) QVERIFY(button->isEnabled());
    form().CalcCoefBtn->click();
    QCOMPARE(s_->calculatorShown, 1);
}

void CalibrationPageTest::factorDisplay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("r0");
    QTest::addColumn<QString>("shown");
    QTest::newRow("R0 100.01") << "100.01" << true << "100.0100";
    QTest::newRow("R0 exponent") << "1.0E2" << true << "100.0000";
    QTest::newRow("A") << "3.9083E-3" << false << "3.90830E-03";
    QTest::newRow("C") << "-4.183e-12" << false << "-4.18300E-12";
    QTest::newRow("not a number") << "err 5" << false << "err 5";
    QTest::newRow("comma") << "100,01" << true << "100,01";
    QTest::newRow("inf") << "inf" << true << "inf";
    QTest::newRow("beyond float") << "1e39" << false << "1e39";
    QTest::newRow("empty") << "" << true << "";
}

void CalibrationPageTest::factorDisplay()
{
    QFETCH(QString, text);
    QFETCH(bool, r0);
    QFETCH(QString, shown);
    QCOMPARE(CalibrationPage::factorDisplay(text.toStdString(), r0), shown);
}

void CalibrationPageTest::readShowsTheDeviceFactors()
{
    QCOMPARE(deviceAnswer(*s_->thermometer, "set_tcoef 2 100.01 3.9e-3 -5.8e-7 -4.2e-12"),
             std::string("ok"));
    select();
    form().edR1->setText(QStringLiteral("keep"));
    form().edR2->setText(QStringLiteral("old"));
    form().ReadClbCoef2Btn->click();
    QCOMPARE(form().edR2->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(form().edR2->text(), QStringLiteral("100.0100"), deadlineMs);
    QCOMPARE(form().edA2->text(), QStringLiteral("3.90000E-03"));
    QCOMPARE(form().edB2->text(), QStringLiteral("-5.80000E-07"));
    QCOMPARE(form().edC2->text(), QStringLiteral("-4.20000E-12"));
    QCOMPARE(form().edR1->text(), QStringLiteral("keep"));
    form().ReadClbCoef1Btn->click();
    QTRY_COMPARE_WITH_TIMEOUT(form().edR1->text(), QStringLiteral("100.0000"), deadlineMs);
    QCOMPARE(form().edA1->text(), QStringLiteral("3.90830E-03"));
    QVERIFY(s_->prompts.boxes.isEmpty());
}

void CalibrationPageTest::writeSendsTheTextsAsTyped()
{
    select();
    s_->page.setChannelFactors(0, {"99.5", "3,9083E-3", "-5.775E-7", "-4.183E-12"});
    s_->prompts.answers = {QMessageBox::Yes};
    form().WriteClbCoef1Btn->click();
    QCOMPARE(s_->prompts.texts(), QStringList{changeFactors});
    QCOMPARE(s_->prompts.boxes.front().icon, QMessageBox::Warning);
    QCOMPARE(form().edA1->text(), QStringLiteral("3.9083E-3"));
    QTRY_COMPARE_WITH_TIMEOUT(s_->host.statusText(StatusPanel::Transfer), QStringLiteral("OK"),
                              deadlineMs);
    QCOMPARE(deviceAnswer(*s_->thermometer, "get_tcoef 1"),
             std::string("99.50000 3.908300E-03 -5.775000E-07 -4.183000E-12"));

    // Answering No sends nothing.
    form().edR1->setText(QStringLiteral("98"));
    s_->prompts.answers = {QMessageBox::No};
    form().WriteClbCoef1Btn->click();
    form().ReadClbCoef1Btn->click();
    QTRY_COMPARE_WITH_TIMEOUT(form().edR1->text(), QStringLiteral("99.5000"), deadlineMs);
}

void CalibrationPageTest::writeChecks_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("focus");  // empty: passes
    QTest::addColumn<QStringList>("after");
    QTest::newRow("B invalid, C keeps its comma")
        << 1 << QStringList{"100,5", "3,9E-3", "x", "-4,1E-12"} << "edB2"
        << QStringList{"100.5", "3.9E-3", "x", "-4,1E-12"};
    QTest::newRow("R0 empty") << 0 << QStringList{"", "1", "2", "3"} << "edR1"
                              << QStringList{"", "1", "2", "3"};
    QTest::newRow("two commas") << 0 << QStringList{"1", "2", "3", "1,2,3"} << "edC1"
                                << QStringList{"1", "2", "3", "1.2.3"};
    QTest::newRow("all valid") << 1 << QStringList{"100,0", "1e-3", "-2", " 4 "} << ""
                               << QStringList{"100.0", "1e-3", "-2", " 4 "};
}

void CalibrationPageTest::writeChecks()
{
    QFETCH(int, channel);
    QFETCH(QStringList, texts);
    QFETCH(QString, focus);
    QFETCH(QStringList, after);
    s_->page.setChannelFactors(channel, {texts[0], texts[1], texts[2], texts[3]});
    // No thermometer (the buttons are disabled): the check runs, nothing is asked.
    s_->page.onWriteFactorsClicked(channel);
    const FactorTexts shown = s_->page.channelFactors(channel);
    QCOMPARE((QStringList{shown[0], shown[1], shown[2], shown[3]}), after);
    if (focus.isEmpty()) {
        QVERIFY(s_->prompts.boxes.isEmpty());
    } else {
        QCOMPARE(s_->prompts.texts(), QStringList{invalidFactors});
        QCOMPARE(s_->prompts.boxes.front().icon, QMessageBox::NoIcon);
        QCOMPARE(focused(), focus);
    }
}

void CalibrationPageTest::defaultSetsSendNothing()
{
    select();
    form().StdCoef2Btn100P->click();
    QCOMPARE(s_->page.channelFactors(1),
             (FactorTexts{"100.0000", "3.9690E-3", "-5.8410E-7", "-4.330E-12"}));
    QCOMPARE(s_->page.channelFactors(0), FactorTexts{});
    form().StdCoef1BtnPt100->click();
    QCOMPARE(s_->page.channelFactors(0),
             (FactorTexts{"100.0000", "3.9083E-3", "-5.7750E-7", "-4.1830E-12"}));
    QVERIFY(s_->prompts.boxes.isEmpty());
    QCOMPARE(deviceAnswer(*s_->thermometer, "set_tcoef 2 100 1 0 0"), std::string("ok"));
    form().ReadClbCoef2Btn->click();
    QTRY_COMPARE_WITH_TIMEOUT(form().edA2->text(), QStringLiteral("1.00000E+00"), deadlineMs);
}

void CalibrationPageTest::refusedFactorsKeepTheTexts()
{
    select();
    // A number to the page; the thermometer wants R0 above 0.
    s_->page.setChannelFactors(1, {"0", "1", "2", "3"});
    s_->prompts.answers = {QMessageBox::Yes};
    form().WriteClbCoef2Btn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->host.failures.size(), std::size_t{1}, deadlineMs);
    QCOMPARE(s_->page.channelFactors(1), (FactorTexts{"0", "1", "2", "3"}));
    QCOMPARE(s_->host.statusText(StatusPanel::Transfer), QString());
}

void CalibrationPageTest::failedReadLeavesTheEditsEmpty()
{
    select();
    s_->page.setChannelFactors(0, {"1", "2", "3", "4"});
    form().edRK->setText(QStringLiteral("k"));
    s_->thermometer->updateOptions([](sim::ThermometerOptions& options) {
        options.fault = sim::Fault::NoAnswer;
        options.faultAnswers = -1;
    });
    form().ReadClbCoef1Btn->click();
    form().ReadRCoefBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->host.failures.size(), std::size_t{2}, deadlineMs);
    QCOMPARE(s_->page.channelFactors(0), FactorTexts{});
    QCOMPARE(form().edRK->text(), QString());
}

void CalibrationPageTest::rrefSettings()
{
    QVERIFY(form().gbRref->isHidden());
    core::AppSettings settings;
    settings.rrefVisible = true;
    settings.rref1 = "100,02";
    settings.rref2 = "";
    s_->page.applySettings(settings);
    QVERIFY(!form().gbRref->isHidden());
    QCOMPARE(form().edRRef1->text(), QStringLiteral("100,02"));
    form().edRRef2->setText(QStringLiteral("138.5 Ω"));
    core::AppSettings stored;
    s_->page.storeSettings(stored);
    QCOMPARE(stored.rref1, std::string("100,02"));
    QCOMPARE(stored.rref2, std::string("138.5 Ω"));
    settings.rrefVisible = false;
    s_->page.applySettings(settings);
    QVERIFY(form().gbRref->isHidden());
}

// Every reading of both channels depends on k and b: Reset, Point 1 and 2 and Write back ask
// first, with the values the device holds just then, and what a change replaced stays shown
// with a button that writes it back.
void CalibrationPageTest::correctionReadResetAndPoints()
{
    auto& device = *s_->thermometer;
    QCOMPARE(deviceAnswer(device, "set_rcoef 1.5 2.25"), std::string("ok"));
    select();
    QVERIFY(form().RestoreRCoefBtn->isHidden());
    form().ReadRCoefBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(form().edRK->text(), QStringLiteral("1.50000000"), deadlineMs);
    QCOMPARE(form().edRB->text(), QStringLiteral("2.250000"));
    QVERIFY(s_->prompts.boxes.isEmpty());

    const QString reset = QStringLiteral(
        "The correction of the internal reference resistor will be reset to k = 1.0, b = 0.0.");
    // No: nothing changes.
    form().ResetRCoefBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->prompts.boxes.size(), 1, deadlineMs);
    QCOMPARE(s_->prompts.texts(),
             QStringList{correctionQuestion(reset, QStringLiteral("1.50000000"),
                                            QStringLiteral("2.250000"))});
    QCOMPARE(s_->prompts.boxes.front().icon, QMessageBox::Warning);
    QCOMPARE(deviceAnswer(device, "get_rcoef"), std::string("1.50000000 2.250000"));
    QVERIFY(form().RestoreRCoefBtn->isHidden());

    // Yes: the reset, and the values before it stay shown.
    s_->prompts.clear();
    s_->prompts.answers = {QMessageBox::Yes};
    form().ResetRCoefBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form().RestoreRCoefBtn->isHidden(), deadlineMs);
    QCOMPARE(s_->host.statusText(StatusPanel::Transfer), QStringLiteral("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(form().edRK->text(), QStringLiteral("1.00000000"), deadlineMs);
    QCOMPARE(form().edRB->text(), QStringLiteral("0.000000"));
    QCOMPARE(form().lbPrevRCoef->text(),
             QStringLiteral("Before the last change: k = 1.50000000, b = 2.250000"));

    // Write back asks too, and then the reset's values are the ones before the last change.
    s_->prompts.clear();
    s_->prompts.answers = {QMessageBox::Yes};
    form().RestoreRCoefBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(
        form().lbPrevRCoef->text(),
        QStringLiteral("Before the last change: k = 1.00000000, b = 0.000000"), deadlineMs);
    QCOMPARE(s_->prompts.texts(),
             QStringList{correctionQuestion(
                 QStringLiteral("The correction of the internal reference resistor will be set "
                                "back to k = 1.50000000, b = 2.250000."),
                 QStringLiteral("1.00000000"), QStringLiteral("0.000000"))});
    QTRY_COMPARE_WITH_TIMEOUT(form().edRK->text(), QStringLiteral("1.50000000"), deadlineMs);
    QCOMPARE(deviceAnswer(device, "get_rcoef"), std::string("1.50000000 2.250000"));

    // Point 1 against the resistance channel 1 shows now (a measurement fills the window).
    QVERIFY(!deviceAnswer(device, "tr").empty());
    s_->prompts.clear();
    s_->prompts.answers = {QMessageBox::Yes};
    form().edRRef1->setText(QStringLiteral("108,7"));
    form().Clb1Btn->click();
    QCOMPARE(form().edRRef1->text(), QStringLiteral("108.7"));
    QTRY_COMPARE_WITH_TIMEOUT(
        form().lbPrevRCoef->text(),
        QStringLiteral("Before the last change: k = 1.50000000, b = 2.250000"), deadlineMs);
    QCOMPARE(s_->prompts.texts(),
             QStringList{correctionQuestion(
                 QStringLiteral("The internal reference resistor will be corrected at point 1 "
                                "against R1 = 108.7 Ohm."),
                 QStringLiteral("1.50000000"), QStringLiteral("2.250000"))});
    QTRY_VERIFY_WITH_TIMEOUT(!form().edRK->text().isEmpty(), deadlineMs);
    QVERIFY(form().edRK->text() != QStringLiteral("1.50000000"));
    QCOMPARE(s_->host.statusText(StatusPanel::Transfer), QStringLiteral("OK"));
    QCOMPARE(s_->host.failures.size(), std::size_t{0});
}

void CalibrationPageTest::pointChecks()
{
    form().edRRef2->setText(QStringLiteral("1,2,3"));
    s_->page.onCorrectAtPointClicked(2);
    QCOMPARE(form().edRRef2->text(), QStringLiteral("1.2.3"));
    QCOMPARE(s_->prompts.texts(), QStringList{invalidFactors});
    QCOMPARE(focused(), QStringLiteral("edRRef2"));

    // One click changes nothing: No keeps the correction.
    select();
    const std::string before = deviceAnswer(*s_->thermometer, "get_rcoef");
    s_->prompts.clear();
    form().edRRef2->setText(QStringLiteral("100.000"));
    form().Clb2Btn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->prompts.boxes.size(), 1, deadlineMs);
    QVERIFY(s_->prompts.texts().front().contains(QLatin1String("at point 2 against R2 = 100.000")));
    QCOMPARE(deviceAnswer(*s_->thermometer, "get_rcoef"), before);

    // A refused point (the device wants a resistance above 0) is reported centrally, and no
    // values are offered to be written back.
    s_->prompts.clear();
    s_->prompts.answers = {QMessageBox::Yes};
    form().edRRef2->setText(QStringLiteral("-1"));
    form().Clb2Btn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->host.failures.size(), std::size_t{1}, deadlineMs);
    QCOMPARE(s_->prompts.boxes.size(), 1);
    QVERIFY(form().RestoreRCoefBtn->isHidden());
    QCOMPARE(deviceAnswer(*s_->thermometer, "get_rcoef"), before);
}

void CalibrationPageTest::calculatorTransfers()
{
    CalculatorWindow calculator{core::IniFile{}};
    auto* copy2 = calculator.findChild<QPushButton*>(QStringLiteral("Copy2Btn"));
    auto* write1 = calculator.findChild<QPushButton*>(QStringLiteral("Write1Btn"));
    QVERIFY(copy2 && write1);
    QVERIFY(!copy2->isEnabled());
    calculator.setFactorChannels(&s_->page);
    QVERIFY(copy2->isEnabled());
    QVERIFY(write1->isEnabled());

    form().StdCoef2Btn100P->click();
    copy2->click();
    QCOMPARE(calculator.findChild<QLineEdit*>(QStringLiteral("edOldR0"))->text(),
             QStringLiteral("100.0000"));
    QCOMPARE(calculator.findChild<QLineEdit*>(QStringLiteral("edOldC"))->text(),
             QStringLiteral("-4.330E-12"));

    calculator.findChild<QLineEdit*>(QStringLiteral("edNewR0"))->setText("99,98");
    calculator.findChild<QLineEdit*>(QStringLiteral("edNewA"))->setText("3.91E-03");
    calculator.findChild<QLineEdit*>(QStringLiteral("edNewB"))->setText("-5.8E-07");
    calculator.findChild<QLineEdit*>(QStringLiteral("edNewC"))->setText("-4.2E-12");
    write1->click();
    QCOMPARE(s_->page.channelFactors(0),
             (FactorTexts{"99,98", "3.91E-03", "-5.8E-07", "-4.2E-12"}));

    // Nothing reached the device until the page's Write.
    select();
    QCOMPARE(deviceAnswer(*s_->thermometer, "get_tcoef 1").substr(0, 9), std::string("100.00000"));
    s_->prompts.answers = {QMessageBox::Yes};
    form().WriteClbCoef1Btn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->host.statusText(StatusPanel::Transfer), QStringLiteral("OK"),
                              deadlineMs);
    QCOMPARE(deviceAnswer(*s_->thermometer, "get_tcoef 1"),
             std::string("99.98000 3.910000E-03 -5.800000E-07 -4.200000E-12"));
}

QTEST_MAIN(CalibrationPageTest)
#include "calibration_page_test.moc"
