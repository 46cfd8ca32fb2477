// SPDX-License-Identifier: GPL-3.0-or-later
// The "Console" page in the main window: the shell switches its data path with the tabs and
// the selection, against virtual thermometers on the simulated bus.
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include <chrono>
#include <functional>

#include "console_page.h"
#include "gui_fixture.h"
#include "messages.h"
#include "script_page.h"

using namespace gui_test;

class ConsoleWindowTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void tabSwitchesTheDataPath();
    void anotherThermometerMovesTheDataPath();
    void unplugMakesItReadOnly();
    void transferKeepsItsAnswers_data();
    void transferKeepsItsAnswers();
    void hintInRussian();

private:
    QPlainTextEdit* console() const
    {
        return window_->findChild<QPlainTextEdit*>(QStringLiteral("edConsole"));
    }
    QTabWidget* tabs() const { return window_->findChild<QTabWidget*>(QStringLiteral("Tabs")); }
    QString text() const { return console()->toPlainText(); }
};

void ConsoleWindowTest::tabSwitchesTheDataPath()
{
    auto thermometer = plug(L"QEV00417");
    openWindow();
    QVERIFY(window_->devices().selectedHandle() != 0);
    QVERIFY(console());
    QVERIFY(console()->isVisibleTo(tabs()->widget(ConsoleTab)));
    QVERIFY(!console()->isReadOnly());
    QCOMPARE(text(), QStringLiteral(">"));

    tabs()->setCurrentIndex(ConsoleTab);
    QTest::keyClicks(console(), QStringLiteral("tr"));
    QTest::keyClick(console(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(console()->document()->blockCount(), 3, deadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(text().endsWith(QLatin1String("\n>")), deadlineMs);
    const QString answered = text();

    // Off while another page is shown: nothing of what the thermometer says arrives.
    tabs()->setCurrentIndex(ChartTab);
    thermometer->sendText("@ away");
    QTest::qWait(300);
    QCOMPARE(text(), answered);

    // Back: what the thermometer said meanwhile waited in its input buffer and comes first.
    tabs()->setCurrentIndex(ConsoleTab);
    thermometer->sendText("@ back");
    QTRY_VERIFY2_WITH_TIMEOUT(text().endsWith(QLatin1String(">@ away@ back>")), qPrintable(text()),
                              deadlineMs);
}

// With the console shown, choosing another thermometer switches the first one's data path off.
void ConsoleWindowTest::anotherThermometerMovesTheDataPath()
{
    auto first = plug(L"QEV00001");
    auto second = plug(L"QEV00002");
    openWindow();
    menuItem(QStringLiteral("QEV00001"))->trigger();
    QCOMPARE(window_->devices().selectedHandle(), handleOf(L"QEV00001"));
    tabs()->setCurrentIndex(ConsoleTab);
    first->sendText("@ one");
    QTRY_VERIFY_WITH_TIMEOUT(text().contains(QLatin1String("@ one")), deadlineMs);

    menuItem(QStringLiteral("QEV00002"))->trigger();
    QCOMPARE(window_->devices().selectedHandle(), handleOf(L"QEV00002"));
    first->sendText("@ old");
    second->sendText("@ two");
    QTRY_VERIFY_WITH_TIMEOUT(text().contains(QLatin1String("@ two")), deadlineMs);
    QTest::qWait(300);
    QVERIFY(!text().contains(QLatin1String("@ old")));
}

void ConsoleWindowTest::unplugMakesItReadOnly()
{
    auto thermometer = plug(L"QEV00417");
    openWindow();
    tabs()->setCurrentIndex(ConsoleTab);
    QVERIFY(!console()->isReadOnly());
    thermometer->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(window_->devices().selectedHandle(), 0, deadlineMs);
    QVERIFY(console()->isReadOnly());
    QCOMPARE(console()->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
}

void ConsoleWindowTest::transferKeepsItsAnswers_data()
{
    QTest::addColumn<QString>("transfer");
    QTest::newRow("script upload") << "upload";
    QTest::newRow("script download") << "download";
    QTest::newRow("log download") << "log";
}

// The Console tab shown in the middle of a long transfer: the transfer keeps every answer it
// waits for (none shows in the console), and completes.
void ConsoleWindowTest::transferKeepsItsAnswers()
{
    QFETCH(QString, transfer);
    sim::ThermometerOptions options;
    options.pageCount = 64;
    options.pageSize = 256;
    options.latency = std::chrono::milliseconds(2);  // the transfer outlasts its first progress
    for (int i = 0; i < 2000; ++i) options.initialLog.push_back({20.0 + i * 1e-3, 21.0, 3});
    auto thermometer = plug(L"QEV00417", options);
    MainWindow& w = openWindow();
    QVERIFY(w.devices().selectedHandle() != 0);
    const auto button = [&](const char* name) {
        return w.findChild<QPushButton*>(QLatin1String(name));
    };

    core::ScriptBytes bytes(6000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::filesystem::path file = folder_->path() / "s.amx";
    writeFile(file, std::string(bytes.begin(), bytes.end()));
    prompts_.fileAnswers = {QString::fromStdString(file.string())};
    button("OpenScriptBtn")->click();
    if (transfer == QLatin1String("download")) {
        prompts_.answers = {QMessageBox::Yes};
        button("WriteScriptBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(thermometer->model().script(), bytes, deadlineMs);
        QTRY_COMPARE_WITH_TIMEOUT(prompts_.boxes.size(), 2, deadlineMs);
        button("ClearScriptCode")->click();
    }
    prompts_.clear();

    QProgressBar* progress = nullptr;
    if (transfer == QLatin1String("upload")) {
        prompts_.answers = {QMessageBox::Yes};
        button("WriteScriptBtn")->click();
        progress = w.findChild<QProgressBar*>(QStringLiteral("ScriptProgressBar"));
    } else if (transfer == QLatin1String("download")) {
        button("ReadScriptBtn")->click();
        progress = w.findChild<QProgressBar*>(QStringLiteral("ScriptProgressBar"));
    } else {
        button("ReadLogBtn")->click();
        progress = w.findChild<QProgressBar*>(QStringLiteral("LogProgressBar"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, deadlineMs);
    QVERIFY(progress->value() < 50);
    tabs()->setCurrentIndex(ConsoleTab);
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible() && progress->parentWidget()->isEnabled(),
                             deadlineMs);

    QVERIFY2(!w.statusText(StatusPanel::Transfer).startsWith(QLatin1String("xfer:")),
             qPrintable(w.statusText(StatusPanel::Transfer)));
    if (transfer == QLatin1String("upload")) {
        QCOMPARE(prompts_.texts().last(), message(Message::ScriptSent));
        QCOMPARE(thermometer->model().script(), bytes);
    } else if (transfer == QLatin1String("download")) {
        QCOMPARE(w.findChild<ScriptPage*>()->buffer(), bytes);
    } else {
        const auto* memo = w.findChild<QPlainTextEdit*>(QStringLiteral("LogMemo"));
        QCOMPARE(memo->document()->blockCount(), 2001);
    }
    QTest::qWait(100);
    QCOMPARE(text(), QStringLiteral(">"));
}

void ConsoleWindowTest::hintInRussian()
{
    openWindow();
    QCOMPARE(console()->toolTip(), QStringLiteral("clr - clear concole"));
    setLanguage(QStringLiteral("ru"));
    QCOMPARE(console()->toolTip(), QStringLiteral("clr - очистить консоль"));
}

QTEST_MAIN(ConsoleWindowTest)
#include "console_window_test.moc"
