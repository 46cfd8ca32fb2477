// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's list of recently used files: the freedesktop.org convention of
// $XDG_DATA_HOME/recently-used.xbel (default ~/.local/share/recently-used.xbel), an XBEL file
// of bookmarks with the shared-mime-info type and the applications that used each file, which
// file managers and the "Recent" places of file dialogs read. Qt 6.4 has no interface to it.
#pragma once

#include <QDateTime>
#include <QString>

// Where the list lives: $XDG_DATA_HOME/recently-used.xbel, or ~/.local/share/... when
// XDG_DATA_HOME is unset or not an absolute path.
QString desktopRecentListPath();

// Records that `application` (its name, and `exec`, the command that opens a file, with %u for
// its URL) used the local file `fileName` of MIME type `mimeType` at `when`. An existing entry
// of the file gets the new time and its application's count raised; everything else in the
// list stays as it was. The list is written to a temporary file renamed over the old one, and
// a list that cannot be read as XBEL is left alone: the user's other programs own it too. False
// with the reason in `error` (when given) when nothing was recorded.
bool addToDesktopRecentList(const QString& listPath, const QString& fileName,
                            const QString& mimeType, const QString& application,
                            const QString& exec, const QDateTime& when, QString* error = nullptr);
