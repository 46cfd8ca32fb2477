// The "Values" view over a store: selecting and copying lines, following the end.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest>
#include <string>

#include "chart/values_view.h"
#include "core/recording.h"
#include "core/values_store.h"

namespace {

core::Measurement sample(int i)
{
    return {{20.0f + 0.001f * float(i), 108.0f, 21.0f, 108.5f}};
}

// A store with a header and `count` sample lines, one second apart.
void fill(core::ValuesStore& store, int count, int first = 1)
{
    if (store.empty()) store.appendLine(">14/12/2026 09:30:05");
    for (int i = first; i < first + count; ++i) store.appendSample(i, sample(i));
}

QString lines(const core::ValuesStore& store, std::size_t first, std::size_t last)
{
    QString text;
    for (std::size_t i = first; i <= last; ++i)
        text += QString::fromStdString(core::toUtf8(store.line(i))) + "\n";
    return text;
}

}  // namespace

class ValuesViewTest : public QObject
{
    Q_OBJECT

private slots:
    void selectAndCopyLines();
    void followsTheEndUnlessScrolledUp();
    void linesOfLoadedFiles();
    void veryLongLinesShowTheirBeginning();
};

void ValuesViewTest::selectAndCopyLines()
{
    core::ValuesStore store;
    fill(store, 1000);
    ValuesView view(store);
    view.resize(600, 400);
    view.show();
    QVERIFY(view.visibleLineCount() > 5);
    const int height = view.fontMetrics().lineSpacing();
    QWidget* area = view.viewport();

    // Click the third line, Shift+click the sixth: lines 2..5.
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(20, 2 * height + height / 2));
    QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 5 * height + 2));
    QCOMPARE(view.selection(), (std::pair<std::size_t, std::size_t>{2, 5}));
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(view.selection(), (std::pair<std::size_t, std::size_t>{2, 6}));
    QTest::keySequence(&view, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), lines(store, 2, 6));
    QVERIFY(QApplication::clipboard()->text().startsWith("1;00:00:02;   20.0020; 108.00000;"));

    // Ctrl+A and Ctrl+C: the whole text, the header first.
    QTest::keySequence(&view, QKeySequence::SelectAll);
    QTest::keySequence(&view, QKeySequence::Copy);
    const QString all = QApplication::clipboard()->text();
    QCOMPARE(all.count('\n'), 1001);
    QVERIFY(all.startsWith(">14/12/2026 09:30:05\n1;00:00:01;"));

    // Ctrl+End goes to the last line, which comes into sight.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view.selection(), (std::pair<std::size_t, std::size_t>{1000, 1000}));
    QVERIFY(view.atEnd());
}

void ValuesViewTest::followsTheEndUnlessScrolledUp()
{
    core::ValuesStore store;
    fill(store, 10);
    ValuesView view(store);
    view.resize(600, 300);
    view.show();
    const auto page = std::size_t(view.visibleLineCount());

    int next = 11;
    const auto append = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) store.appendSample(next, sample(next));
        view.linesAppended();
    };
    append(200);
    QCOMPARE(view.firstVisibleLine(), store.lineCount() - page);
    QVERIFY(view.atEnd());

    view.verticalScrollBar()->setValue(50);
    append(5);
    QCOMPARE(view.firstVisibleLine(), std::size_t(50));

    // Back at the end, it follows again.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    append(5);
    QCOMPARE(view.firstVisibleLine(), store.lineCount() - page);

    store.clear();
    view.reset();
    QCOMPARE(view.firstVisibleLine(), std::size_t(0));
    QVERIFY(!view.selection());
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
}

void ValuesViewTest::linesOfLoadedFiles()
{
    core::ValuesStore store;
    store.appendLine("Caf\xe9 18\xb0");  // Latin-1 bytes of an old file
    store.appendLine("");
    store.appendLine(std::string(400, 'x'));
    ValuesView view(store);
    view.resize(300, 200);
    view.show();
    view.selectAll();
    QCOMPARE(view.selectedText(), QString::fromUtf8("Café 18°\n\n") + QString(400, 'x') + "\n");
    // The long line widens the horizontal range once it has been painted.
    view.repaint();
    QTRY_VERIFY(view.horizontalScrollBar()->maximum() >=
                view.fontMetrics().horizontalAdvance(QString(400, 'x')) - view.viewport()->width());
}

// Of a 10 MB line only the first kilobyte is painted (the horizontal range shows it); Copy takes
// the whole line. A cut between the bytes of a UTF-8 character drops that character.
void ValuesViewTest::veryLongLinesShowTheirBeginning()
{
    core::ValuesStore store;
    store.appendLine(std::string(10'000'000, '7'));
    std::string accents;
    for (int i = 0; i < 1000; ++i) accents += "\xC3\xA9";  // é
    store.appendLine("x" + accents);
    ValuesView view(store);
    view.resize(300, 200);
    view.show();
    view.repaint();
    const QFontMetrics metrics = view.fontMetrics();
    const int shown = metrics.horizontalAdvance(QString(1024, '7') + QChar(0x2026));
    QTRY_VERIFY(view.horizontalScrollBar()->maximum() >= shown - view.viewport()->width());
    QVERIFY(view.horizontalScrollBar()->maximum() <= shown + 50);

    view.selectLines(0, 1);
    const QString copied = view.selectedText();
    QCOMPARE(copied.size(), qsizetype(10'000'000 + 1 + 1001 + 1));
    QVERIFY(copied.endsWith(QString(1000, QChar(0xE9)) + "\n"));
}

QTEST_MAIN(ValuesViewTest)
#include "values_view_test.moc"
