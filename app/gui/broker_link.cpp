// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_link.h"

#include <QCoreApplication>
#include <QTimer>

#include "secret_store.h"

#include <algorithm>

BrokerLink::BrokerLink(core::RecordingDocument& document, DeviceAccess& device, StatusLine& status,
                       SecretStore& secrets, QObject* parent)
    : QObject(parent), document_(document), device_(device), status_(status), secrets_(secrets)
{
    // The panel's count of waiting samples, and the acknowledged number beside the journal
    // while nothing is recorded.
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] {
        if (!publisher_) return;
        publisher_->pump();
        if (attached_)
            if (const auto link = publisher_->link(attachedSerial_.toStdString())) link_ = link;
        showLink();
    });
    timer->start();
}

BrokerLink::~BrokerLink()
{
    shutdown();
}

void BrokerLink::shutdown()
{
    publisher_.reset();
    attached_ = false;
}

QString BrokerLink::secretKeyOf(const core::BrokerSettings& settings)
{
    if (settings.user.empty()) return {};
    const auto url = core::parseBrokerUrl(settings.url);
    if (!url) return {};
    return SecretStore::keyOf(QString::fromStdString(settings.user),
                              QString::fromStdString(url->host), url->port);
}

std::optional<core::BrokerConnection> BrokerLink::connectionOf(const core::BrokerSettings& settings,
                                                               const QString& password,
                                                               QString* error)
{
    std::string why;
    const auto url = core::parseBrokerUrl(settings.url, &why);
    if (!url) {
        if (error)
            *error = tr("The broker's URL %1 cannot be used: %2")
                         .arg(QString::fromStdString(settings.url), QString::fromStdString(why));
        return std::nullopt;
    }
    core::BrokerConnection connection;
    connection.url = *url;
    // A prefix of its own replaces the URL's path.
    if (!settings.prefix.empty()) {
        const auto prefixed = core::parseBrokerUrl("mqtt://localhost/" + settings.prefix, &why);
        if (!prefixed) {
            if (error)
                *error =
                    tr("The topic prefix %1 cannot be used: %2")
                        .arg(QString::fromStdString(settings.prefix), QString::fromStdString(why));
            return std::nullopt;
        }
        connection.url.prefix = prefixed->prefix;
    }
    connection.clientId = settings.clientId;
    connection.username = settings.user;
    connection.password = password.toStdString();
    connection.caFile = settings.caFile;
    connection.certFile = settings.certFile;
    connection.keyFile = settings.keyFile;
    return connection;
}

void BrokerLink::apply(const core::BrokerSettings& settings, int pollTime, bool reconnect)
{
    const bool samePoll = pollTime == pollTime_;
    pollTime_ = pollTime;
    if (!reconnect && settings == settings_ && (publisher_ || !settings.publish)) {
        if (!samePoll && publisher_ && attached_) publisher_->update(document_, thermometer());
        return;
    }
    settings_ = settings;
    const unsigned generation = ++generation_;
    shutdown();
    link_.reset();
    if (!settings.publish || settings.url.empty()) {
        showLink();
        return;
    }
    const QString key = secretKeyOf(settings);
    if (key.isEmpty()) {
        if (const auto connection = connectionOf(settings, {}, nullptr))
            start(*connection);
        else {
            QString error;
            connectionOf(settings, {}, &error);
            emit problem(error);
        }
        showLink();
        return;
    }
    secrets_.read(key, [this, generation](QString password, QString error) {
        if (generation != generation_) return;
        if (!error.isEmpty())
            emit problem(tr("The broker's password could not be read from the desktop's secret "
                            "store (%1); connecting without it.")
                             .arg(error));
        QString why;
        if (const auto connection = connectionOf(settings_, password, &why))
            start(*connection);
        else
            emit problem(why);
        showLink();
    });
}

void BrokerLink::start(const core::BrokerConnection& connection)
{
    core::PublisherOptions options;
    options.wake = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (publisher_) publisher_->pump();
            },
            Qt::QueuedConnection);
    };
    options.linkChanged = [this](const std::string&, const core::LinkStatus& status) {
        link_ = status;
        showLink();
    };
    publisher_ = std::make_unique<core::MqttPublisher>(connection, options);
    attachIfRecording();
    publishRecordings();
}

core::PublishedThermometer BrokerLink::thermometer() const
{
    core::PublishedThermometer thermometer;
    thermometer.serial = attachedSerial_.toStdString();
    thermometer.program = "QevGraph";
    thermometer.version = QEV_VERSION;
    thermometer.pollPeriod = pollTime_;
    thermometer.unitT = unit_.isEmpty() ? "C" : unit_.toStdString();
    thermometer.factors = factors_;
    return thermometer;
}

// The document is published as the thermometer that records it; another thermometer's
// recording is another topic.
void BrokerLink::attachIfRecording()
{
    if (!publisher_ || !recording_) return;
    const QString serial = device_.selectedSerial();
    if (serial.isEmpty() || !core::isTopicLevel(serial.toStdString())) return;
    if (attached_ && serial != attachedSerial_) {
        publisher_->detach(document_);
        attached_ = false;
    }
    attachedSerial_ = serial;
    publisher_->attach(document_, thermometer());
    attached_ = true;
    // What the status names, read now where no page holds it.
    if (device_.selectedHandle() == 0) return;
    if (unit_.isEmpty() && (!settingsEmpty_ || settingsEmpty_())) device_.session().readSettings();
    for (int channel = 1; channel <= 2; ++channel)
        if (!factors_[static_cast<std::size_t>(channel - 1)] &&
            (!factorsEmpty_ || factorsEmpty_(channel)))
            device_.session().readChannelFactors(channel);
}

void BrokerLink::recordingChanged(bool recording)
{
    recording_ = recording;
    if (recording) attachIfRecording();
}

void BrokerLink::selectionChanged()
{
    unit_.clear();
    factors_ = {};
    if (recording_) attachIfRecording();
}

namespace {

QString unitOf(const core::DeviceSettings& settings)
{
    const QString unit = QString::fromStdString(settings.temperatureUnit).toUpper();
    return unit == QLatin1String("F") ? unit : QStringLiteral("C");
}

}  // namespace

void BrokerLink::settingsRead(const core::DeviceSettings& settings, QevHandle handle)
{
    if (Recording* recording = recordingOf(handle)) {
        recording->unit = unitOf(settings);
        if (publisher_) publisher_->update(*recording->document, thermometerOf(*recording));
    }
    if (handle != device_.selectedHandle()) return;
    unit_ = unitOf(settings);
    if (publisher_ && attached_) publisher_->update(document_, thermometer());
}

void BrokerLink::factorsRead(int channel, const core::ChannelFactors& factors, QevHandle handle)
{
    if (channel < 1 || channel > 2) return;
    const auto index = static_cast<std::size_t>(channel - 1);
    if (Recording* recording = recordingOf(handle)) {
        recording->factors[index] = factors;
        if (publisher_) publisher_->update(*recording->document, thermometerOf(*recording));
    }
    if (handle != device_.selectedHandle()) return;
    factors_[index] = factors;
    if (publisher_ && attached_) publisher_->update(document_, thermometer());
}

BrokerLink::Recording* BrokerLink::recordingOf(QevHandle handle)
{
    if (handle == 0) return nullptr;
    for (Recording& recording : recordings_)
        if (recording.device->selectedHandle() == handle) return &recording;
    return nullptr;
}

core::PublishedThermometer BrokerLink::thermometerOf(const Recording& recording) const
{
    core::PublishedThermometer thermometer;
    thermometer.serial = recording.serial.toStdString();
    thermometer.program = "QevGraph";
    thermometer.version = QEV_VERSION;
    thermometer.pollPeriod = pollTime_;
    thermometer.unitT = recording.unit.isEmpty() ? "C" : recording.unit.toStdString();
    thermometer.factors = recording.factors;
    return thermometer;
}

void BrokerLink::attachRecording(core::RecordingDocument& document, const QString& serial,
                                 DeviceAccess& device)
{
    if (!core::isTopicLevel(serial.toStdString())) return;
    detachRecording(document);
    recordings_.push_back({&document, serial, &device, {}, {}});
    if (publisher_) publisher_->attach(document, thermometerOf(recordings_.back()));
    readThermometer(recordings_.back());
}

// Its own session answers here; the window's (the selected thermometer) through the pages'
// completions, which the window hands on (settingsRead, factorsRead).
void BrokerLink::readThermometer(Recording& recording)
{
    if (!publisher_ || recording.device->selectedHandle() == 0) return;
    core::RecordingDocument* document = recording.document;
    const auto handler = [this, document](const core::Completion& done) {
        for (const Recording& known : recordings_)
            if (known.document == document) {
                if (done.result != 0) break;
                if (const auto* settings = done.record<core::DeviceSettings>())
                    settingsRead(*settings, done.handle);
                if (const auto* factors = done.record<core::ChannelFactors>())
                    factorsRead(done.id == core::CompletionId::ReadChannelFactors1 ? 1 : 2,
                                *factors, done.handle);
                break;
            }
        return FailureReport::Own;
    };
    for (const auto id : {core::CompletionId::ReadSettings, core::CompletionId::ReadChannelFactors1,
                          core::CompletionId::ReadChannelFactors2})
        recording.device->setCompletionHandler(id, handler);
    recording.device->session().readSettings();
    recording.device->session().readChannelFactors(1);
    recording.device->session().readChannelFactors(2);
}

void BrokerLink::detachRecording(core::RecordingDocument& document)
{
    const auto it = std::find_if(recordings_.begin(), recordings_.end(),
                                 [&](const Recording& r) { return r.document == &document; });
    if (it == recordings_.end()) return;
    if (publisher_) publisher_->detach(document);
    recordings_.erase(it);
}

void BrokerLink::publishRecordings()
{
    for (Recording& recording : recordings_) {
        publisher_->attach(*recording.document, thermometerOf(recording));
        readThermometer(recording);
    }
}

void BrokerLink::setPagesEmpty(std::function<bool()> settingsEmpty,
                               std::function<bool(int)> factorsEmpty)
{
    settingsEmpty_ = std::move(settingsEmpty);
    factorsEmpty_ = std::move(factorsEmpty);
}

QString BrokerLink::linkText(const core::LinkStatus& status)
{
    QString text;
    switch (status.state) {
        case core::LinkState::Connecting:
            text = tr("MQTT: connecting");
            break;
        case core::LinkState::Connected:
            text = tr("MQTT: connected");
            break;
        case core::LinkState::Disconnected:
            text = tr("MQTT: disconnected (%1)").arg(QString::fromStdString(status.error));
            break;
    }
    if (status.unacknowledged > 0) text += tr(", samples waiting: %1").arg(status.unacknowledged);
    return text;
}

QString BrokerLink::panelText() const
{
    if (!settings_.publish || settings_.url.empty()) return {};
    if (!publisher_) return tr("MQTT: not connected");
    if (!link_)
        return recording_ || attached_ ? tr("MQTT: connecting") : tr("MQTT: waiting for Record");
    return linkText(*link_);
}

void BrokerLink::showLink()
{
    status_.setStatusText(StatusPanel::Broker, panelText());
}

void BrokerLink::retranslate()
{
    showLink();
}
