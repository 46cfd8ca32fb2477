// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/bus.h"

#include "sim/thermometer.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

namespace {
constexpr std::size_t maxKeptOutput = 65536;
}

Device::Device(std::uint64_t identity, DeviceConfig config)
    : Device(identity, "sim:" + std::to_string(identity), std::move(config))
{
}

Device::Device(std::uint64_t identity, std::string path, DeviceConfig config)
    : identity_(identity), path_(std::move(path)), config_(std::move(config))
{
}

bool Device::plugged() const
{
    std::lock_guard lock(mutex_);
    return plugged_;
}

void Device::pushInput(Bytes report, Clock::duration delay)
{
    {
        std::lock_guard lock(mutex_);
        if (!plugged_) return;  // a device that is gone sends nothing
        auto start = Clock::now();
        if (!input_.empty()) start = std::max(start, input_.back().ready);
        input_.push_back({start + delay, std::move(report)});
    }
    inputReady_.notify_all();
}

std::size_t Device::pendingInput() const
{
    std::lock_guard lock(mutex_);
    return input_.size();
}

std::vector<Bytes> Device::takeOutput()
{
    std::lock_guard lock(mutex_);
    std::vector<Bytes> out(std::make_move_iterator(output_.begin()),
                           std::make_move_iterator(output_.end()));
    output_.clear();
    return out;
}

void Device::setPeer(std::shared_ptr<Peer> peer)
{
    std::lock_guard lock(mutex_);
    peer_ = std::move(peer);
}

std::shared_ptr<Peer> Device::peer() const
{
    std::lock_guard lock(mutex_);
    return peer_;
}

void Device::failSerialQueries(int count)
{
    std::lock_guard lock(mutex_);
    failingSerialQueries_ = std::max(count, 0);
}

std::optional<std::wstring> Device::hostSerialNumber()
{
    std::lock_guard lock(mutex_);
    if (!plugged_) return std::nullopt;
    if (failingSerialQueries_ > 0) {
        --failingSerialQueries_;
        return std::nullopt;
    }
    return config_.serialNumber;
}

bool Device::hostClaim()
{
    const auto peer = this->peer();
    return !peer || peer->onClaim(*this);
}

void Device::hostRelease()
{
    if (const auto peer = this->peer()) peer->onRelease(*this);
}

std::string Device::lockFile() const
{
    const auto peer = this->peer();
    return peer ? peer->lockFile() : std::string();
}

bool Device::hostWrite(std::span<const std::uint8_t> report)
{
    std::shared_ptr<Peer> peer;
    {
        std::lock_guard lock(mutex_);
        if (!plugged_ || !config_.readWrite) return false;
        peer = peer_;
        if (!peer) {
            if (output_.size() == maxKeptOutput) output_.pop_front();
            output_.emplace_back(report.begin(), report.end());
            return true;
        }
    }
    peer->onOutputReport(*this, report);
    return true;
}

ReadStatus Device::hostRead(Bytes& report, int timeoutMs)
{
    if (auto peer = this->peer()) peer->onInputWanted(*this);

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!plugged_) return ReadStatus::Gone;
        const auto now = Clock::now();
        if (!input_.empty() && input_.front().ready <= now) {
            report = std::move(input_.front().data);
            input_.pop_front();
            return ReadStatus::Ok;
        }
        if (now >= deadline) return ReadStatus::Timeout;
        auto wake = deadline;
        if (!input_.empty()) wake = std::min(wake, input_.front().ready);
        inputReady_.wait_until(lock, wake);
    }
}

void Device::hostFlush()
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    while (!input_.empty() && input_.front().ready <= now) input_.pop_front();
}

void Device::markUnplugged()
{
    {
        std::lock_guard lock(mutex_);
        plugged_ = false;
        input_.clear();
    }
    inputReady_.notify_all();
}

Bus& Bus::instance()
{
    static Bus bus;
    return bus;
}

std::shared_ptr<Device> Bus::plug(DeviceConfig config, std::shared_ptr<Peer> peer)
{
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mutex_);
        touched_ = true;
        std::string path;
        for (unsigned number = 0;; ++number) {
            path = "sim:hidraw" + std::to_string(number);
            if (std::none_of(devices_.begin(), devices_.end(),
                             [&](const auto& other) { return other->path() == path; }))
                break;
        }
        device = std::make_shared<Device>(nextIdentity_++, std::move(path), std::move(config));
        device->setPeer(std::move(peer));
        devices_.push_back(device);
    }
    notify();
    return device;
}

void Bus::unplug(const std::shared_ptr<Device>& device)
{
    if (remove(device)) notify();
}

void Bus::unplugSilently(const std::shared_ptr<Device>& device)
{
    remove(device);
}

bool Bus::remove(const std::shared_ptr<Device>& device)
{
    bool removed = false;
    {
        std::lock_guard lock(mutex_);
        touched_ = true;
        auto it = std::find(devices_.begin(), devices_.end(), device);
        if (it != devices_.end()) {
            devices_.erase(it);
            removed = true;
        }
    }
    if (!removed) return false;
    device->markUnplugged();
    return true;
}

void Bus::unplugAll()
{
    std::vector<std::shared_ptr<Device>> gone;
    {
        std::lock_guard lock(mutex_);
        touched_ = true;
        gone.swap(devices_);
    }
    for (auto& device : gone) device->markUnplugged();
    if (!gone.empty()) notify();
}

std::vector<std::shared_ptr<Device>> Bus::devices() const
{
    std::lock_guard lock(mutex_);
    return devices_;
}

std::shared_ptr<Device> Bus::find(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_)
        if (device->path() == path) return device;
    return nullptr;
}

int Bus::subscribe(std::function<void()> onChange)
{
    std::lock_guard order(notifyMutex_);
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    subscribers_.emplace_back(token, std::move(onChange));
    return token;
}

void Bus::unsubscribe(int token)
{
    // Taking the notification mutex means no callback of this subscriber is running when
    // unsubscribe returns.
    std::lock_guard order(notifyMutex_);
    std::lock_guard lock(mutex_);
    std::erase_if(subscribers_, [token](const auto& s) { return s.first == token; });
}

void Bus::notify()
{
    std::lock_guard order(notifyMutex_);
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(mutex_);
        for (const auto& s : subscribers_) callbacks.push_back(s.second);
    }
    for (const auto& callback : callbacks) callback();
}

std::vector<std::wstring> serialsFromEnvironment()
{
    const char* value = std::getenv("QEV_SIM_DEVICES");
    if (!value) return {L"SIM00001"};
    std::vector<std::wstring> serials;
    std::wstring current;
    auto flush = [&] {
        const auto first = current.find_first_not_of(L" \t");
        if (first != std::wstring::npos) {
            const auto last = current.find_last_not_of(L" \t");
            serials.push_back(current.substr(first, last - first + 1));
        }
        current.clear();
    };
    for (const char* p = value; *p; ++p) {
        if (*p == ',')
            flush();
        else
            current.push_back(static_cast<unsigned char>(*p));
    }
    flush();
    return serials;
}

void Bus::populateFromEnvironment()
{
    {
        std::lock_guard lock(mutex_);
        if (touched_) return;
        touched_ = true;
    }
    // QEV_SIM_FLASH names a folder in which each thermometer keeps its flash (<serial>.flash),
    // so that it survives from one process to the next.
    const char* flashFolder = std::getenv("QEV_SIM_FLASH");
    for (auto& serial : serialsFromEnvironment()) {
        ThermometerOptions options = ThermometerOptions::fromEnvironment();
        if (flashFolder && *flashFolder) {
            std::string name;
            for (wchar_t c : serial)
                name +=
                    (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')
                        ? static_cast<char>(c)
                        : '_';
            options.flashFile = std::string(flashFolder) + "/" + name + ".flash";
        }
        plugThermometer(std::move(serial), std::move(options));
    }
}

}  // namespace sim
