// SPDX-License-Identifier: GPL-3.0-or-later
// What the publisher and the subscriber share of libmosquitto: the library's start, a client
// made as a BrokerConnection says (identifier, user name and password, TLS), and the texts of
// its result codes. Internal to qevmqtt.
#pragma once

#include <string>

struct mosquitto;

namespace core {

struct BrokerConnection;

// mosquitto_lib_init, once per process (and never cleaned up: other threads may still use it).
void initializeMosquitto();

// A new client (clean session unless `persistentSession`) with `userData` for its callbacks,
// its user name, password and TLS set; null, with the reason in `error`, when one of them is
// refused (a CA file that cannot be read, a key without its certificate).
mosquitto* newMosquittoClient(const std::string& clientId, const BrokerConnection& connection,
                              void* userData, std::string* error, bool persistentSession = false);

// A libmosquitto result code as text; MOSQ_ERR_ERRNO with the system's text.
std::string mosquittoErrorText(int result);
// A CONNACK's refusal as text ("not authorised", ...).
std::string connackText(int result);

}  // namespace core
