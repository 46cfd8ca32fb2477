// SPDX-License-Identifier: GPL-3.0-or-later
// RemoteView: a thermometer recorded by another program (another window, qevctl record --mqtt or
// publish) seen through the broker: QevGraph --remote URL/PREFIX/SERIAL, or File -> Open remote
// thermometer. It subscribes to PREFIX/SERIAL/status and PREFIX/SERIAL/sample and puts every
// sample into the window's recording document as it arrives, so that the chart and the Values
// page show it live and Save, Export and the journal work as for a recording. It shows what
// comes from the retained status onward (the broker keeps no samples for a newcomer).
//
// A segment begins with the first sample (its header names the remote thermometer and the time
// it arrived) and holds the publisher's spacing: a sample's chart time is the segment's start
// plus its elapsed time since the segment's first sample. A sample repeated (QoS 1) is dropped by
// its seq; a new recording at the publisher (seq again from 1, later times) begins a new
// segment.
//
// The subscriber's thread hands each message to the user-interface thread, where everything
// here runs; the window shows the panels' texts on `changed`.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "core/broker/mqtt_subscriber.h"
#include "core/device/broker_messages.h"
#include "core/files/recording_document.h"

class RemoteView final : public QObject, private core::RecordingObserver
{
    Q_OBJECT

public:
    // `document` must outlive it.
    explicit RemoteView(core::RecordingDocument& document, QObject* parent = nullptr);
    ~RemoteView() override;

    // Subscribes to the thermometer `url` names through `connection` (its url's host, port and
    // TLS are replaced by those of `url`); the document goes live. Replaces a view open before.
    void open(const core::BrokerUrl& url, core::BrokerConnection connection);
    // Unsubscribes; the document keeps what arrived. Once closed, it touches the document no
    // more (it may go first).
    void close();

    bool active() const { return subscriber_ != nullptr; }
    const core::BrokerUrl& url() const { return url_; }
    // The last status the thermometer's publisher sent (online or offline), if any.
    const std::optional<core::StatusMessage>& status() const { return status_; }
    // The Broker panel's text.
    QString panelText() const;
    // The Device panel's text: "Remote thermometer: SERIAL".
    QString deviceText() const;

signals:
    // The link or the thermometer's status changed (the panels follow).
    void changed();

private:
    void received(const core::ReceivedMessage& message);
    void sample(const core::SampleMessage& message);
    void onCleared() override;

    core::RecordingDocument& document_;
    bool observing_ = false;
    core::BrokerUrl url_;
    std::unique_ptr<core::MqttSubscriber> subscriber_;
    core::LinkStatus link_;
    std::optional<core::StatusMessage> status_;
    std::string sampleTopic_;
    std::string statusTopic_;

    // The current segment: its first sample's chart time and elapsed time, and the last sample.
    bool inSegment_ = false;
    core::PlainTime segmentX_ = 0;
    double segmentElapsed_ = 0;
    long long lastSeq_ = 0;
    double lastTime_ = 0;
};
