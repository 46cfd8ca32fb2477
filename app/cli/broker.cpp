// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "acquisition.h"
#include "core/base/text.h"
#include "core/broker/mqtt_publisher.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

std::string linkText(const core::LinkStatus& status)
{
    switch (status.state) {
        case core::LinkState::Connecting:
            return "connecting";
        case core::LinkState::Connected:
            return "connected";
        case core::LinkState::Disconnected:
            break;
    }
    return "disconnected (" + status.error + "); trying again";
}

// The password in `name`: its first line. Refused unless it is a regular file that neither
// its group nor others may read (the standard for secrets a program reads from a file).
bool readPasswordFile(const std::string& name, std::string& password)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reportError(ExitFailure,
                    "cannot read the password file " + name + ": " + std::strerror(errno));
        return false;
    }
    struct stat info
    {
    };
    const auto refuse = [&](const std::string& why) {
        ::close(fd);
        reportError(ExitFailure, "the password file " + name + " " + why);
        return false;
    };
    if (::fstat(fd, &info) != 0)
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return refuse("is not a regular file");
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return refuse("may be read by others (chmod 600 " + name + ")");
    if (info.st_size > 4096) return refuse("is too long for a password");
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (got < 0) {
        reportError(ExitFailure,
                    "cannot read the password file " + name + ": " + std::strerror(errno));
        return false;
    }
    text.resize(static_cast<std::size_t>(got));
    password = text.substr(0, text.find_first_of("\r\n"));
    return true;
}

}  // namespace

struct Broker::Impl
{
    std::unique_ptr<core::MqttPublisher> publisher;
};

Broker::Broker(std::unique_ptr<Impl> impl) : impl_(std::move(impl))
{
    core::MqttPublisher* publisher = impl_->publisher.get();
    setWaitWork([publisher] { publisher->pump(); });
}

Broker::~Broker()
{
    setWaitWork({});
}

void Broker::attach(core::RecordingDocument& document, const std::string& serial, Session& session,
                    double interval)
{
    core::PublishedThermometer thermometer;
    thermometer.serial = serial;
    thermometer.program = "qevctl";
    thermometer.version = QEV_VERSION;
    thermometer.pollPeriod = interval;
    int failure = 0;
    const std::string unit = temperatureUnit(session, failure);
    thermometer.unitT = unit == "degF" ? "F" : "C";
    if (failure != 0)
        reportEvent(serial + ": the temperature unit could not be read (" + resultText(failure) +
                    "); the broker hears \"C\"");
    for (int channel = 1; channel <= 2; ++channel) {
        const auto id = channel == 1 ? core::CompletionId::ReadChannelFactors1
                                     : core::CompletionId::ReadChannelFactors2;
        const auto read = session.run(id, [channel](auto& s) { s.readChannelFactors(channel); });
        if (read.result == 0)
            thermometer.factors[static_cast<std::size_t>(channel - 1)] =
                recordOf<core::ChannelFactors>(read);
    }
    impl_->publisher->attach(document, thermometer);
}

void Broker::detach(core::RecordingDocument& document)
{
    impl_->publisher->detach(document);
}

bool Broker::finish(const std::string& where)
{
    if (impl_->publisher->flush(std::chrono::milliseconds(static_cast<int>(brokerLinger * 1000))))
        return true;
    reportEvent(std::to_string(impl_->publisher->unacknowledged()) +
                " samples were not acknowledged by the broker; they stay in " + where);
    return false;
}

std::unique_ptr<Broker> openBroker(const BrokerOptions& options, int& exitCode)
{
    exitCode = ExitOk;
    if (options.url.empty()) return nullptr;
    std::string error;
    const auto url = core::parseBrokerUrl(options.url, &error);
    if (!url) {
        exitCode = reportError(ExitUsage, error, "mqtt");
        return nullptr;
    }
    core::BrokerConnection connection;
    connection.url = *url;
    connection.clientId = options.clientId;
    connection.username = options.user;
    connection.caFile = options.caFile;
    connection.certFile = options.certFile;
    connection.keyFile = options.keyFile;
    if (!options.passwordFile.empty()) {
        if (!readPasswordFile(options.passwordFile, connection.password)) {
            exitCode = ExitFailure;
            return nullptr;
        }
    } else if (const char* password = std::getenv(passwordVariable)) {
        connection.password = password;
    }
    if (!connection.password.empty() && connection.username.empty()) {
        exitCode =
            reportError(ExitUsage, "a password needs a user name (--mqtt-user)", "mqtt-user");
        return nullptr;
    }
    if (connection.certFile.empty() != connection.keyFile.empty()) {
        exitCode = reportError(ExitUsage,
                               "a client certificate needs its key, and a key its "
                               "certificate (--mqtt-cert, --mqtt-key)",
                               "mqtt-cert");
        return nullptr;
    }
    const std::string shown = core::formatBrokerUrl(connection.url);
    core::PublisherOptions publisherOptions;
    publisherOptions.linkChanged = [shown](const std::string& serial,
                                           const core::LinkStatus& status) {
        reportEvent(serial + ": broker " + shown + ": " + linkText(status));
    };
    auto impl = std::make_unique<Broker::Impl>();
    impl->publisher = std::make_unique<core::MqttPublisher>(connection, publisherOptions);
    return std::make_unique<Broker>(std::move(impl));
}

}  // namespace cli
