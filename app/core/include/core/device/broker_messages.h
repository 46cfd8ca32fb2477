// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says on an MQTT broker, without the broker: the broker's URL, the topics and
// the two messages of a thermometer, as publishers write them and subscribers read them back.
//
// URL: mqtt://HOST[:PORT]/PREFIX, or mqtts://... for TLS (port 1883, or 8883 with TLS); HOST
// a name, an IPv4 address or an IPv6 address in brackets; the path is the topic prefix, one or
// more levels ("lab/bath3"), "qev" when empty. A remote thermometer is named by the same URL
// with its serial number as the last level: mqtt://broker/qev/QEV00417.
//
// Topics: PREFIX/SERIAL/sample, one message per recorded sample, and PREFIX/SERIAL/status,
// retained, online with what publishes and how (or offline: the broker's last will, or a clean
// end).
//
// A sample, one JSON object on one line (the values null where the thermometer gave none):
//   {"seq":12,"time":"2027-01-03T09:00:41.250+01:00","elapsed":11.002,"T1":21.5432,
//    "R1":108.41234,"T2":null,"R2":null,"unit_T":"C","unit_R":"ohm"}
// seq counts the samples of the recording from 1; time is the moment the measurement completed,
// in ISO 8601 with the offset of the publisher's zone; elapsed the recording's time in seconds
// (the .qev line's day and time, pauses left out), temperatures with 4 decimals and
// resistances with 5, as the thermometer gives them. A new recording (a Clear, a new file)
// starts again at seq 1, and its status names its start anew.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/measurement.h"
#include "core/device/protocol.h"

namespace core {

struct BrokerUrl
{
    bool tls = false;
    std::string host;  // without the brackets of an IPv6 address
    int port = 1883;
    std::string prefix = "qev";
    // A remote thermometer's URL only: the serial number, the path's last level.
    std::string serial;
};

inline constexpr int mqttPort = 1883;
inline constexpr int mqttTlsPort = 8883;

// The broker's URL as publishers take it (the whole path is the prefix). Nothing, with the
// reason in `error`, for another scheme, no host, a port outside 1..65535, or a path with
// MQTT's wildcards ("+", "#"), empty levels, or control characters.
std::optional<BrokerUrl> parseBrokerUrl(std::string_view url, std::string* error = nullptr);
// A remote thermometer's URL: the path's last level is the serial, the levels before it the
// prefix ("qev" when there are none).
std::optional<BrokerUrl> parseRemoteUrl(std::string_view url, std::string* error = nullptr);
// The URL back as text (without the serial; with it for a remote thermometer's).
std::string formatBrokerUrl(const BrokerUrl& url, bool withSerial = false);

// A serial number may be one topic level: printable ASCII other than "/", "+" and "#".
bool isTopicLevel(std::string_view level);

std::string sampleTopic(std::string_view prefix, std::string_view serial);
std::string statusTopic(std::string_view prefix, std::string_view serial);

struct SampleMessage
{
    long long seq = 0;
    double time = 0;     // Unix time, seconds
    double elapsed = 0;  // seconds of the recording
    Measurement values;  // NaN: no value
    std::string unitT = "C";
};

std::string formatSampleMessage(const SampleMessage& message);
// A sample message as formatSampleMessage writes it; the time may carry any offset ("Z"
// too). Nothing when a member is missing or of another kind.
std::optional<SampleMessage> parseSampleMessage(std::string_view text);

struct StatusMessage
{
    bool online = false;
    std::string serial;
    std::string program;  // "QevGraph", "qevctl"
    std::string version;
    double pollPeriod = 0;  // seconds; 0 unknown
    std::string unitT;      // "C", "F"; empty unknown
    // The factors channel 1 and 2 work with (R0, A, B, C as the thermometer gave them), when
    // read.
    std::array<std::optional<ChannelFactors>, 2> factors;
    // The recording's start (Unix time), 0 unknown; and when the status was written.
    double recordingStart = 0;
    double time = 0;
};

std::string formatStatusMessage(const StatusMessage& message);
std::optional<StatusMessage> parseStatusMessage(std::string_view text);

// An ISO 8601 time as formatIsoTime writes it ("2027-01-03T09:00:41.250+01:00"; also without
// the fraction, or with "Z") as Unix time.
std::optional<double> parseIsoTime(std::string_view text);

}  // namespace core
