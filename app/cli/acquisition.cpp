// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "commands.h"
#include "core/base/text.h"
#include "core/device/protocol.h"
#include "service_manager.h"
#include "system.h"

namespace cli {

namespace {

std::atomic<bool> stopFlag{false};
std::function<void()> waitWork;

void onStopRequest()
{
    stopFlag.store(true);
}

}  // namespace

bool stopRequested()
{
    return stopFlag.load();
}

void requestStop(bool stop)
{
    stopFlag.store(stop);
}

void handleStopSignals()
{
    system::handleStopRequests(onStopRequest);
}

void setWaitWork(std::function<void()> work)
{
    waitWork = std::move(work);
}

void sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    while (!stopRequested()) {
        if (waitWork) waitWork();
        serviceKeepAlive();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(100)));
    }
}

std::chrono::steady_clock::duration secondsToDuration(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

int measureOnce(Session& session, core::Measurement& values)
{
    startMeasurement(session);
    return finishMeasurement(session, values);
}

void startMeasurement(Session& session)
{
    session.request([](auto& s) { s.measure(); });
}

int finishMeasurement(Session& session, core::Measurement& values)
{
    const auto completion = session.wait(core::CompletionId::Measure);
    if (completion.result == 0) values = recordOf<core::Measurement>(completion);
    return completion.result;
}

std::string temperatureUnit(Session& session, int& failure)
{
    const auto read =
        session.run(core::CompletionId::ReadSettings, [](auto& s) { s.readSettings(); });
    failure = read.result;
    if (read.result != 0) return {};
    const std::string unit = core::lowerCase(recordOf<core::DeviceSettings>(read).temperatureUnit);
    if (unit == "c") return "degC";
    if (unit == "f") return "degF";
    return {};
}

}  // namespace cli
