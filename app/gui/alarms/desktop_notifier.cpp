// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace gui {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The program's id: the desktop entry and the icon the service shows beside the text.
const QString appId = QStringLiteral("org.qevgraph.QevGraph");

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus))
{
}

void DesktopNotifier::notify(const QString& key, const QString& summary, const QString& body,
                             Urgency urgency)
{
    if (!bus_.isConnected()) {
        emit answered(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(static_cast<uchar>(static_cast<int>(urgency))));
    hints.insert(QStringLiteral("desktop-entry"), appId);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << QStringLiteral("QevGraph") << ids_.value(key, 0u) << appId << summary << body
         << QStringList() << hints << (urgency == Urgency::Critical ? 0 : -1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<uint> reply = *done;
                done->deleteLater();
                if (reply.isError()) {
                    emit answered(false);
                    return;
                }
                ids_.insert(key, reply.value());
                emit answered(true);
            });
}

}  // namespace gui
