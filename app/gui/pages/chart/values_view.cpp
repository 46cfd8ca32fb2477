// SPDX-License-Identifier: GPL-3.0-or-later
#include "values_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <limits>
#include <string>

#include "core/base/encoding.h"
#include "core/base/numbers.h"
#include "core/recording/recording_lines.h"
#include "prompts.h"
#include "values_copy.h"

namespace {

// Room for a sample line of the program ("1;00:00:01;   21.5432; 108.41234; ...").
constexpr int typicalLineChars = 56;
constexpr int textMargin = 4;
// At most this many bytes of a line are shown: painting costs the same for every line, however
// long (Copy takes whole lines).
constexpr std::size_t shownBytes = 1024;
// How often the window looks at a copy on the worker thread: the progress bar's steps and the
// most the text waits once it is made.
constexpr int copyPollMilliseconds = 50;
constexpr std::size_t mebibyte = std::size_t{1} << 20;

// The text shown for a line: its first shownBytes bytes, with "…" when it goes on.
QString lineText(const core::RecordingLines& lines, std::size_t index, std::string& buffer)
{
    const std::size_t length = lines.linePrefixTo(index, buffer, shownBytes);
    const bool cut = length > buffer.size();
    // Not in the middle of a UTF-8 sequence.
    if (cut)
        while (!buffer.empty() && (static_cast<unsigned char>(buffer.back()) & 0xC0) == 0x80)
            buffer.pop_back();
    if (cut && !buffer.empty() && static_cast<unsigned char>(buffer.back()) >= 0xC0)
        buffer.pop_back();
    // Loaded files' lines are UTF-8; text of another 8-bit source shows as code page 1251.
    if (!core::isValidUtf8(buffer)) buffer = core::toUtf8(buffer);
    QString text = QString::fromUtf8(buffer.data(), qsizetype(buffer.size()));
    // A zero byte would paint as nothing (or end the text): show that it is there.
    text.replace(QChar(0), QChar(0x2400));
    if (cut) text += QChar(0x2026);
    return text;
}

}  // namespace

ValuesView::ValuesView(const core::RecordingLines& lines, QWidget* parent)
    : QAbstractScrollArea(parent), lines_(lines)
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
    buildCopyPanel();
    updateScrollBars();
}

ValuesView::~ValuesView() = default;

// Over the middle of the lines, as the Script page shows its transfers: a bar and Cancel.
void ValuesView::buildCopyPanel()
{
    copyPanel_ = new QFrame(viewport());
    copyPanel_->setObjectName("CopyProgressPnl");
    copyPanel_->setFrameShape(QFrame::StyledPanel);
    copyPanel_->setAutoFillBackground(true);
    copyPanel_->setFont(QApplication::font());
    copyPanel_->setCursor(Qt::ArrowCursor);
    // A click beside the button must not select the lines under the panel.
    copyPanel_->setAttribute(Qt::WA_NoMousePropagation);
    auto* layout = new QHBoxLayout(copyPanel_);
    copyBar_ = new QProgressBar(copyPanel_);
    copyBar_->setObjectName("CopyProgressBar");
    copyBar_->setRange(0, 100);
    layout->addWidget(copyBar_, 1);
    cancelCopyButton_ = new QPushButton(copyPanel_);
    cancelCopyButton_->setObjectName("CopyCancelBtn");
    // The view keeps the focus, so that the keys (and Esc, which cancels) stay with the lines.
    cancelCopyButton_->setFocusPolicy(Qt::NoFocus);
    connect(cancelCopyButton_, &QPushButton::clicked, this, &ValuesView::cancelCopy);
    layout->addWidget(cancelCopyButton_);
    copyPanel_->hide();
    copyTimer_ = new QTimer(this);
    copyTimer_->setInterval(copyPollMilliseconds);
    connect(copyTimer_, &QTimer::timeout, this, &ValuesView::onCopyTimeout);
    retranslateCopyPanel();
}

void ValuesView::retranslateCopyPanel()
{
    setAccessibleName(tr("Recorded values"));
    copyBar_->setFormat(tr("Copying to the clipboard: %p%"));
    cancelCopyButton_->setText(tr("&Cancel"));
    cancelCopyButton_->setToolTip(tr("Stop copying (Esc); the clipboard stays as it was"));
}

void ValuesView::placeCopyPanel()
{
    const int margin = 2 * textMargin;
    const int height = copyPanel_->sizeHint().height();
    const QRect area = viewport()->rect();
    copyPanel_->setGeometry(margin, std::max(0, (area.height() - height) / 2),
                            std::max(0, area.width() - 2 * margin), height);
}

QString ValuesView::shownLine(std::size_t index) const
{
    std::string buffer;
    return lineText(lines_, index, buffer);
}

std::size_t ValuesView::lineCount() const
{
    return lines_.lineCount();
}

int ValuesView::lineHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int ValuesView::visibleLineCount() const
{
    return std::max(1, viewport()->height() / lineHeight());
}

std::size_t ValuesView::firstVisibleLine() const
{
    return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

bool ValuesView::atEnd() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ValuesView::updateScrollBars()
{
    const int page = visibleLineCount();
    const std::size_t count = lineCount();
    const std::size_t maxFirst = count > std::size_t(page) ? count - std::size_t(page) : 0;
    QScrollBar* v = verticalScrollBar();
    const int maximum = int(std::min<std::size_t>(maxFirst, INT_MAX));
    {
        // The scroll area answers every range change with a queued call that only matters
        // when the bar appears or disappears; a recording changes the range every second and
        // a bulk fill thousands of times in a row.
        const QSignalBlocker quiet(v->maximum() > 0 && maximum >= v->maximum() ? v : nullptr);
        v->setRange(0, maximum);
    }
    v->setPageStep(page);
    v->setSingleStep(1);

    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int width = std::max(widest_, typicalLineChars * charWidth) + 2 * textMargin;
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, width - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(charWidth * 2);
}

void ValuesView::onLinesAppended()
{
    const bool follow = atEnd();
    updateScrollBars();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void ValuesView::reset()
{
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
    const std::ptrdiff_t last = std::min(std::max(anchor_, cursor_), count - 1);
    if (first > last) return std::nullopt;
    return std::pair{std::size_t(first), std::size_t(last)};
}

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
    CopiedLines lines(range->first, range->second, std::numeric_limits<std::size_t>::max());
    lines.add(lines_, std::numeric_limits<std::size_t>::max());
    return lines.takeText();
}

void ValuesView::copy()
{
    const auto range = selection();
    if (!range) return;
    cancelCopy();
    CopiedLines lines(range->first, range->second, clipboardLimit_);
    if (lines.add(lines_, instantCopyBytes)) {
        finishCopy(lines);
        return;
    }
    // The worker goes on from the lines made so far; the snapshot keeps the selection's lines
    // as they are now, whatever recording, Clear or Open do to the lines meanwhile.
    copyBar_->setValue(lines.percent());
    backgroundCopy_ = std::make_unique<BackgroundCopy>(lines_.snapshot(), std::move(lines));
    placeCopyPanel();
    copyPanel_->show();
    copyPanel_->raise();
    copyTimer_->start();
}

bool ValuesView::copying() const
{
    return backgroundCopy_ != nullptr;
}

void ValuesView::cancelCopy()
{
    copyTimer_->stop();
    copyPanel_->hide();
    backgroundCopy_.reset();
}

void ValuesView::setClipboardLimit(std::size_t bytes)
{
    clipboardLimit_ = bytes;
}

void ValuesView::onCopyTimeout()
{
    if (!backgroundCopy_) return;
    if (!backgroundCopy_->finished()) {
        copyBar_->setValue(backgroundCopy_->percent());
        return;
    }
    CopiedLines lines = std::move(backgroundCopy_->lines());
    cancelCopy();  // the thread has ended: this only joins it
    finishCopy(lines);
}

void ValuesView::finishCopy(CopiedLines& lines)
{
    if (lines.copiedCount() > 0) QApplication::clipboard()->setText(lines.takeText());
    if (!lines.capped()) return;
    const QString limit = QString::number(lines.limitBytes() / mebibyte);
    // Last: the message box runs events, in which the view may go on or go away.
    if (lines.copiedCount() == 0) {
        showMessage(this, QMessageBox::Warning,
                    tr("The selection is too large for the clipboard, which takes at most %1 MiB "
                       "of text: nothing was copied. Save or export the recording to take all of "
                       "it elsewhere.")
                        .arg(limit));
        return;
    }
    showMessage(this, QMessageBox::Warning,
                tr("The selection is too large for the clipboard, which takes at most %1 MiB of "
                   "text: only its first %2 of %3 lines were copied. Save or export the recording "
                   "to take all of them elsewhere.")
                    .arg(limit, QString::number(lines.copiedCount()),
                         QString::number(lines.selectedCount())));
}

std::size_t ValuesView::lineAt(int y) const
{
    const long long offset = y < 0 ? -1 - (-1 - y) / lineHeight() : y / lineHeight();
    const long long line = static_cast<long long>(firstVisibleLine()) + offset;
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
    line = std::clamp<std::ptrdiff_t>(line, 0, count - 1);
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
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll ||
            (key->key() == Qt::Key_Escape && copying())) {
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
    for (int row = 0; row * height < viewport()->height() + height; ++row) {
        const std::size_t index = first + std::size_t(row);
        if (index >= count) break;
        const QString text = lineText(lines_, index, buffer);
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
            painter.drawRect(band.adjusted(0, 0, -1, -1));
        }
        widest = std::max(widest, fontMetrics().horizontalAdvance(text));
    }
    if (widest > widest_) {
        widest_ = widest;
        // Not from inside the paint event: the scroll bar change may repaint.
        QMetaObject::invokeMethod(
            this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
    }
}

void ValuesView::resizeEvent(QResizeEvent* event)
{
    const bool follow = atEnd() && verticalScrollBar()->maximum() > 0;
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeCopyPanel();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ValuesView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        widest_ = 0;
        updateScrollBars();
    }
    if (event->type() == QEvent::LanguageChange) retranslateCopyPanel();
}

void ValuesView::mousePressEvent(QMouseEvent* event)
{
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
    if (event->key() == Qt::Key_Escape && copying()) {
        cancelCopy();
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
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
    copyAction->setEnabled(selection().has_value());
    QAction* allAction = menu.addAction(tr("Select &All"), this, &ValuesView::selectAll);
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}
