// SPDX-License-Identifier: GPL-3.0-or-later
// The broker's side of a recording: the URL and the messages (no broker), and the publisher
// against a Mosquitto of the test's own with libmosquitto's client subscribing: every sample
// with its schema, in order, the retained status, a broker restart that loses nothing, a
// recovered journal sending what the broker never acknowledged, TLS with a password file.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

#include "core/broker/mqtt_publisher.h"
#include "core/broker/mqtt_subscriber.h"
#include "core/device/broker_messages.h"
#include "core/files/journal.h"
#include "core/files/recording_document.h"
#include "mosquitto_broker.h"
#include "test_files.h"

namespace fs = std::filesystem;
using core::makePlainTime;

namespace {

constexpr float none = std::numeric_limits<float>::quiet_NaN();

TEST(BrokerUrl, PartsAndRefusals)
{
    struct Case
    {
        const char* url;
        bool ok;
        bool tls;
        const char* host;
        int port;
        const char* prefix;
    };
    const Case cases[] = {
        {"mqtt://broker", true, false, "broker", 1883, "qev"},
        {"mqtt://broker/", true, false, "broker", 1883, "qev"},
        {"mqtts://broker.lab:8884/lab/bath3", true, true, "broker.lab", 8884, "lab/bath3"},
        {"MQTTS://10.0.0.5", true, true, "10.0.0.5", 8883, "qev"},
        {"mqtt://[::1]:1884/qev", true, false, "::1", 1884, "qev"},
        {"http://broker/qev", false, false, "", 0, ""},
        {"broker:1883", false, false, "", 0, ""},
        {"mqtt://:1883/qev", false, false, "", 0, ""},
        {"mqtt://broker:0/qev", false, false, "", 0, ""},
        {"mqtt://broker:65536", false, false, "", 0, ""},
        {"mqtt://broker/lab/#", false, false, "", 0, ""},
        {"mqtt://broker/lab//x", false, false, "", 0, ""},
        {"mqtt://user:secret@broker/qev", false, false, "", 0, ""},
        // Colons and brackets only as an IPv6 address's (found by fuzzing: such a host could
        // not be written back as a URL).
        {"mqtts://z[::1]:8883/lab", false, false, "", 0, ""},
        {"mqtt://::1/lab", false, false, "", 0, ""},
        {"mqtt://[a[b]:1883/lab", false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto url = core::parseBrokerUrl(c.url, &error);
        ASSERT_EQ(url.has_value(), c.ok) << c.url << ": " << error;
        if (!url) {
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(url->tls, c.tls) << c.url;
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->port, c.port) << c.url;
        EXPECT_EQ(url->prefix, c.prefix) << c.url;
    }
    const auto remote = core::parseRemoteUrl("mqtt://broker:1884/lab/bath3/QEV00417");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->prefix, "lab/bath3");
    EXPECT_EQ(remote->serial, "QEV00417");
    EXPECT_EQ(core::formatBrokerUrl(*remote, true), "mqtt://broker:1884/lab/bath3/QEV00417");
    EXPECT_EQ(core::parseRemoteUrl("mqtt://broker/QEV00417")->prefix, "qev");
    EXPECT_FALSE(core::parseRemoteUrl("mqtt://broker/"));
    EXPECT_FALSE(core::parseRemoteUrl("mqtt://broker/lab/QEV\xfc")) << "no serial of a publisher";
}

TEST(BrokerMessages, SampleAndStatusReadBack)
{
    core::SampleMessage sample;
    sample.seq = 12;
    sample.time = 1798966841.25;  // 2027-01-03 09:00:41.250 UTC
    sample.elapsed = 11.0024;
    sample.values = {21.5432f, 108.41234f, none, none};
    const std::string text = core::formatSampleMessage(sample);
    EXPECT_NE(text.find("\"seq\":12,\"time\":\""), std::string::npos) << text;
    EXPECT_NE(
        text.find("\"elapsed\":11.002,\"T1\":21.5432,\"R1\":108.41234,\"T2\":null,\"R2\":null,"
                  "\"unit_T\":\"C\",\"unit_R\":\"ohm\"}"),
        std::string::npos)
        << text;
    const auto back = core::parseSampleMessage(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seq, 12);
    EXPECT_NEAR(back->time, sample.time, 1e-6);
    EXPECT_FLOAT_EQ(back->values[1], 108.41234f);
    EXPECT_TRUE(std::isnan(back->values[3]));
    EXPECT_EQ(core::parseIsoTime("2027-01-03T10:00:41.250+01:00"),
              core::parseIsoTime("2027-01-03T09:00:41.25Z"));
    for (const char* bad : {"{}", "{\"seq\":1}", "not json", "{\"seq\":1.5,\"time\":\"x\"}"})
        EXPECT_FALSE(core::parseSampleMessage(bad)) << bad;

    core::StatusMessage status;
    status.online = true;
    status.serial = "QEV00417";
    status.program = "qevctl";
    status.version = "7.3.2";
    status.pollPeriod = 2;
    status.unitT = "C";
    status.factors[1] = core::ChannelFactors{"99.9768", "3.9083E-3", "-5.775E-7", "-4.183E-12"};
    const auto read = core::parseStatusMessage(core::formatStatusMessage(status));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->online);
    EXPECT_EQ(read->program, "qevctl");
    EXPECT_EQ(read->pollPeriod, 2);
    EXPECT_FALSE(read->factors[0]);
    ASSERT_TRUE(read->factors[1]);
    EXPECT_EQ(core::parseValue(read->factors[1]->a), 3.9083E-3);
}

// What a subscriber received, by topic, in order.
class Received
{
public:
    void add(const core::ReceivedMessage& message)
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        arrived_.notify_all();
    }
    std::vector<core::ReceivedMessage> on(const std::string& topic) const
    {
        std::lock_guard lock(mutex_);
        std::vector<core::ReceivedMessage> found;
        for (const auto& message : messages_)
            if (message.topic == topic) found.push_back(message);
        return found;
    }
    std::vector<core::SampleMessage> samples(const std::string& topic) const
    {
        std::vector<core::SampleMessage> found;
        for (const auto& message : on(topic))
            if (auto sample = core::parseSampleMessage(message.payload)) found.push_back(*sample);
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<core::ReceivedMessage> messages_;
};

class PublisherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        broker_ = std::make_unique<MosquittoBroker>(folder_.path() / "broker");
        fs::create_directories(folder_.path() / "broker");
        fs::create_directories(folder_.path() / "data");
    }

    core::BrokerConnection connection() const
    {
        core::BrokerConnection connection;
        connection.url = *core::parseBrokerUrl(broker_->url("lab"));
        connection.clientId = "qev-test";
        connection.retryFirst = std::chrono::milliseconds(50);
        connection.retryLongest = std::chrono::milliseconds(300);
        return connection;
    }

    // A subscriber to everything under the prefix; persistent, so that the broker keeps what
    // comes while it is away (a restart).
    std::unique_ptr<core::MqttSubscriber> subscribe(Received& received,
                                                    core::BrokerConnection connection)
    {
        core::SubscriberOptions options;
        options.topics = {"lab/#"};
        options.persistentSession = true;
        options.message = [&received](const core::ReceivedMessage& m) { received.add(m); };
        auto subscriber = std::make_unique<core::MqttSubscriber>(std::move(connection),
                                                                 "qev-test-subscriber", options);
        EXPECT_TRUE(
            waitFor([&] { return subscriber->link().state == core::LinkState::Connected; }));
        return subscriber;
    }

    std::unique_ptr<core::RecordingDocument> makeDocument()
    {
        core::DocumentOptions options;
        options.dataFolder = folder_.path() / "data";
        options.clock = &clock_;
        options.journalSyncPeriod = std::chrono::milliseconds(50);
        return std::make_unique<core::RecordingDocument>(std::move(options));
    }

    static core::PublishedThermometer thermometer()
    {
        core::PublishedThermometer t;
        t.serial = "QEV00417";
        t.program = "qevctl";
        t.version = "7.3.2";
        t.pollPeriod = 1;
        t.factors[0] = core::ChannelFactors{"100.0183", "3.90872E-3", "-5.7712E-7", "-4.2051E-12"};
        return t;
    }

    // Waits (pumping the publisher, if any) until `done`, at most 10 s.
    bool waitFor(const std::function<bool()>& done, core::MqttPublisher* publisher = nullptr)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (publisher) publisher->pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    void record(core::RecordingDocument& document, const core::Measurement& values, int count)
    {
        for (int i = 0; i < count; ++i) {
            clock_.advance(1);
            document.recordSample(values);
        }
    }

    // The sequence numbers received are 1..n, in order. A broker that restarts may deliver
    // again what it had delivered before it stopped (QoS 1 towards its subscriber, whose
    // session it restores): those, up to `deliveredBefore`, may come twice, which a subscriber
    // that stores samples drops by their seq; every later one comes exactly once.
    static void expectEverySampleOnce(const std::vector<core::SampleMessage>& samples, long long n,
                                      long long deliveredBefore = 0)
    {
        std::string seqs;
        for (const auto& s : samples) seqs += std::to_string(s.seq) + " ";
        std::vector<long long> kept;
        for (const auto& sample : samples) {
            if (!kept.empty() && sample.seq <= kept.back()) {
                EXPECT_LE(sample.seq, deliveredBefore) << "repeated: " << seqs;
                continue;
            }
            kept.push_back(sample.seq);
        }
        ASSERT_EQ(kept.size(), static_cast<std::size_t>(n)) << seqs;
        for (long long i = 0; i < n; ++i)
            EXPECT_EQ(kept[static_cast<std::size_t>(i)], i + 1) << seqs;
    }

    TempDir folder_;
    core::ManualClock clock_{makePlainTime(2027, 1, 3, 9, 0, 40), 0};
    std::unique_ptr<MosquittoBroker> broker_;
};

// Every live sample arrives once, in order, with its schema; the status is retained and online
// with what publishes; a clean end says offline.
TEST_F(PublisherTest, EverySampleWithItsSchemaAndTheRetainedStatus)
{
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    Received received;
    auto subscriber = subscribe(received, connection());
    auto document = makeDocument();
    document->setLive(true);
    document->addSegmentHeader("QEV00417");
    {
        core::MqttPublisher publisher(connection());
        publisher.attach(*document, thermometer());
        const core::Measurement values[] = {
            {21.5432f, 108.41234f, 21.6001f, 108.43567f},
            {21.5433f, 108.4124f, none, none},
            {none, none, none, none},
        };
        for (const auto& v : values) record(*document, v, 1);
        ASSERT_TRUE(
            waitFor([&] { return received.on("lab/QEV00417/sample").size() == 3; }, &publisher));
        EXPECT_TRUE(publisher.flush(std::chrono::seconds(5)));
        EXPECT_EQ(publisher.link("QEV00417")->state, core::LinkState::Connected);

        const auto messages = received.on("lab/QEV00417/sample");
        for (std::size_t i = 0; i < 3; ++i) {
            const auto sample = core::parseSampleMessage(messages[i].payload);
            ASSERT_TRUE(sample) << messages[i].payload;
            EXPECT_EQ(sample->seq, static_cast<long long>(i) + 1);
            EXPECT_DOUBLE_EQ(sample->elapsed, static_cast<double>(i) + 1);
            EXPECT_NEAR(sample->time,
                        *core::unixTimeOfLocal(makePlainTime(2027, 1, 3, 9, 0, 41) + double(i)),
                        1e-3);
            for (std::size_t c = 0; c < 4; ++c)
                if (std::isnan(values[i][c]))
                    EXPECT_TRUE(std::isnan(sample->values[c]));
                else
                    EXPECT_FLOAT_EQ(sample->values[c], values[i][c]);
            EXPECT_EQ(sample->unitT, "C");
            EXPECT_NE(messages[i].payload.find("\"unit_R\":\"ohm\""), std::string::npos);
        }
        // A sample recorded while not live (none), or not live, is not sent.
        document->appendSample(document->recording().sampleTime(), values[0]);
        publisher.pump();
    }
    const auto statuses = received.on("lab/QEV00417/status");
    ASSERT_GE(statuses.size(), 2u);
    const auto online = core::parseStatusMessage(statuses.front().payload);
    ASSERT_TRUE(online);
    EXPECT_TRUE(online->online);
    EXPECT_EQ(online->program, "qevctl");
    EXPECT_EQ(online->pollPeriod, 1);
    ASSERT_TRUE(online->factors[0]);
    EXPECT_EQ(online->factors[0]->r0, "100.0183");
    EXPECT_FALSE(core::parseStatusMessage(statuses.back().payload)->online) << "a clean end";
    EXPECT_EQ(received.samples("lab/QEV00417/sample").size(), 3u);

    // The status is retained: a newcomer hears it first.
    Received late;
    core::SubscriberOptions options;
    options.topics = {"lab/QEV00417/status"};
    options.message = [&late](const core::ReceivedMessage& m) { late.add(m); };
    core::MqttSubscriber newcomer(connection(), "qev-test-late", options);
    ASSERT_TRUE(waitFor([&] { return !late.on("lab/QEV00417/status").empty(); }));
    EXPECT_TRUE(late.on("lab/QEV00417/status").front().retained);
}

// The next file of a thermometer (a rotation): the old recording's samples and its offline
// status reach the broker before the new recording's online status and samples, from seq 1.
TEST_F(PublisherTest, TheNextRecordingOfAThermometerFollowsTheLast)
{
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    Received received;
    auto subscriber = subscribe(received, connection());
    // The documents outlive the publisher.
    auto first = makeDocument();
    auto second = makeDocument();
    // A window smaller than what is still to send when the first is let go: the rest goes too.
    core::PublisherOptions options;
    options.window = 50;
    core::MqttPublisher publisher(connection(), options);
    first->setLive(true);
    first->addSegmentHeader("QEV00417");
    publisher.attach(*first, thermometer());
    // Enough that the old connection is still sending when the new one would connect.
    constexpr long long many = 600;
    record(*first, {21.5f, 108.4f, none, none}, static_cast<int>(many));
    publisher.pump();
    publisher.detach(*first);
    second->setLive(true);
    second->addSegmentHeader("QEV00417");
    publisher.attach(*second, thermometer());
    record(*second, {21.6f, 108.5f, none, none}, 2);
    ASSERT_TRUE(
        waitFor([&] { return received.on("lab/QEV00417/sample").size() >= many + 2; }, &publisher));
    std::vector<long long> expected;
    for (long long seq = 1; seq <= many; ++seq) expected.push_back(seq);
    expected.insert(expected.end(), {1, 2});
    std::vector<long long> seqs;
    for (const auto& message : received.on("lab/QEV00417/sample"))
        seqs.push_back(core::parseSampleMessage(message.payload)->seq);
    EXPECT_EQ(seqs, expected);
    ASSERT_TRUE(waitFor([&] { return !received.on("lab/QEV00417/status").empty(); }, &publisher));
    std::string states;
    for (const auto& message : received.on("lab/QEV00417/status"))
        states += core::parseStatusMessage(message.payload)->online ? "on " : "off ";
    EXPECT_EQ(states.substr(states.size() - 7), "off on ") << states;
}

// The broker goes away for ten recorded seconds and comes back: the samples recorded meanwhile
// follow in order, and nothing is lost or repeated.
TEST_F(PublisherTest, ABrokerRestartLosesNothing)
{
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    Received received;
    auto subscriber = subscribe(received, connection());
    auto document = makeDocument();
    document->setLive(true);
    document->addSegmentHeader("QEV00417");
    std::vector<core::LinkState> states;
    core::PublisherOptions options;
    options.linkChanged = [&](const std::string&, const core::LinkStatus& status) {
        states.push_back(status.state);
    };
    core::MqttPublisher publisher(connection(), options);
    publisher.attach(*document, thermometer());
    const core::Measurement values{21.5432f, 108.41234f, 21.6001f, 108.43567f};
    record(*document, values, 5);
    ASSERT_TRUE(publisher.flush(std::chrono::seconds(5)));

    broker_->stop();
    ASSERT_TRUE(
        waitFor([&] { return publisher.link("QEV00417")->state == core::LinkState::Disconnected; },
                &publisher));
    record(*document, values, 10);
    publisher.pump();
    EXPECT_EQ(publisher.unacknowledged(), 10u);
    ASSERT_TRUE(broker_->restart()) << broker_->failure();
    ASSERT_TRUE(publisher.flush(std::chrono::seconds(10)));
    record(*document, values, 2);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto samples = received.samples("lab/QEV00417/sample");
            return !samples.empty() && samples.back().seq == 17;
        },
        &publisher));
    expectEverySampleOnce(received.samples("lab/QEV00417/sample"), 17, 5);
    EXPECT_NE(std::find(states.begin(), states.end(), core::LinkState::Disconnected), states.end());
    EXPECT_EQ(states.back(), core::LinkState::Connected);
}

// A recording that died while the broker was away: recovered from its journal, it sends what
// the broker never acknowledged (the number beside the journal says where to go on), at the
// times its lines give, and goes on recording.
TEST_F(PublisherTest, ARecoveredJournalSendsWhatTheBrokerNeverAcknowledged)
{
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();
    Received received;
    auto subscriber = subscribe(received, connection());
    const core::Measurement values{21.5432f, 108.41234f, 21.6001f, 108.43567f};
    fs::path journal;
    {
        auto dead = makeDocument();
        dead->setLive(true);
        dead->addSegmentHeader("QEV00417");
        core::MqttPublisher publisher(connection());
        publisher.attach(*dead, thermometer());
        record(*dead, values, 3);
        ASSERT_TRUE(publisher.flush(std::chrono::seconds(5)));
        broker_->stop();
        record(*dead, values, 4);
        publisher.pump();
        journal = dead->journal()->path();
    }  // the process dies: its journal stays, with what the broker acknowledged beside it
    EXPECT_EQ(core::readAcknowledged(journal, "lab/QEV00417/sample"), 3);
    EXPECT_FALSE(core::readAcknowledged(journal, "other/QEV00417/sample"));

    ASSERT_TRUE(broker_->restart());
    auto orphans = core::findOrphanJournals(folder_.path() / "data");
    ASSERT_EQ(orphans.size(), 1u);
    auto document = makeDocument();
    auto publisher = std::make_unique<core::MqttPublisher>(connection());
    publisher->attach(*document, thermometer());
    ASSERT_TRUE(document->recover(std::move(orphans[0])).ok());
    document->setLive(true);
    document->beginSegment();
    document->addSegmentHeader("QEV00417");
    record(*document, values, 1);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto samples = received.samples("lab/QEV00417/sample");
            return !samples.empty() && samples.back().seq == 8;
        },
        publisher.get()));
    const auto samples = received.samples("lab/QEV00417/sample");
    expectEverySampleOnce(samples, 8, 3);
    // Sample 4 was measured 4 s after the header of 09:00:40 (whole seconds, as its line).
    const auto fourth =
        std::find_if(samples.begin(), samples.end(), [](const auto& s) { return s.seq == 4; });
    ASSERT_NE(fourth, samples.end());
    EXPECT_NEAR(fourth->time, *core::unixTimeOfLocal(makePlainTime(2027, 1, 3, 9, 0, 44)), 1e-3);
    EXPECT_DOUBLE_EQ(samples.back().elapsed, 8);
    ASSERT_TRUE(publisher->flush(std::chrono::seconds(5)));
    publisher.reset();
    EXPECT_EQ(core::readAcknowledged(journal, "lab/QEV00417/sample"), 8);
}

// TLS with the test's own CA, a user and password from the broker's password file (and a
// client certificate): the samples arrive; a wrong password is refused and said so.
TEST_F(PublisherTest, TlsWithAPasswordFile)
{
    if (::access(MosquittoBroker::program, X_OK) != 0)
        GTEST_SKIP() << "mosquitto cannot be started: it is not installed";
    ASSERT_TRUE(broker_->enableTls()) << broker_->failure();
    ASSERT_TRUE(broker_->addUser("lab", "s3cret pass")) << broker_->failure();
    if (!broker_->start()) GTEST_SKIP() << broker_->failure();

    core::BrokerConnection secure = connection();
    ASSERT_TRUE(secure.url.tls);
    secure.caFile = broker_->tls().ca.string();
    secure.username = "lab";
    secure.password = "s3cret pass";
    Received received;
    auto subscriber = subscribe(received, secure);

    core::BrokerConnection withCertificate = secure;
    withCertificate.certFile = broker_->tls().clientCert.string();
    withCertificate.keyFile = broker_->tls().clientKey.string();
    auto document = makeDocument();
    document->setLive(true);
    document->addSegmentHeader("QEV00417");
    core::MqttPublisher publisher(withCertificate);
    publisher.attach(*document, thermometer());
    record(*document, {21.5432f, 108.41234f, 21.6001f, 108.43567f}, 2);
    ASSERT_TRUE(
        waitFor([&] { return received.samples("lab/QEV00417/sample").size() == 2; }, &publisher));

    struct Refusal
    {
        const char* what;
        std::function<void(core::BrokerConnection&)> spoil;
        const char* says;
    };
    const Refusal refusals[] = {
        {"wrong password", [](auto& c) { c.password = "wrong"; }, "not authorised"},
        {"no CA", [](auto& c) { c.caFile.clear(); }, ""},
        {"a key without its certificate", [](auto& c) { c.keyFile = "/nonexistent"; }, "key"},
    };
    for (const Refusal& refusal : refusals) {
        core::BrokerConnection bad = secure;
        refusal.spoil(bad);
        auto other = makeDocument();
        core::PublishedThermometer t = thermometer();
        t.serial = "QEV00532";
        core::MqttPublisher refused(bad);
        refused.attach(*other, t);
        ASSERT_TRUE(waitFor(
            [&] {
                const auto link = refused.link("QEV00532");
                return link && link->state == core::LinkState::Disconnected;
            },
            &refused))
            << refusal.what;
        EXPECT_NE(refused.link("QEV00532")->error.find(refusal.says), std::string::npos)
            << refusal.what << ": " << refused.link("QEV00532")->error;
    }
}

}  // namespace
