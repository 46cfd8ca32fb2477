#include "status_bar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int text_margin = 6;

}  // namespace

Status_bar::Status_bar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    setMouseTracking(true);
    texts_[0] = QStringLiteral("Thermometer: 12345678");
    update_widths();
}

QString Status_bar::panel_text(int panel) const
{
    return panel >= 0 && panel < panel_count ? texts_[static_cast<std::size_t>(panel)] : QString();
}

void Status_bar::set_panel_text(int panel, const QString& text)
{
    if (panel < 0 || panel >= panel_count) return;
    auto& current = texts_[static_cast<std::size_t>(panel)];
    if (current == text) return;
    current = text;
    if (panel == 1 || panel == 2) {
        update_widths();  // panel 1 may lend panel 2 room
        update();
    } else {
        update(panel_rect(panel));
    }
}

void Status_bar::set_panel_tip(int panel, const QString& tip)
{
    if (panel >= 0 && panel < panel_count) tips_[static_cast<std::size_t>(panel)] = tip;
}

void Status_bar::fit_panel(int panel, const QStringList& texts)
{
    if (panel < 0 || panel >= panel_count || panel == 2) return;
    int needed = 0;
    for (const QString& text : texts) needed = std::max(needed, text_width(text));
    needed_[static_cast<std::size_t>(panel)] = needed;
    update_widths();
    updateGeometry();
    update();
}

QRect Status_bar::panel_rect(int panel) const
{
    int left = 0;
    for (int i = 0; i < panel && i < panel_count; ++i) left += widths_[static_cast<std::size_t>(i)];
    const int width =
        panel >= 0 && panel < panel_count ? widths_[static_cast<std::size_t>(panel)] : 0;
    return QRect(left, 0, width, height());
}

QSize Status_bar::sizeHint() const
{
    const int h = fontMetrics().height() + 10;
    return QSize(widths_[0] + widths_[1] + widths_[3] + 5, h);
}

QSize Status_bar::minimumSizeHint() const
{
    return sizeHint();
}

// Panel 2 takes the width the others leave: with the design widths, the bar's width minus
// 550 when the bar is at least 551 pixels wide, else 5. A statistics text that needs more
// borrows what panel 1's own text leaves unused (panel 1 is mostly empty).
void Status_bar::update_widths()
{
    for (const std::size_t i : {0u, 1u, 3u}) widths_[i] = std::max(design_widths[i], needed_[i]);
    const int fixed = widths_[0] + widths_[1] + widths_[3];
    int rest = width() - fixed;
    const int wanted = texts_[2].isEmpty() ? 0 : text_width(texts_[2]);
    if (wanted > rest) {
        const int own = texts_[1].isEmpty() ? 2 * text_margin : text_width(texts_[1]);
        const int lent = std::min(std::max(0, widths_[1] - own), wanted - rest);
        widths_[1] -= lent;
        rest += lent;
    }
    widths_[2] = rest >= 1 ? rest : 5;
}

// The width a panel needs to show `text` whole.
int Status_bar::text_width(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text) + 2 * text_margin + 2;
}

void Status_bar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    update_widths();
    update();
}

void Status_bar::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.window());
    QColor line = pal.color(QPalette::Mid);
    line.setAlpha(140);
    painter.setPen(line);
    painter.drawLine(0, 0, width(), 0);
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < panel_count; ++i) {
        const QRect r = panel_rect(i);
        if (i > 0) painter.drawLine(r.left(), 4, r.left(), height() - 5);
        const QRect text_rect = r.adjusted(text_margin, 1, -text_margin, 0);
        const QString text = metrics.elidedText(texts_[static_cast<std::size_t>(i)], Qt::ElideRight,
                                                text_rect.width());
        painter.setPen(pal.color(i == 3 ? QPalette::Link : QPalette::WindowText));
        painter.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        painter.setPen(line);
    }
}

void Status_bar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) pressed_x_ = event->position().toPoint().x();
    event->accept();
}

void Status_bar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed_x_ >= 0 &&
        rect().contains(event->position().toPoint())) {
        const int x = pressed_x_;
        pressed_x_ = -1;
        emit clicked(x);
    }
    event->accept();
}

void Status_bar::mouseMoveEvent(QMouseEvent* event)
{
    const bool over_language = panel_rect(3).contains(event->position().toPoint());
    setCursor(over_language ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QStatusBar::mouseMoveEvent(event);
}

bool Status_bar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < panel_count; ++i) {
            const QRect r = panel_rect(i);
            if (!r.contains(help->pos())) continue;
            const QString& text = texts_[static_cast<std::size_t>(i)];
            const QString& tip = tips_[static_cast<std::size_t>(i)];
            const int room = r.width() - 2 * text_margin;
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
