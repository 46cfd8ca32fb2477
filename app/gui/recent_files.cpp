// SPDX-License-Identifier: GPL-3.0-or-later
#include "recent_files.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

#include <string>

#include "core/base/ini_file.h"
#include "desktop_recent.h"

namespace {

const char* const section = "Recent";

std::string key(int index)
{
    return "File" + std::to_string(index + 1);
}

// A file name in a menu: '&' would start a mnemonic.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

RecentFiles::RecentFiles(QMenu* menu, QString desktopList, QString exec, QObject* parent)
    : QObject(parent), menu_(menu), desktopList_(std::move(desktopList)), exec_(std::move(exec))
{
    setObjectName(QStringLiteral("RecentFiles"));
    menu_->setToolTipsVisible(true);
    menu_->installEventFilter(this);
    rebuildMenu();
}

void RecentFiles::read(const core::IniFile& ini)
{
    files_.clear();
    for (int i = 0; i < maxFiles; ++i) {
        const auto value = ini.find(section, key(i));
        if (!value) continue;
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(*value), QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile()) continue;
        const QString name = QDir::cleanPath(url.toLocalFile());
        if (!name.isEmpty() && !files_.contains(name)) files_ << name;
    }
    rebuildMenu();
}

void RecentFiles::write(core::IniFile& ini) const
{
    for (int i = 0; i < maxFiles; ++i) {
        if (i < files_.size())
            ini.writeString(section, key(i),
                            QUrl::fromLocalFile(files_.at(i)).toEncoded().toStdString());
        else
            ini.removeKey(section, key(i));
    }
}

void RecentFiles::add(const QString& fileName)
{
    const QString name = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    files_.removeAll(name);
    files_.prepend(name);
    while (files_.size() > maxFiles) files_.removeLast();
    rebuildMenu();
    if (desktopList_.isEmpty()) return;
    QString error;
    if (!addToDesktopRecentList(desktopList_, name, mimeType(name), QStringLiteral("QevGraph"),
                                exec_, QDateTime::currentDateTimeUtc(), &error))
        qWarning("QevGraph: not in the desktop's recent files: %s", qPrintable(error));
}

void RecentFiles::remove(const QString& fileName)
{
    files_.removeAll(fileName);
    rebuildMenu();
}

void RecentFiles::clear()
{
    files_.clear();
    rebuildMenu();
}

QString RecentFiles::mimeType(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("qev")) return QStringLiteral("application/x-qev");
    if (suffix == QLatin1String("clb")) return QStringLiteral("application/x-qev-calibration");
    if (suffix == QLatin1String("csv")) return QStringLiteral("text/csv");
    return QStringLiteral("application/octet-stream");
}

bool RecentFiles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == menu_ && event->type() == QEvent::LanguageChange) rebuildMenu();
    return QObject::eventFilter(watched, event);
}

void RecentFiles::rebuildMenu()
{
    menu_->clear();
    const QString home = QDir::homePath();
    for (int i = 0; i < files_.size(); ++i) {
        const QFileInfo file(files_.at(i));
        QString folder = QDir::toNativeSeparators(file.absolutePath());
        if (folder == home || folder.startsWith(home + QLatin1Char('/')))
            folder = QLatin1Char('~') + folder.mid(home.size());
        // Digits 1 to 8 as mnemonics, as file menus number their recent files.
        QAction* item = menu_->addAction(QStringLiteral("&%1 %2  (%3)")
                                             .arg(i + 1)
                                             .arg(menuText(file.fileName()), menuText(folder)));
        item->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        item->setToolTip(files_.at(i));
        item->setData(files_.at(i));
        // Queued: what follows the choice rebuilds the menu, which deletes this item.
        connect(
            item, &QAction::triggered, this, [this, name = files_.at(i)] { emit chosen(name); },
            Qt::QueuedConnection);
    }
    if (files_.isEmpty()) {
        QAction* none = menu_->addAction(tr("No recent files"));
        none->setEnabled(false);
    } else {
        menu_->addSeparator();
        QAction* clearItem = menu_->addAction(tr("&Clear the list"));
        clearItem->setObjectName(QStringLiteral("ClearRecentAction"));
        connect(clearItem, &QAction::triggered, this, &RecentFiles::clear, Qt::QueuedConnection);
    }
}
