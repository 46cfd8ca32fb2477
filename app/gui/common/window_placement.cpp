// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "core/base/ini_file.h"
#include "core/files/settings.h"

void restoreWindowPlacement(QWidget& window, const core::IniFile& ini, std::string_view section)
{
    const core::Placement design{window.width(), window.height(), window.x(), window.y(), false};
    const core::Placement placement = core::readPlacement(ini, section, design);
    window.resize(placement.width, placement.height);
    window.move(placement.left, placement.top);
    // A position no screen shows any more (a monitor was removed) falls back to the design.
    if (!QGuiApplication::screenAt(window.frameGeometry().topLeft()) &&
        !QGuiApplication::screenAt(window.frameGeometry().center()))
        window.move(design.left, design.top);
    fitWindowToScreen(window);
    if (placement.maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void fitWindowToScreen(QWidget& window)
{
    // The screen of the title bar's corner, else of the middle, else the primary one.
    const QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().topLeft());
    if (!screen) screen = QGuiApplication::screenAt(window.frameGeometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame (title bar, borders) is known once the window has been shown.
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize room = (area.size() - frame).expandedTo(window.minimumSize());
    window.resize(window.size().boundedTo(room));
    const QRect outer = window.frameGeometry();
    const int left =
        std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    window.move(left, top);
}

void saveWindowPlacement(const QWidget& window, core::IniFile& ini, std::string_view section)
{
    core::Placement placement;
    placement.maximized = window.isMaximized();
    if (!placement.maximized) {
        placement.width = window.width();
        placement.height = window.height();
        placement.left = window.x();
        placement.top = window.y();
    }
    core::writePlacement(ini, section, placement);
}
