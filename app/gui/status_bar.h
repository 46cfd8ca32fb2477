// The main window's status bar: four panels of 175, 325, the rest, and 50 pixels. Panel 0
// is the thermometer state, 1 the transfer state, 2 the chart statistics, 3 the language
// switch. Panel 2 may borrow the room panel 1's text leaves free. Texts too long for their
// panel are elided and shown whole in the tooltip.
#pragma once

#include <QStatusBar>
#include <QString>
#include <QStringList>

#include <array>

class Status_bar : public QStatusBar
{
    Q_OBJECT

public:
    static constexpr int panel_count = 4;
    static constexpr std::array<int, panel_count> design_widths{175, 325, 0, 50};

    explicit Status_bar(QWidget* parent = nullptr);

    QString panel_text(int panel) const;
    void set_panel_text(int panel, const QString& text);
    // The tooltip of a panel whose text fits (a text that does not fit shows itself).
    void set_panel_tip(int panel, const QString& tip);
    // Widens panel 0, 1 or 3 beyond its design width when one of `texts` would not fit in the
    // current font (the design widths assume a small font); panel 2 keeps the rest.
    void fit_panel(int panel, const QStringList& texts);
    // The panel's rectangle in the status bar's coordinates.
    QRect panel_rect(int panel) const;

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
    void update_widths();
    int text_width(const QString& text) const;

    std::array<QString, panel_count> texts_;
    std::array<QString, panel_count> tips_;
    std::array<int, panel_count> widths_ = design_widths;
    std::array<int, panel_count> needed_{};
    int pressed_x_ = -1;  // the left press's x (the status bar's "tag")
};
