// SPDX-License-Identifier: GPL-3.0-or-later
// The "Values" view over a recording's lines: selecting and copying lines (a long copy on the
// worker thread, the clipboard's limit), following the end.
#include <QApplication>
#include <QClipboard>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>
#include <string>

#include "core/base/encoding.h"
#include "core/base/numbers.h"
#include "core/recording/recording.h"
#include "language.h"
#include "pages/chart/values_view.h"
#include "recorded_prompts.h"

namespace {

// A recording whose lines the view shows, filled as the acquisition fills it.
class Recorded
{
public:
    void appendLine(std::string_view line) { recording_.appendLine(line); }
    // A sample `recordingTime` seconds after day 1, 00:00.
    void appendSample(double recordingTime, const core::Measurement& values)
    {
        recording_.appendSample(recording_.dayOrigin() + recordingTime, values);
    }
    void clear() { recording_.clear(); }
    bool empty() const { return lines().empty(); }
    std::size_t lineCount() const { return lines().lineCount(); }
    std::string line(std::size_t index) const { return lines().line(index); }
    const core::RecordingLines& lines() const { return recording_.lines(); }

private:
    core::Recording recording_;
};

core::Measurement sample(int i)
{
    return {{20.0f + 0.001f * float(i), 108.0f, 21.0f, 108.5f}};
}

// A recording with a header and `count` sample lines, one second apart.
void fill(Recorded& recorded, int count, int first = 1)
{
    if (recorded.empty()) recorded.appendLine(">14/12/2026 09:30:05");
    for (int i = first; i < first + count; ++i) recorded.appendSample(i, sample(i));
}

QString lines(const Recorded& recorded, std::size_t first, std::size_t last)
{
    QString text;
    for (std::size_t i = first; i <= last; ++i)
        text += QString::fromStdString(core::toUtf8(recorded.line(i))) + "\n";
    return text;
}

// How many lines from `first` fit into `limit` bytes of UTF-8 text, each with its line break.
std::size_t linesWithin(const Recorded& recorded, std::size_t first, std::size_t limit)
{
    std::size_t bytes = 0;
    std::size_t i = first;
    for (; i < recorded.lineCount(); ++i) {
        bytes += core::toUtf8(recorded.line(i)).size() + 1;
        if (bytes > limit) break;
    }
    return i - first;
}

// Well over ValuesView::instantCopyBytes of every kind of line: two recorded segments, 8-bit
// (code page 1251) and UTF-8 text, an empty line and one of 100 kB.
void fillLong(Recorded& recorded)
{
    fill(recorded, 60'000);
    recorded.appendLine("\xD2\xE5\xEC\xEF. 18\xB0");
    recorded.appendLine("");
    recorded.appendLine(">15/12/2026 10:00:00");
    for (int i = 1; i <= 20'000; ++i) recorded.appendSample(i, sample(i));
    recorded.appendLine(std::string(100'000, '5'));
    recorded.appendLine("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    recorded.appendSample(20'001, sample(20'001));
}

QProgressBar* copyBar(const ValuesView& view)
{
    return view.findChild<QProgressBar*>("CopyProgressBar");
}

// Generous, for the sanitizer builds: the worker's text takes well under a second here.
constexpr int copyDeadlineMs = 60'000;

}  // namespace

class ValuesViewTest : public QObject
{
    Q_OBJECT

private slots:
    void selectAndCopyLines();
    void followsTheEndUnlessScrolledUp();
    void linesOfLoadedFiles();
    void veryLongLinesShowTheirBeginning();
    void longCopyOnTheWorkerWhileTheWindowGoesOn();
    void copyOverTheLimitSaysHowMuchWasCopied();
    void clearCancelAndCloseDuringACopy();
};

void ValuesViewTest::selectAndCopyLines()
{
    Recorded recorded;
    fill(recorded, 1000);
    ValuesView view(recorded.lines());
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
    QCOMPARE(QApplication::clipboard()->text(), lines(recorded, 2, 6));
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
    Recorded recorded;
    fill(recorded, 10);
    ValuesView view(recorded.lines());
    view.resize(600, 300);
    view.show();
    const auto page = std::size_t(view.visibleLineCount());

    int next = 11;
    const auto append = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) recorded.appendSample(next, sample(next));
        view.onLinesAppended();
    };
    append(200);
    QCOMPARE(view.firstVisibleLine(), recorded.lineCount() - page);
    QVERIFY(view.atEnd());

    view.verticalScrollBar()->setValue(50);
    append(5);
    QCOMPARE(view.firstVisibleLine(), std::size_t(50));

    // Back at the end, it follows again.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    append(5);
    QCOMPARE(view.firstVisibleLine(), recorded.lineCount() - page);

    recorded.clear();
    view.reset();
    QCOMPARE(view.firstVisibleLine(), std::size_t(0));
    QVERIFY(!view.selection());
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
}

void ValuesViewTest::linesOfLoadedFiles()
{
    Recorded recorded;
    recorded.appendLine("\xD2\xE5\xEC\xEF. 18\xB0");  // 8-bit text: Russian Windows' code page
    recorded.appendLine("");
    recorded.appendLine(std::string(400, 'x'));
    recorded.appendLine(std::string("1;00:00:01;\0 21.5", 17));  // a zero byte in the line
    ValuesView view(recorded.lines());
    view.resize(300, 200);
    view.show();
    QCOMPARE(view.shownLine(0), QString::fromUtf8("Темп. 18°"));
    // The zero byte shows as a mark of its own; Copy keeps the line's text as it is.
    QCOMPARE(view.shownLine(3), QString::fromUtf8("1;00:00:01;␀ 21.5"));
    view.selectAll();
    QCOMPARE(view.selectedText(), QString::fromUtf8("Темп. 18°\n\n") + QString(400, 'x') + "\n" +
                                      QString::fromUtf8("1;00:00:01;\0 21.5\n", 18));
    // The long line widens the horizontal range once it has been painted.
    view.repaint();
    QTRY_VERIFY(view.horizontalScrollBar()->maximum() >=
                view.fontMetrics().horizontalAdvance(QString(400, 'x')) - view.viewport()->width());
}

// Of a 10 MB line only the first kilobyte is painted (the horizontal range shows it); Copy takes
// the whole line. A cut between the bytes of a UTF-8 character drops that character.
void ValuesViewTest::veryLongLinesShowTheirBeginning()
{
    Recorded recorded;
    recorded.appendLine(std::string(10'000'000, '7'));
    std::string accents;
    for (int i = 0; i < 1000; ++i) accents += "\xC3\xA9";  // é
    recorded.appendLine("x" + accents);
    ValuesView view(recorded.lines());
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

// A copy over ValuesView::instantCopyBytes is made on the worker: Copy returns before the text
// is on the clipboard, the window handles keys and recorded lines meanwhile, and the text is
// the one the whole selection makes at once.
void ValuesViewTest::longCopyOnTheWorkerWhileTheWindowGoesOn()
{
    Recorded recorded;
    fillLong(recorded);
    ValuesView view(recorded.lines());
    view.resize(600, 400);
    view.show();
    const std::size_t last = recorded.lineCount() - 2;
    view.selectLines(1, last);
    const QString expected = lines(recorded, 1, last);
    QVERIFY(std::size_t(expected.toUtf8().size()) > ValuesView::instantCopyBytes);
    QApplication::clipboard()->setText("before");

    QTest::keySequence(&view, QKeySequence::Copy);
    // Only the window's event loop ends a copy: it is still under way.
    QVERIFY(view.copying());
    QVERIFY(copyBar(view)->isVisible());
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(view.selection(), (std::pair<std::size_t, std::size_t>{1, last + 1}));
    int next = 20'002;
    for (int i = 0; i < 100; ++i, ++next) recorded.appendSample(next, sample(next));
    view.onLinesAppended();
    QTRY_VERIFY_WITH_TIMEOUT(!view.copying(), copyDeadlineMs);
    QVERIFY(!copyBar(view)->isVisible());
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied.size(), expected.size());
    QVERIFY(copied == expected);
    QVERIFY(copied.contains(QString::fromUtf8("\nТемп. 18°\n\n>15/12/2026 10:00:00\n1;00:00:01;")));
    QVERIFY(copied.endsWith(QString::fromUtf8("Привет\n")));
    // The whole text at once, as Copy made it before, is the same.
    view.selectLines(1, last);
    QVERIFY(view.selectedText() == expected);
}

// Over the limit, the lines that fit go to the clipboard and a message says how many of how
// many; a first line over the limit leaves the clipboard as it was. At once and on the worker.
void ValuesViewTest::copyOverTheLimitSaysHowMuchWasCopied()
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    gui_test::RecordedPrompts prompts;
    Prompts* previous = setPrompts(&prompts);
    Recorded recorded;
    fillLong(recorded);
    ValuesView view(recorded.lines());
    view.resize(600, 400);
    view.show();

    // At once: a 1 MiB limit ends the text before instantCopyBytes.
    view.setClipboardLimit(mebibyte);
    view.selectLines(0, 29'999);
    view.copy();
    QVERIFY(!view.copying());
    std::size_t fit = linesWithin(recorded, 0, mebibyte);
    QVERIFY(fit > 1000 && fit < 30'000);
    QVERIFY(QApplication::clipboard()->text() == lines(recorded, 0, fit - 1));
    QCOMPARE(prompts.boxes.size(), 1);
    QCOMPARE(prompts.boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(prompts.boxes.at(0).text,
             QString("The selection is too large for the clipboard, which takes at most 1 MiB of "
                     "text: only its first %1 of 30000 lines were copied. Save or export the "
                     "recording to take all of them elsewhere.")
                 .arg(fit));
    QCOMPARE(view.selection(), (std::pair<std::size_t, std::size_t>{0, 29'999}));

    // On the worker: a 3 MiB limit, past instantCopyBytes.
    prompts.clear();
    view.setClipboardLimit(3 * mebibyte);
    view.selectAll();
    view.copy();
    QVERIFY(view.copying());
    QVERIFY(prompts.boxes.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!view.copying(), copyDeadlineMs);
    fit = linesWithin(recorded, 0, 3 * mebibyte);
    QVERIFY(fit > 40'000 && fit < recorded.lineCount());
    const QString copied = QApplication::clipboard()->text();
    QVERIFY(std::size_t(copied.toUtf8().size()) <= 3 * mebibyte);
    QVERIFY(copied == lines(recorded, 0, fit - 1));
    QCOMPARE(prompts.texts(),
             QStringList{QString("The selection is too large for the clipboard, which takes at "
                                 "most 3 MiB of text: only its first %1 of %2 lines were copied. "
                                 "Save or export the recording to take all of them elsewhere.")
                             .arg(fit)
                             .arg(recorded.lineCount())});

    // A first line over the limit: nothing copied, said in Russian too.
    Recorded huge;
    huge.appendLine(std::string(mebibyte + mebibyte / 2, '9'));
    huge.appendLine("1;00:00:01;");
    ValuesView hugeView(huge.lines());
    hugeView.setClipboardLimit(mebibyte);
    hugeView.selectAll();
    QApplication::clipboard()->setText("before");
    prompts.clear();
    hugeView.copy();
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    QCOMPARE(prompts.texts(),
             QStringList{"The selection is too large for the clipboard, which takes at most 1 MiB "
                         "of text: nothing was copied. Save or export the recording to take all "
                         "of it elsewhere."});
    setLanguage(QStringLiteral("ru"));
    hugeView.copy();
    setLanguage(QStringLiteral("en"));
    QCOMPARE(prompts.boxes.size(), 2);
    QVERIFY(prompts.boxes.at(1).text.startsWith(QString::fromUtf8("Выделение")));
    QVERIFY(prompts.boxes.at(1).text.contains(QString::fromUtf8("1 МиБ")));
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    setPrompts(previous);
}

// Clear (the recording emptied and filled anew) does not disturb a copy under way: it copies the
// lines selected when Copy was pressed. Esc, Cancel and a new Copy end a copy and leave the
// clipboard as it was; a view closed during a copy goes at once.
void ValuesViewTest::clearCancelAndCloseDuringACopy()
{
    Recorded recorded;
    fillLong(recorded);
    auto view = std::make_unique<ValuesView>(recorded.lines());
    view->resize(600, 400);
    view->show();
    view->selectAll();
    const QString expected = lines(recorded, 0, recorded.lineCount() - 1);
    view->copy();
    QVERIFY(view->copying());
    recorded.clear();
    view->reset();
    fill(recorded, 10);
    view->onLinesAppended();
    QTRY_VERIFY_WITH_TIMEOUT(!view->copying(), copyDeadlineMs);
    QVERIFY(QApplication::clipboard()->text() == expected);

    fillLong(recorded);
    view->onLinesAppended();
    view->selectAll();
    QApplication::clipboard()->setText("before");
    view->copy();
    QVERIFY(view->copying());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QVERIFY(!view->copying());
    QVERIFY(!copyBar(*view)->isVisible());

    view->copy();
    auto* cancel = view->findChild<QPushButton*>("CopyCancelBtn");
    QVERIFY(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!view->copying());
    QApplication::processEvents();
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));

    // A new Copy replaces the one under way.
    view->copy();
    QVERIFY(view->copying());
    view->selectLines(3, 4);
    view->copy();
    QVERIFY(!view->copying());
    QCOMPARE(QApplication::clipboard()->text(), lines(recorded, 3, 4));

    view->selectAll();
    view->copy();
    QVERIFY(view->copying());
    view.reset();
    QApplication::processEvents();
    QCOMPARE(QApplication::clipboard()->text(), lines(recorded, 3, 4));
}

QTEST_MAIN(ValuesViewTest)
#include "values_view_test.moc"
