// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's status bar: four panels of 175, 325, the rest, and 50 pixels (StatusPanel:
// the thermometer state, the transfer state, the chart statistics, the language switch), and
// before the last one the broker's link, as wide as its text and gone while it has none.
// Statistics may borrow the room the transfer text leaves free. Texts too long for their
// panel are elided and shown whole in the tooltip.
#pragma once

#include <QStatusBar>
#include <QString>
#include <QStringList>

#include <array>

#include "status_panel.h"

class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    static constexpr int panelCount = 5;
    static constexpr std::array<int, panelCount> designWidths{175, 325, 0, 0, 50};

    explicit StatusBar(QWidget* parent = nullptr);

    QString panelText(StatusPanel panel) const;
    void setPanelText(StatusPanel panel, const QString& text);
    // The tooltip of a panel whose text fits (a text that does not fit shows itself).
    void setPanelTip(StatusPanel panel, const QString& tip);
    // Widens a panel other than Statistics beyond its design width when one of `texts` would not
    // fit in the current font (the design widths assume a small font); Statistics keeps the rest.
    void fitPanel(StatusPanel panel, const QStringList& texts);
    // The panel's rectangle in the status bar's coordinates.
    QRect panelRect(StatusPanel panel) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A left click (press and release) at x, in the status bar's coordinates.
    void clicked(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect rectAt(int index) const;
    void updateWidths();
    int textWidth(const QString& text) const;

    std::array<QString, panelCount> texts_;
    std::array<QString, panelCount> tips_;
    std::array<int, panelCount> widths_ = designWidths;
    std::array<int, panelCount> needed_{};
    int pressedX_ = -1;  // the left press's x (the status bar's "tag")
};
