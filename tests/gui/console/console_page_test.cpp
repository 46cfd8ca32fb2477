// SPDX-License-Identifier: GPL-3.0-or-later
// The "Console" page on its own (the shell's stand-in), through the real library over the
// simulated bus: a bare device that keeps what the page sends, the virtual thermometer that
// answers, input reports pushed as a device would send them.
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "console_page.h"
#include "empty_sim_bus.h"
#include "page_stand_in.h"
#include "sim/bus.h"
#include "sim/thermometer.h"
#include "sim_reports.h"

namespace {

constexpr int deadlineMs = 20000;

// Plugged before the stand-in initialises the library; the page goes first.
struct Setting
{
    EmptySimBus bus;
    std::shared_ptr<sim::Device> bare = sim::Bus::instance().plug(qev_test::thermometer(L"B1"));
    std::shared_ptr<sim::PluggedThermometer> thermometer = sim::plugThermometer(L"T1");
    PageStandIn host;
    ConsolePage page{host};
};

}  // namespace

class ConsolePageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void look();
    void clrClearsAndSendsNothing();
    void sentLine_data();
    void sentLine();
    void historyKeepsTheLastTen();
    void upAndDownWalkTheHistory();
    void keysAtThePrompt();
    void receivedChunks_data();
    void receivedChunks();
    void thermometerAnswers();
    void detachKeepsQueuedText();
    void floodStaysBounded();

private:
    // Selects `serial`: the page, shown, listens to it.
    void select(const std::wstring& serial) { QVERIFY(s_->host.select(serial)); }
    QPlainTextEdit* edit() const { return s_->page.edit_; }
    QString text() const { return edit()->toPlainText(); }
    QString lastLine() const { return edit()->document()->lastBlock().text(); }
    // What the bare device received since the last call, once at least `bytes` came (the
    // session's worker sends the console's lines).
    std::string sent(std::size_t bytes = 0) const
    {
        std::string got;
        // A shortfall shows in the caller's comparison.
        (void)QTest::qWaitFor(
            [&] {
                got += qev_test::payloads(s_->bare->takeOutput());
                return got.size() >= bytes;
            },
            deadlineMs);
        return got;
    }
    // Types `line` (QTest types ASCII only; other characters come as their key's text).
    void type(const QString& line)
    {
        for (const QChar c : line) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit(), c.toLatin1());
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(edit(), &press);
            }
        }
    }
    // Types `line` after a fresh prompt and presses Enter.
    void enter(const QString& line)
    {
        QTRY_COMPARE_WITH_TIMEOUT(lastLine(), QStringLiteral(">"), deadlineMs);
        type(line);
        QTest::keyClick(edit(), Qt::Key_Return);
    }

    std::unique_ptr<Setting> s_;
};

void ConsolePageTest::init()
{
    s_ = std::make_unique<Setting>();
    s_->host.install(ConsoleTab, &s_->page);
    s_->host.pages = {&s_->page};
    s_->host.tabs.setCurrentIndex(ConsoleTab);
    s_->page.shown();
    s_->host.tabs.resize(640, 360);
    s_->host.tabs.show();
}

void ConsolePageTest::cleanup()
{
    s_.reset();
}

// Read-only grey with its prompt until a thermometer is selected, then lime; the colours and
// the font whatever fonts the machine has.
void ConsolePageTest::look()
{
    QCOMPARE(edit()->objectName(), QStringLiteral("edConsole"));
    QCOMPARE(text(), QStringLiteral(">"));
    QVERIFY(edit()->isReadOnly());
    QCOMPARE(edit()->palette().color(QPalette::Base), QColor(0x28, 0x28, 0x28));
    QCOMPARE(edit()->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    QVERIFY(edit()->font().bold());
    QCOMPARE(edit()->font().pixelSize(), 21);
    QVERIFY(edit()->font().fixedPitch());
    QCOMPARE(edit()->toolTip(), QStringLiteral("clr - clear concole"));
    // Typing while read-only changes nothing and sends nothing.
    QTest::keyClicks(edit(), QStringLiteral("tr"));
    QTest::keyClick(edit(), Qt::Key_Return);
    QCOMPARE(text(), QStringLiteral(">"));

    select(L"B1");
    QVERIFY(!edit()->isReadOnly());
    QCOMPARE(edit()->palette().color(QPalette::Text), QColor(0x00, 0xff, 0x00));
    QCOMPARE(edit()->palette().color(QPalette::Base), QColor(0x28, 0x28, 0x28));
    QCOMPARE(sent(), std::string());
}

void ConsolePageTest::clrClearsAndSendsNothing()
{
    select(L"B1");
    enter(QStringLiteral("abc"));
    enter(QStringLiteral("clr"));
    QCOMPARE(text(), QString());
    QCOMPARE(sent(4), std::string("abc\n"));
    QCOMPARE(int(s_->page.history_.size()), 1);
    QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral(">"), deadlineMs);
    // Case counts: "CLR" goes to the thermometer.
    enter(QStringLiteral("CLR"));
    QCOMPARE(sent(4), std::string("CLR\n"));
}

void ConsolePageTest::sentLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("stored");  // newest history entry; empty: none

    QTest::newRow("command") << "tr" << QByteArray("tr\n") << "tr";
    QTest::newRow("space before clr") << " clr" << QByteArray(" clr\n") << " clr";
    QTest::newRow("spaces around a word") << "  word  " << QByteArray("  word\n") << "  word";
    QTest::newRow("only spaces") << "   " << QByteArray() << QString();
    QTest::newRow("second prompt") << ">x" << QByteArray(">x\n") << ">x";
    QTest::newRow("utf-8") << QStringLiteral("t\u00e9st") << QByteArray("t\xc3\xa9st\n")
                           << QStringLiteral("t\u00e9st");
}

// The line after the prompt, trimmed at its end, goes out with a line feed; the next prompt
// follows on a new line.
void ConsolePageTest::sentLine()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, stored);
    select(L"B1");
    enter(typed);
    QCOMPARE(QByteArray::fromStdString(sent(std::size_t(bytes.size()))), bytes);
    if (stored.isEmpty()) {
        QCOMPARE(int(s_->page.history_.size()), 0);
    } else {
        QCOMPARE(int(s_->page.history_.size()), 1);
        QCOMPARE(s_->page.history_.at(0), stored);
    }
    QTRY_COMPARE_WITH_TIMEOUT(text(), QLatin1Char('>') + typed + QStringLiteral("\n>"), deadlineMs);
}

void ConsolePageTest::historyKeepsTheLastTen()
{
    select(L"B1");
    for (int i = 0; i <= 10; ++i) enter(QStringLiteral("c%1").arg(i));
    QCOMPARE(int(s_->page.history_.size()), 10);
    QCOMPARE(s_->page.history_.at(0), QStringLiteral("c10"));
    QCOMPARE(s_->page.history_.at(9), QStringLiteral("c1"));
}

void ConsolePageTest::upAndDownWalkTheHistory()
{
    select(L"B1");
    // Empty: Up changes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral(">"), deadlineMs);
    QTest::keyClick(edit(), Qt::Key_Up);
    QCOMPARE(text(), QStringLiteral(">"));

    for (const char* line : {"C", "B", "A"}) enter(QLatin1String(line));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(), QStringLiteral(">"), deadlineMs);
    QTest::keyClick(edit(), Qt::Key_Up);
    QCOMPARE(lastLine(), QStringLiteral(">A"));
    QTest::keyClick(edit(), Qt::Key_Up);
    QCOMPARE(lastLine(), QStringLiteral(">B"));
    QTest::keyClick(edit(), Qt::Key_Down);
    QCOMPARE(lastLine(), QStringLiteral(">C"));
    QTest::keyClick(edit(), Qt::Key_Down);
    QCOMPARE(lastLine(), QStringLiteral(">B"));
    QTest::keyClick(edit(), Qt::Key_Return);
    QCOMPARE(sent(8), std::string("C\nB\nA\nB\n"));
}

void ConsolePageTest::keysAtThePrompt()
{
    select(L"B1");
    enter(QStringLiteral("first"));
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(), QStringLiteral(">"), deadlineMs);
    const QString before = text();
    for (const Qt::Key key :
         {Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Tab, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(edit(), key);
        QCOMPARE(text(), before);
        QCOMPARE(edit()->textCursor().positionInBlock(), 1);
    }
    QTest::keyClicks(edit(), QStringLiteral("ab"));
    QTest::keyClick(edit(), Qt::Key_Home);
    QCOMPARE(edit()->textCursor().positionInBlock(), 1);
    QTest::keyClick(edit(), Qt::Key_Left);
    QCOMPARE(edit()->textCursor().positionInBlock(), 1);
    QTest::keyClicks(edit(), QStringLiteral("x"));
    QCOMPARE(lastLine(), QStringLiteral(">xab"));
    QTest::keyClick(edit(), Qt::Key_Backspace);
    QCOMPARE(lastLine(), QStringLiteral(">ab"));

    // The caret on an earlier line: typing goes to the end of the last one.
    QTextCursor top(edit()->document());
    edit()->setTextCursor(top);
    QTest::keyClicks(edit(), QStringLiteral("c"));
    QCOMPARE(lastLine(), QStringLiteral(">abc"));
    QCOMPARE(edit()->document()->firstBlock().text(), QStringLiteral(">first"));

    // Ctrl+C copies the selection wherever it is.
    QTextCursor first(edit()->document());
    first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit()->setTextCursor(first);
    QTest::keyClick(edit(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(">first"));
    QCOMPARE(edit()->textCursor().selectedText(), QStringLiteral(">first"));
}

void ConsolePageTest::receivedChunks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("shown");  // after the prompt that follows

    QTest::newRow("answer then end byte")
        << QList<QByteArray>{"23.4567\r\n", "\x04"} << QStringLiteral(">23.4567\n>");
    QTest::newRow("end byte in the answer's chunk")
        << QList<QByteArray>{"ok\r\n\x04"} << QStringLiteral(">ok\n>");
    QTest::newRow("character split over two chunks")
        << QList<QByteArray>{"\xc3", "\xa9!\r\n"} << QStringLiteral(">\u00e9!\n>");
    QTest::newRow("invalid byte")
        << QList<QByteArray>{"a\xff"
                             "b\r\n"}
        << QStringLiteral(">a\ufffdb\n>");
    QTest::newRow("zero byte cuts the chunk")
        << QList<QByteArray>{QByteArray("ab\0cd", 5), "\r\n"} << QStringLiteral(">ab\n>");
    QTest::newRow("line break split over two chunks")
        << QList<QByteArray>{"x\r", "\ny\n"} << QStringLiteral(">x\ny\n>");
}

void ConsolePageTest::receivedChunks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, shown);
    select(L"B1");
    for (const QByteArray& chunk : chunks)
        s_->bare->pushInput(qev_test::report(chunk.toStdString()));
    QTRY_COMPARE_WITH_TIMEOUT(text(), shown, deadlineMs);
}

// "tr" typed on the console gets the virtual thermometer's measurement line.
void ConsolePageTest::thermometerAnswers()
{
    select(L"T1");
    enter(QStringLiteral("tr"));
    const QRegularExpression answer(QStringLiteral(R"(^>tr\n[^\n]*\d+\.\d+[^\n]*\n>$)"));
    QTRY_VERIFY_WITH_TIMEOUT(answer.match(text()).hasMatch(), deadlineMs);
    enter(QStringLiteral("tunit"));
    QTRY_COMPARE_WITH_TIMEOUT(edit()->document()->blockCount(), 5, deadlineMs);
    if (const char* folder = std::getenv("QEV_SCREENSHOT_DIR"))
        s_->host.tabs.grab().save(QString::fromLocal8Bit(folder) + "/console.png");
}

// Leaving the page: nothing more arrives, and what was queued before still shows.
void ConsolePageTest::detachKeepsQueuedText()
{
    select(L"B1");
    QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral(">"), deadlineMs);
    s_->bare->pushInput(qev_test::report("kept\r\n"));
    // Delivered into the queue while this thread handles no events.
    for (int i = 0; i < 2000 && s_->bare->pendingInput() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The read thread hands the report over right after taking it; room for a loaded machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s_->page.hidden();
    s_->bare->pushInput(qev_test::report("late\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(text(), QStringLiteral(">kept\n>"), deadlineMs);
    QTest::qWait(300);
    QCOMPARE(text(), QStringLiteral(">kept\n>"));
}

// 100,000 lines as fast as the bus takes them: the window keeps handling its events, the
// console keeps its last lines only.
void ConsolePageTest::floodStaysBounded()
{
    select(L"B1");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    const std::string fourLines =
        "@ battery 87%\r\n@ battery 87%\r\n@ battery 87%\r\n@ battery 86%\r\n";
    constexpr int reports = 25000;
    for (int i = 0; i < reports; ++i) s_->bare->pushInput(qev_test::report(fourLines));
    QTRY_VERIFY_WITH_TIMEOUT(s_->bare->pendingInput() == 0, 240000);
    QTRY_VERIFY_WITH_TIMEOUT(text().endsWith(QStringLiteral("@ battery 86%\n>")), deadlineMs);
    QVERIFY(ticks > 0);
    QVERIFY(edit()->document()->blockCount() <= ConsolePage::maxLines);
    QVERIFY(edit()->document()->characterCount() <= ConsolePage::maxLines * 16);
    // Still a terminal: a typed line goes out.
    enter(QStringLiteral("tr"));
    QCOMPARE(sent(3), std::string("tr\n"));
}

QTEST_MAIN(ConsolePageTest)
#include "console_page_test.moc"
