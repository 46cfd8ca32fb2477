// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications over D-Bus (the freedesktop notification service,
// org.freedesktop.Notifications on the session bus): how the window tells a lab about an alarm
// while nobody looks at it.
//
// Calls are asynchronous, so a slow or hung notification service never holds up the window
// or the recording. Without a session bus, or without the service (no desktop, a kiosk,
// an SSH session), nothing happens and nothing is reported: the alarm stays marked in the
// window and logged. A notification sent under a key replaces the one sent before under the
// same key (an alarm's "cleared" replaces its "raised"), once the service has answered the
// first with its id.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

namespace gui {

class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    enum class Urgency { Low = 0, Normal = 1, Critical = 2 };

    // Notifications go to `bus` (the session bus unless a test names another).
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);

    // Sends one notification. A critical one stays until the user dismisses it; the others
    // expire as the service decides.
    void notify(const QString& key, const QString& summary, const QString& body,
                Urgency urgency = Urgency::Normal);

signals:
    // The service answered a notification (its id), or refused it, or was absent (false):
    // what a test waits for; the window needs neither.
    void answered(bool delivered);

private:
    QDBusConnection bus_;
    QHash<QString, uint> ids_;
};

}  // namespace gui
