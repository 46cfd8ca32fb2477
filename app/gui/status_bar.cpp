// SPDX-License-Identifier: GPL-3.0-or-later
#include "status_bar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int textMargin = 6;

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    setMouseTracking(true);
    texts_[0] = QStringLiteral("Thermometer: 12345678");
    updateWidths();
}

namespace {

std::size_t indexOf(StatusPanel panel)
{
    return static_cast<std::size_t>(panel);
}

}  // namespace

QString StatusBar::panelText(StatusPanel panel) const
{
    return texts_[indexOf(panel)];
}

void StatusBar::setPanelText(StatusPanel panel, const QString& text)
{
    auto& current = texts_[indexOf(panel)];
    if (current == text) return;
    current = text;
    if (panel == StatusPanel::Transfer || panel == StatusPanel::Statistics ||
        panel == StatusPanel::Broker) {
        updateWidths();  // the transfer panel may lend the statistics room
        update();
    } else {
        update(panelRect(panel));
    }
}

void StatusBar::setPanelTip(StatusPanel panel, const QString& tip)
{
    tips_[indexOf(panel)] = tip;
}

void StatusBar::fitPanel(StatusPanel panel, const QStringList& texts)
{
    if (panel == StatusPanel::Statistics) return;
    int needed = 0;
    for (const QString& text : texts) needed = std::max(needed, textWidth(text));
    needed_[indexOf(panel)] = needed;
    updateWidths();
    updateGeometry();
    update();
}

QRect StatusBar::panelRect(StatusPanel panel) const
{
    return rectAt(static_cast<int>(panel));
}

QRect StatusBar::rectAt(int index) const
{
    int left = 0;
    for (int i = 0; i < index && i < panelCount; ++i) left += widths_[static_cast<std::size_t>(i)];
    const int width =
        index >= 0 && index < panelCount ? widths_[static_cast<std::size_t>(index)] : 0;
    return QRect(left, 0, width, height());
}

QSize StatusBar::sizeHint() const
{
    const int h = fontMetrics().height() + 10;
    return QSize(widths_[0] + widths_[1] + widths_[3] + widths_[4] + 5, h);
}

QSize StatusBar::minimumSizeHint() const
{
    return sizeHint();
}

// Panel 2 takes the width the others leave: with the design widths, the bar's width minus
// 550 when the bar is at least 551 pixels wide, else 5. A statistics text that needs more
// borrows what panel 1's own text leaves unused (panel 1 is mostly empty). The broker's panel
// is as wide as its text.
void StatusBar::updateWidths()
{
    for (const std::size_t i : {0u, 1u, 4u}) widths_[i] = std::max(designWidths[i], needed_[i]);
    widths_[3] = texts_[3].isEmpty() ? 0 : textWidth(texts_[3]);
    const int fixed = widths_[0] + widths_[1] + widths_[3] + widths_[4];
    int rest = width() - fixed;
    const int wanted = texts_[2].isEmpty() ? 0 : textWidth(texts_[2]);
    if (wanted > rest) {
        const int own = texts_[1].isEmpty() ? 2 * textMargin : textWidth(texts_[1]);
        const int lent = std::min(std::max(0, widths_[1] - own), wanted - rest);
        widths_[1] -= lent;
        rest += lent;
    }
    widths_[2] = rest >= 1 ? rest : 5;
}

// The width a panel needs to show `text` whole.
int StatusBar::textWidth(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text) + 2 * textMargin + 2;
}

void StatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    updateWidths();
    update();
}

void StatusBar::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.window());
    QColor line = pal.color(QPalette::Mid);
    line.setAlpha(140);
    painter.setPen(line);
    painter.drawLine(0, 0, width(), 0);
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < panelCount; ++i) {
        const QRect r = rectAt(i);
        if (r.width() == 0) continue;
        if (i > 0) painter.drawLine(r.left(), 4, r.left(), height() - 5);
        const QRect textRect = r.adjusted(textMargin, 1, -textMargin, 0);
        const QString text = metrics.elidedText(texts_[static_cast<std::size_t>(i)], Qt::ElideRight,
                                                textRect.width());
        painter.setPen(pal.color(
            i == static_cast<int>(StatusPanel::Language) ? QPalette::Link : QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        painter.setPen(line);
    }
}

void StatusBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) pressedX_ = event->position().toPoint().x();
    event->accept();
}

void StatusBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressedX_ >= 0 &&
        rect().contains(event->position().toPoint())) {
        const int x = pressedX_;
        pressedX_ = -1;
        emit clicked(x);
    }
    event->accept();
}

void StatusBar::mouseMoveEvent(QMouseEvent* event)
{
    const bool overLanguage =
        panelRect(StatusPanel::Language).contains(event->position().toPoint());
    setCursor(overLanguage ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QStatusBar::mouseMoveEvent(event);
}

bool StatusBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < panelCount; ++i) {
            const QRect r = rectAt(i);
            if (!r.contains(help->pos())) continue;
            const QString& text = texts_[static_cast<std::size_t>(i)];
            const QString& tip = tips_[static_cast<std::size_t>(i)];
            const int room = r.width() - 2 * textMargin;
            if (fontMetrics().horizontalAdvance(text) > room)
                QToolTip::showText(help->globalPos(), text.trimmed(), this, r);
            else if (!tip.isEmpty())
                QToolTip::showText(help->globalPos(), tip, this, r);
            else
                QToolTip::hideText();
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStatusBar::event(event);
}
