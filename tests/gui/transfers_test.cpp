// SPDX-License-Identifier: GPL-3.0-or-later
// A long transfer in the main window against closing, signals and choosing another
// thermometer: the window asks, waits with its progress shown and its events handled, and
// then closes or switches; the thermometer's flash is never left half-written.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include <chrono>

#include "console_page.h"
#include "gui_fixture.h"
#include "messages.h"
#include "transfer_guard.h"

using namespace gui_test;

namespace {

// Flash for the test's script, answers slow enough that a transfer outlasts the test's steps.
sim::ThermometerOptions slowFlash()
{
    sim::ThermometerOptions options;
    options.pageCount = 64;
    options.pageSize = 256;
    options.latency = std::chrono::milliseconds(2);
    for (int i = 0; i < 3000; ++i) options.initialLog.push_back({20.0, 21.0, 3});
    return options;
}

core::ScriptBytes scriptBytes()
{
    core::ScriptBytes bytes(8000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
    return bytes;
}

const QString uploadQuestion =
    QStringLiteral("A script upload is running (%1 %). Wait until it ends?");

}  // namespace

class TransfersTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void closeDuringATransfer_data();
    void closeDuringATransfer();
    void choosingAnotherThermometerWaits();
    void consoleShowsTheRunningTransfer();
    void questionInRussian();

private:
    QPushButton* button(const char* name) const
    {
        return window_->findChild<QPushButton*>(QLatin1String(name));
    }
    QProgressBar* progress(const char* name) const
    {
        return window_->findChild<QProgressBar*>(QLatin1String(name));
    }
    // Opens the test's script into the Script page's buffer and starts writing it.
    void startUpload()
    {
        const std::filesystem::path file = folder_->path() / "big.amx";
        const core::ScriptBytes bytes = scriptBytes();
        writeFile(file, std::string(bytes.begin(), bytes.end()));
        prompts_.fileAnswers = {QString::fromStdString(file.string())};
        button("OpenScriptBtn")->click();
        prompts_.answers = {QMessageBox::Yes};
        button("WriteScriptBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(progress("ScriptProgressBar")->value() > 0, deadlineMs);
        prompts_.clear();
    }
    int scriptPercent() const { return progress("ScriptProgressBar")->value(); }
    // A page's progress is shown (on its tab, shown or not): the log's bar, the script's panel.
    static bool inProgress(const QProgressBar* bar)
    {
        return !bar->isHidden() && !bar->parentWidget()->isHidden();
    }
};

void TransfersTest::closeDuringATransfer_data()
{
    QTest::addColumn<QString>("transfer");
    // How the window is asked to close: "user" (answers the question), "user twice",
    // "signal", "signal twice".
    QTest::addColumn<QString>("close");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // What the device holds afterwards: "new" script, "none", or "old" (unchanged).
    QTest::addColumn<QString>("script");

    QTest::newRow("upload, wait") << "upload"
                                  << "user" << QMessageBox::Yes << "new";
    QTest::newRow("upload, stay open") << "upload"
                                       << "user" << QMessageBox::No << "new";
    QTest::newRow("upload, close again") << "upload"
                                         << "user twice" << QMessageBox::Yes << "none";
    QTest::newRow("upload, signal") << "upload"
                                    << "signal" << QMessageBox::NoButton << "new";
    QTest::newRow("upload, two signals") << "upload"
                                         << "signal twice" << QMessageBox::NoButton << "none";
    QTest::newRow("log download, wait") << "log"
                                        << "user" << QMessageBox::Yes << "old";
    QTest::newRow("log download, signal") << "log"
                                          << "signal" << QMessageBox::NoButton << "old";
}

void TransfersTest::closeDuringATransfer()
{
    QFETCH(QString, transfer);
    QFETCH(QString, close);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, script);
    auto thermometer = plug(L"QEV00417", slowFlash());
    MainWindow& w = openWindow();
    w.show();
    const core::ScriptBytes old{1, 2, 3};
    w.devices().session().writeScript(old);
    QTRY_COMPARE_WITH_TIMEOUT(thermometer->model().script(), old, deadlineMs);
    QTRY_COMPARE_WITH_TIMEOUT(prompts_.boxes.size(), 1, deadlineMs);  // "sent"
    prompts_.clear();

    QProgressBar* bar = nullptr;
    if (transfer == QLatin1String("upload")) {
        startUpload();
        bar = progress("ScriptProgressBar");
    } else {
        button("ReadLogBtn")->click();
        bar = progress("LogProgressBar");
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, deadlineMs);
    }
    const int percent = bar->value();
    QVERIFY(percent < 60);

    if (close.startsWith(QLatin1String("user"))) {
        prompts_.answers = {answer};
        QVERIFY(!w.close());
        QCOMPARE(prompts_.boxes.size(), 1);
        const QString asked = prompts_.boxes.front().text;
        QVERIFY2(asked.endsWith(QLatin1String("). Wait until it ends?")), qPrintable(asked));
        QVERIFY(asked.startsWith(transfer == QLatin1String("upload")
                                     ? QLatin1String("A script upload is running (")
                                     : QLatin1String("A log download is running (")));
        QVERIFY(w.isVisible());
        if (answer == QMessageBox::Yes) {
            // Waiting: its events handled, the progress in the Transfer panel.
            QTRY_VERIFY_WITH_TIMEOUT(w.statusText(StatusPanel::Transfer)
                                         .endsWith(QLatin1String(" % done, then closing")),
                                     deadlineMs);
            QVERIFY(w.isVisible());
        }
        if (close == QLatin1String("user twice")) QVERIFY(!w.close());
    } else {
        w.endOnSignal();
        if (close == QLatin1String("signal twice")) w.endOnSignal();
    }

    if (answer == QMessageBox::No) {
        QTRY_VERIFY_WITH_TIMEOUT(!inProgress(bar), deadlineMs);
        QVERIFY(w.isVisible());
        QCOMPARE(prompts_.texts().last(), message(Message::ScriptSent));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), deadlineMs);
    }
    // Nothing failed in a box, and no transfer was cut in the middle of a page.
    for (const auto& box : prompts_.boxes)
        QVERIFY2(box.icon != QMessageBox::Warning, qPrintable(box.text));
    if (script == QLatin1String("new")) QCOMPARE(thermometer->model().script(), scriptBytes());
    if (script == QLatin1String("none")) QVERIFY(thermometer->model().script().empty());
    if (script == QLatin1String("old")) QCOMPARE(thermometer->model().script(), old);
    if (transfer == QLatin1String("log") && close == QLatin1String("user")) {
        const auto* memo = w.findChild<QPlainTextEdit*>(QStringLiteral("LogMemo"));
        QVERIFY(!memo->toPlainText().isEmpty());  // the download ended before the window closed
    }
}

// Another thermometer chosen during an upload: No keeps the first; Yes switches once the
// upload has completed.
void TransfersTest::choosingAnotherThermometerWaits()
{
    auto first = plug(L"QEV00001", slowFlash());
    plug(L"QEV00002");
    MainWindow& w = openWindow();
    menuItem(QStringLiteral("QEV00001"))->trigger();
    const QevHandle firstHandle = handleOf(L"QEV00001");
    QCOMPARE(w.devices().selectedHandle(), firstHandle);
    startUpload();

    menuItem(QStringLiteral("QEV00002"))->trigger();  // No
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(prompts_.boxes.front().text.startsWith(QLatin1String("A script upload is running (")));
    QCOMPARE(w.devices().selectedHandle(), firstHandle);
    QVERIFY(menuItem(QStringLiteral("QEV00001"))->isChecked());

    prompts_.answers = {QMessageBox::Yes};
    menuItem(QStringLiteral("QEV00002"))->trigger();
    QCOMPARE(w.devices().selectedHandle(), firstHandle);
    QVERIFY(menuItem(QStringLiteral("QEV00001"))->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(w.statusText(StatusPanel::Transfer)
                                 .endsWith(QLatin1String(" % done, then switching to QEV00002")),
                             deadlineMs);
    if (const char* folder = std::getenv("QEV_SCREENSHOT_DIR"))
        w.mainStatusBar()->grab().save(QString::fromLocal8Bit(folder) + "/switch-wait.png");
    QTRY_COMPARE_WITH_TIMEOUT(w.devices().selectedHandle(), handleOf(L"QEV00002"), deadlineMs);
    QCOMPARE(first->model().script(), scriptBytes());
    QVERIFY(menuItem(QStringLiteral("QEV00002"))->isChecked());
    QCOMPARE(prompts_.texts().last(), message(Message::ScriptSent));
}

// The Console tab says what runs and what becomes of a line typed meanwhile; that line goes
// out once the upload has completed, and its answer shows.
void TransfersTest::consoleShowsTheRunningTransfer()
{
    plug(L"QEV00417", slowFlash());
    MainWindow& w = openWindow();
    w.show();
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));
    startUpload();
    tabs->setCurrentIndex(ConsoleTab);
    auto* line = w.findChild<QLabel*>(QStringLiteral("lbConsoleTransfer"));
    QVERIFY(line->isVisible());
    QVERIFY2(line->text().startsWith(QLatin1String("A script upload is running (")),
             qPrintable(line->text()));
    QVERIFY(line->text().endsWith(
        QLatin1String("What you type now goes to the thermometer when it ends.")));
    const QString before = line->text();
    QTRY_VERIFY_WITH_TIMEOUT(line->text() != before, deadlineMs);  // the percentage moves

    auto* console = w.findChild<QPlainTextEdit*>(QStringLiteral("edConsole"));
    QTest::keyClicks(console, QStringLiteral("tunit"));
    QTest::keyClick(console, Qt::Key_Return);
    if (const char* folder = std::getenv("QEV_SCREENSHOT_DIR")) {
        w.grab().save(QString::fromLocal8Bit(folder) + "/console-transfer-en.png");
        const int languagePanel = w.mainStatusBar()->panelRect(StatusPanel::Language).left();
        w.onStatusBarClicked(languagePanel);
        w.grab().save(QString::fromLocal8Bit(folder) + "/console-transfer-ru.png");
        w.onStatusBarClicked(languagePanel);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), deadlineMs);
    QCOMPARE(prompts_.texts().last(), message(Message::ScriptSent));
    // The answer to "tunit" arrives after the upload, in a line of its own.
    QTRY_COMPARE_WITH_TIMEOUT(console->document()->blockCount(), 3, deadlineMs);
    QVERIFY(!console->document()->findBlockByNumber(1).text().isEmpty());
    QVERIFY(!console->toPlainText().contains(QLatin1String("ok")));
}

void TransfersTest::questionInRussian()
{
    plug(L"QEV00417", slowFlash());
    MainWindow& w = openWindow();
    setLanguage(false);
    startUpload();
    QVERIFY(!w.close());  // No
    const QString asked = prompts_.boxes.front().text;
    QVERIFY2(asked.startsWith(QStringLiteral("Идёт загрузка скрипта (")), qPrintable(asked));
    QVERIFY(asked.endsWith(QStringLiteral("). Дождаться её окончания?")));
    if (const char* folder = std::getenv("QEV_SCREENSHOT_DIR")) {
        QMessageBox box(QMessageBox::Question, promptCaption(QMessageBox::Question), asked,
                        QMessageBox::Yes | QMessageBox::No, &w);
        box.show();
        box.grab().save(QString::fromLocal8Bit(folder) + "/question-ru.png");
        setLanguage(true);
        QMessageBox english(QMessageBox::Question, QStringLiteral("Confirm"),
                            uploadQuestion.arg(scriptPercent()), QMessageBox::Yes | QMessageBox::No,
                            &w);
        english.show();
        english.grab().save(QString::fromLocal8Bit(folder) + "/question-en.png");
    }
    QTRY_VERIFY_WITH_TIMEOUT(!inProgress(progress("ScriptProgressBar")), deadlineMs);
}

QTEST_MAIN(TransfersTest)
#include "transfers_test.moc"
