// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/broker/mqtt_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/broker/mqtt_publisher.h"

namespace core {

namespace {

// A client key with a passphrase is refused instead of asked for on a terminal nobody sees.
int noPassphrase(char*, int, int, void*)
{
    return 0;
}

}  // namespace

void initializeMosquitto()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string mosquittoErrorText(int result)
{
    if (result == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(result);
}

std::string connackText(int result)
{
    return std::string("the broker refused the connection: ") + mosquitto_connack_string(result);
}

mosquitto* newMosquittoClient(const std::string& clientId, const BrokerConnection& connection,
                              void* userData, std::string* error, bool persistentSession)
{
    initializeMosquitto();
    mosquitto* client = mosquitto_new(clientId.c_str(), !persistentSession, userData);
    const auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        if (client) mosquitto_destroy(client);
        return nullptr;
    };
    if (!client) return fail("cannot make an MQTT client: " + std::string(std::strerror(errno)));
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!connection.username.empty()) {
        const int result = mosquitto_username_pw_set(
            client, connection.username.c_str(),
            connection.password.empty() ? nullptr : connection.password.c_str());
        if (result != MOSQ_ERR_SUCCESS) return fail("user name: " + mosquittoErrorText(result));
    }
    if (connection.url.tls) {
        const char* caFile = connection.caFile.empty() ? nullptr : connection.caFile.c_str();
        const char* caPath = caFile ? nullptr : "/etc/ssl/certs";
        const char* certFile = connection.certFile.empty() ? nullptr : connection.certFile.c_str();
        const char* keyFile = connection.keyFile.empty() ? nullptr : connection.keyFile.c_str();
        if ((certFile == nullptr) != (keyFile == nullptr))
            return fail("a client certificate needs its key, and a key its certificate");
        const int result =
            mosquitto_tls_set(client, caFile, caPath, certFile, keyFile, noPassphrase);
        if (result != MOSQ_ERR_SUCCESS)
            return fail("TLS: " + mosquittoErrorText(result) + " (the CA file " +
                        (caFile ? connection.caFile : std::string("folder /etc/ssl/certs")) +
                        (certFile ? ", the certificate " + connection.certFile + " or its key " +
                                        connection.keyFile
                                  : std::string()) +
                        ")");
        // The broker's certificate must name the host we asked for.
        mosquitto_tls_insecure_set(client, false);
    }
    return client;
}

}  // namespace core
