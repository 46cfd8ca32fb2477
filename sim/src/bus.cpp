#include "sim/bus.h"

#include "sim/thermometer.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

namespace {
constexpr std::size_t max_kept_output = 65536;
}

Device::Device(std::uint64_t identity, Device_config config)
    : Device(identity, "sim:" + std::to_string(identity), std::move(config))
{
}

Device::Device(std::uint64_t identity, std::string path, Device_config config)
    : identity_(identity), path_(std::move(path)), config_(std::move(config))
{
}

bool Device::plugged() const
{
    std::lock_guard lock(mutex_);
    return plugged_;
}

void Device::push_input(Bytes report, Clock::duration delay)
{
    {
        std::lock_guard lock(mutex_);
        if (!plugged_) return;  // a device that is gone sends nothing
        auto start = Clock::now();
        if (!input_.empty()) start = std::max(start, input_.back().ready);
        input_.push_back({start + delay, std::move(report)});
    }
    input_ready_.notify_all();
}

std::size_t Device::pending_input() const
{
    std::lock_guard lock(mutex_);
    return input_.size();
}

std::vector<Bytes> Device::take_output()
{
    std::lock_guard lock(mutex_);
    std::vector<Bytes> out(std::make_move_iterator(output_.begin()),
                           std::make_move_iterator(output_.end()));
    output_.clear();
    return out;
}

void Device::set_peer(std::shared_ptr<Peer> peer)
{
    std::lock_guard lock(mutex_);
    peer_ = std::move(peer);
}

std::shared_ptr<Peer> Device::peer() const
{
    std::lock_guard lock(mutex_);
    return peer_;
}

void Device::fail_serial_queries(int count)
{
    std::lock_guard lock(mutex_);
    failing_serial_queries_ = std::max(count, 0);
}

std::optional<std::wstring> Device::host_serial_number()
{
    std::lock_guard lock(mutex_);
    if (!plugged_) return std::nullopt;
    if (failing_serial_queries_ > 0) {
        --failing_serial_queries_;
        return std::nullopt;
    }
    return config_.serial_number;
}

bool Device::host_write(std::span<const std::uint8_t> report)
{
    std::shared_ptr<Peer> peer;
    {
        std::lock_guard lock(mutex_);
        if (!plugged_ || !config_.read_write) return false;
        peer = peer_;
        if (!peer) {
            if (output_.size() == max_kept_output) output_.pop_front();
            output_.emplace_back(report.begin(), report.end());
            return true;
        }
    }
    peer->on_output_report(*this, report);
    return true;
}

Read_status Device::host_read(Bytes& report, int timeout_ms)
{
    if (auto peer = this->peer()) peer->on_input_wanted(*this);

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!plugged_) return Read_status::gone;
        const auto now = Clock::now();
        if (!input_.empty() && input_.front().ready <= now) {
            report = std::move(input_.front().data);
            input_.pop_front();
            return Read_status::ok;
        }
        if (now >= deadline) return Read_status::timeout;
        auto wake = deadline;
        if (!input_.empty()) wake = std::min(wake, input_.front().ready);
        input_ready_.wait_until(lock, wake);
    }
}

void Device::host_flush()
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    while (!input_.empty() && input_.front().ready <= now) input_.pop_front();
}

void Device::mark_unplugged()
{
    {
        std::lock_guard lock(mutex_);
        plugged_ = false;
        input_.clear();
    }
    input_ready_.notify_all();
}

Bus& Bus::instance()
{
    static Bus bus;
    return bus;
}

std::shared_ptr<Device> Bus::plug(Device_config config, std::shared_ptr<Peer> peer)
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
        device = std::make_shared<Device>(next_identity_++, std::move(path), std::move(config));
        device->set_peer(std::move(peer));
        devices_.push_back(device);
    }
    notify();
    return device;
}

void Bus::unplug(const std::shared_ptr<Device>& device)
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
    if (!removed) return;
    device->mark_unplugged();
    notify();
}

void Bus::unplug_all()
{
    std::vector<std::shared_ptr<Device>> gone;
    {
        std::lock_guard lock(mutex_);
        touched_ = true;
        gone.swap(devices_);
    }
    for (auto& device : gone) device->mark_unplugged();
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

int Bus::subscribe(std::function<void()> on_change)
{
    std::lock_guard order(notify_mutex_);
    std::lock_guard lock(mutex_);
    const int token = next_token_++;
    subscribers_.emplace_back(token, std::move(on_change));
    return token;
}

void Bus::unsubscribe(int token)
{
    // Taking the notification mutex means no callback of this subscriber is running when
    // unsubscribe returns.
    std::lock_guard order(notify_mutex_);
    std::lock_guard lock(mutex_);
    std::erase_if(subscribers_, [token](const auto& s) { return s.first == token; });
}

void Bus::notify()
{
    std::lock_guard order(notify_mutex_);
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(mutex_);
        for (const auto& s : subscribers_) callbacks.push_back(s.second);
    }
    for (const auto& callback : callbacks) callback();
}

std::vector<std::wstring> serials_from_environment()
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

void Bus::populate_from_environment()
{
    {
        std::lock_guard lock(mutex_);
        if (touched_) return;
        touched_ = true;
    }
    for (auto& serial : serials_from_environment())
        plug_thermometer(std::move(serial), Thermometer_options::from_environment());
}

}  // namespace sim
