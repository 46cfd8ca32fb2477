// SPDX-License-Identifier: GPL-3.0-or-later
// A top-level window's placement in qev.ini ([MainFrm], [CalcFrm]): restored from the
// settings, fitted into the screen that shows it, and saved at exit.
#pragma once

#include <string_view>

class QWidget;

namespace core {
class IniFile;
}

// Restores size, position and the maximised state of [section], each defaulting to the
// window's present (design) value; a position no screen shows any more falls back to the
// design position, and the window is fitted into its screen.
void restoreWindowPlacement(QWidget& window, const core::IniFile& ini, std::string_view section);

// Fits the window's normal size and position into the available area of the screen that
// shows it, so that its title bar and buttons can be reached.
void fitWindowToScreen(QWidget& window);

// Writes the maximised state and, when not maximised, the normal size and position.
void saveWindowPlacement(const QWidget& window, core::IniFile& ini, std::string_view section);
