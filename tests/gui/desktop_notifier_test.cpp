// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notifications of alarms, over a session bus of the test's own: a private
// `dbus-daemon --session`, on which a tiny notification service (a second connection of this
// process) records every call it receives.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "desktop_notifier.h"

namespace {

struct Received
{
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QVariantMap hints;
    int expireTimeout = 0;
};

// org.freedesktop.Notifications as a notification daemon offers it, reduced to Notify.
class FakeNotifications : public QObject
{
    Q_OBJECT

public:
    QList<Received> received;
    uint nextId = 41;
};

class FakeNotificationsAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit FakeNotificationsAdaptor(FakeNotifications* service)
        : QDBusAbstractAdaptor(service), service_(service)
    {
    }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int expireTimeout)
    {
        service_->received.append({appName, replacesId, icon, summary, body, hints, expireTimeout});
        return replacesId != 0 ? replacesId : ++service_->nextId;
    }

private:
    FakeNotifications* service_;
};

class DesktopNotifierTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(folder_.isValid());
        // No service files: the bus must never start a real notification daemon.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", folder_.path());
        environment.insert("XDG_DATA_DIRS", folder_.path());
        daemon_.setProcessEnvironment(environment);
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        QVERIFY2(daemon_.waitForStarted(), "dbus-daemon did not start (scripts/install-deps)");
        QTRY_VERIFY(daemon_.canReadLine());
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());
    }

    void cleanup()
    {
        QDBusConnection::disconnectFromBus("notifier");
        QDBusConnection::disconnectFromBus("service");
        daemon_.terminate();
        daemon_.waitForFinished();
    }

    void anAlarmReachesTheNotificationServiceAndItsEndReplacesIt()
    {
        FakeNotifications service;
        new FakeNotificationsAdaptor(&service);
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address_, "service");
        QVERIFY(serviceBus.isConnected());
        QVERIFY(serviceBus.registerObject("/org/freedesktop/Notifications", &service));
        QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));

        gui::DesktopNotifier notifier(QDBusConnection::connectToBus(address_, "notifier"));
        QSignalSpy answered(&notifier, &gui::DesktopNotifier::answered);
        notifier.notify("QEV00417/T1/high", "QEV00417: T1 above 30", "30.1234 °C at 09:31:05",
                        gui::DesktopNotifier::Urgency::Critical);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.at(0).at(0).toBool(), true);
        QCOMPARE(service.received.size(), 1);
        const Received raised = service.received.at(0);
        QCOMPARE(raised.appName, QString("QevGraph"));
        QCOMPARE(raised.replacesId, 0u);
        QCOMPARE(raised.icon, QString("org.qevgraph.QevGraph"));
        QCOMPARE(raised.summary, QString("QEV00417: T1 above 30"));
        QCOMPARE(raised.body, QString("30.1234 °C at 09:31:05"));
        QCOMPARE(raised.hints.value("urgency").toInt(), 2);
        QCOMPARE(raised.hints.value("desktop-entry").toString(), QString("org.qevgraph.QevGraph"));
        QCOMPARE(raised.expireTimeout, 0);  // a critical alarm stays until dismissed

        // The alarm's end under the same key replaces it; another key is a notification of
        // its own.
        notifier.notify("QEV00417/T1/high", "QEV00417: T1 back inside the band", "",
                        gui::DesktopNotifier::Urgency::Normal);
        notifier.notify("QEV00532/lost", "QEV00532: thermometer lost", "");
        QTRY_COMPARE(answered.count(), 3);
        QCOMPARE(service.received.size(), 3);
        QCOMPARE(service.received.at(1).replacesId, 42u);
        QCOMPARE(service.received.at(1).hints.value("urgency").toInt(), 1);
        QCOMPARE(service.received.at(1).expireTimeout, -1);
        QCOMPARE(service.received.at(2).replacesId, 0u);
    }

    void withoutTheServiceNothingHappens()
    {
        gui::DesktopNotifier notifier(QDBusConnection::connectToBus(address_, "notifier"));
        QSignalSpy answered(&notifier, &gui::DesktopNotifier::answered);
        notifier.notify("QEV00417/lost", "QEV00417: thermometer lost", "");
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered.at(0).at(0).toBool(), false);

        // Nor without a bus at all.
        gui::DesktopNotifier unconnected(QDBusConnection("none"));
        QSignalSpy none(&unconnected, &gui::DesktopNotifier::answered);
        unconnected.notify("QEV00417/lost", "QEV00417: thermometer lost", "");
        QCOMPARE(none.count(), 1);
        QCOMPARE(none.at(0).at(0).toBool(), false);
    }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

}  // namespace

QTEST_GUILESS_MAIN(DesktopNotifierTest)
#include "desktop_notifier_test.moc"
