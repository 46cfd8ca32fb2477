// SPDX-License-Identifier: GPL-3.0-or-later
// The "Settings" page on its own (the shell's stand-in), through the real session and library
// over the simulated bus, against the virtual thermometer: reads fill the fields with what the
// device holds, writes change the device and send the texts as typed, the checks stop at the
// first bad field with the focus on it.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "device_answer.h"
#include "empty_sim_bus.h"
#include "page_stand_in.h"
#include "recorded_prompts.h"
#include "settings_page.h"
#include "sim/bus.h"
#include "sim/thermometer.h"
#include "ui_settings_page.h"

namespace {

using gui_test::deviceAnswer;

constexpr int deadlineMs = 20000;

// Plugged before the stand-in initialises the library; the page goes first.
struct Setting
{
    Setting()
    {
        setPrompts(&prompts);
        host.pages.push_back(&page);
        host.install(SettingsTab, &page);
        host.tabs.setCurrentIndex(SettingsTab);
        host.tabs.show();
    }
    ~Setting() { setPrompts(nullptr); }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    EmptySimBus bus;
    std::shared_ptr<sim::PluggedThermometer> thermometer = sim::plugThermometer(L"T1");
    gui_test::RecordedPrompts prompts;
    PageStandIn host;
    SettingsPage page{host, host};
};

const QString invalidSettings = QStringLiteral("Invalid settings");
const QString changeSettings =
    QStringLiteral("Thermometer T1\nSettings will be changed.\nProceed?");
const QString changeFilters =
    QStringLiteral("Thermometer T1, channels 1 and 2\nSettings will be changed.\nProceed?");

}  // namespace

class SettingsPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonsFollowTheSelection();
    void readFillsEveryField();
    void writeWithoutReadSendsNothingUnchosen();
    void shownSettings_data();
    void shownSettings();
    void writeChangesTheDeviceAsTyped();
    void settingsChecks_data();
    void settingsChecks();
    void answeringNoSendsNothing();
    void filtersReadAndWrite();
    void filterChecks_data();
    void filterChecks();
    void keyFilters_data();
    void keyFilters();
    void refusedValueIsReportedCentrally();
    void failedReadLeavesFieldsEmpty();

private:
    const Ui::SettingsPage& form() const { return s_->page.form(); }
    void select() { QVERIFY(s_->host.select(L"T1")); }
    // Fills the settings with values that pass every check.
    void fillValidSettings()
    {
        form().edSamplePeriod->setText(QStringLiteral("2"));
        form().edLogPeriod->setText(QStringLiteral("10"));
        form().edShutdownPeriod->setText(QStringLiteral("30"));
        form().cbDegree->setCurrentIndex(0);
        form().cbDigits->setCurrentIndex(1);
        form().cbAutostart->setChecked(false);
        form().cbFilter->setChecked(false);
    }
    void fillValidFilters()
    {
        form().edFilterSize1->setText(QStringLiteral("5"));
        form().edFilterSize2->setText(QStringLiteral("6"));
        form().edFilterLevel1->setText(QStringLiteral("0.5"));
        form().edFilterLevel2->setText(QStringLiteral("1"));
    }
    // Clicks `button`, answering Yes, and waits for "OK".
    void writeAndWait(QPushButton* button)
    {
        s_->prompts.answers = {QMessageBox::Yes};
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(s_->host.statusText(StatusPanel::Transfer), QStringLiteral("OK"),
                                  deadlineMs);
    }

    std::unique_ptr<Setting> s_;
};

void SettingsPageTest::init()
{
    s_ = std::make_unique<Setting>();
}

void SettingsPageTest::cleanup()
{
    s_.reset();
}

void SettingsPageTest::buttonsFollowTheSelection()
{
    for (QPushButton* button : {form().ReadOptionsBtn, form().WriteOptionsBtn, form().ReadFParamBtn,
                                form().WriteFParamBtn})
        QVERIFY(!button->isEnabled());
    select();
    for (QPushButton* button : {form().ReadOptionsBtn, form().WriteOptionsBtn, form().ReadFParamBtn,
                                form().WriteFParamBtn})
        QVERIFY(button->isEnabled());
}

void SettingsPageTest::readFillsEveryField()
{
    auto& device = *s_->thermometer;
    for (const char* line :
         {"time sample 7", "time log 12", "time shutdown 45", "tunit F", "decimal 2", "filter 1"})
        QCOMPARE(deviceAnswer(device, line), std::string("ok"));
    select();
    s_->host.setStatusText(StatusPanel::Transfer, QStringLiteral("old"));
    form().ReadOptionsBtn->click();
    QCOMPARE(s_->host.statusText(StatusPanel::Transfer), QString());
    QTRY_COMPARE_WITH_TIMEOUT(form().edSamplePeriod->text(), QStringLiteral("7"), deadlineMs);
    QCOMPARE(form().edLogPeriod->text(), QStringLiteral("12"));
    QCOMPARE(form().edShutdownPeriod->text(), QStringLiteral("45"));
    QCOMPARE(form().cbDegree->currentText(), QStringLiteral("°F"));
    QCOMPARE(form().cbDigits->currentText(), QStringLiteral("0.00"));
    QCOMPARE(form().cbAutostart->isChecked(), deviceAnswer(device, "script autostart") != "0");
    QVERIFY(form().cbFilter->isChecked());
    QVERIFY(s_->prompts.boxes.isEmpty());
}

// Nothing is chosen before a read: typing the three periods alone and pressing Write sends
// nothing; each control that was not read must be set first, and only then goes the write.
void SettingsPageTest::writeWithoutReadSendsNothingUnchosen()
{
    auto& device = *s_->thermometer;
    const std::string before = deviceAnswer(device, "decimal") + deviceAnswer(device, "tunit") +
                               deviceAnswer(device, "script autostart") +
                               deviceAnswer(device, "filter");
    select();
    QCOMPARE(form().cbDegree->currentIndex(), -1);
    QCOMPARE(form().cbDigits->currentIndex(), -1);
    QCOMPARE(form().cbAutostart->checkState(), Qt::PartiallyChecked);
    QCOMPARE(form().cbFilter->checkState(), Qt::PartiallyChecked);
    form().edSamplePeriod->setText(QStringLiteral("4"));
    form().edLogPeriod->setText(QStringLiteral("60"));
    form().edShutdownPeriod->setText(QStringLiteral("0"));

    // Each press stops at the next control nobody chose, with the focus on it.
    const auto refusedAt = [this](const char* name) {
        s_->prompts.clear();
        form().WriteOptionsBtn->click();
        QCOMPARE(s_->prompts.texts(), QStringList{invalidSettings});
        QCOMPARE(s_->page.focusWidget()->objectName(), QLatin1String(name));
    };
    refusedAt("cbDegree");
    form().cbDegree->setCurrentIndex(1);
    refusedAt("cbDigits");
    form().cbDigits->setCurrentIndex(0);
    refusedAt("cbAutostart");
    // A click on a box not read checks it; from then on it has two states.
    form().cbAutostart->click();
    QCOMPARE(form().cbAutostart->checkState(), Qt::Checked);
    refusedAt("cbFilter");
    form().cbFilter->click();
    form().cbFilter->click();
    QCOMPARE(form().cbFilter->checkState(), Qt::Unchecked);
    form().cbFilter->click();
    QCOMPARE(form().cbFilter->checkState(), Qt::Checked);
    QCOMPARE(deviceAnswer(device, "decimal") + deviceAnswer(device, "tunit") +
                 deviceAnswer(device, "script autostart") + deviceAnswer(device, "filter"),
             before);

    s_->prompts.clear();
    writeAndWait(form().WriteOptionsBtn);
    QCOMPARE(s_->prompts.texts(), QStringList{changeSettings});
    QCOMPARE(deviceAnswer(device, "time sample"), std::string("4"));
    QCOMPARE(deviceAnswer(device, "tunit"), std::string("F"));
    QCOMPARE(deviceAnswer(device, "decimal"), std::string("1"));
    QCOMPARE(deviceAnswer(device, "script autostart"), std::string("1"));
    QCOMPARE(deviceAnswer(device, "filter"), std::string("1"));

    // A read puts the boxes back to "not read" until the answer sets them.
    form().ReadOptionsBtn->click();
    QCOMPARE(form().cbAutostart->checkState(), Qt::PartiallyChecked);
    QTRY_COMPARE_WITH_TIMEOUT(form().cbFilter->checkState(), Qt::Checked, deadlineMs);
}

void SettingsPageTest::shownSettings_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("decimals");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("unitIndex");
    QTest::addColumn<int>("digitsIndex");
    QTest::addColumn<Qt::CheckState>("checked");
    QTest::newRow("F") << "F"
                       << "1"
                       << "1" << 1 << 0 << Qt::Checked;
    QTest::newRow("lower f") << "f"
                             << "2"
                             << "7" << 1 << 1 << Qt::Checked;
    QTest::newRow("C") << "C"
                       << "3"
                       << "0" << 0 << 2 << Qt::Unchecked;
    // A flag that is not a whole number leaves the box not read: Write refuses it.
    QTest::newRow("other unit") << "K"
                                << "5"
                                << "x" << 0 << -1 << Qt::PartiallyChecked;
    QTest::newRow("decimals 0") << "FF"
                                << "0"
                                << "" << 0 << -1 << Qt::PartiallyChecked;
    QTest::newRow("not a number") << ""
                                  << "two"
                                  << "-1" << 0 << -1 << Qt::Checked;
}

void SettingsPageTest::shownSettings()
{
    QFETCH(QString, unit);
    QFETCH(QString, decimals);
    QFETCH(QString, flag);
    QFETCH(int, unitIndex);
    QFETCH(int, digitsIndex);
    QFETCH(Qt::CheckState, checked);
    // As the page starts and as the Read button leaves them.
    QCOMPARE(form().cbDigits->currentIndex(), -1);
    QCOMPARE(form().cbAutostart->checkState(), Qt::PartiallyChecked);
    core::DeviceSettings settings{"1",
                                  "2",
                                  "3",
                                  unit.toStdString(),
                                  decimals.toStdString(),
                                  flag.toStdString(),
                                  flag.toStdString()};
    s_->page.showSettings(settings);
    QCOMPARE(form().cbDegree->currentIndex(), unitIndex);
    QCOMPARE(form().cbDigits->currentIndex(), digitsIndex);
    QCOMPARE(form().cbAutostart->checkState(), checked);
    QCOMPARE(form().cbFilter->checkState(), checked);
}

void SettingsPageTest::writeChangesTheDeviceAsTyped()
{
    auto& device = *s_->thermometer;
    select();
    fillValidSettings();
    form().edSamplePeriod->setText(QStringLiteral("0010"));
    form().edShutdownPeriod->setText(QStringLiteral("64800"));
    form().cbDegree->setCurrentIndex(1);
    form().cbDigits->setCurrentIndex(2);
    form().cbFilter->setChecked(true);
    writeAndWait(form().WriteOptionsBtn);
    QCOMPARE(s_->prompts.texts(), QStringList{changeSettings});
    QCOMPARE(s_->prompts.boxes.front().icon, QMessageBox::Warning);
    QCOMPARE(deviceAnswer(device, "time sample"), std::string("10"));
    QCOMPARE(deviceAnswer(device, "time log"), std::string("10"));
    QCOMPARE(deviceAnswer(device, "time shutdown"), std::string("64800"));
    QCOMPARE(deviceAnswer(device, "tunit"), std::string("F"));
    QCOMPARE(deviceAnswer(device, "decimal"), std::string("3"));
    QCOMPARE(deviceAnswer(device, "filter"), std::string("1"));
    // The field keeps the text as typed; a read shows what the device made of it.
    QCOMPARE(form().edSamplePeriod->text(), QStringLiteral("0010"));
    form().ReadOptionsBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(form().edSamplePeriod->text(), QStringLiteral("10"), deadlineMs);
    QCOMPARE(form().cbDigits->currentIndex(), 2);
}

void SettingsPageTest::settingsChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    QTest::newRow("period 3600") << "edSamplePeriod"
                                 << "3600" << true;
    QTest::newRow("period 3601") << "edSamplePeriod"
                                 << "3601" << false;
    QTest::newRow("period 0") << "edSamplePeriod"
                              << "0" << false;
    QTest::newRow("period empty") << "edSamplePeriod"
                                  << "" << false;
    QTest::newRow("log 1") << "edLogPeriod"
                           << "1" << true;
    QTest::newRow("log 3601") << "edLogPeriod"
                              << "3601" << false;
    QTest::newRow("shutdown 64800") << "edShutdownPeriod"
                                    << "64800" << true;
    QTest::newRow("shutdown 64801") << "edShutdownPeriod"
                                    << "64801" << false;
    QTest::newRow("shutdown 0") << "edShutdownPeriod"
                                << "0" << true;
    QTest::newRow("shutdown pasted -5") << "edShutdownPeriod"
                                        << "-5" << false;
    QTest::newRow("shutdown 1.5") << "edShutdownPeriod"
                                  << "1.5" << false;
    QTest::newRow("no unit") << "cbDegree"
                             << "" << false;
    QTest::newRow("no resolution") << "cbDigits"
                                   << "" << false;
    QTest::newRow("autostart not read") << "cbAutostart"
                                        << "" << false;
    QTest::newRow("filter not read") << "cbFilter"
                                     << "" << false;
}

void SettingsPageTest::settingsChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, passes);
    fillValidSettings();
    // Every field after the failing one is bad too: the first failure is the one reported.
    form().cbDigits->setCurrentIndex(-1);
    if (field == QLatin1String("cbDigits")) {
    } else if (field == QLatin1String("cbDegree")) {
        form().cbDegree->setCurrentIndex(-1);
    } else if (auto* box = s_->page.findChild<QCheckBox*>(field)) {
        form().cbDigits->setCurrentIndex(0);
        box->setCheckState(Qt::PartiallyChecked);
        form().cbFilter->setCheckState(Qt::PartiallyChecked);
    } else {
        s_->page.findChild<QLineEdit*>(field)->setText(text);
    }
    const QString expectedFocus = passes ? QStringLiteral("cbDigits") : field;
    // No thermometer (the button is disabled): the check runs all the same.
    s_->page.onWriteOptionsClicked();
    QCOMPARE(s_->prompts.texts(), QStringList{invalidSettings});
    QCOMPARE(s_->prompts.boxes.front().icon, QMessageBox::NoIcon);
    QCOMPARE(s_->page.focusWidget()->objectName(), expectedFocus);
    QCOMPARE(s_->host.failures.size(), std::size_t{0});
}

void SettingsPageTest::answeringNoSendsNothing()
{
    select();
    QCOMPARE(deviceAnswer(*s_->thermometer, "time sample 5"), std::string("ok"));
    fillValidSettings();
    form().edSamplePeriod->setText(QStringLiteral("9"));
    s_->prompts.answers = {QMessageBox::No};
    form().WriteOptionsBtn->click();
    QCOMPARE(s_->prompts.texts(), QStringList{changeSettings});
    // A read queued behind a write would see the write first.
    form().ReadOptionsBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(form().edSamplePeriod->text(), QStringLiteral("5"), deadlineMs);
    QCOMPARE(s_->host.statusText(StatusPanel::Transfer), QString());
}

void SettingsPageTest::filtersReadAndWrite()
{
    auto& device = *s_->thermometer;
    QCOMPARE(deviceAnswer(device, "set_fparam 1 3 0.25"), std::string("ok"));
    QCOMPARE(deviceAnswer(device, "set_fparam 2 8 2"), std::string("ok"));
    select();
    form().ReadFParamBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(form().edFilterSize1->text(), QStringLiteral("3"), deadlineMs);
    QCOMPARE(form().edFilterSize2->text(), QStringLiteral("8"));
    QCOMPARE(form().edFilterLevel1->text(), QStringLiteral("0.25"));
    QCOMPARE(form().edFilterLevel2->text(), QStringLiteral("2"));

    // A pasted decimal comma goes to the device as a point.
    form().edFilterSize1->setText(QStringLiteral("12"));
    form().edFilterLevel1->setText(QStringLiteral("0,5"));
    form().edFilterLevel2->setText(QStringLiteral("100"));
    writeAndWait(form().WriteFParamBtn);
    QCOMPARE(s_->prompts.texts(), QStringList{changeFilters});
    QCOMPARE(form().edFilterLevel1->text(), QStringLiteral("0.5"));
    QCOMPARE(deviceAnswer(device, "get_fparam 1"), std::string("12 0.5"));
    QCOMPARE(deviceAnswer(device, "get_fparam 2"), std::string("8 100"));
}

void SettingsPageTest::filterChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");  // empty: the check passes
    QTest::addColumn<QString>("shown");  // the field's text afterwards
    QTest::newRow("length 100") << "edFilterSize1"
                                << "100"
                                << ""
                                << "100";
    QTest::newRow("length 101") << "edFilterSize1"
                                << "101"
                                << "edFilterSize1"
                                << "101";
    QTest::newRow("length 0") << "edFilterSize2"
                              << "0"
                              << "edFilterSize2"
                              << "0";
    QTest::newRow("threshold 150") << "edFilterLevel1"
                                   << "150"
                                   << ""
                                   << "150";
    QTest::newRow("threshold 0,5") << "edFilterLevel2"
                                   << "0,5"
                                   << ""
                                   << "0.5";
    QTest::newRow("threshold negative") << "edFilterLevel1"
                                        << "-1"
                                        << "edFilterLevel1"
                                        << "-1";
    QTest::newRow("threshold 1,2,3") << "edFilterLevel2"
                                     << "1,2,3"
                                     << "edFilterLevel2"
                                     << "1.2.3";
    QTest::newRow("threshold empty") << "edFilterLevel1"
                                     << ""
                                     << "edFilterLevel1"
                                     << "";
    QTest::newRow("threshold beyond float") << "edFilterLevel1"
                                            << "1e39"
                                            << "edFilterLevel1"
                                            << "1e39";
}

void SettingsPageTest::filterChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    QFETCH(QString, shown);
    fillValidFilters();
    auto* edit = s_->page.findChild<QLineEdit*>(field);
    edit->setText(text);
    // No thermometer (the button is disabled): a passing check stops before the question.
    s_->page.onWriteFiltersClicked();
    QCOMPARE(edit->text(), shown);
    if (focus.isEmpty()) {
        QVERIFY(s_->prompts.boxes.isEmpty());
    } else {
        QCOMPARE(s_->prompts.texts(), QStringList{invalidSettings});
        QCOMPARE(s_->page.focusWidget()->objectName(), focus);
    }
}

void SettingsPageTest::keyFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("whole number") << "edSamplePeriod"
                                  << "1a2.-,3 "
                                  << "123";
    QTest::newRow("length") << "edFilterSize2"
                            << "4.5"
                            << "45";
    QTest::newRow("threshold") << "edFilterLevel1"
                               << "0.5e,-1"
                               << "0.51";
}

void SettingsPageTest::keyFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    auto* edit = s_->page.findChild<QLineEdit*>(field);
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), kept);
    QTest::keyClick(edit, Qt::Key_Backspace);
    kept.chop(1);
    QCOMPARE(edit->text(), kept);
    // Copying and pasting still work: a comma arrives this way.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), kept);
}

void SettingsPageTest::refusedValueIsReportedCentrally()
{
    select();
    fillValidSettings();
    // Passes the page's check; the thermometer's answer to the first setting is no "ok": the
    // setting took effect, the write stops there.
    form().edShutdownPeriod->setText(QStringLiteral("45"));
    s_->thermometer->updateOptions([](sim::ThermometerOptions& options) {
        options.fault = sim::Fault::Garbage;
        options.faultAnswers = 1;
    });
    s_->prompts.answers = {QMessageBox::Yes};
    form().WriteOptionsBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->host.failures.size(), std::size_t{1}, deadlineMs);
    QCOMPARE(s_->host.statusText(StatusPanel::Transfer), QString());
    QCOMPARE(form().edShutdownPeriod->text(), QStringLiteral("45"));
    QCOMPARE(deviceAnswer(*s_->thermometer, "time sample"), std::string("2"));
    QCOMPARE(deviceAnswer(*s_->thermometer, "time shutdown"), std::string("0"));

    fillValidFilters();
    form().edFilterLevel2->setText(QStringLiteral("150"));
    s_->prompts.answers = {QMessageBox::Yes};
    form().WriteFParamBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->host.failures.size(), std::size_t{2}, deadlineMs);
    QCOMPARE(form().edFilterLevel2->text(), QStringLiteral("150"));
    QCOMPARE(s_->host.statusText(StatusPanel::Transfer), QString());
}

void SettingsPageTest::failedReadLeavesFieldsEmpty()
{
    select();
    fillValidSettings();
    fillValidFilters();
    s_->thermometer->updateOptions([](sim::ThermometerOptions& options) {
        options.fault = sim::Fault::NoAnswer;
        options.faultAnswers = -1;
    });
    form().ReadOptionsBtn->click();
    form().ReadFParamBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(s_->host.failures.size(), std::size_t{2}, deadlineMs);
    QCOMPARE(form().edSamplePeriod->text(), QString());
    QCOMPARE(form().cbDegree->currentIndex(), -1);
    QCOMPARE(form().cbFilter->checkState(), Qt::PartiallyChecked);
    QCOMPARE(form().edFilterSize1->text(), QString());
    QCOMPARE(form().edFilterLevel2->text(), QString());
}

QTEST_MAIN(SettingsPageTest)
#include "settings_page_test.moc"
