// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/broker/mqtt_subscriber.h"

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "core/broker/mqtt_client.h"

namespace core {

class MqttSubscriber::Impl
{
public:
    Impl(BrokerConnection connection, std::string clientId, SubscriberOptions options)
        : connection_(std::move(connection)), options_(std::move(options))
    {
        if (clientId.empty())
            clientId = brokerClientId(connection_, "view-" + std::to_string(::getpid()));
        std::string error;
        client_ =
            newMosquittoClient(clientId, connection_, this, &error, options_.persistentSession);
        if (!client_) {
            setLink(LinkState::Disconnected, error);
            return;
        }
        mosquitto_connect_callback_set(client_, onConnect);
        mosquitto_disconnect_callback_set(client_, onDisconnect);
        mosquitto_message_callback_set(client_, onMessage);
        const auto seconds = [](std::chrono::milliseconds time) {
            return static_cast<unsigned>(std::max<long long>(
                1, std::chrono::duration_cast<std::chrono::seconds>(time).count()));
        };
        mosquitto_reconnect_delay_set(client_, seconds(connection_.retryFirst),
                                      seconds(connection_.retryLongest), true);
        setLink(LinkState::Connecting, {});
        const int result =
            mosquitto_connect_async(client_, connection_.url.host.c_str(), connection_.url.port,
                                    connection_.keepAliveSeconds);
        if (result != MOSQ_ERR_SUCCESS)
            setLink(LinkState::Disconnected, mosquittoErrorText(result));
        // The network thread retries a failed first attempt as it does a lost connection.
        mosquitto_loop_start(client_);
    }

    ~Impl()
    {
        if (!client_) return;
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }

    LinkStatus link() const
    {
        std::lock_guard lock(mutex_);
        return link_;
    }

private:
    void setLink(LinkState state, const std::string& error)
    {
        LinkStatus status;
        {
            std::lock_guard lock(mutex_);
            if (link_.state == state && link_.error == error) return;
            link_.state = state;
            link_.error = error;
            status = link_;
        }
        if (options_.linkChanged) options_.linkChanged(status);
    }

    static void onConnect(mosquitto* client, void* object, int result)
    {
        auto& impl = *static_cast<Impl*>(object);
        if (result != 0) {
            impl.setLink(LinkState::Disconnected, connackText(result));
            return;
        }
        for (const std::string& topic : impl.options_.topics)
            mosquitto_subscribe(client, nullptr, topic.c_str(), 1);
        impl.setLink(LinkState::Connected, {});
    }

    static void onDisconnect(mosquitto*, void* object, int result)
    {
        auto& impl = *static_cast<Impl*>(object);
        impl.setLink(LinkState::Disconnected,
                     result == 0 ? std::string() : std::string("the connection was lost"));
    }

    static void onMessage(mosquitto*, void* object, const mosquitto_message* message)
    {
        auto& impl = *static_cast<Impl*>(object);
        if (!impl.options_.message || !message || !message->topic) return;
        ReceivedMessage received;
        received.topic = message->topic;
        if (message->payload && message->payloadlen > 0)
            received.payload.assign(static_cast<const char*>(message->payload),
                                    static_cast<std::size_t>(message->payloadlen));
        received.retained = message->retain;
        impl.options_.message(received);
    }

    const BrokerConnection connection_;
    const SubscriberOptions options_;
    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    LinkStatus link_;
};

MqttSubscriber::MqttSubscriber(BrokerConnection connection, std::string clientId,
                               SubscriberOptions options)
    : impl_(std::make_unique<Impl>(std::move(connection), std::move(clientId), std::move(options)))
{
}

MqttSubscriber::~MqttSubscriber() = default;

LinkStatus MqttSubscriber::link() const
{
    return impl_->link();
}

}  // namespace core
