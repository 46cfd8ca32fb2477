// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/broker/mqtt_publisher.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "core/base/atomic_file.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"
#include "core/broker/mqtt_client.h"
#include "core/files/journal.h"
#include "core/files/recording_document.h"

namespace core {

namespace {

using Steady = std::chrono::steady_clock;

// How long the end waits for the broker to take the offline statuses.
constexpr auto closingGrace = std::chrono::seconds(2);

// A message built for the broker: a sample, in order behind the others of its thermometer.
struct Outgoing
{
    unsigned generation = 0;  // the recording it belongs to (a Clear starts another)
    long long seq = 0;
    std::string payload;
    int mid = 0;  // libmosquitto's message id while sent and not acknowledged
    bool acked = false;
};

std::string sideFileText(const std::string& topic, long long acknowledged)
{
    return "topic=" + topic + "\nacknowledged=" + std::to_string(acknowledged) + "\n";
}

}  // namespace

std::string brokerClientId(const BrokerConnection& connection, std::string_view serial)
{
    std::string stem = connection.clientId;
    if (stem.empty()) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::strcpy(host, "host");
        stem = std::string("qev-") + host;
    }
    return stem + "-" + std::string(serial);
}

std::optional<long long> readAcknowledged(const std::filesystem::path& journal,
                                          const std::string& topic)
{
    FileError error;
    const auto text =
        readRegularFile(journalSideFile(journal, journalPublishedSuffix), 4096, error);
    if (!text) return std::nullopt;
    std::string foundTopic;
    std::optional<long long> acknowledged;
    std::size_t begin = 0;
    while (begin < text->size()) {
        auto end = text->find('\n', begin);
        if (end == std::string::npos) end = text->size();
        const std::string_view line = std::string_view(*text).substr(begin, end - begin);
        begin = end + 1;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "topic") foundTopic = std::string(value);
        if (key == "acknowledged") {
            long long number = 0;
            const auto [last, code] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            if (code == std::errc() && last == value.data() + value.size() && number >= 0)
                acknowledged = number;
        }
    }
    if (foundTopic != topic) return std::nullopt;
    return acknowledged;
}

// One thermometer's connection. The owner's fields and the network thread's are apart; what
// both touch is under Impl::mutex_.
struct Link
{
    // Fixed when made.
    std::string serial;
    std::string sampleTopic;
    std::string statusTopic;
    std::string clientId;
    std::string willPayload;

    // --- shared (Impl::mutex_) ---
    std::deque<Outgoing> queue;  // built, in order, until acknowledged
    std::size_t sent = 0;        // entries of `queue` handed to the current connection
    std::string statusPayload;   // the retained online status to (re)send
    bool statusDirty = false;
    bool detached = false;  // the owner let go: offline, then close once the queue is sent
    bool closed = false;    // the network thread is done with it
    unsigned ackedGeneration = 0;
    long long acked = 0;  // the last acknowledged seq of ackedGeneration
    LinkStatus linkStatus;
    bool linkChanged = true;

    // --- the network thread's ---
    MqttPublisher::Impl* impl = nullptr;
    mosquitto* client = nullptr;
    bool connected = false;
    bool connackSeen = false;  // a CONNACK came: connackResult holds its code
    int connackResult = 0;
    bool lost = false;  // the client's connection went (its disconnect callback)
    Steady::time_point nextAttempt{};
    std::chrono::milliseconds retry{0};
    bool offlineSent = false;
    bool offlineAcked = false;
    int offlineMid = -1;
    bool closing = false;
    Steady::time_point closeBy{};
};

class MqttPublisher::Impl
{
public:
    Impl(BrokerConnection connection, PublisherOptions options);
    ~Impl();

    class Source;

    void attach(RecordingDocument& document, const PublishedThermometer& thermometer);
    void update(const RecordingDocument& document, const PublishedThermometer& thermometer);
    void detach(RecordingDocument& document);
    void pump();
    bool flush(std::chrono::milliseconds timeout);
    std::optional<LinkStatus> link(const std::string& serial) const;
    std::size_t unacknowledged() const;
    const BrokerConnection& connection() const { return connection_; }

    // The network thread is told to look (new messages, a new status, a detach, the end).
    void poke();

private:
    friend class Source;
    Source* sourceOf(const RecordingDocument& document) const;
    void build(Source& source, bool everything = false);
    void persist(Source& source, bool now);

    // --- the network thread ---
    void run();
    void connect(Link& link);
    void drop(Link& link, const std::string& why);
    bool send(Link& link);
    void closeLink(Link& link);
    static void onConnect(mosquitto*, void* object, int result);
    static void onDisconnect(mosquitto*, void* object, int result);
    static void onPublish(mosquitto*, void* object, int mid);
    void setLink(Link& link, LinkState state, const std::string& error, bool refused = false);
    void drop(Link& link, const std::string& why, bool refused);
    void wakeOwner();

    const BrokerConnection connection_;
    const PublisherOptions options_;
    std::vector<std::unique_ptr<Source>> sources_;  // the owner's
    std::map<std::string, LinkStatus> reported_;    // the owner's: what linkChanged said

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Link>> links_;  // under mutex_; the thread reads its copy
    bool stopping_ = false;
    std::atomic<bool> wakePending_{false};
    int event_ = -1;  // eventfd: the owner pokes the network thread
    std::thread thread_;
};

// The owner's side of a thermometer: it hears the document and builds the messages.
class MqttPublisher::Impl::Source final : public RecordingObserver
{
    Impl& impl_;
    RecordingDocument& document_;
    std::shared_ptr<Link> link_;

public:
    Source(Impl& impl, RecordingDocument& document, const PublishedThermometer& thermometer)
        : impl_(impl), document_(document), thermometer_(thermometer)
    {
        link_ = std::make_shared<Link>();
        link_->serial = thermometer.serial;
        const std::string& prefix = impl.connection_.url.prefix;
        link_->sampleTopic = sampleTopic(prefix, thermometer.serial);
        link_->statusTopic = statusTopic(prefix, thermometer.serial);
        link_->clientId = brokerClientId(impl.connection_, thermometer.serial);
        StatusMessage offline;
        offline.serial = thermometer.serial;
        link_->willPayload = formatStatusMessage(offline);
        recordingStart_ = document.clock().unixNow();
        generation_ = 1;
        acknowledgedBase_ = static_cast<long long>(document.recording().samples().size());
        // What the document holds now was recorded before: only what comes live is sent,
        // unless it is a recovered recording whose journal says what the broker has.
        resumeRecovered(document.recording().samples().size());
        document.addObserver(*this);
    }

    RecordingDocument& document() const { return document_; }
    const std::shared_ptr<Link>& link() const { return link_; }
    void setThermometer(const PublishedThermometer& thermometer)
    {
        thermometer_ = thermometer;
        statusDirty_ = true;
    }

    // Samples recorded, not yet built.
    struct Pending
    {
        std::size_t index = 0;  // in the recording's samples
        double time = 0;        // Unix time of the measurement
    };
    std::deque<Pending> pending;
    unsigned generation_ = 1;
    bool statusDirty_ = true;
    double recordingStart_ = 0;
    PublishedThermometer thermometer_;
    // What was last written beside the journal, and when.
    std::filesystem::path persistedJournal_;
    long long persisted_ = -1;
    Steady::time_point persistedAt_{};
    bool checkRecovery_ = false;
    // What counts as acknowledged of the current recording before the broker acknowledged any
    // of it: the samples it held when publishing began (never sent), or what a recovered
    // journal says.
    long long acknowledgedBase_ = 0;

    std::string statusText() const
    {
        StatusMessage status;
        status.online = true;
        status.serial = thermometer_.serial;
        status.program = thermometer_.program;
        status.version = thermometer_.version;
        status.pollPeriod = thermometer_.pollPeriod;
        status.unitT = thermometer_.unitT;
        status.factors = thermometer_.factors;
        status.recordingStart = recordingStart_;
        status.time = document_.clock().unixNow();
        return formatStatusMessage(status);
    }

    // A recovered recording with its acknowledged number beside the journal: the samples
    // after that number (of the first `count`) wait to be sent, at the times its header lines
    // give.
    void resumeRecovered(std::size_t count)
    {
        const Journal* journal = document_.journal();
        if (!document_.recovered() || !journal) return;
        const auto acknowledged = readAcknowledged(journal->path(), link_->sampleTopic);
        if (!acknowledged) return;
        const Recording& recording = document_.recording();
        const SampleSeries& samples = recording.samples();
        std::size_t index = 0;
        double headerTime = 0;
        PlainTime previous = recording.dayOrigin();
        PlainTime segmentOrigin = previous;
        count = std::min(count, samples.size());
        recording.lines().forEachLine([&](std::string_view line) {
            if (index >= count) return false;
            if (line.empty()) return true;
            if (line.front() == '>') {
                if (const auto header = parseSegmentHeader(line)) {
                    headerTime = unixTimeOfLocal(header->start).value_or(0);
                    segmentOrigin = previous;
                }
                return true;
            }
            const PlainTime x = samples[index].time;
            if (static_cast<long long>(index) >= *acknowledged)
                pending.push_back({index, headerTime + (x - segmentOrigin)});
            previous = x;
            ++index;
            return true;
        });
        acknowledgedBase_ = *acknowledged;
    }

private:
    void onSampleAppended(const Sample& /*sample*/, bool live) override
    {
        if (!live) return;
        const std::size_t index = document_.recording().samples().size() - 1;
        // A recovery's samples go before the first one recorded after it.
        if (checkRecovery_) {
            checkRecovery_ = false;
            resumeRecovered(index);
        }
        pending.push_back({index, document_.clock().unixNow()});
        impl_.build(*this);
        impl_.persist(*this, false);
    }
    void onCleared() override
    {
        // A new recording: its seq starts again at 1, and its status names its start.
        ++generation_;
        pending.clear();
        recordingStart_ = document_.clock().unixNow();
        statusDirty_ = true;
        persisted_ = -1;
        acknowledgedBase_ = 0;
        impl_.build(*this);
    }
    void onLoaded() override { checkRecovery_ = true; }
};

MqttPublisher::Impl::Impl(BrokerConnection connection, PublisherOptions options)
    : connection_(std::move(connection)), options_(std::move(options))
{
    initializeMosquitto();
    event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

MqttPublisher::Impl::~Impl()
{
    for (auto& source : sources_) persist(*source, true);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& link : links_) link->detached = true;
    }
    poke();
    thread_.join();
    // Each leaves its document (RecordingObserver's destructor).
    sources_.clear();
    if (event_ >= 0) ::close(event_);
}

void MqttPublisher::Impl::poke()
{
    const std::uint64_t one = 1;
    if (event_ >= 0) (void)!::write(event_, &one, sizeof one);
}

void MqttPublisher::Impl::wakeOwner()
{
    if (options_.wake && !wakePending_.exchange(true)) options_.wake();
}

MqttPublisher::Impl::Source* MqttPublisher::Impl::sourceOf(const RecordingDocument& document) const
{
    for (const auto& source : sources_)
        if (&source->document() == &document) return source.get();
    return nullptr;
}

void MqttPublisher::Impl::attach(RecordingDocument& document,
                                 const PublishedThermometer& thermometer)
{
    if (Source* source = sourceOf(document)) {
        source->setThermometer(thermometer);
        build(*source);
        return;
    }
    sources_.push_back(std::make_unique<Source>(*this, document, thermometer));
    {
        std::lock_guard lock(mutex_);
        links_.push_back(sources_.back()->link());
    }
    build(*sources_.back());
}

void MqttPublisher::Impl::update(const RecordingDocument& document,
                                 const PublishedThermometer& thermometer)
{
    if (Source* source = sourceOf(document)) {
        source->setThermometer(thermometer);
        build(*source);
    }
}

void MqttPublisher::Impl::detach(RecordingDocument& document)
{
    const auto it = std::find_if(sources_.begin(), sources_.end(), [&](const auto& source) {
        return &source->document() == &document;
    });
    if (it == sources_.end()) return;
    Source& source = **it;
    build(source, true);
    persist(source, true);
    document.removeObserver(source);
    {
        std::lock_guard lock(mutex_);
        source.link()->detached = true;
    }
    reported_.erase(source.link()->serial);
    sources_.erase(it);
    poke();
}

// Hands the next messages of `source` to the network thread: up to `window` ahead of the
// last acknowledged one, or `everything` still pending for a recording let go (nothing else
// would send the rest).
void MqttPublisher::Impl::build(Source& source, bool everything)
{
    if (source.checkRecovery_) {
        source.checkRecovery_ = false;
        source.resumeRecovered(source.document().recording().samples().size());
    }
    const Recording& recording = source.document().recording();
    const SampleSeries& samples = recording.samples();
    Link& link = *source.link();
    std::string status;
    if (source.statusDirty_) status = source.statusText();
    std::lock_guard lock(mutex_);
    if (!status.empty()) {
        link.statusPayload = std::move(status);
        link.statusDirty = true;
        source.statusDirty_ = false;
    }
    while (!source.pending.empty() && (everything || link.queue.size() < options_.window)) {
        const Source::Pending next = source.pending.front();
        source.pending.pop_front();
        if (next.index >= samples.size()) continue;
        const Sample& sample = samples[next.index];
        SampleMessage message;
        message.seq = static_cast<long long>(next.index) + 1;
        message.time = next.time;
        message.elapsed = recording.recordingTime(sample.time);
        message.values = sample.values;
        message.unitT = source.thermometer_.unitT;
        link.queue.push_back({source.generation_, message.seq, formatSampleMessage(message)});
    }
    poke();
}

// Keeps the acknowledged number of the recording's samples beside its journal: at most once
// a period, or `now`.
void MqttPublisher::Impl::persist(Source& source, bool now)
{
    const Journal* journal = source.document().journal();
    if (!journal) return;
    long long acked = 0;
    {
        std::lock_guard lock(mutex_);
        const Link& link = *source.link();
        acked = link.ackedGeneration == source.generation_ ? link.acked : source.acknowledgedBase_;
    }
    if (acked == source.persisted_ && journal->path() == source.persistedJournal_) return;
    const auto time = Steady::now();
    if (!now && time - source.persistedAt_ < options_.persistPeriod) return;
    std::string error;
    if (writeFileAtomically(journalSideFile(journal->path(), journalPublishedSuffix),
                            sideFileText(source.link()->sampleTopic, acked), &error,
                            NameOrigin::Program)) {
        source.persisted_ = acked;
        source.persistedJournal_ = journal->path();
    }
    source.persistedAt_ = time;
}

void MqttPublisher::Impl::pump()
{
    wakePending_ = false;
    for (auto& source : sources_) {
        build(*source);
        persist(*source, false);
    }
    // Link changes, reported on this thread.
    std::vector<std::pair<std::string, LinkStatus>> changes;
    {
        std::lock_guard lock(mutex_);
        for (auto& link : links_) {
            if (link->detached) continue;
            LinkStatus status = link->linkStatus;
            status.unacknowledged = link->queue.size();
            for (const auto& source : sources_)
                if (source->link() == link) status.unacknowledged += source->pending.size();
            const auto known = reported_.find(link->serial);
            if (known != reported_.end() && known->second.state == status.state &&
                known->second.error == status.error) {
                known->second.unacknowledged = status.unacknowledged;
                continue;
            }
            reported_[link->serial] = status;
            changes.emplace_back(link->serial, status);
        }
    }
    if (options_.linkChanged)
        for (const auto& [serial, status] : changes) options_.linkChanged(serial, status);
}

bool MqttPublisher::Impl::flush(std::chrono::milliseconds timeout)
{
    const auto until = Steady::now() + timeout;
    for (;;) {
        pump();
        if (unacknowledged() == 0) return true;
        if (Steady::now() >= until) return false;
        bool waiting = false;
        for (const auto& [serial, status] : reported_)
            if (status.unacknowledged > 0 && !status.refused) waiting = true;
        if (!waiting) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<LinkStatus> MqttPublisher::Impl::link(const std::string& serial) const
{
    const auto it = reported_.find(serial);
    if (it == reported_.end()) return std::nullopt;
    return it->second;
}

std::size_t MqttPublisher::Impl::unacknowledged() const
{
    std::size_t count = 0;
    for (const auto& source : sources_) count += source->pending.size();
    std::lock_guard lock(mutex_);
    for (const auto& link : links_) count += link->queue.size();
    return count;
}

// --- the network thread ---

void MqttPublisher::Impl::setLink(Link& link, LinkState state, const std::string& error,
                                  bool refused)
{
    {
        std::lock_guard lock(mutex_);
        if (link.linkStatus.state == state && link.linkStatus.error == error) return;
        link.linkStatus.state = state;
        link.linkStatus.error = error;
        // Connecting again keeps the last refusal in mind until the broker takes the link.
        if (state != LinkState::Connecting) link.linkStatus.refused = refused;
    }
    wakeOwner();
}

void MqttPublisher::Impl::connect(Link& link)
{
    std::string error;
    link.impl = this;
    link.connected = link.connackSeen = link.lost = false;
    link.client = newMosquittoClient(link.clientId, connection_, &link, &error);
    if (link.client) {
        mosquitto_connect_callback_set(link.client, onConnect);
        mosquitto_disconnect_callback_set(link.client, onDisconnect);
        mosquitto_publish_callback_set(link.client, onPublish);
        mosquitto_max_inflight_messages_set(link.client,
                                            static_cast<unsigned>(options_.inflight + 2));
        // The broker says offline for us when the connection dies without a goodbye.
        const int will = mosquitto_will_set(link.client, link.statusTopic.c_str(),
                                            static_cast<int>(link.willPayload.size()),
                                            link.willPayload.data(), 1, true);
        if (will != MOSQ_ERR_SUCCESS) error = mosquittoErrorText(will);
    }
    if (link.client && error.empty()) {
        const int result =
            mosquitto_connect_async(link.client, connection_.url.host.c_str(), connection_.url.port,
                                    connection_.keepAliveSeconds);
        if (result == MOSQ_ERR_SUCCESS) {
            setLink(link, LinkState::Connecting, link.linkStatus.error);
            return;
        }
        error = mosquittoErrorText(result);
    }
    drop(link, error);
}

void MqttPublisher::Impl::drop(Link& link, const std::string& why)
{
    drop(link, why, false);
}

// The connection failed or went (or the broker refused it): a new client after the back-off.
void MqttPublisher::Impl::drop(Link& link, const std::string& why, bool refused)
{
    if (link.client) {
        mosquitto_destroy(link.client);
        link.client = nullptr;
    }
    link.connected = false;
    {
        std::lock_guard lock(mutex_);
        // What was sent and not acknowledged goes again, in order, on the next connection.
        for (Outgoing& message : link.queue) message.mid = 0;
        link.sent = 0;
        link.statusDirty = !link.statusPayload.empty();
    }
    link.retry = link.retry.count() == 0 ? connection_.retryFirst
                                         : std::min(link.retry * 2, connection_.retryLongest);
    link.nextAttempt = Steady::now() + link.retry;
    setLink(link, LinkState::Disconnected, why.empty() ? "the connection was lost" : why, refused);
}

void MqttPublisher::Impl::onConnect(mosquitto*, void* object, int result)
{
    auto* link = static_cast<Link*>(object);
    link->connackSeen = true;
    link->connackResult = result;
}

void MqttPublisher::Impl::onDisconnect(mosquitto*, void* object, int)
{
    static_cast<Link*>(object)->lost = true;
}

// An acknowledgement (on this thread, inside mosquitto_loop_read): the message leaves the
// queue, with every acknowledged one before it, in order.
void MqttPublisher::Impl::onPublish(mosquitto*, void* object, int mid)
{
    auto* link = static_cast<Link*>(object);
    Impl& impl = *link->impl;
    bool taken = false;
    {
        std::lock_guard lock(impl.mutex_);
        if (mid == link->offlineMid) link->offlineAcked = true;
        for (std::size_t i = 0; i < link->sent && i < link->queue.size(); ++i)
            if (link->queue[i].mid == mid) {
                link->queue[i].acked = true;
                break;
            }
        while (!link->queue.empty() && link->queue.front().acked) {
            link->ackedGeneration = link->queue.front().generation;
            link->acked = link->queue.front().seq;
            link->queue.pop_front();
            if (link->sent > 0) --link->sent;
            taken = true;
        }
    }
    if (taken) impl.wakeOwner();
}

// Sends the status when it changed, then the queue's next messages up to the in-flight limit.
// False when the client lost its connection meanwhile. libmosquitto is called without the
// mutex held: it calls onPublish holding its own locks, and onPublish takes the mutex. Only
// this thread takes messages off the queue or counts them sent; the owner only appends.
bool MqttPublisher::Impl::send(Link& link)
{
    std::string status;
    {
        std::lock_guard lock(mutex_);
        if (link.statusDirty && !link.statusPayload.empty()) status = link.statusPayload;
    }
    if (!status.empty()) {
        const int result =
            mosquitto_publish(link.client, nullptr, link.statusTopic.c_str(),
                              static_cast<int>(status.size()), status.data(), 1, true);
        if (result != MOSQ_ERR_SUCCESS) return false;
        std::lock_guard lock(mutex_);
        // A status changed meanwhile goes next time.
        if (link.statusPayload == status) link.statusDirty = false;
    }
    for (;;) {
        std::string payload;
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            if (link.sent >= link.queue.size() || link.sent >= options_.inflight) break;
            index = link.sent;
            payload = link.queue[index].payload;
        }
        int mid = 0;
        const int result =
            mosquitto_publish(link.client, &mid, link.sampleTopic.c_str(),
                              static_cast<int>(payload.size()), payload.data(), 1, false);
        if (result != MOSQ_ERR_SUCCESS) return false;
        std::lock_guard lock(mutex_);
        link.queue[index].mid = mid;
        ++link.sent;
    }
    return true;
}

// A detached link: its last messages go, then a clean offline status and a goodbye; without a
// connection (or once the grace is over) it closes at once, and the broker's will has said
// offline already.
void MqttPublisher::Impl::closeLink(Link& link)
{
    const auto now = Steady::now();
    if (!link.closing) {
        link.closing = true;
        link.closeBy = now + closingGrace;
    }
    bool queueEmpty = false;
    {
        std::lock_guard lock(mutex_);
        queueEmpty = link.queue.empty();
    }
    const bool late = now >= link.closeBy;
    if (link.client && link.connected && !late) {
        if (!queueEmpty) return;  // still sending
        if (!link.offlineSent) {
            link.offlineSent = true;
            // Without the mutex (see send); the will's payload never changes.
            int mid = 0;
            const bool published =
                mosquitto_publish(link.client, &mid, link.statusTopic.c_str(),
                                  static_cast<int>(link.willPayload.size()),
                                  link.willPayload.data(), 1, true) == MOSQ_ERR_SUCCESS;
            std::lock_guard lock(mutex_);
            if (published)
                link.offlineMid = mid;
            else
                link.offlineAcked = true;
        }
        bool acked = false;
        {
            std::lock_guard lock(mutex_);
            acked = link.offlineAcked;
        }
        if (!acked) return;
        mosquitto_disconnect(link.client);
        // The DISCONNECT goes out before the socket closes.
        mosquitto_loop_write(link.client, 1);
    }
    if (link.client) {
        mosquitto_destroy(link.client);
        link.client = nullptr;
    }
    link.connected = false;
    std::lock_guard lock(mutex_);
    link.closed = true;
}

void MqttPublisher::Impl::run()
{
    std::vector<pollfd> fds;
    std::vector<Link*> polled;
    for (;;) {
        std::vector<std::shared_ptr<Link>> links;
        // The client IDs of links still closing: a new link of the same thermometer (the next
        // file's recording) connects only once the old one has said goodbye, so that the broker
        // takes the old one's last samples and offline status before the new one's online, and
        // never throws the old connection out for the new one's ID.
        std::vector<std::string> closing;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(links_, [](const auto& link) { return link->closed; });
            links = links_;
            stopping = stopping_;
            for (const auto& link : links_)
                if (link->detached) closing.push_back(link->clientId);
        }
        if (stopping && links.empty()) break;

        auto now = Steady::now();
        auto wakeAt = now + std::chrono::seconds(1);
        for (auto& link : links) {
            bool detached = false;
            {
                std::lock_guard lock(mutex_);
                detached = link->detached;
            }
            if (detached) {
                closeLink(*link);
                if (link->closing) wakeAt = std::min(wakeAt, link->closeBy);
                continue;
            }
            if (!link->client) {
                const bool predecessor =
                    std::find(closing.begin(), closing.end(), link->clientId) != closing.end();
                if (predecessor)
                    wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(20));
                else if (now >= link->nextAttempt)
                    connect(*link);
                else
                    wakeAt = std::min(wakeAt, link->nextAttempt);
            }
        }

        fds.clear();
        polled.clear();
        fds.push_back({event_, POLLIN, 0});
        for (auto& link : links) {
            if (!link->client) continue;
            const int socket = mosquitto_socket(link->client);
            if (socket < 0) continue;
            short events = POLLIN;
            if (mosquitto_want_write(link->client)) events |= POLLOUT;
            fds.push_back({socket, events, 0});
            polled.push_back(link.get());
        }
        now = Steady::now();
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now);
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait.count())));
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(event_, &count, sizeof count);
        }

        for (std::size_t i = 0; i < polled.size(); ++i) {
            Link& link = *polled[i];
            const short revents = fds[i + 1].revents;
            int result = MOSQ_ERR_SUCCESS;
            if (revents & (POLLIN | POLLERR | POLLHUP))
                result = mosquitto_loop_read(link.client, 1);
            if (result == MOSQ_ERR_SUCCESS && (revents & POLLOUT))
                result = mosquitto_loop_write(link.client, 1);
            if (result == MOSQ_ERR_SUCCESS) result = mosquitto_loop_misc(link.client);
            if (result != MOSQ_ERR_SUCCESS || link.lost) {
                // A refusal names its reason in the CONNACK, which came before the error.
                const bool refused = link.connackSeen && link.connackResult != 0;
                drop(link,
                     refused ? connackText(link.connackResult)
                     : result == MOSQ_ERR_SUCCESS || result == MOSQ_ERR_CONN_LOST
                         ? std::string("the connection was lost")
                         : mosquittoErrorText(result),
                     refused);
                link.connackSeen = false;
                continue;
            }
            if (link.connackSeen) {
                link.connackSeen = false;
                if (link.connackResult != 0) {
                    drop(link, connackText(link.connackResult), true);
                    continue;
                }
                link.connected = true;
                link.retry = std::chrono::milliseconds(0);
                {
                    std::lock_guard lock(mutex_);
                    link.sent = 0;
                    link.statusDirty = !link.statusPayload.empty();
                }
                setLink(link, LinkState::Connected, {});
            }
        }
        // New messages and statuses go out on every connection that stands.
        for (auto& link : links)
            if (link->client && link->connected && !link->closed && !send(*link))
                drop(*link, "the connection was lost");
    }
}

MqttPublisher::MqttPublisher(BrokerConnection connection, PublisherOptions options)
    : impl_(std::make_unique<Impl>(std::move(connection), std::move(options)))
{
}

MqttPublisher::~MqttPublisher() = default;

void MqttPublisher::attach(RecordingDocument& document, const PublishedThermometer& thermometer)
{
    impl_->attach(document, thermometer);
}

void MqttPublisher::update(const RecordingDocument& document,
                           const PublishedThermometer& thermometer)
{
    impl_->update(document, thermometer);
}

void MqttPublisher::detach(RecordingDocument& document)
{
    impl_->detach(document);
}

void MqttPublisher::pump()
{
    impl_->pump();
}

bool MqttPublisher::flush(std::chrono::milliseconds timeout)
{
    return impl_->flush(timeout);
}

std::optional<LinkStatus> MqttPublisher::link(const std::string& serial) const
{
    return impl_->link(serial);
}

std::size_t MqttPublisher::unacknowledged() const
{
    return impl_->unacknowledged();
}

const BrokerConnection& MqttPublisher::connection() const
{
    return impl_->connection();
}

}  // namespace core
