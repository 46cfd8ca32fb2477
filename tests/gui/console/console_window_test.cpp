// The "Console" page in the main window: the shell switches its data path with the tabs and
// the selection, against virtual thermometers on the simulated bus.
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "console_page.h"
#include "gui_fixture.h"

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
    tabs()->setCurrentIndex(GraphTab);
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

void ConsoleWindowTest::hintInRussian()
{
    openWindow();
    QCOMPARE(console()->toolTip(), QStringLiteral("clr - clear concole"));
    setLanguage(QStringLiteral("ru"));
    QCOMPARE(console()->toolTip(), QStringLiteral("clr - очистить консоль"));
}

QTEST_MAIN(ConsoleWindowTest)
#include "console_window_test.moc"
