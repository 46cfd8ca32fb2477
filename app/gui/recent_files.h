// SPDX-License-Identifier: GPL-3.0-or-later
// File -> Open Recent: the data and calibration files last opened or saved, newest first, kept
// in qev.ini's [Recent] section (File1 .. File8, each a file: URL, so that any file name fits
// the ASCII file) and also added to the desktop's recently-used list (desktop_recent.h), where
// file managers and file dialogs find them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
namespace core {
class IniFile;
}

class RecentFiles final : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxFiles = 8;

    // Fills `menu` (the window owns it) with the files. `desktopList` is the desktop's list
    // (desktopRecentListPath(); empty: none); `exec` the command that opens a file there.
    RecentFiles(QMenu* menu, QString desktopList, QString exec, QObject* parent = nullptr);

    // [Recent] of qev.ini at start-up; entries that are not local file URLs are skipped.
    void read(const core::IniFile& ini);
    // [Recent] at exit: the files in order, and no keys left beyond them.
    void write(core::IniFile& ini) const;

    // `fileName` was opened or saved: it goes first (once), the oldest beyond maxFiles goes;
    // the desktop's list records it too.
    void add(const QString& fileName);
    // Takes `fileName` off the list (it no longer exists).
    void remove(const QString& fileName);
    void clear();
    const QStringList& files() const { return files_; }

    // The MIME type of a file the program opens: .qev, .clb (the program's own types), .csv.
    static QString mimeType(const QString& fileName);

signals:
    // The user chose `fileName` in the menu.
    void chosen(const QString& fileName);

private:
    // The menu's texts follow the language.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void rebuildMenu();

    QMenu* menu_;
    const QString desktopList_;
    const QString exec_;
    QStringList files_;
};
