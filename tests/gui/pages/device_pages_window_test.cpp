// The "Settings" and "Calibration" pages in the main window: [RRef] from and to qev.ini, the
// factor calculator reached from the page and moving factors through it, the central report
// of a refused value, the Russian texts.
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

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
    void refusalIsReportedInTheDevicesWords_data();
    void refusalIsReportedInTheDevicesWords();
    void textsInRussian();

private:
    const Ui::SettingsPage& settingsForm() const { return window_->settingsPage().form(); }
    const Ui::CalibrationPage& calibrationForm() const { return window_->calibrationPage().form(); }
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

void DevicePagesWindowTest::refusalIsReportedInTheDevicesWords_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("settings write") << "settings"
                                    << "error: out of range";
    QTest::newRow("script start without a script") << "start"
                                                   << "error: no script";
}

// A request the thermometer refuses in its own words is reported centrally with them: in the
// Transfer panel and in the box; the page keeps what the user typed.
void DevicePagesWindowTest::refusalIsReportedInTheDevicesWords()
{
    QFETCH(QString, request);
    QFETCH(QString, refusal);
    plug(L"QEV00417");
    openWindow();
    if (request == QLatin1String("settings")) {
        settingsForm().ReadOptionsBtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(!settingsForm().edSamplePeriod->text().isEmpty(), deadlineMs);
        // The thermometer keeps its shutdown time within 0..64800; the page lets a pasted
        // minus by.
        settingsForm().edShutdownPeriod->setText(QStringLiteral("-5"));
        prompts_.answers = {QMessageBox::Yes};
        settingsForm().WriteOptionsBtn->click();
    } else {
        window_->findChild<QPushButton*>(QStringLiteral("StartScriptBtn"))->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(window_->statusText(StatusPanel::Transfer),
                              QStringLiteral("xfer: ") + refusal, deadlineMs);
    QCOMPARE(prompts_.boxes.back().icon, QMessageBox::Warning);
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("The thermometer refused the request:\n") + refusal);
    if (request == QLatin1String("settings"))
        QCOMPARE(settingsForm().edShutdownPeriod->text(), QStringLiteral("-5"));
}

void DevicePagesWindowTest::textsInRussian()
{
    openWindow();
    setLanguage(false);
    QCOMPARE(settingsForm().gbFilter->title(), QStringLiteral("Настройки фильтра"));
    QCOMPARE(settingsForm().ReadOptionsBtn->text(), QStringLiteral("Прочитать"));
    QCOMPARE(settingsForm().edFilterLevel1->toolTip(), QStringLiteral("Порог, °C [0, 100]"));
    QCOMPARE(calibrationForm().CalcCoefBtn->text(), QStringLiteral("Расчёт коэффициентов"));
    QCOMPARE(calibrationForm().gbRref->title(), QStringLiteral("Коррекция внутреннего Rref"));
    QCOMPARE(calibrationForm().StdCoef1BtnPt100->text(), QStringLiteral("1.385"));
    setLanguage(true);
    QCOMPARE(settingsForm().ReadOptionsBtn->text(), QStringLiteral("Read"));
}

QTEST_MAIN(DevicePagesWindowTest)
#include "device_pages_window_test.moc"
