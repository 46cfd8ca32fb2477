// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl built without MQTT (QEV_MQTT off: the Windows build): --mqtt is refused.
#include "broker.h"
#include "device.h"
#include "output.h"

namespace cli {

struct Broker::Impl
{
};

Broker::Broker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Broker::~Broker() = default;
void Broker::attach(core::RecordingDocument&, const std::string&, Session&, double) {}
void Broker::detach(core::RecordingDocument&) {}
bool Broker::finish(const std::string&)
{
    return true;
}

std::unique_ptr<Broker> openBroker(const BrokerOptions& options, int& exitCode)
{
    exitCode = ExitOk;
    if (options.url.empty()) return nullptr;
    exitCode = reportError(ExitUsage, "this qevctl was built without MQTT", "mqtt");
    return nullptr;
}

}  // namespace cli
