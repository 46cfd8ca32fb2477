// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote_view.h"

#include <QMetaObject>

#include "broker_link.h"

RemoteView::RemoteView(core::RecordingDocument& document, QObject* parent)
    : QObject(parent), document_(document)
{
}

RemoteView::~RemoteView()
{
    close();
}

void RemoteView::open(const core::BrokerUrl& url, core::BrokerConnection connection)
{
    close();
    url_ = url;
    const std::string prefix = url.prefix;
    connection.url.tls = url.tls;
    connection.url.host = url.host;
    connection.url.port = url.port;
    connection.url.prefix = prefix;
    sampleTopic_ = core::sampleTopic(prefix, url.serial);
    statusTopic_ = core::statusTopic(prefix, url.serial);
    status_.reset();
    link_ = {};
    inSegment_ = false;
    lastSeq_ = 0;
    lastTime_ = 0;
    document_.addObserver(*this);
    observing_ = true;
    document_.setLive(true);

    core::SubscriberOptions options;
    options.topics = {statusTopic_, sampleTopic_};
    // Copied on the subscriber's thread, handled on this one.
    options.message = [this](const core::ReceivedMessage& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { received(message); }, Qt::QueuedConnection);
    };
    options.linkChanged = [this](const core::LinkStatus& status) {
        QMetaObject::invokeMethod(
            this,
            [this, status] {
                link_ = status;
                emit changed();
            },
            Qt::QueuedConnection);
    };
    subscriber_ = std::make_unique<core::MqttSubscriber>(std::move(connection), std::string(),
                                                         std::move(options));
    emit changed();
}

void RemoteView::close()
{
    // After this no handler runs; what it queued here finds its receiver's state as left.
    subscriber_.reset();
    // Once only: the window closes the view before its document goes, and the destructor
    // comes later.
    if (!observing_) return;
    observing_ = false;
    if (document_.live()) document_.setLive(false);
    document_.removeObserver(*this);
}

void RemoteView::received(const core::ReceivedMessage& message)
{
    if (!subscriber_) return;
    if (message.topic == statusTopic_) {
        if (auto status = core::parseStatusMessage(message.payload)) {
            status_ = std::move(status);
            emit changed();
        }
        return;
    }
    if (message.topic != sampleTopic_) return;
    if (const auto parsed = core::parseSampleMessage(message.payload)) sample(*parsed);
}

void RemoteView::sample(const core::SampleMessage& message)
{
    if (inSegment_ && message.seq <= lastSeq_) {
        // Repeated (QoS 1), unless later: the publisher began a new recording.
        if (message.time <= lastTime_) return;
        inSegment_ = false;
    }
    if (!inSegment_) {
        document_.beginSegment();
        document_.addSegmentHeader(url_.serial);
        segmentX_ = document_.recording().sampleTime();
        segmentElapsed_ = message.elapsed;
        inSegment_ = true;
    }
    lastSeq_ = message.seq;
    lastTime_ = message.time;
    document_.recordSampleAt(segmentX_ + (message.elapsed - segmentElapsed_), message.values);
}

// A Clear: the next sample begins a segment of its own.
void RemoteView::onCleared()
{
    inSegment_ = false;
    lastSeq_ = 0;
    lastTime_ = 0;
}

QString RemoteView::panelText() const
{
    if (!subscriber_) return {};
    QString text = BrokerLink::linkText(link_);
    if (status_ && !status_->online) text += tr("; the thermometer is offline");
    return text;
}

QString RemoteView::deviceText() const
{
    return tr("Remote thermometer: %1").arg(QString::fromStdString(url_.serial));
}
