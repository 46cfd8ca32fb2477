/*
 * Shows the lines of a values store as scrollable, selectable text, fetching from the store just
 * the lines it paints or copies. The vertical scroll bar counts lines and the horizontal one
 * pixels. Mouse and keys both end in moveCursor(), which sets anchor_ and cursor_; selection()
 * derives from them the range of whole lines that painting and copying use. The scroll ranges are
 * computed from the line count, so linesAppended() has to follow growth and reset() a change of
 * content.
 */
#include "values_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <string>

#include "core/helper.h"
#include "core/values_store.h"

namespace {

// Room for a sample line of the program ("1;00:00:01;   21.5432; 108.41234; ...").
constexpr int typicalLineChars = 56;
constexpr int textMargin = 4;
// At most this many bytes of a line are shown: painting costs the same for every line, however
// long (Copy takes whole lines).
constexpr std::size_t shownBytes = 1024;

// The text shown for a line: its first shownBytes bytes, with "…" when it goes on.
QString lineText(const core::ValuesStore& store, std::size_t index, std::string& buffer)
{
    const std::size_t length = store.linePrefixTo(index, buffer, shownBytes);
    const bool cut = length > buffer.size();
    // Not in the middle of a UTF-8 sequence.
    if (cut)
        while (!buffer.empty() && (static_cast<unsigned char>(buffer.back()) & 0xC0) == 0x80)
            buffer.pop_back();
    // The bytes popped above may leave a lead byte without its sequence: "€" is E2 82 AC, and a
    // cut after 82 removes 82 there and E2 here. Left in, it would fail the UTF-8 check and turn
    // the whole line into Latin-1. A complete multi-byte character at the cut goes too, which
    // costs one character.
    if (cut && !buffer.empty() && static_cast<unsigned char>(buffer.back()) >= 0xC0)
        buffer.pop_back();
    // Lines of loaded files keep their bytes; show them as UTF-8 or, failing that, Latin-1.
    QString text = core::isValidUtf8(buffer)
                       ? QString::fromUtf8(buffer.data(), qsizetype(buffer.size()))
                       : QString::fromLatin1(buffer.data(), qsizetype(buffer.size()));
    if (cut) text += QChar(0x2026);
    return text;
}

}  // namespace

ValuesView::ValuesView(const core::ValuesStore& store, QWidget* parent)
    : QAbstractScrollArea(parent), store_(store)
{
    setObjectName("Memo");
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setBold(true);
    setFont(fixed);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollBars();
}

std::size_t ValuesView::lineCount() const
{
    return store_.lineCount();
}

int ValuesView::lineHeight() const
{
    // Never zero, because visibleLineCount() and lineAt() divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int ValuesView::visibleLineCount() const
{
    // Counts whole rows: a viewport of 105 pixels with rows of 20 gives 5, and the partial sixth
    // row is painted but not counted. The minimum of 1 keeps paging moving in a tiny window.
    return std::max(1, viewport()->height() / lineHeight());
}

std::size_t ValuesView::firstVisibleLine() const
{
    return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

bool ValuesView::atEnd() const
{
    // Also true while everything fits and both values are 0, so a view that starts empty follows
    // its lines as they come.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ValuesView::updateScrollBars()
{
    const int page = visibleLineCount();
    const std::size_t count = lineCount();
    // The comparison keeps the unsigned subtraction from wrapping. With 100 lines and a page of
    // 30, the last first line is 70, which shows 70 to 99.
    const std::size_t maxFirst = count > std::size_t(page) ? count - std::size_t(page) : 0;
    QScrollBar* v = verticalScrollBar();
    const int maximum = int(std::min<std::size_t>(maxFirst, INT_MAX));
    {
        // The scroll area answers every range change with a queued call that only matters
        // when the bar appears or disappears; a recording changes the range every second and
        // a bulk fill thousands of times in a row.
        const QSignalBlocker quiet(v->maximum() > 0 && maximum >= v->maximum() ? v : nullptr);
        // Signals are blocked only if the bar already has a range and does not shrink. The value
        // then stays within the range, so no change of position goes unreported; a shrink, or the
        // step up from 0, is still announced.
        v->setRange(0, maximum);
    }
    v->setPageStep(page);
    v->setSingleStep(1);

    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // widest_ covers just the lines painted so far, so the typical width serves as a lower limit
    // until longer ones have been seen.
    const int width = std::max(widest_, typicalLineChars * charWidth) + 2 * textMargin;
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, width - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(charWidth * 2);
}

void ValuesView::linesAppended()
{
    // Must be read before the range grows: at value 70 of 70 the view is at the end, but one more
    // line makes the maximum 71 and the same test would fail.
    const bool follow = atEnd();
    updateScrollBars();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void ValuesView::reset()
{
    // -1 stands for no line. widest_ is cleared before updateScrollBars(), which computes the
    // horizontal range from it.
    anchor_ = cursor_ = -1;
    widest_ = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

std::optional<std::pair<std::size_t, std::size_t>> ValuesView::selection() const
{
    const auto count = static_cast<std::ptrdiff_t>(lineCount());
    if (anchor_ < 0 || cursor_ < 0 || count == 0) return std::nullopt;
    const std::ptrdiff_t first = std::min(anchor_, cursor_);
    // Stored line numbers are not adjusted when lines disappear, so they are cut to the present
    // count. Anchor 8 and cursor 3 give 3 to 8; with 5 lines left this becomes 3 to 4, and with 2
    // left there is no selection.
    const std::ptrdiff_t last = std::min(std::max(anchor_, cursor_), count - 1);
    if (first > last) return std::nullopt;
    return std::pair{std::size_t(first), std::size_t(last)};
}

// Out-of-range numbers are moved to the last line. The view does not scroll to the selection.
void ValuesView::selectLines(std::size_t first, std::size_t last)
{
    if (lineCount() == 0) return;
    anchor_ = std::ptrdiff_t(std::min(first, lineCount() - 1));
    cursor_ = std::ptrdiff_t(std::min(last, lineCount() - 1));
    viewport()->update();
}

void ValuesView::selectAll()
{
    if (lineCount() == 0) return;
    anchor_ = 0;
    cursor_ = std::ptrdiff_t(lineCount() - 1);
    viewport()->update();
}

QString ValuesView::selectedText() const
{
    const auto range = selection();
    if (!range) return {};
    std::string text;
    std::string line;
    for (std::size_t i = range->first; i <= range->second; ++i) {
        store_.lineTo(i, line);
        // QString::fromStdString expects UTF-8, so each line is passed through core::toUtf8 first.
        // Every line, the last included, ends with a newline.
        text += core::toUtf8(line);
        text += '\n';
    }
    return QString::fromStdString(text);
}

void ValuesView::copy() const
{
    // Without a selection the clipboard keeps what it had.
    if (!selection()) return;
    QApplication::clipboard()->setText(selectedText());
}

std::size_t ValuesView::lineAt(int y) const
{
    // Plain division rounds towards zero and would put y = -1 in row 0. This form rounds down:
    // with rows of 20, -1 to -20 give row -1 and -21 gives -2, so a drag just above the top edge
    // already reaches the previous line.
    const long long offset = y < 0 ? -1 - (-1 - y) / lineHeight() : y / lineHeight();
    const long long line = static_cast<long long>(firstVisibleLine()) + offset;
    // Signed, so an empty store gives -1 and the clamp below still has valid bounds; the result is
    // then 0, which callers must not take for an existing line.
    const long long last = static_cast<long long>(lineCount()) - 1;
    return static_cast<std::size_t>(std::clamp(line, 0LL, std::max(0LL, last)));
}

void ValuesView::ensureVisible(std::size_t line)
{
    const std::size_t first = firstVisibleLine();
    const auto page = std::size_t(visibleLineCount());
    if (line < first)
        verticalScrollBar()->setValue(int(std::min<std::size_t>(line, INT_MAX)));
    else if (line >= first + page)
        verticalScrollBar()->setValue(int(std::min<std::size_t>(line - page + 1, INT_MAX)));
}

void ValuesView::moveCursor(std::ptrdiff_t line, bool extend)
{
    const auto count = static_cast<std::ptrdiff_t>(lineCount());
    if (count == 0) return;
    // Callers may pass numbers beyond either end, as the page keys do. The return for an empty
    // store above keeps the upper bound from being -1.
    line = std::clamp<std::ptrdiff_t>(line, 0, count - 1);
    // Without `extend` the anchor goes along and one line is selected; with it the anchor stays
    // and the selection stretches to the cursor.
    if (!extend || anchor_ < 0) anchor_ = line;
    cursor_ = line;
    ensureVisible(std::size_t(line));
    viewport()->update();
}

bool ValuesView::event(QEvent* event)
{
    // Copy and Select All belong to this view even when a window action has the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            // Accepting the override makes Qt deliver the keys as a normal key press, which
            // keyPressEvent() then handles.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ValuesView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int height = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int x = textMargin - horizontalScrollBar()->value();
    const std::size_t first = firstVisibleLine();
    const std::size_t count = lineCount();
    const auto range = selection();
    const QPalette& colors = palette();
    std::string buffer;
    int widest = widest_;
    // Starts at the first visible line and stops below the viewport, so the cost depends on the
    // window's height and not on the number of lines.
    for (int row = 0; row * height < viewport()->height() + height; ++row) {
        const std::size_t index = first + std::size_t(row);
        if (index >= count) break;
        const QString text = lineText(store_, index, buffer);
        const QRect band(0, row * height, viewport()->width(), height);
        const bool selected = range && index >= range->first && index <= range->second;
        if (selected) {
            painter.fillRect(band, colors.brush(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                QPalette::Highlight));
            painter.setPen(colors.color(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                        QPalette::HighlightedText));
        } else {
            painter.setPen(colors.color(QPalette::Text));
        }
        painter.drawText(x, row * height + ascent, text);
        if (cursor_ == std::ptrdiff_t(index) && hasFocus()) {
            painter.setPen(QPen(colors.color(QPalette::Text), 1, Qt::DotLine));
            // A one-pixel pen draws the right and bottom edges just outside the rectangle;
            // shrinking it by one keeps the frame within its own row.
            painter.drawRect(band.adjusted(0, 0, -1, -1));
        }
        widest = std::max(widest, fontMetrics().horizontalAdvance(text));
    }
    if (widest > widest_) {
        // Stored at once, so further paints before the queued call runs do not queue it again for
        // the same width.
        widest_ = widest;
        // Not from inside the paint event: the scroll bar change may repaint.
        QMetaObject::invokeMethod(
            this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
    }
}

void ValuesView::resizeEvent(QResizeEvent* event)
{
    // Taken before the resize alters the range. When all lines fit, atEnd() is true as well, but
    // such a view should stay at its top when made smaller, hence the second condition.
    const bool follow = atEnd() && verticalScrollBar()->maximum() > 0;
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ValuesView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width was measured in the old font; painting measures the visible lines afresh.
        widest_ = 0;
        updateScrollBars();
    }
}

void ValuesView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons leave the selection as it is, so the context menu can still copy it.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    selecting_ = true;
    moveCursor(std::ptrdiff_t(lineAt(event->pos().y())),
               event->modifiers().testFlag(Qt::ShiftModifier));
}

void ValuesView::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_) return;
    // Dragging past the top or bottom edge scrolls one line per move.
    moveCursor(std::ptrdiff_t(lineAt(event->pos().y())), true);
}

void ValuesView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    selecting_ = false;
    event->accept();
}

void ValuesView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    // Without a cursor, movement starts from the first visible line: if that is 10, Down selects
    // 11.
    const std::ptrdiff_t current = cursor_ >= 0 ? cursor_ : std::ptrdiff_t(firstVisibleLine());
    const std::ptrdiff_t page = visibleLineCount();
    switch (event->key()) {
        case Qt::Key_Up:
            moveCursor(current - 1, extend);
            return;
        case Qt::Key_Down:
            moveCursor(current + 1, extend);
            return;
        case Qt::Key_PageUp:
            moveCursor(current - page, extend);
            return;
        case Qt::Key_PageDown:
            moveCursor(current + page, extend);
            return;
        case Qt::Key_Home:
            moveCursor(0, extend);
            return;
        case Qt::Key_End:
            // For an empty store this is -1, which moveCursor() ignores.
            moveCursor(std::ptrdiff_t(lineCount()) - 1, extend);
            return;
        default:
            break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ValuesView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &ValuesView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    // The state is that of the moment the menu opens; copy() checks the selection again when
    // chosen.
    copyAction->setEnabled(selection().has_value());
    QAction* allAction = menu.addAction(tr("Select &All"), this, &ValuesView::selectAll);
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}
