// SPDX-License-Identifier: GPL-3.0-or-later
// The publisher: every sample recorded live in a recording document goes to an MQTT broker as
// one message on PREFIX/SERIAL/sample (broker_messages.h), QoS 1, in order, and a retained
// PREFIX/SERIAL/status says online while the thermometer's connection stands (the broker's
// last will, or a clean end, says offline). One publisher per process holds every recorded
// thermometer: the window's document, or each of qevctl record's; each thermometer has its
// own connection to the broker, so that its last will is its own.
//
// Nothing is lost when the broker or the network goes away: a message leaves the publisher's
// hands only once the broker has acknowledged it (PUBACK). Until then the recording itself
// (what its journal holds, line for line) is the store: the publisher keeps a cursor per
// thermometer, builds at most `window` messages ahead of the last acknowledged one, and after
// a reconnect (with back-off) sends every message not acknowledged, from the oldest, before
// anything newer. The last acknowledged sequence number is kept beside the recording's journal
// (journalSideFile(journal, journalPublishedSuffix): "topic=...", "acknowledged=N"), so that a
// recording recovered after a crash sends what the broker never acknowledged; a recording
// loaded from a file, or recovered without that file, publishes only what is recorded from then
// on. A subscriber that keeps what it receives therefore sees every sequence number; QoS 1 may
// repeat one whose acknowledgement the broker sent but the network lost (keep the last seq).
//
// Threads: the owner's (the documents' thread) calls everything here, and the observers hear
// the documents on it; the messages are built there. One network thread of the publisher runs
// every connection (libmosquitto, one client per thermometer, on its own poll loop): connects,
// sends, takes the acknowledgements. The owner calls pump() often enough (the window when
// `wake` asks, qevctl while it waits): it hands the next messages to the network thread, keeps
// the acknowledged number beside the journal (at most once a second), and reports link changes
// through `linkChanged`, on the owner's thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/device/broker_messages.h"
#include "core/device/protocol.h"

namespace core {

class RecordingDocument;

// How to reach the broker.
struct BrokerConnection
{
    BrokerUrl url;
    // The client identifier's stem: each thermometer's connection is "<clientId>-<serial>"
    // (one publisher per serial at a time; a second with the same name takes the broker from
    // the first). Empty: "qev-<host name>".
    std::string clientId;
    std::string username;  // empty: none (and no password)
    std::string password;
    // TLS (mqtts://): the CA certificates to trust (a file; empty: the system's, in
    // /etc/ssl/certs), and optionally a client certificate with its key (PEM, not encrypted).
    // The broker's certificate must match its host name.
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    int keepAliveSeconds = 30;
    // Reconnecting: the first wait, doubled after each failure up to the longest.
    std::chrono::milliseconds retryFirst{500};
    std::chrono::milliseconds retryLongest{std::chrono::seconds(30)};
};

// The client identifier of a thermometer's connection.
std::string brokerClientId(const BrokerConnection& connection, std::string_view serial);

// A connection's state, as the status bar and qevctl's events show it.
enum class LinkState {
    Connecting,    // the first attempt, or again after a failure
    Connected,     // the broker took the connection
    Disconnected,  // lost or refused: a new attempt follows (`error` says why)
};

struct LinkStatus
{
    LinkState state = LinkState::Connecting;
    std::string error;               // why the last attempt failed or the link went
    bool refused = false;            // the broker refused it (user, password, rights)
    std::size_t unacknowledged = 0;  // samples recorded and not yet acknowledged
    bool operator==(const LinkStatus&) const = default;
};

// What a thermometer's status says, besides its state and serial.
struct PublishedThermometer
{
    std::string serial;
    std::string program;  // "QevGraph", "qevctl"
    std::string version;
    double pollPeriod = 0;  // seconds
    std::string unitT = "C";
    std::array<std::optional<ChannelFactors>, 2> factors;
};

struct PublisherOptions
{
    // Called on the network thread when the owner should call pump() soon (a link changed, the
    // broker acknowledged messages and more wait); at most once until pump runs. May be empty
    // when the owner pumps on its own.
    std::function<void()> wake;
    // A thermometer's link changed (state or error), called from pump() on the owner's thread.
    std::function<void(const std::string& serial, const LinkStatus& status)> linkChanged;
    // Messages built ahead of the last acknowledged one, per thermometer, and sent before an
    // acknowledgement: the memory a long outage costs beyond the recording is its number of
    // samples times 16 bytes.
    std::size_t window = 1000;
    std::size_t inflight = 100;
    // How often at most the acknowledged number is written beside the journal.
    std::chrono::milliseconds persistPeriod{std::chrono::seconds(1)};
};

class MqttPublisher
{
public:
    // Starts the network thread; no connection until a document is attached.
    explicit MqttPublisher(BrokerConnection connection, PublisherOptions options = {});
    // Says offline on every connection that stands (waiting at most about two seconds for the
    // broker), writes the acknowledged numbers beside the journals and stops the thread.
    // Messages not acknowledged stay unsent; the journals hold them.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Publishes what `document` records live from now on as `thermometer` (and, for a
    // recording recovered with its acknowledged number beside the journal, what it holds
    // after that number). The document must outlive attach..detach. A document already
    // attached only takes the new description (as update).
    void attach(RecordingDocument& document, const PublishedThermometer& thermometer);
    // The status anew (a new poll period, factors read, another unit).
    void update(const RecordingDocument& document, const PublishedThermometer& thermometer);
    // Stops publishing the document: its connection says offline and closes once the messages
    // built for it are sent (flush first to wait for them). A document attached for the same
    // thermometer meanwhile (the next file's) connects once that connection has closed, so
    // that the broker hears the old recording to its end before the new one begins.
    void detach(RecordingDocument& document);

    // The owner's share of the work (see above). Cheap when nothing changed.
    void pump();
    // Pumps until every sample recorded is acknowledged, or `timeout` passes, or the broker
    // refused every connection that still has samples to send (a wrong password does not
    // heal by waiting); true when all were acknowledged. For the end of a run.
    bool flush(std::chrono::milliseconds timeout);

    // The link of the thermometer `serial` (its last state reported to the owner).
    std::optional<LinkStatus> link(const std::string& serial) const;
    // Samples recorded and not acknowledged, of all thermometers.
    std::size_t unacknowledged() const;
    const BrokerConnection& connection() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// What a journal's side file says the broker acknowledged: the last sequence number of
// `topic`'s recording; nothing without the file or for another topic.
std::optional<long long> readAcknowledged(const std::filesystem::path& journal,
                                          const std::string& topic);

}  // namespace core
