// SPDX-License-Identifier: GPL-3.0-or-later
// The device pages in the main window: [RRef] from and to qev.ini, the factor calculator
// reached from the page and moving factors through it, the central report of a refused value,
// what the pages show when another thermometer is chosen, the device log on the chart, the
// Russian texts.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/recording/recording.h"

#include "calculator_window.h"
#include "calibration_page.h"
#include "gui_fixture.h"
#include "settings_page.h"
#include "ui_calibration_page.h"
#include "ui_settings_page.h"

using namespace gui_test;

class DevicePagesWindowTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void rrefFromAndToTheSettingsFile();
    void rrefHiddenByDefault();
    void calculatorMovesFactorsThroughThePage();
    void refusedSettingIsReportedCentrally();
    void refusalIsReportedInTheDevicesWords_data();
    void refusalIsReportedInTheDevicesWords();
    void anotherThermometerEmptiesTheDevicesFields();
    void answerOfThePreviousThermometerFillsNothing();
    void logOnTheChartShowsItsLastValues();
    void textsInRussian();

private:
    const Ui::SettingsPage& settingsForm() const { return window_->settingsPage().form(); }
    const Ui::CalibrationPage& calibrationForm() const { return window_->calibrationPage().form(); }
    template <typename T>
    T* child(const char* name) const
    {
        T* found = window_->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no %s", name);
        return found;
    }
    // Two thermometers (none chosen at start), QEV00417 chosen, the correction group shown.
    void openWithTwo()
    {
        folder_->writeIni("[RRef]\r\nV=1\r\n");
        plug(L"QEV00417")->model().setLog({{20.5, 30.25, 3}});
        plug(L"QEV00532");
        openWindow();
        menuItem(QStringLiteral("QEV00417"))->trigger();
        QCOMPARE(window_->devices().selectedSerial(), QStringLiteral("QEV00417"));
    }
};

void DevicePagesWindowTest::rrefFromAndToTheSettingsFile()
{
    folder_->writeIni("[RRef]\r\nV=1\r\n1=100,5\r\n2=\r\n");
    MainWindow& w = openWindow();
    QVERIFY(!calibrationForm().gbRref->isHidden());
    QCOMPARE(calibrationForm().edRRef1->text(), QStringLiteral("100,5"));
    QCOMPARE(calibrationForm().edRRef2->text(), QString());
    calibrationForm().edRRef2->setText(QStringLiteral("138.51"));
    QVERIFY(w.close());
    const std::string ini = folder_->readIni();
    const auto rref = ini.find("[RRef]\r\n");
    QVERIFY2(rref != std::string::npos, ini.c_str());
    QVERIFY2(ini.find("1=100,5\r\n2=138.51\r\n", rref) != std::string::npos, ini.c_str());
}

void DevicePagesWindowTest::rrefHiddenByDefault()
{
    openWindow();
    QVERIFY(calibrationForm().gbRref->isHidden());
}

void DevicePagesWindowTest::calculatorMovesFactorsThroughThePage()
{
    plug(L"QEV00417");
    openWindow();
    CalculatorWindow& calculator = window_->calculator();
    for (const char* name : {"Copy1Btn", "Copy2Btn", "Write1Btn", "Write2Btn"})
        QVERIFY(calculator.findChild<QPushButton*>(QLatin1String(name))->isEnabled());
    QVERIFY(!calculator.isVisible());
    calibrationForm().CalcCoefBtn->click();
    QVERIFY(calculator.isVisible());

    calibrationForm().ReadClbCoef2Btn->click();
    QTRY_COMPARE_WITH_TIMEOUT(calibrationForm().edR2->text(), QStringLiteral("100.0000"),
                              deadlineMs);
    calculator.findChild<QPushButton*>(QStringLiteral("Copy2Btn"))->click();
    QCOMPARE(calculator.findChild<QLineEdit*>(QStringLiteral("edOldA"))->text(),
             QStringLiteral("3.90830E-03"));
    calculator.findChild<QLineEdit*>(QStringLiteral("edNewR0"))->setText(QStringLiteral("99.9"));
    calculator.findChild<QPushButton*>(QStringLiteral("Write2Btn"))->click();
    QCOMPARE(calibrationForm().edR2->text(), QStringLiteral("99.9"));
    QCOMPARE(calibrationForm().edA2->text(), QString());
}

void DevicePagesWindowTest::refusedSettingIsReportedCentrally()
{
    const auto thermometer = plug(L"QEV00417");
    openWindow();
    settingsForm().ReadOptionsBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!settingsForm().edSamplePeriod->text().isEmpty(), deadlineMs);
    settingsForm().edShutdownPeriod->setText(QStringLiteral("45"));
    // The page's values pass; the thermometer's first answer is no "ok".
    thermometer->updateOptions([](sim::ThermometerOptions& options) {
        options.fault = sim::Fault::Garbage;
        options.faultAnswers = 1;
    });
    prompts_.answers = {QMessageBox::Yes};
    settingsForm().WriteOptionsBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        window_->statusText(StatusPanel::Transfer).startsWith(QLatin1String("xfer: ")), deadlineMs);
    QCOMPARE(prompts_.boxes.size(), 2);
    QCOMPARE(prompts_.boxes.back().text, QStringLiteral("Operation failed.\nPlease try again"));
    QCOMPARE(settingsForm().edShutdownPeriod->text(), QStringLiteral("45"));
}

// Every field that holds what QEV00417 returned is emptied when QEV00532 is chosen, so that
// nothing of one thermometer is written into the other; every question names the one it is
// about.
void DevicePagesWindowTest::anotherThermometerEmptiesTheDevicesFields()
{
    openWithTwo();
    settingsForm().ReadOptionsBtn->click();
    settingsForm().ReadFParamBtn->click();
    calibrationForm().ReadClbCoef1Btn->click();
    calibrationForm().ReadClbCoef2Btn->click();
    calibrationForm().ReadRCoefBtn->click();
    child<QPushButton>("UpdateScriptInfoBtn")->click();
    child<QPushButton>("ReadLogBtn")->click();
    auto* logText = child<QPlainTextEdit>("LogMemo");
    auto* scriptSize = child<QLabel>("lbScriptSize");
    QTRY_VERIFY_WITH_TIMEOUT(!logText->toPlainText().isEmpty(), deadlineMs);
    QVERIFY(!settingsForm().edSamplePeriod->text().isEmpty());
    QCOMPARE(settingsForm().cbDigits->currentIndex(), 2);
    QVERIFY(settingsForm().cbFilter->checkState() != Qt::PartiallyChecked);
    QVERIFY(!settingsForm().edFilterLevel2->text().isEmpty());
    QCOMPARE(calibrationForm().edR1->text(), QStringLiteral("100.0000"));
    QVERIFY(!calibrationForm().edC2->text().isEmpty());
    QVERIFY(!calibrationForm().edRK->text().isEmpty());
    QVERIFY(scriptSize->text() != QStringLiteral("-"));
    calibrationForm().edRRef1->setText(QStringLiteral("100.000"));

    menuItem(QStringLiteral("QEV00532"))->trigger();
    for (QLineEdit* edit :
         {settingsForm().edSamplePeriod, settingsForm().edLogPeriod,
          settingsForm().edShutdownPeriod, settingsForm().edFilterSize1,
          settingsForm().edFilterLevel2, calibrationForm().edR1, calibrationForm().edA1,
          calibrationForm().edC2, calibrationForm().edRK, calibrationForm().edRB})
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
    QCOMPARE(settingsForm().cbDegree->currentIndex(), -1);
    QCOMPARE(settingsForm().cbDigits->currentIndex(), -1);
    QCOMPARE(settingsForm().cbAutostart->checkState(), Qt::PartiallyChecked);
    QCOMPARE(settingsForm().cbFilter->checkState(), Qt::PartiallyChecked);
    QCOMPARE(scriptSize->text(), QStringLiteral("-"));
    QCOMPARE(logText->toPlainText(), QString());
    // What the user typed, not the device, stays.
    QCOMPARE(calibrationForm().edRRef1->text(), QStringLiteral("100.000"));

    // The questions before a write name the thermometer and the channel.
    window_->calibrationPage().setChannelFactors(1, {"100", "3.9e-3", "-5.8e-7", "0"});
    calibrationForm().WriteClbCoef2Btn->click();
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("Thermometer QEV00532, channel 2\nThe factors will be changed.\n"
                            "Proceed?"));
    setLanguage(QStringLiteral("ru"));
    calibrationForm().WriteClbCoef2Btn->click();
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("Термометр QEV00532, канал 2\nКоэффициенты будут изменены.\n"
                            "Продолжить?"));
    settingsForm().edFilterSize1->setText(QStringLiteral("5"));
    settingsForm().edFilterSize2->setText(QStringLiteral("5"));
    settingsForm().edFilterLevel1->setText(QStringLiteral("1"));
    settingsForm().edFilterLevel2->setText(QStringLiteral("1"));
    settingsForm().WriteFParamBtn->click();
    QVERIFY(prompts_.boxes.back().text.startsWith(
        QStringLiteral("Термометр QEV00532, каналы 1 и 2\n")));
    calibrationForm().ResetRCoefBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        prompts_.boxes.back().text.startsWith(
            QStringLiteral("Термометр QEV00532, каналы 1 и 2\n")) &&
            prompts_.boxes.back().text.contains(QStringLiteral("k = 1.0, b = 0.0")),
        deadlineMs);
}

// A thermometer's answer that was on its way while another one was chosen reaches no page.
void DevicePagesWindowTest::answerOfThePreviousThermometerFillsNothing()
{
    openWithTwo();
    const QevHandle previous = handleOf(L"QEV00417");
    menuItem(QStringLiteral("QEV00532"))->trigger();
    window_->onCompletion({core::CompletionId::ReadChannelFactors1, 0,
                           core::ChannelFactors{"99.9", "1", "2", "3"}, previous});
    window_->onCompletion({core::CompletionId::ReadSettings, 0,
                           core::DeviceSettings{"5", "6", "7", "F", "2", "1", "1"}, previous});
    QCOMPARE(calibrationForm().edR1->text(), QString());
    QCOMPARE(settingsForm().edSamplePeriod->text(), QString());
    QCOMPARE(settingsForm().cbAutostart->checkState(), Qt::PartiallyChecked);
    // The same answer from the thermometer chosen now is shown.
    window_->onCompletion({core::CompletionId::ReadChannelFactors1, 0,
                           core::ChannelFactors{"99.9", "1", "2", "3"}, handleOf(L"QEV00532")});
    QCOMPARE(calibrationForm().edR1->text(), QStringLiteral("99.9000"));
    QVERIFY(prompts_.boxes.isEmpty());
}

// After "See on chart" the current-value labels show the log's last record, as a live sample
// shows its values; its resistances have none.
void DevicePagesWindowTest::logOnTheChartShowsItsLastValues()
{
    auto thermometer = plug(L"QEV00417");
    thermometer->model().setLog({{20.5, 30.25, 3}, {21.5, 31.125, 3}});
    openWindow();
    child<QCheckBox>("cbToGraph")->setChecked(true);
    child<QPushButton>("ReadLogBtn")->click();
    QTRY_VERIFY_WITH_TIMEOUT(document().recording().samples().extent(0).points > 0, deadlineMs);
    const char* const labels[] = {"T1CurValue", "R1CurValue", "T2CurValue", "R2CurValue"};
    const float values[] = {21.5f, NAN, 31.125f, NAN};
    for (std::size_t i = 0; i < 4; ++i)
        QCOMPARE(child<QLabel>(labels[i])->text(),
                 QString::fromStdString(core::formatCurrentValue(i, values[i])));
    QCOMPARE(child<QLabel>("T1CurValue")->text(), QStringLiteral("  21.500"));
}

void DevicePagesWindowTest::refusalIsReportedInTheDevicesWords_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("script start without a script") << "start"
                                                   << "error: no script";
    QTest::newRow("script command while none runs") << "command"
                                                    << "error: script not running";
}

// A request the thermometer refuses in its own words is reported centrally with them: in the
// Transfer panel and in the box.
void DevicePagesWindowTest::refusalIsReportedInTheDevicesWords()
{
    QFETCH(QString, request);
    QFETCH(QString, refusal);
    plug(L"QEV00417");
    openWindow();
    if (request == QLatin1String("start")) {
        window_->findChild<QPushButton*>(QStringLiteral("StartScriptBtn"))->click();
    } else {
        window_->findChild<QLineEdit*>(QStringLiteral("edScriptCmd"))
            ->setText(QStringLiteral("t?"));
        window_->findChild<QPushButton*>(QStringLiteral("SendScriptCmdBtn"))->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(window_->statusText(StatusPanel::Transfer),
                              QStringLiteral("xfer: ") + refusal, deadlineMs);
    QCOMPARE(prompts_.boxes.back().icon, QMessageBox::Warning);
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("The thermometer refused the request:\n") + refusal);
}

void DevicePagesWindowTest::textsInRussian()
{
    openWindow();
    setLanguage(QStringLiteral("ru"));
    QCOMPARE(settingsForm().gbFilter->title(), QStringLiteral("&Настройки фильтра"));
    QCOMPARE(settingsForm().ReadOptionsBtn->text(), QStringLiteral("Прочитать"));
    QCOMPARE(settingsForm().edFilterLevel1->toolTip(), QStringLiteral("Порог, °C [0, 100]"));
    QCOMPARE(calibrationForm().CalcCoefBtn->text(), QStringLiteral("&Расчёт коэффициентов"));
    QCOMPARE(calibrationForm().gbRref->title(), QStringLiteral("&Коррекция внутреннего Rref"));
    QCOMPARE(calibrationForm().StdCoef1BtnPt100->text(), QStringLiteral("1.385"));
    QCOMPARE(calibrationForm().RestoreRCoefBtn->text(), QStringLiteral("В&ернуть"));
    setLanguage(QStringLiteral("en"));
    QCOMPARE(settingsForm().ReadOptionsBtn->text(), QStringLiteral("Read"));
}

QTEST_MAIN(DevicePagesWindowTest)
#include "device_pages_window_test.moc"
