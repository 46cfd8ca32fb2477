// SPDX-License-Identifier: LGPL-2.1-or-later
// The virtual thermometer's USB side: output reports in, lines to the instrument, answers
// framed into input reports, with the link's timing and the injected faults.
#include <algorithm>
#include <thread>

#include "sim/thermometer.h"

namespace sim {

namespace {

constexpr std::uint8_t endOfAnswer = 0x04;
constexpr std::size_t headerSize = 5;
constexpr auto usbFrame = std::chrono::milliseconds(1);

// Cuts a message into input reports: report id 0, payload length little-endian at bytes 1-2,
// bytes 3-4 zero, the payload, zero padding.
std::vector<Bytes> frame(std::string_view message, std::size_t reportLength)
{
    std::vector<Bytes> reports;
    if (reportLength <= headerSize) return reports;
    const std::size_t capacity = reportLength - headerSize;
    for (std::size_t at = 0; at < message.size(); at += capacity) {
        const std::size_t n = std::min(capacity, message.size() - at);
        Bytes report(reportLength, 0);
        report[1] = static_cast<std::uint8_t>(n & 0xff);
        report[2] = static_cast<std::uint8_t>(n >> 8);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(at), n,
                    report.begin() + headerSize);
        reports.push_back(std::move(report));
    }
    return reports;
}

std::uint64_t nextRandom(std::uint64_t& state)
{
    std::uint64_t x = (state += 0x9e3779b97f4a7c15ull);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

// --- ThermometerPeer ---

ThermometerPeer::ThermometerPeer(std::shared_ptr<Thermometer> model)
    : model_(std::move(model)), garbageState_(model_->options().seed)
{
}

void ThermometerPeer::pushAnswer(Device& device, std::string_view text, bool commandAnswer)
{
    const auto plan = model_->planAnswer(commandAnswer);
    std::string message(text);
    switch (plan.fault) {
        case Fault::NoAnswer:
            return;
        case Fault::Garbage:
            message.resize(std::max<std::size_t>(8, message.size()));
            for (auto& ch : message) {
                auto byte = static_cast<std::uint8_t>(nextRandom(garbageState_));
                if (byte == endOfAnswer) byte = 0x05;
                ch = static_cast<char>(byte);
            }
            message.push_back(static_cast<char>(endOfAnswer));
            break;
        case Fault::NoEndByte:
        case Fault::Trickle:
            break;
        default:
            message.push_back(static_cast<char>(endOfAnswer));
    }

    const std::size_t reportLength = device.config().inputReportLength;
    if (plan.fault == Fault::Trickle) {
        // One byte per report: the first after the latency, each next a period later.
        Clock::duration delay = plan.latency;
        for (const char byte : message) {
            auto reports = frame(std::string_view(&byte, 1), reportLength);
            if (reports.empty()) return;
            device.pushInput(std::move(reports.front()), delay);
            delay = plan.tricklePeriod;
        }
        return;
    }
    auto reports = frame(message, reportLength);
    if (plan.fault == Fault::OversizedReport && !reports.empty()) {
        const std::size_t n = reportLength - headerSize + 1;
        reports[0][1] = static_cast<std::uint8_t>(n & 0xff);
        reports[0][2] = static_cast<std::uint8_t>(n >> 8);
    }
    std::size_t count = reports.size();
    if (plan.fault == Fault::UnplugMidAnswer) {
        count = std::min(count, static_cast<std::size_t>(plan.afterReports));
        unplugPending_ = true;
    }
    const Clock::duration frameTime =
        plan.usbTiming ? Clock::duration(usbFrame) : Clock::duration::zero();
    for (std::size_t i = 0; i < count; ++i) {
        Clock::duration delay = frameTime;
        if (i == 0) delay += plan.latency;
        device.pushInput(std::move(reports[i]), delay);
    }
}

void ThermometerPeer::onOutputReport(Device& device, std::span<const std::uint8_t> report)
{
    if (model_->usbTiming()) std::this_thread::sleep_for(usbFrame);
    std::unique_lock lock(mutex_);
    if (report.size() < headerSize) return;
    const std::size_t n = report[1] | static_cast<std::size_t>(report[2]) << 8;
    const std::size_t declaredCapacity =
        std::max<std::size_t>(device.config().outputReportLength, headerSize) - headerSize;
    // A report that claims more than it can carry is not a report of ours.
    if (n > report.size() - headerSize || n > declaredCapacity) return;

    for (const std::uint8_t byte : report.subspan(headerSize, n)) {
        if (unplugPending_) break;  // the device is going; nothing more is answered
        if (byte == '\n') {
            if (overlong_) {
                pushAnswer(device, "error: line too long\r\n", true);
            } else {
                // A due "@" line goes out before the answer, as the device would send it.
                if (auto line = model_->unsolicited()) pushAnswer(device, *line, false);
                for (const auto& answer : model_->execute(line_)) {
                    if (unplugPending_) break;
                    pushAnswer(device, answer, true);
                }
            }
            line_.clear();
            overlong_ = false;
        } else if (overlong_) {
            continue;
        } else if (line_.size() == maxLine) {
            line_.clear();
            overlong_ = true;
        } else {
            line_.push_back(static_cast<char>(byte));
        }
    }
    unplugIfDue(device, lock);
}

void ThermometerPeer::onInputWanted(Device& device)
{
    // A host still reading an old connection after a replug gets nothing of the new one.
    if (!device.plugged()) return;
    std::unique_lock lock(mutex_);
    if (unplugPending_) {
        unplugIfDue(device, lock);
        return;
    }
    if (auto line = model_->unsolicited()) pushAnswer(device, *line, false);
}

void ThermometerPeer::unplugIfDue(Device& device, std::unique_lock<std::mutex>& lock)
{
    // The unplug waits until the host has read the reports that made it out.
    if (!unplugPending_ || device.pendingInput() != 0) return;
    unplugPending_ = false;
    lock.unlock();
    // The bus notifies its subscribers, which may come back to this peer: no lock is held.
    Bus& bus = Bus::instance();
    // Its path may name another device by now.
    if (auto plugged = bus.find(device.path()); plugged.get() == &device) {
        bus.unplug(plugged);
        model_->powerOff();
    }
}

bool ThermometerPeer::onClaim(Device& /*device*/)
{
    return model_->claimFlash();
}

void ThermometerPeer::onRelease(Device& /*device*/)
{
    model_->releaseFlash();
}

std::string ThermometerPeer::lockFile() const
{
    return model_->options().flashFile;
}

void ThermometerPeer::sendText(Device& device, std::string_view text)
{
    std::lock_guard lock(mutex_);
    pushAnswer(device, text, false);
}

void ThermometerPeer::reset()
{
    std::lock_guard lock(mutex_);
    line_.clear();
    overlong_ = false;
    unplugPending_ = false;
}

// --- PluggedThermometer ---

PluggedThermometer::PluggedThermometer(DeviceConfig config, std::shared_ptr<ThermometerPeer> peer)
    : config_(std::move(config)), peer_(std::move(peer))
{
    device_ = Bus::instance().plug(config_, peer_);
}

std::shared_ptr<Device> PluggedThermometer::device() const
{
    std::lock_guard lock(mutex_);
    return device_;
}

void PluggedThermometer::unplug()
{
    Bus::instance().unplug(device());
    model().powerOff();
}

void PluggedThermometer::replug()
{
    unplug();
    peer_->reset();
    model().powerOn();
    auto device = Bus::instance().plug(config_, peer_);
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
}

void PluggedThermometer::sendText(std::string_view text)
{
    if (auto d = device(); d && d->plugged()) peer_->sendText(*d, text);
}

std::shared_ptr<PluggedThermometer> plugThermometer(DeviceConfig config, ThermometerOptions options)
{
    auto model = std::make_shared<Thermometer>(std::move(options));
    auto peer = std::make_shared<ThermometerPeer>(std::move(model));
    return std::make_shared<PluggedThermometer>(std::move(config), std::move(peer));
}

std::shared_ptr<PluggedThermometer> plugThermometer(std::wstring serial, ThermometerOptions options)
{
    DeviceConfig config;
    config.serialNumber = std::move(serial);
    return plugThermometer(std::move(config), std::move(options));
}

std::shared_ptr<Thermometer> thermometerOf(const Device& device)
{
    auto peer = std::dynamic_pointer_cast<ThermometerPeer>(device.peer());
    return peer ? peer->model() : nullptr;
}

}  // namespace sim
