// SPDX-License-Identifier: GPL-3.0-or-later
// A subscriber: the other end of the publisher, for the window's remote view of a thermometer
// and for tests and benchmarks that check what reached the broker. It subscribes to its topics
// (QoS 1) on every connection, reconnects with back-off, and hands each message to a handler.
//
// Threads: libmosquitto's own network thread calls the handlers; the owner copies what it needs
// and hands it to its own thread (the window posts it to its event loop).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/broker/mqtt_publisher.h"

namespace core {

struct ReceivedMessage
{
    std::string topic;
    std::string payload;
    bool retained = false;
};

struct SubscriberOptions
{
    std::vector<std::string> topics;  // filters; "+" and "#" allowed
    // The broker keeps the subscription and what arrives while the subscriber is away (with a
    // broker that keeps its sessions, across its restart too); needs a fixed client id.
    bool persistentSession = false;
    std::function<void(const ReceivedMessage&)> message;
    std::function<void(const LinkStatus&)> linkChanged;
};

class MqttSubscriber
{
public:
    // Connects at once (a failure is retried); `clientId` empty: "qev-<host>-view-<pid>".
    MqttSubscriber(BrokerConnection connection, std::string clientId, SubscriberOptions options);
    // Disconnects and stops the network thread; no handler runs after it returns.
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // The link's state now.
    LinkStatus link() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace core
