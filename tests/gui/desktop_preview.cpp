// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the menus and the About box in every language, to look at (not a test):
//
//   desktop_preview <output-prefix>
//
// Runs the main window on a simulated thermometer (QEV_BACKEND=sim) in a program folder of
// its own and saves, for each language, <prefix>-<language>-menus.png (the menu bar with each
// of its menus opened below it, then Open Recent, holding two files, and Language) and
// <prefix>-<language>-about.png.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>

#include "about_dialog.h"
#include "language.h"
#include "main_window.h"
#include "recent_files.h"

namespace {

// The window's top (menu bar and tool bar) over every menu of the menu bar, side by side.
QImage menusPicture(MainWindow& window)
{
    auto* bar = window.findChild<QMenuBar*>(QStringLiteral("MainMenu"));
    const QPixmap top = window.grab(QRect(0, 0, window.width(), bar->height() + 40));
    QList<QPixmap> menus;
    QList<QMenu*> shown;
    for (QAction* title : bar->actions()) shown << title->menu();
    // The submenus the program fills itself.
    for (const char* name : {"RecentMenu", "LanguageMenu"})
        shown << window.findChild<QMenu*>(QLatin1String(name));
    for (QMenu* menu : shown) {
        menu->popup(window.mapToGlobal(QPoint(0, bar->height())));
        QApplication::processEvents();
        menus << menu->grab();
        menu->hide();
    }
    int width = 0;
    int height = 0;
    for (const QPixmap& menu : menus) {
        width += menu.width() + 8;
        height = std::max(height, menu.height());
    }
    QImage picture(std::max(width, top.width()), top.height() + 8 + height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, top);
    int x = 0;
    for (const QPixmap& menu : menus) {
        painter.drawPixmap(x, top.height() + 8, menu);
        x += menu.width() + 8;
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: desktop_preview <output-prefix>\n", stderr);
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir folder;
    ::setenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath("data")).constData(), 1);
    MainWindow window(QFile::encodeName(folder.path()).toStdString());
    window.resize(1024, 640);
    window.show();
    window.recentFiles().add(QDir::homePath() + QStringLiteral("/Documents/bath run 3.qev"));
    window.recentFiles().add(QDir::homePath() + QStringLiteral("/Documents/Pt100 sensor 17.clb"));
    for (const QString& language : availableLanguages()) {
        window.switchLanguage(language);
        QApplication::processEvents();
        menusPicture(window).save(prefix + QLatin1Char('-') + language +
                                  QStringLiteral("-menus.png"));
        AboutDialog& about = window.showAbout();
        about.adjustSize();
        QApplication::processEvents();
        about.grab().save(prefix + QLatin1Char('-') + language + QStringLiteral("-about.png"));
        about.close();
    }
    return 0;
}
