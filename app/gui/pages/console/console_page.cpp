// SPDX-License-Identifier: GPL-3.0-or-later
#include "console_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Posted by the feed's notification on the read thread: received text is waiting.
constexpr auto receivedEventType = static_cast<QEvent::Type>(QEvent::User + 301);

const QColor background(0x28, 0x28, 0x28);
const QColor editableText(0x00, 0xff, 0x00);  // lime
const QColor readOnlyText(0x80, 0x80, 0x80);

// Without leading and trailing white space and control characters.
QString trimmedLine(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin).unicode() <= 0x20) ++begin;
    while (end > begin && line.at(end - 1).unicode() <= 0x20) --end;
    return line.mid(begin, end - begin);
}

}  // namespace

ConsolePage::ConsolePage(DeviceAccess& device, QWidget* parent)
    : QWidget(parent),
      device_(device),
      feed_([this] { QCoreApplication::postEvent(this, new QEvent(receivedEventType)); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    transferLine_ = new QLabel(this);
    transferLine_->setObjectName(QStringLiteral("lbConsoleTransfer"));
    transferLine_->setWordWrap(true);
    transferLine_->setMargin(4);
    transferLine_->hide();
    layout->addWidget(transferLine_);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("edConsole"));
    layout->addWidget(edit_);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(21);
    edit_->setFont(font);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setMaximumBlockCount(maxLines);
    edit_->setUndoRedoEnabled(false);
    edit_->installEventFilter(this);

    promptTimer_ = new QTimer(this);
    promptTimer_->setObjectName(QStringLiteral("PromptTimer"));
    promptTimer_->setSingleShot(true);
    promptTimer_->setInterval(promptDelayMs);
    connect(promptTimer_, &QTimer::timeout, this, &ConsolePage::onPromptTimerTimeout);

    setEditable(false);
    append(QStringLiteral(">"));
    retranslate();
}

ConsolePage::~ConsolePage()
{
    if (listening_) device_.session().setConsoleFeed(nullptr);
}

// --- Page ---

void ConsolePage::shown()
{
    shown_ = true;
    if (device_.selectedHandle() != 0) attach();
}

void ConsolePage::hidden()
{
    shown_ = false;
    detach();
}

// Before the session moves: nothing of the old thermometer reaches the new one's console.
void ConsolePage::selectionChanging(QevHandle /*previous*/, QevHandle /*next*/)
{
    detach();
}

void ConsolePage::selectionChanged(QevHandle /*previous*/, QevHandle current)
{
    setEditable(current != 0);
    if (shown_ && current != 0) attach();
}

void ConsolePage::transferChanged(const QString& text)
{
    transfer_ = text;
    retranslate();
}

// --- the data path ---

void ConsolePage::attach()
{
    // A new stream: nothing of the previous thermometer's bytes carries over.
    decoder_.resetState();
    device_.session().setConsoleFeed(&feed_);
    listening_ = true;
}

void ConsolePage::detach()
{
    promptTimer_->stop();
    if (!listening_) return;
    device_.session().setConsoleFeed(nullptr);
    listening_ = false;
}

void ConsolePage::setEditable(bool editable)
{
    edit_->setReadOnly(!editable);
    QPalette palette = edit_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::Text, editable ? editableText : readOnlyText);
    }
    edit_->setPalette(palette);
}

// --- events ---

bool ConsolePage::event(QEvent* event)
{
    if (event->type() == receivedEventType) {
        showReceived();
        return true;
    }
    return QWidget::event(event);
}

bool ConsolePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress)
        return onKeyPressed(static_cast<const QKeyEvent&>(*event));
    return QWidget::eventFilter(watched, event);
}

void ConsolePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ConsolePage::retranslate()
{
    edit_->setToolTip(tr("clr - clear concole"));
    edit_->setAccessibleName(tr("Console of the thermometer"));
    transferLine_->setVisible(!transfer_.isEmpty());
    if (!transfer_.isEmpty())
        transferLine_->setText(transfer_ + QLatin1Char(' ') +
                               tr("What you type now goes to the thermometer when it ends."));
}

// True when the key is consumed. Typing goes to the last line; the prompt cannot be erased
// with Backspace or Left, and Home stops right after it.
bool ConsolePage::onKeyPressed(const QKeyEvent& key)
{
    if (edit_->isReadOnly()) return false;
    const bool control = key.modifiers().testFlag(Qt::ControlModifier);
    if (key.key() == Qt::Key_Control || (control && key.key() == Qt::Key_C)) return false;

    QTextCursor cursor = edit_->textCursor();
    if (cursor.blockNumber() < edit_->document()->blockCount() - 1) {
        edit_->moveCursor(QTextCursor::End);
        cursor = edit_->textCursor();
    }
    const int column = cursor.positionInBlock();
    switch (key.key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Left:
            return column < 2;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const QString entry = key.key() == Qt::Key_Up ? history_.up() : history_.down();
            if (!entry.isEmpty()) replaceLastLine(QLatin1Char('>') + entry);
            return true;
        }
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        case Qt::Key_Home: {
            const QTextBlock block = cursor.block();
            cursor.setPosition(block.position() + std::min(1, block.length() - 1));
            edit_->setTextCursor(cursor);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            onEnter();
            return true;
        default:
            return false;
    }
}

// The last line, trimmed and without one leading prompt, goes to the thermometer; "clr" only
// clears. One line break follows a line (sent or empty), and the prompt 60 ms later.
void ConsolePage::onEnter()
{
    QString line = trimmedLine(edit_->document()->lastBlock().text());
    if (line.startsWith(QLatin1Char('>'))) line.remove(0, 1);
    if (line == QLatin1String("clr")) {
        edit_->clear();
        afterCarriageReturn_ = false;
    } else {
        append(QStringLiteral("\n"));
        QByteArray bytes = line.toUtf8();
        if (!bytes.isEmpty()) {
            history_.add(line);
            bytes.append('\n');
            // A failed send (no thermometer, unplugged) is silent; the prompt still follows.
            if (device_.selectedHandle() != 0)
                device_.session().sendConsoleLine(bytes.toStdString());
        }
    }
    promptTimer_->start();
}

void ConsolePage::onPromptTimerTimeout()
{
    append(QStringLiteral(">"));
}

// Everything queued since the last time, in one append: a flood costs one layout per event,
// not one per report.
void ConsolePage::showReceived()
{
    promptTimer_->stop();
    const std::string bytes = feed_.take();
    const QString decoded = decoder_.decode(QByteArrayView(bytes.data(), bytes.size()));
    // A carriage return, a line feed, or both together are one line break.
    QString text;
    text.reserve(decoded.size());
    for (const QChar c : decoded) {
        if (c == QLatin1Char('\n') && afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            continue;
        }
        afterCarriageReturn_ = c == QLatin1Char('\r');
        text.append(afterCarriageReturn_ ? QChar(QLatin1Char('\n')) : c);
    }
    if (!text.isEmpty()) append(text);
    promptTimer_->start();
}

void ConsolePage::append(const QString& text)
{
    QTextCursor cursor(edit_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    edit_->moveCursor(QTextCursor::End);
    edit_->ensureCursorVisible();
}

void ConsolePage::replaceLastLine(const QString& text)
{
    QTextCursor cursor(edit_->document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    edit_->moveCursor(QTextCursor::End);
}
