// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/device/broker_messages.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/base/json.h"
#include "core/base/numbers.h"
#include "core/base/plain_time.h"
#include "core/base/text.h"

namespace core {

namespace {

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

void fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

bool validPath(std::string_view path)
{
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '+' || c == '#') return false;
    return true;
}

// Splits "mqtt://host:port/path" into its parts; the path without its leading "/".
std::optional<BrokerUrl> parseAddress(std::string_view url, std::string_view& path,
                                      std::string* error)
{
    BrokerUrl result;
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        fail(error, "the broker's URL must begin with mqtt:// or mqtts://");
        return std::nullopt;
    }
    const std::string name = lowerCase(url.substr(0, scheme));
    if (name == "mqtts") {
        result.tls = true;
        result.port = mqttTlsPort;
    } else if (name != "mqtt") {
        fail(error, "the broker's URL must begin with mqtt:// or mqtts://, not " + name + "://");
        return std::nullopt;
    }
    std::string_view rest = url.substr(scheme + 3);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (authority.find('@') != std::string_view::npos) {
        // A password in the URL would stand in the process list and in qev.ini.
        fail(error,
             "the broker's URL holds no user name or password (give them with their own "
             "options)");
        return std::nullopt;
    }
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            fail(error, "the broker's IPv6 address lacks its closing ]");
            return std::nullopt;
        }
        result.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                fail(error, "the broker's URL has text after its IPv6 address");
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else {
        const auto colon = authority.rfind(':');
        result.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (result.host.empty()) {
        fail(error, "the broker's URL names no host");
        return std::nullopt;
    }
    for (char c : result.host)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            fail(error, "the broker's host name holds a space or a control character");
            return std::nullopt;
        }
    // Brackets only around an IPv6 address, and colons only inside them: "z[::1]:8883" or
    // "::1" name no host the URL could be written back as.
    if (result.host.find_first_of("[]") != std::string::npos ||
        (authority.front() != '[' && result.host.find(':') != std::string::npos)) {
        fail(error, "the broker's host must be a name, an IPv4 address or an IPv6 address in []");
        return std::nullopt;
    }
    if (!port.empty()) {
        int value = 0;
        const auto [end, code] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (code != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            fail(error, "the broker's port must be a number from 1 to 65535");
            return std::nullopt;
        }
        result.port = value;
    }
    if (!validPath(path)) {
        fail(error, "the topic prefix may not hold +, # or control characters");
        return std::nullopt;
    }
    return result;
}

// The levels of `path` ("a/b/c"), each non-empty; a trailing "/" is allowed.
bool splitLevels(std::string_view path, std::vector<std::string_view>& levels)
{
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return true;
    std::size_t begin = 0;
    for (;;) {
        const auto end = path.find('/', begin);
        const std::string_view level = path.substr(begin, end - begin);
        if (level.empty()) return false;
        levels.push_back(level);
        if (end == std::string_view::npos) return true;
        begin = end + 1;
    }
}

std::string joinLevels(const std::vector<std::string_view>& levels, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += '/';
        out += levels[i];
    }
    return out;
}

std::string channelValue(float value, int decimals)
{
    return jsonFixed(static_cast<double>(value), decimals);
}

// A value of a sample: a number, or null for none.
bool readValue(const JsonObject& object, std::string_view key, float& value)
{
    const auto it = object.find(key);
    if (it == object.end()) return false;
    if (it->second.kind == JsonValue::Kind::Null) {
        value = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (!it->second.isNumber()) return false;
    value = toSingle(it->second.number);
    return true;
}

bool twoDigits(std::string_view text, std::size_t at, int& value)
{
    if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1])) return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

std::string factorsObject(const ChannelFactors& factors)
{
    const auto number = [](const std::string& text) {
        const double value = parseValue(text);
        return std::isfinite(value) ? formatShortest(value) : std::string("null");
    };
    return "{\"R0\":" + number(factors.r0) + ",\"A\":" + number(factors.a) +
           ",\"B\":" + number(factors.b) + ",\"C\":" + number(factors.c) + "}";
}

std::optional<ChannelFactors> readFactors(const JsonObject& object)
{
    ChannelFactors factors;
    std::string* fields[] = {&factors.r0, &factors.a, &factors.b, &factors.c};
    const char* keys[] = {"R0", "A", "B", "C"};
    for (int i = 0; i < 4; ++i) {
        const auto value = jsonNumberOf(object, keys[i]);
        if (!value) return std::nullopt;
        *fields[i] = formatShortest(*value);
    }
    return factors;
}

}  // namespace

std::optional<BrokerUrl> parseBrokerUrl(std::string_view url, std::string* error)
{
    std::string_view path;
    auto result = parseAddress(url, path, error);
    if (!result) return std::nullopt;
    std::vector<std::string_view> levels;
    if (!splitLevels(path, levels)) {
        fail(error, "the topic prefix has an empty level (\"//\")");
        return std::nullopt;
    }
    if (!levels.empty()) result->prefix = joinLevels(levels, levels.size());
    return result;
}

std::optional<BrokerUrl> parseRemoteUrl(std::string_view url, std::string* error)
{
    std::string_view path;
    auto result = parseAddress(url, path, error);
    if (!result) return std::nullopt;
    std::vector<std::string_view> levels;
    if (!splitLevels(path, levels) || levels.empty()) {
        fail(error, "the remote thermometer's URL must end in /PREFIX/SERIAL");
        return std::nullopt;
    }
    // A serial number as publishers name their topics (printable ASCII).
    if (!isTopicLevel(levels.back())) {
        fail(error, "the remote thermometer's serial number may only hold printable ASCII");
        return std::nullopt;
    }
    result->serial = std::string(levels.back());
    if (levels.size() > 1) result->prefix = joinLevels(levels, levels.size() - 1);
    return result;
}

std::string formatBrokerUrl(const BrokerUrl& url, bool withSerial)
{
    std::string out = url.tls ? "mqtts://" : "mqtt://";
    out += url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port != (url.tls ? mqttTlsPort : mqttPort)) out += ":" + std::to_string(url.port);
    out += "/" + url.prefix;
    if (withSerial && !url.serial.empty()) out += "/" + url.serial;
    return out;
}

bool isTopicLevel(std::string_view level)
{
    if (level.empty()) return false;
    for (char c : level)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
            c == '/' || c == '+' || c == '#')
            return false;
    return true;
}

std::string sampleTopic(std::string_view prefix, std::string_view serial)
{
    return std::string(prefix) + "/" + std::string(serial) + "/sample";
}

std::string statusTopic(std::string_view prefix, std::string_view serial)
{
    return std::string(prefix) + "/" + std::string(serial) + "/status";
}

std::string formatSampleMessage(const SampleMessage& message)
{
    std::string out = "{\"seq\":" + std::to_string(message.seq) +
                      ",\"time\":" + jsonString(formatIsoTime(message.time)) +
                      ",\"elapsed\":" + jsonFixed(message.elapsed, 3);
    static constexpr const char* names[] = {"T1", "R1", "T2", "R2"};
    for (std::size_t c = 0; c < 4; ++c)
        out +=
            ",\"" + std::string(names[c]) + "\":" + channelValue(message.values[c], c % 2 ? 5 : 4);
    out += ",\"unit_T\":" + jsonString(message.unitT) + ",\"unit_R\":\"ohm\"}";
    return out;
}

std::optional<SampleMessage> parseSampleMessage(std::string_view text)
{
    const auto object = parseJsonObject(text);
    if (!object) return std::nullopt;
    SampleMessage message;
    const auto seq = jsonNumberOf(*object, "seq");
    const auto time = jsonStringOf(*object, "time");
    const auto elapsed = jsonNumberOf(*object, "elapsed");
    const auto unit = jsonStringOf(*object, "unit_T");
    if (!seq || !time || !elapsed || !unit || *seq < 1 || *seq > 9e15 || std::floor(*seq) != *seq)
        return std::nullopt;
    const auto unix = parseIsoTime(*time);
    if (!unix) return std::nullopt;
    message.seq = static_cast<long long>(*seq);
    message.time = *unix;
    message.elapsed = *elapsed;
    message.unitT = *unit;
    static constexpr const char* names[] = {"T1", "R1", "T2", "R2"};
    for (std::size_t c = 0; c < 4; ++c)
        if (!readValue(*object, names[c], message.values[c])) return std::nullopt;
    return message;
}

std::string formatStatusMessage(const StatusMessage& message)
{
    std::string out = "{\"state\":" + jsonString(message.online ? "online" : "offline") +
                      ",\"serial\":" + jsonString(message.serial);
    if (!message.program.empty()) out += ",\"program\":" + jsonString(message.program);
    if (!message.version.empty()) out += ",\"version\":" + jsonString(message.version);
    if (message.pollPeriod > 0) out += ",\"poll_period\":" + formatShortest(message.pollPeriod);
    if (!message.unitT.empty()) out += ",\"unit_T\":" + jsonString(message.unitT);
    if (message.factors[0] || message.factors[1]) {
        out += ",\"factors\":{";
        bool first = true;
        for (std::size_t c = 0; c < 2; ++c) {
            if (!message.factors[c]) continue;
            if (!first) out += ",";
            first = false;
            out += "\"" + std::to_string(c + 1) + "\":" + factorsObject(*message.factors[c]);
        }
        out += "}";
    }
    if (message.recordingStart > 0)
        out += ",\"recording\":" + jsonString(formatIsoTime(message.recordingStart));
    if (message.time > 0) out += ",\"time\":" + jsonString(formatIsoTime(message.time));
    return out + "}";
}

std::optional<StatusMessage> parseStatusMessage(std::string_view text)
{
    const auto object = parseJsonObject(text);
    if (!object) return std::nullopt;
    const auto state = jsonStringOf(*object, "state");
    if (!state || (*state != "online" && *state != "offline")) return std::nullopt;
    StatusMessage message;
    message.online = *state == "online";
    message.serial = jsonStringOf(*object, "serial").value_or("");
    message.program = jsonStringOf(*object, "program").value_or("");
    message.version = jsonStringOf(*object, "version").value_or("");
    message.pollPeriod = jsonNumberOf(*object, "poll_period").value_or(0);
    message.unitT = jsonStringOf(*object, "unit_T").value_or("");
    if (const auto it = object->find("factors");
        it != object->end() && it->second.kind == JsonValue::Kind::Object)
        if (const auto factors = parseJsonObject(it->second.text))
            for (std::size_t c = 0; c < 2; ++c)
                if (const auto channel = factors->find(std::to_string(c + 1));
                    channel != factors->end() && channel->second.kind == JsonValue::Kind::Object)
                    if (const auto fields = parseJsonObject(channel->second.text))
                        message.factors[c] = readFactors(*fields);
    if (const auto start = jsonStringOf(*object, "recording"))
        message.recordingStart = parseIsoTime(*start).value_or(0);
    if (const auto time = jsonStringOf(*object, "time"))
        message.time = parseIsoTime(*time).value_or(0);
    return message;
}

std::optional<double> parseIsoTime(std::string_view text)
{
    // yyyy-mm-ddThh:mm:ss
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    int year = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        year = year * 10 + (text[i] - '0');
    }
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!twoDigits(text, 5, month) || !twoDigits(text, 8, day) || !twoDigits(text, 11, hour) ||
        !twoDigits(text, 14, minute) || !twoDigits(text, 17, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        ++at;
        const std::size_t begin = at;
        for (; at < text.size() && isDigit(text[at]); ++at, scale /= 10)
            fraction += (text[at] - '0') * scale;
        if (at == begin) return std::nullopt;
    }
    int offset = 0;  // seconds east of UTC
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int hours = 0, minutes = 0;
        if (!twoDigits(text, at + 1, hours)) return std::nullopt;
        std::size_t next = at + 3;
        if (next < text.size() && text[next] == ':') ++next;
        if (!twoDigits(text, next, minutes) || hours > 23 || minutes > 59) return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (text[at] == '-' ? -1 : 1);
        at = next + 2;
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    return makePlainTime(year, month, day, hour, minute, second + fraction) - offset;
}

}  // namespace core
