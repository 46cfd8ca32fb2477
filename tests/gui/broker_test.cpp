// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the broker: what it records goes out with the thermometer's serial, time and
// units, the Broker panel follows the link through a broker restart, the password comes from
// the secret store over TLS and never reaches qev.ini, and a remote view shows what another
// process (qevctl publish) publishes, read-only, and saves it. Every test runs its own
// Mosquitto on 127.0.0.1 and skips only where none can be started.
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "broker_link.h"
#include "core/broker/mqtt_subscriber.h"
#include "core/files/data_files.h"
#include "gui_fixture.h"
#include "mosquitto_broker.h"
#include "pages/chart/chart_plot.h"
#include "record_all.h"
#include "remote_view.h"
#include "secret_store.h"
#include "settings_dialog.h"

using namespace gui_test;

namespace {

// What a subscriber of the test's own heard, in order.
class Heard
{
public:
    Heard(const MosquittoBroker& broker, const std::string& filter,
          const core::BrokerConnection& connection)
    {
        core::SubscriberOptions options;
        options.topics = {filter};
        options.message = [this](const core::ReceivedMessage& message) {
            std::lock_guard lock(mutex_);
            messages_.push_back(message);
        };
        (void)broker;
        subscriber_ =
            std::make_unique<core::MqttSubscriber>(connection, "window-test-subscriber", options);
    }
    bool connected() const { return subscriber_->link().state == core::LinkState::Connected; }
    std::vector<core::ReceivedMessage> on(const std::string& topic) const
    {
        std::lock_guard lock(mutex_);
        std::vector<core::ReceivedMessage> out;
        for (const auto& message : messages_)
            if (message.topic == topic) out.push_back(message);
        return out;
    }
    // The samples of `topic`, a repeat (QoS 1) dropped by its seq.
    std::vector<core::SampleMessage> samples(const std::string& topic) const
    {
        std::vector<core::SampleMessage> kept;
        for (const auto& message : on(topic)) {
            const auto sample = core::parseSampleMessage(message.payload);
            if (sample && (kept.empty() || sample->seq > kept.back().seq)) kept.push_back(*sample);
        }
        return kept;
    }
    std::optional<core::StatusMessage> status(const std::string& topic) const
    {
        const auto statuses = on(topic);
        if (statuses.empty()) return std::nullopt;
        return core::parseStatusMessage(statuses.back().payload);
    }

private:
    mutable std::mutex mutex_;
    std::vector<core::ReceivedMessage> messages_;
    std::unique_ptr<core::MqttSubscriber> subscriber_;
};

core::BrokerConnection plainConnection(const MosquittoBroker& broker)
{
    core::BrokerConnection connection;
    connection.url = *core::parseBrokerUrl(broker.url());
    connection.retryFirst = std::chrono::milliseconds(50);
    return connection;
}

}  // namespace

class BrokerTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init()
    {
        start();
        // No desktop session here: QtKeychain must not wait for a secret service. As on a KDE
        // desktop without KWallet running, QtKeychain then takes its plain fallback where the
        // test allows it (a file in the test's own home).
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        ::setenv("KDE_SESSION_VERSION", "4", 1);
        brokerFolder_ = std::make_unique<TempDir>();
        broker_ = std::make_unique<MosquittoBroker>(brokerFolder_->path());
    }
    void cleanup()
    {
        if (publisher_.state() != QProcess::NotRunning) {
            publisher_.kill();
            publisher_.waitForFinished();
        }
        finish();
        broker_.reset();
        brokerFolder_.reset();
        SecretStore::setPlainFallbackForTests(false);
    }

    void recordedSamplesReachTheBroker();
    void brokerRestartLosesNothingAndThePanelFollows();
    void passwordFromTheSecretStoreOverTls();
    void remoteViewShowsAnotherProcessReadOnly();
    void recordAllPublishesEveryThermometer();
    void settingsRefuseABrokerThatCannotBeUsed();

private:
    bool startBroker()
    {
        if (broker_->start()) return true;
        qWarning("%s", broker_->failure().c_str());
        return false;
    }
    MainWindow& publishingWindow(const std::string& mqtt)
    {
        folder_->writeIni("[App]\nPollTime=3600\n[MQTT]\nPublish=1\n" + mqtt);
        plug(L"QEV00417");
        MainWindow& w = openWindow();
        w.show();
        w.launch();
        return w;
    }
    // One real measurement of the simulated thermometer, recorded.
    void measure()
    {
        const std::size_t before = document().recording().samples().size();
        acquisition().onPollTimeout();
        QTRY_VERIFY_WITH_TIMEOUT(document().recording().samples().size() == before + 1, deadlineMs);
    }
    QString brokerPanel() const { return window_->statusText(StatusPanel::Broker); }

    std::unique_ptr<TempDir> brokerFolder_;
    std::unique_ptr<MosquittoBroker> broker_;
    QProcess publisher_;
};

// Every recorded sample, one message each, in order from seq 1, with the thermometer's serial in
// its topic, its time and units and the values the window recorded; the retained status says
// online from QevGraph and, once the window has gone, offline. qev.ini keeps the broker.
void BrokerTest::recordedSamplesReachTheBroker()
{
    if (!startBroker()) QSKIP("mosquitto cannot be started here");
    Heard heard(*broker_, "lab/#", plainConnection(*broker_));
    QTRY_VERIFY_WITH_TIMEOUT(heard.connected(), deadlineMs);
    MainWindow& w = publishingWindow("URL=" + broker_->url("lab") + "\n");
    QTRY_VERIFY_WITH_TIMEOUT(recordButton()->isEnabled(), deadlineMs);
    QCOMPARE(brokerPanel(), QStringLiteral("MQTT: waiting for Record"));
    acquisition().start();
    QTRY_COMPARE_WITH_TIMEOUT(brokerPanel(), QStringLiteral("MQTT: connected"), deadlineMs);
    for (int i = 0; i < 3; ++i) measure();

    const std::string sampleTopic = "lab/QEV00417/sample";
    QTRY_COMPARE_WITH_TIMEOUT(heard.samples(sampleTopic).size(), std::size_t{3}, deadlineMs);
    const auto sent = heard.samples(sampleTopic);
    const core::SampleSeries& recorded = document().recording().samples();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].seq, static_cast<long long>(i) + 1);
        QCOMPARE(sent[i].unitT, std::string("C"));
        for (std::size_t c = 0; c < 4; ++c) {
            const double value = recorded[i].values[c];
            if (core::isPointValue(value))
                QVERIFY(std::abs(sent[i].values[c] - value) < 1e-4);
            else
                QVERIFY(std::isnan(sent[i].values[c]));
        }
        if (i > 0) QVERIFY(sent[i].time >= sent[i - 1].time);
    }
    QVERIFY(std::abs(sent.back().time - std::chrono::duration<double>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count()) < 60);
    for (const auto& message : heard.on(sampleTopic)) {
        QVERIFY(message.payload.find("\"unit_R\":\"ohm\"") != std::string::npos);
        QVERIFY(message.payload.find("\"time\":\"") != std::string::npos);
    }
    const auto online = heard.status("lab/QEV00417/status");
    QVERIFY(online && online->online);
    QCOMPARE(online->serial, std::string("QEV00417"));
    QCOMPARE(online->program, std::string("QevGraph"));
    QCOMPARE(online->pollPeriod, 3600.0);

    acquisition().stop();
    document().setModified(false);
    QVERIFY(w.close());
    window_.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!heard.status("lab/QEV00417/status")->online, deadlineMs);
    const std::string ini = folder_->readIni();
    QVERIFY(ini.find("URL=" + broker_->url("lab")) != std::string::npos);
}

// The broker goes away while the window records: the panel says so and counts what waits;
// back, it gets every sample in order, none missing.
void BrokerTest::brokerRestartLosesNothingAndThePanelFollows()
{
    if (!startBroker()) QSKIP("mosquitto cannot be started here");
    publishingWindow("URL=" + broker_->url("lab") + "\n");
    QTRY_VERIFY_WITH_TIMEOUT(recordButton()->isEnabled(), deadlineMs);
    acquisition().start();
    QTRY_COMPARE_WITH_TIMEOUT(brokerPanel(), QStringLiteral("MQTT: connected"), deadlineMs);
    measure();
    QTRY_VERIFY_WITH_TIMEOUT(window_->broker().publisher()->unacknowledged() == 0, deadlineMs);

    broker_->stop();
    QTRY_VERIFY_WITH_TIMEOUT(brokerPanel().startsWith(QStringLiteral("MQTT: disconnected")),
                             deadlineMs);
    for (int i = 0; i < 3; ++i) measure();
    QTRY_VERIFY_WITH_TIMEOUT(brokerPanel().endsWith(QStringLiteral(", samples waiting: 3")),
                             deadlineMs);

    QVERIFY(broker_->restart());
    Heard heard(*broker_, "lab/#", plainConnection(*broker_));
    QTRY_COMPARE_WITH_TIMEOUT(brokerPanel(), QStringLiteral("MQTT: connected"), deadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(heard.connected(), deadlineMs);
    measure();
    // The subscriber came after the first sample: it hears 2..5, in order, once each.
    QTRY_VERIFY_WITH_TIMEOUT(!heard.samples("lab/QEV00417/sample").empty() &&
                                 heard.samples("lab/QEV00417/sample").back().seq == 5,
                             deadlineMs);
    const auto sent = heard.samples("lab/QEV00417/sample");
    QCOMPARE(sent.size(), std::size_t{4});
    for (std::size_t i = 0; i < sent.size(); ++i)
        QCOMPARE(sent[i].seq, static_cast<long long>(i) + 2);
}

// TLS with the test's CA and a password file: the password typed in App settings goes to the
// secret store (QtKeychain's plain fallback in the test's home, as no secret service runs
// here), the window connects with it, and qev.ini never holds it.
void BrokerTest::passwordFromTheSecretStoreOverTls()
{
    if (!broker_->enableTls() || !broker_->addUser("recorder", "s3cret-Pa55")) QSKIP("no openssl");
    if (!startBroker()) QSKIP("mosquitto cannot be started here");
    SecretStore::setPlainFallbackForTests(true);
    core::BrokerConnection listener;
    listener.url = *core::parseBrokerUrl(broker_->url());
    listener.caFile = broker_->tls().ca.string();
    listener.username = "recorder";
    listener.password = "s3cret-Pa55";
    Heard heard(*broker_, "lab/#", listener);
    QTRY_VERIFY_WITH_TIMEOUT(heard.connected(), deadlineMs);

    folder_->writeIni("[App]\nPollTime=3600\n");
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    w.show();
    w.launch();
    QTRY_VERIFY_WITH_TIMEOUT(recordButton()->isEnabled(), deadlineMs);
    QTimer::singleShot(0, &w, [&] {
        SettingsDialog& dialog = w.settingsDialog();
        QTRY_VERIFY(dialog.isVisible());
        dialog.findChild<QGroupBox*>(QStringLiteral("gbBroker"))->setChecked(true);
        dialog.findChild<QLineEdit*>(QStringLiteral("edBrokerUrl"))
            ->setText(QString::fromStdString(broker_->url("lab")));
        dialog.findChild<QLineEdit*>(QStringLiteral("edCaFile"))
            ->setText(QString::fromStdString(broker_->tls().ca.string()));
        dialog.findChild<QLineEdit*>(QStringLiteral("edBrokerUser"))
            ->setText(QStringLiteral("recorder"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("edBrokerPassword")),
                         QStringLiteral("s3cret-Pa55"));
        dialog.onOkClicked();
    });
    w.onSettingsClicked();
    acquisition().start();
    QTRY_VERIFY_WITH_TIMEOUT(brokerPanel() == QStringLiteral("MQTT: connected") ||
                                 brokerPanel().startsWith(QStringLiteral("MQTT: disconnected")),
                             deadlineMs);
    if (brokerPanel() != QStringLiteral("MQTT: connected") &&
        !w.broker().publisher()->link("QEV00417")->refused)
        QFAIL(qPrintable(brokerPanel()));
    QCOMPARE(brokerPanel(), QStringLiteral("MQTT: connected"));
    measure();
    QTRY_COMPARE_WITH_TIMEOUT(heard.samples("lab/QEV00417/sample").size(), std::size_t{1},
                              deadlineMs);

    acquisition().stop();
    document().setModified(false);
    QVERIFY(w.close());
    window_.reset();
    const std::string ini = folder_->readIni();
    QVERIFY2(ini.find("User=recorder") != std::string::npos, ini.c_str());
    QVERIFY(ini.find("s3cret") == std::string::npos);
    QVERIFY(ini.find("assword") == std::string::npos);
}

// qevctl publish in a process of its own: the window opened on its URL shows its samples live,
// from the first after the retained status, without the device pages and with Record disabled;
// the last will (qevctl killed) shows in the panel, and Save keeps what arrived.
void BrokerTest::remoteViewShowsAnotherProcessReadOnly()
{
    if (!startBroker()) QSKIP("mosquitto cannot be started here");
    folder_->writeIni("[App]\nPollTime=3600\n");
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(recordButton()->isEnabled(), deadlineMs);
    publisher_.start(QStringLiteral(QEVCTL_PATH),
                     {QStringLiteral("--simulate"), QStringLiteral("publish"), QStringLiteral("-i"),
                      QStringLiteral("0.1"), QStringLiteral("--mqtt"),
                      QString::fromStdString(broker_->url("lab"))});
    QVERIFY(publisher_.waitForStarted());

    StartOptions options;
    options.remote = QString::fromStdString(broker_->url("lab") + "/SIM00001");
    w.launch(options);
    QVERIFY(w.remoteMode());
    QTRY_VERIFY_WITH_TIMEOUT(document().recording().samples().size() >= 3, deadlineMs);
    QCOMPARE(w.statusText(StatusPanel::Device), QStringLiteral("Remote thermometer: SIM00001"));
    QVERIFY(brokerPanel().startsWith(QStringLiteral("MQTT: connected")));
    QVERIFY(w.remote().status() && w.remote().status()->online);
    QCOMPARE(w.devices().selectedHandle(), 0);
    QVERIFY(!recordButton()->isEnabled());
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));
    QVERIFY(tabs->isTabVisible(ChartTab) && tabs->isTabVisible(ValuesTab));
    for (const TabIndex tab : {SettingsTab, LogTab, ScriptTab, CalibrationTab, ConsoleTab})
        QVERIFY(!tabs->isTabVisible(tab));
    // Live: the values page and the chart grow while it publishes; the spacing is the
    // publisher's (0.1 s), the header names the remote thermometer.
    const std::size_t shown = document().recording().samples().size();
    QTRY_VERIFY_WITH_TIMEOUT(document().recording().samples().size() > shown + 2, deadlineMs);
    QVERIFY(chart().plot()->pointCount(0) >= shown);
    QVERIFY(document().recording().lines().text().find("SIM00001") != std::string::npos);
    const core::SampleSeries& samples = document().recording().samples();
    const double spacing = samples[2].time - samples[1].time;
    QVERIFY2(spacing > 0.05 && spacing < 0.2, qPrintable(QString::number(spacing)));

    publisher_.kill();
    publisher_.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(brokerPanel().endsWith(QStringLiteral("; the thermometer is offline")),
                             deadlineMs);
    const std::size_t kept = document().recording().samples().size();
    const auto file = folder_->path() / "remote.qev";
    QString error;
    QVERIFY2(w.documents().saveValues(QString::fromStdString(file.string()), &error),
             qPrintable(error));
    core::Recording reread;
    QVERIFY(core::loadDataFile(file, 0, reread).ok());
    QCOMPARE(reread.samples().size(), kept);
}

// Record all: each thermometer's recording goes out as that thermometer, from seq 1 on the
// shared tick, its status naming the unit and factors read from it.
void BrokerTest::recordAllPublishesEveryThermometer()
{
    if (!startBroker()) QSKIP("mosquitto cannot be started here");
    Heard heard(*broker_, "lab/#", plainConnection(*broker_));
    QTRY_VERIFY_WITH_TIMEOUT(heard.connected(), deadlineMs);
    folder_->writeIni("[App]\nPollTime=3600\n[MQTT]\nPublish=1\nURL=" + broker_->url("lab") + "\n");
    plug(L"QEV00417");
    plug(L"QEV00532");
    MainWindow& w = openWindow();
    w.show();
    w.launch();
    QTRY_COMPARE_WITH_TIMEOUT(w.devices().serials().size(), std::size_t{2}, deadlineMs);
    RecordAll& all = w.recordAll();
    all.start();
    all.tickTimer()->stop();
    QCOMPARE(all.serials().size(), std::size_t{2});
    for (const char* serial : {"QEV00417", "QEV00532"})
        QTRY_VERIFY_WITH_TIMEOUT(
            heard.status(std::string("lab/") + serial + "/status") &&
                heard.status(std::string("lab/") + serial + "/status")->factors[1],
            deadlineMs);
    for (int i = 0; i < 3; ++i) {
        const std::size_t before =
            all.document(QStringLiteral("QEV00532"))->recording().samples().size();
        all.tick();
        QTRY_VERIFY_WITH_TIMEOUT(
            all.document(QStringLiteral("QEV00417"))->recording().samples().size() > before &&
                all.document(QStringLiteral("QEV00532"))->recording().samples().size() > before,
            deadlineMs);
    }
    for (const char* serial : {"QEV00417", "QEV00532"}) {
        const std::string topic = std::string("lab/") + serial;
        QTRY_COMPARE_WITH_TIMEOUT(heard.samples(topic + "/sample").size(), std::size_t{3},
                                  deadlineMs);
        const auto sent = heard.samples(topic + "/sample");
        for (std::size_t i = 0; i < sent.size(); ++i)
            QCOMPARE(sent[i].seq, static_cast<long long>(i) + 1);
        const auto status = heard.status(topic + "/status");
        QVERIFY(status->online);
        QCOMPARE(status->serial, std::string(serial));
        QCOMPARE(status->unitT, std::string("C"));
        QVERIFY(status->factors[0] && status->factors[1]);
    }
    QCOMPARE(heard.samples("lab/QEV00417/sample").back().elapsed,
             heard.samples("lab/QEV00532/sample").back().elapsed);
    all.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!heard.status("lab/QEV00417/status")->online &&
                                 !heard.status("lab/QEV00532/status")->online,
                             deadlineMs);
}

// App settings keep the dialog open on a broker the publisher could not use, saying why; a
// usable one is taken (and nothing connects while Publish is off).
void BrokerTest::settingsRefuseABrokerThatCannotBeUsed()
{
    folder_->writeIni("[App]\nPollTime=3600\n");
    MainWindow& w = openWindow();
    w.show();
    const struct
    {
        const char* url;
        const char* prefix;
        bool taken;
    } cases[] = {
        {"http://broker/lab", "", false},
        {"mqtt://broker/lab", "bath/#", false},
        {"mqtt://user:secret@broker/lab", "", false},
        {"mqtts://broker.lab:8884", "lab/bath3", true},
    };
    for (const auto& c : cases) {
        bool stayedOpen = false;
        const qsizetype boxes = prompts_.texts().size();
        QTimer::singleShot(0, &w, [&] {
            SettingsDialog& dialog = w.settingsDialog();
            QTRY_VERIFY(dialog.isVisible());
            dialog.findChild<QGroupBox*>(QStringLiteral("gbBroker"))->setChecked(true);
            dialog.findChild<QLineEdit*>(QStringLiteral("edBrokerUrl"))
                ->setText(QString::fromLatin1(c.url));
            dialog.findChild<QLineEdit*>(QStringLiteral("edTopicPrefix"))
                ->setText(QString::fromLatin1(c.prefix));
            dialog.onOkClicked();
            stayedOpen = dialog.isVisible();
            if (stayedOpen) dialog.reject();
        });
        w.onSettingsClicked();
        QCOMPARE(stayedOpen, !c.taken);
        QCOMPARE(prompts_.texts().size() > boxes, !c.taken);
        QCOMPARE(w.appSettings().broker.url == c.url, c.taken);
    }
    QCOMPARE(w.appSettings().broker.prefix, std::string("lab/bath3"));
    QVERIFY(w.appSettings().broker.publish);
}

QTEST_MAIN(BrokerTest)
#include "broker_test.moc"
