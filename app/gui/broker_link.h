// SPDX-License-Identifier: GPL-3.0-or-later
// BrokerLink: the window's publisher. While App settings say "Publish to a broker" ([MQTT] of
// qev.ini), every sample the window records live goes to that broker as the selected
// thermometer's (core::MqttPublisher: PREFIX/SERIAL/sample, the retained status, QoS 1, nothing
// lost while the broker is away, the acknowledged number beside the journal); the password
// comes from the desktop's secret store (SecretStore). The Broker panel of the status bar shows
// the link.
//
// The status names the thermometer's unit and factors as the pages last read them (every
// successful read is heard); when recording starts and the Settings or Calibration page holds
// nothing of this thermometer (nothing read, nothing typed), the link reads them itself, which
// fills those fields as their Read buttons would. A unit never read is published as "C".
//
// Everything runs on the user-interface thread; the publisher's network thread only wakes it.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/broker/mqtt_publisher.h"
#include "core/files/recording_document.h"
#include "core/files/settings.h"
#include "page.h"

class SecretStore;

class BrokerLink final : public QObject
{
    Q_OBJECT

public:
    // All must outlive it; `shutdown` must run before the document goes.
    BrokerLink(core::RecordingDocument& document, DeviceAccess& device, StatusLine& status,
               SecretStore& secrets, QObject* parent = nullptr);
    ~BrokerLink() override;

    // The settings of App settings (start-up, after OK): a new publisher when the broker or how
    // to reach it changed, or with `reconnect` (a new password), its password read from the
    // secret store first; none while publishing is off. `pollTime`: the poll period the
    // status names.
    void apply(const core::BrokerSettings& settings, int pollTime, bool reconnect = false);
    // The window ends: the publisher says offline and stops (the journal keeps what the broker
    // did not acknowledge).
    void shutdown();

    // Record started or stopped; another thermometer was selected (while recording, its
    // samples go to its own topic).
    void recordingChanged(bool recording);
    void selectionChanged();
    // What the pages read of the thermometer `handle` (the selected one, through the window's
    // session).
    void settingsRead(const core::DeviceSettings& settings, QevHandle handle);
    void factorsRead(int channel, const core::ChannelFactors& factors, QevHandle handle);

    // Record all: each thermometer's recording is published as that thermometer while it
    // lasts (with the window's own recording, if any). Its unit and factors are read through
    // `device` (the window's session for the selected thermometer: its pages' fields fill as
    // their Read buttons would).
    void attachRecording(core::RecordingDocument& document, const QString& serial,
                         DeviceAccess& device);
    void detachRecording(core::RecordingDocument& document);
    // Whether the Settings page, and the Calibration page for a channel, hold nothing (the
    // link may read them itself then).
    void setPagesEmpty(std::function<bool()> settingsEmpty, std::function<bool(int)> factorsEmpty);

    bool publishing() const { return publisher_ != nullptr; }
    core::MqttPublisher* publisher() const { return publisher_.get(); }
    // The Broker panel's text (empty when not publishing).
    QString panelText() const;
    void retranslate();

    // The connection [MQTT] describes, with `password`; nothing, with the reason in `error`,
    // for a URL that cannot be read.
    static std::optional<core::BrokerConnection> connectionOf(const core::BrokerSettings& settings,
                                                              const QString& password,
                                                              QString* error = nullptr);
    // The secret store's key of the password [MQTT] needs (empty without a user).
    static QString secretKeyOf(const core::BrokerSettings& settings);
    // The panel's text for a link.
    static QString linkText(const core::LinkStatus& status);

signals:
    // Something the user must hear of (a URL that cannot be read, no secret store).
    void problem(const QString& text);

private:
    void start(const core::BrokerConnection& connection);
    void attachIfRecording();
    core::PublishedThermometer thermometer() const;
    // A Record all recording and what is known of its thermometer.
    struct Recording
    {
        core::RecordingDocument* document = nullptr;
        QString serial;
        DeviceAccess* device = nullptr;
        QString unit;  // empty: never read ("C" is published)
        std::array<std::optional<core::ChannelFactors>, 2> factors;
    };
    core::PublishedThermometer thermometerOf(const Recording& recording) const;
    Recording* recordingOf(QevHandle handle);
    void readThermometer(Recording& recording);
    void publishRecordings();
    void showLink();

    core::RecordingDocument& document_;
    DeviceAccess& device_;
    StatusLine& status_;
    SecretStore& secrets_;
    core::BrokerSettings settings_;
    int pollTime_ = 1;
    // Changes with each apply: a password read for older settings is dropped.
    unsigned generation_ = 0;
    std::unique_ptr<core::MqttPublisher> publisher_;
    bool attached_ = false;
    QString attachedSerial_;
    bool recording_ = false;
    std::optional<core::LinkStatus> link_;
    QString unit_;  // "C", "F"; empty: never read
    std::array<std::optional<core::ChannelFactors>, 2> factors_;
    std::vector<Recording> recordings_;
    std::function<bool()> settingsEmpty_;
    std::function<bool(int)> factorsEmpty_;
};
