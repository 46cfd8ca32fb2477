// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_recent.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {

const QString bookmarkNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString mimeNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString freedesktopOwner = QStringLiteral("http://freedesktop.org");

// The prefix the root declares for `uri`; declared as `wanted` when it declares none. The list
// is read without namespace processing, so that everything in it is written back as it was.
QString prefixFor(QDomElement& root, const QString& uri, const QString& wanted)
{
    const QDomNamedNodeMap attributes = root.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        if (attribute.name().startsWith(QLatin1String("xmlns:")) && attribute.value() == uri)
            return attribute.name().mid(6);
    }
    QString prefix = wanted;
    while (root.hasAttribute(QStringLiteral("xmlns:") + prefix)) prefix += QLatin1Char('_');
    root.setAttribute(QStringLiteral("xmlns:") + prefix, uri);
    return prefix;
}

QDomElement child(QDomElement& parent, const QString& tag, const QString& attribute = {},
                  const QString& value = {})
{
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        if (attribute.isEmpty() || e.attribute(attribute) == value) return e;
    QDomElement made = parent.ownerDocument().createElement(tag);
    if (!attribute.isEmpty()) made.setAttribute(attribute, value);
    parent.appendChild(made);
    return made;
}

bool fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

}  // namespace

QString desktopRecentListPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/recently-used.xbel");
}

bool addToDesktopRecentList(const QString& listPath, const QString& fileName,
                            const QString& mimeType, const QString& application,
                            const QString& exec, const QDateTime& when, QString* error)
{
    QDomDocument document;
    QFile existing(listPath);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) return fail(error, existing.errorString());
        QString parseError;
        if (!document.setContent(existing.readAll(), &parseError) ||
            document.documentElement().tagName() != QLatin1String("xbel"))
            return fail(error,
                        QStringLiteral("%1 is not an XBEL file: %2").arg(listPath, parseError));
        existing.close();
    } else {
        document.appendChild(document.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        QDomElement root = document.createElement(QStringLiteral("xbel"));
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        document.appendChild(root);
    }

    QDomElement root = document.documentElement();
    const QString bookmark = prefixFor(root, bookmarkNamespace, QStringLiteral("bookmark"));
    const QString mime = prefixFor(root, mimeNamespace, QStringLiteral("mime"));
    const QString stamp = when.toUTC().toString(Qt::ISODateWithMs);
    const QString href =
        QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()).toEncoded());

    QDomElement entry = child(root, QStringLiteral("bookmark"), QStringLiteral("href"), href);
    if (!entry.hasAttribute(QStringLiteral("added")))
        entry.setAttribute(QStringLiteral("added"), stamp);
    entry.setAttribute(QStringLiteral("modified"), stamp);
    entry.setAttribute(QStringLiteral("visited"), stamp);
    QDomElement info = child(entry, QStringLiteral("info"));
    QDomElement metadata =
        child(info, QStringLiteral("metadata"), QStringLiteral("owner"), freedesktopOwner);
    QDomElement type = child(metadata, mime + QStringLiteral(":mime-type"));
    type.setAttribute(QStringLiteral("type"), mimeType);
    QDomElement applications = child(metadata, bookmark + QStringLiteral(":applications"));
    QDomElement used = child(applications, bookmark + QStringLiteral(":application"),
                             QStringLiteral("name"), application);
    used.setAttribute(QStringLiteral("exec"), exec);
    used.setAttribute(QStringLiteral("modified"), stamp);
    used.setAttribute(QStringLiteral("count"),
                      QString::number(used.attribute(QStringLiteral("count")).toInt() + 1));

    if (!QDir().mkpath(QFileInfo(listPath).absolutePath()))
        return fail(error, QStringLiteral("cannot make the folder of %1").arg(listPath));
    QSaveFile out(listPath);
    if (!out.open(QIODevice::WriteOnly)) return fail(error, out.errorString());
    // The names of the files one has used are nobody else's business.
    if (!existing.exists()) out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(document.toByteArray(2));
    if (!out.commit()) return fail(error, out.errorString());
    return true;
}
