// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl's link to an MQTT broker (record --mqtt, publish --mqtt): the options, the password
// from a file only its owner may read or from QEV_MQTT_PASSWORD (never from the command line,
// where every user sees it in the process list), and the publisher of the recording.
#pragma once

#include <memory>
#include <string>

#include "core/files/recording_document.h"

namespace cli {

class Session;

struct BrokerOptions
{
    std::string url;  // --mqtt URL; empty: no broker
    std::string clientId;
    std::string user;
    std::string passwordFile;
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// The environment variable that may hold the broker's password.
inline constexpr const char* passwordVariable = "QEV_MQTT_PASSWORD";

// How long the end of a run waits for the broker to acknowledge what is left.
inline constexpr double brokerLinger = 10;  // seconds

// The broker of a run: publishes the documents attached, reports its link's changes as events,
// and is pumped while the run waits. Built by openBroker.
class Broker
{
public:
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Publishes `document` as the thermometer `serial` that `session` talks to (its unit and
    // factors are read now); `interval`: the poll period.
    void attach(core::RecordingDocument& document, const std::string& serial, Session& session,
                double interval);
    void detach(core::RecordingDocument& document);
    // The end of the run: waits up to brokerLinger for the acknowledgements; reports what was
    // left unacknowledged (`where`: where the samples stay). True when nothing was left.
    bool finish(const std::string& where);

    struct Impl;
    explicit Broker(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// The broker the options name, its password read; null when none is asked for. A bad URL, a
// password file others may read or that cannot be read is reported (exit code in `exitCode`)
// and gives null too, and so does any URL where qevctl was built without MQTT (Windows).
std::unique_ptr<Broker> openBroker(const BrokerOptions& options, int& exitCode);

}  // namespace cli
