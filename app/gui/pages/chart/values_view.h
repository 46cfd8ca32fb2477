// SPDX-License-Identifier: GPL-3.0-or-later
// The "Values" page: a read-only view of the recording's text lines.
//
// Only the lines in sight are formatted and painted, and the view keeps nothing per line, so a
// week of samples costs the view no memory and an appended line costs no layout work. Of a
// very long line only the beginning is painted (ended by "…"), so that a repaint costs the same
// whatever the lines hold. Whole lines are selected with the mouse or the keyboard (Shift
// extends) and copied as text (Ctrl+C, Ctrl+A, context menu). While the last line is in sight,
// appended lines scroll into view; once the user scrolls up, the view stays where it is.
//
// Copy of up to 2 MiB of text happens at once. A longer text is made on a worker thread from a
// snapshot of the lines, with a progress bar and Cancel over the lines, while the window goes
// on (recording included); the text reaches the clipboard when it is complete. What goes to the
// clipboard is capped (defaultClipboardLimit), and a capped copy says how much was copied.
#pragma once

#include <QAbstractScrollArea>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

class BackgroundCopy;
class CopiedLines;
class QFrame;
class QProgressBar;
class QPushButton;
class QTimer;

namespace core {
class RecordingLines;
}

class ValuesView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // A text of up to this many bytes of UTF-8 is made at once on the window's thread, too
    // quickly to need a progress bar (about 37,000 sample lines, ten hours at one sample per
    // second; some 7 ms, bench/chart_bench).
    static constexpr std::size_t instantCopyBytes = std::size_t{2} << 20;
    // At most this much text goes to the clipboard. 64 MiB of UTF-8 holds about 1.2 million
    // sample lines: two weeks at one sample per second, and more rows than a spreadsheet's
    // sheet takes (1,048,576). The program keeps the text as UTF-16, twice its size, for as
    // long as it owns the clipboard, and every paste converts and sends all of it again;
    // beyond that, Save and Export are the way to take the lines elsewhere.
    static constexpr std::size_t defaultClipboardLimit = std::size_t{64} << 20;

    // `lines` (a recording's) must outlive the view.
    explicit ValuesView(const core::RecordingLines& lines, QWidget* parent = nullptr);
    // Cancels a copy under way and waits for its thread (at most one piece of its work).
    ~ValuesView() override;

    // Lines were appended: follows the end when the last line was in sight.
    void onLinesAppended();
    // The lines were emptied or filled anew: back to the first line, nothing selected. A copy
    // under way goes on: it holds the lines selected when Copy was pressed.
    void reset();

    // Selected lines [first, last], if any.
    std::optional<std::pair<std::size_t, std::size_t>> selection() const;
    void selectLines(std::size_t first, std::size_t last);
    void selectAll();
    // The selected lines, each followed by a line break, made at once whatever their size.
    QString selectedText() const;
    // Puts the selected lines on the clipboard, at once or, for a long text, when the worker
    // has made it (copying()); a new Copy replaces one under way. A text over the clipboard
    // limit is cut after the last whole line that fits, and a message says so; a first line
    // over the limit leaves the clipboard as it was.
    void copy();
    // A copy is being made on the worker thread.
    bool copying() const;
    // Ends a copy under way; the clipboard stays as it was (also Esc and the Cancel button).
    void cancelCopy();
    // The most bytes of UTF-8 text a copy puts on the clipboard (the message gives it in
    // whole MiB); defaultClipboardLimit unless changed.
    void setClipboardLimit(std::size_t bytes);

    // The text painted for line `index`: its beginning (see above), a zero byte as U+2400.
    QString shownLine(std::size_t index) const;

    // Index of the first line in sight.
    std::size_t firstVisibleLine() const;
    // Number of whole lines the viewport shows.
    int visibleLineCount() const;
    // The last line is in sight (appended lines will scroll into view).
    bool atEnd() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::size_t lineCount() const;
    int lineHeight() const;
    void updateScrollBars();
    std::size_t lineAt(int y) const;
    void moveCursor(std::ptrdiff_t line, bool extend);
    void ensureVisible(std::size_t line);
    void buildCopyPanel();
    void retranslateCopyPanel();
    void placeCopyPanel();
    void onCopyTimeout();
    void finishCopy(CopiedLines& lines);

    const core::RecordingLines& lines_;
    std::unique_ptr<BackgroundCopy> backgroundCopy_;
    std::size_t clipboardLimit_ = defaultClipboardLimit;
    QTimer* copyTimer_ = nullptr;  // follows the worker's progress
    QFrame* copyPanel_ = nullptr;
    QProgressBar* copyBar_ = nullptr;
    QPushButton* cancelCopyButton_ = nullptr;
    std::ptrdiff_t anchor_ = -1;  // selection: from anchor_ to cursor_, -1 when none
    std::ptrdiff_t cursor_ = -1;
    int widest_ = 0;  // widest line painted so far, pixels
    bool selecting_ = false;
};
