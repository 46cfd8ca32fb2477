// The "Values" page: a read-only view of the recording's text lines.
//
// Only the lines in sight are formatted and painted, and the view keeps nothing per line, so a
// week of samples costs the view no memory and an appended line costs no layout work. Of a
// very long line only the beginning is painted (ended by "…"), so that a repaint costs the same
// whatever the lines hold. Whole lines are selected with the mouse or the keyboard (Shift
// extends) and copied as text (Ctrl+C, Ctrl+A, context menu). While the last line is in sight,
// appended lines scroll into view; once the user scrolls up, the view stays where it is.
#pragma once

#include <QAbstractScrollArea>
#include <cstddef>
#include <optional>
#include <utility>

namespace core {
class ValuesStore;
}

class ValuesView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // `store` must outlive the view.
    explicit ValuesView(const core::ValuesStore& store, QWidget* parent = nullptr);

    // Lines were appended to the store: follows the end when the last line was in sight.
    void linesAppended();
    // The store was emptied or filled anew: back to the first line, nothing selected.
    void reset();

    // Selected lines [first, last], if any.
    std::optional<std::pair<std::size_t, std::size_t>> selection() const;
    void selectLines(std::size_t first, std::size_t last);
    void selectAll();
    // The selected lines, each followed by a line break.
    QString selectedText() const;
    // Puts the selected lines on the clipboard.
    void copy() const;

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

    const core::ValuesStore& store_;
    std::ptrdiff_t anchor_ = -1;  // selection: from anchor_ to cursor_, -1 when none
    std::ptrdiff_t cursor_ = -1;
    int widest_ = 0;  // widest line painted so far, pixels
    bool selecting_ = false;
};
