// The virtual thermometer's USB side: output reports in, lines to the instrument, answers
// framed into input reports, with the link's timing and the injected faults.
#include <algorithm>
#include <thread>

#include "sim/thermometer.h"

namespace sim {

namespace {

constexpr std::uint8_t end_of_answer = 0x04;
constexpr std::size_t header_size = 5;
constexpr auto usb_frame = std::chrono::milliseconds(1);

// Cuts a message into input reports: report id 0, payload length little-endian at bytes 1-2,
// bytes 3-4 zero, the payload, zero padding.
std::vector<Bytes> frame(std::string_view message, std::size_t report_length)
{
    std::vector<Bytes> reports;
    if (report_length <= header_size) return reports;
    const std::size_t capacity = report_length - header_size;
    for (std::size_t at = 0; at < message.size(); at += capacity) {
        const std::size_t n = std::min(capacity, message.size() - at);
        Bytes report(report_length, 0);
        report[1] = static_cast<std::uint8_t>(n & 0xff);
        report[2] = static_cast<std::uint8_t>(n >> 8);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(at), n,
                    report.begin() + header_size);
        reports.push_back(std::move(report));
    }
    return reports;
}

std::uint64_t next_random(std::uint64_t& state)
{
    std::uint64_t x = (state += 0x9e3779b97f4a7c15ull);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

// --- Thermometer_peer ---

Thermometer_peer::Thermometer_peer(std::shared_ptr<Thermometer> model)
    : model_(std::move(model)), garbage_state_(model_->options().seed)
{
}

void Thermometer_peer::push_answer(Device& device, std::string_view text, bool command_answer)
{
    const auto plan = model_->plan_answer(command_answer);
    std::string message(text);
    switch (plan.fault) {
        case Fault::no_answer:
            return;
        case Fault::garbage:
            message.resize(std::max<std::size_t>(8, message.size()));
            for (auto& ch : message) {
                auto byte = static_cast<std::uint8_t>(next_random(garbage_state_));
                if (byte == end_of_answer) byte = 0x05;
                ch = static_cast<char>(byte);
            }
            message.push_back(static_cast<char>(end_of_answer));
            break;
        case Fault::no_end_byte:
        case Fault::trickle:
            break;
        default:
            message.push_back(static_cast<char>(end_of_answer));
    }

    const std::size_t report_length = device.config().input_report_length;
    if (plan.fault == Fault::trickle) {
        // One byte per report: the first after the latency, each next a period later.
        Clock::duration delay = plan.latency;
        for (const char byte : message) {
            auto reports = frame(std::string_view(&byte, 1), report_length);
            if (reports.empty()) return;
            device.push_input(std::move(reports.front()), delay);
            delay = plan.trickle_period;
        }
        return;
    }
    auto reports = frame(message, report_length);
    if (plan.fault == Fault::oversized_report && !reports.empty()) {
        const std::size_t n = report_length - header_size + 1;
        reports[0][1] = static_cast<std::uint8_t>(n & 0xff);
        reports[0][2] = static_cast<std::uint8_t>(n >> 8);
    }
    std::size_t count = reports.size();
    if (plan.fault == Fault::unplug_mid_answer) {
        count = std::min(count, static_cast<std::size_t>(plan.after_reports));
        unplug_pending_ = true;
    }
    const Clock::duration frame_time =
        plan.usb_timing ? Clock::duration(usb_frame) : Clock::duration::zero();
    for (std::size_t i = 0; i < count; ++i) {
        Clock::duration delay = frame_time;
        if (i == 0) delay += plan.latency;
        device.push_input(std::move(reports[i]), delay);
    }
}

void Thermometer_peer::on_output_report(Device& device, std::span<const std::uint8_t> report)
{
    if (model_->usb_timing()) std::this_thread::sleep_for(usb_frame);
    std::unique_lock lock(mutex_);
    if (report.size() < header_size) return;
    const std::size_t n = report[1] | static_cast<std::size_t>(report[2]) << 8;
    const std::size_t declared_capacity =
        std::max<std::size_t>(device.config().output_report_length, header_size) - header_size;
    // A report that claims more than it can carry is not a report of ours.
    if (n > report.size() - header_size || n > declared_capacity) return;

    for (const std::uint8_t byte : report.subspan(header_size, n)) {
        if (unplug_pending_) break;  // the device is going; nothing more is answered
        if (byte == '\n') {
            if (overlong_) {
                push_answer(device, "error: line too long\r\n", true);
            } else {
                // A due "@" line goes out before the answer, as the device would send it.
                if (auto line = model_->unsolicited()) push_answer(device, *line, false);
                for (const auto& answer : model_->execute(line_)) {
                    if (unplug_pending_) break;
                    push_answer(device, answer, true);
                }
            }
            line_.clear();
            overlong_ = false;
        } else if (overlong_) {
            continue;
        } else if (line_.size() == max_line) {
            line_.clear();
            overlong_ = true;
        } else {
            line_.push_back(static_cast<char>(byte));
        }
    }
    unplug_if_due(device, lock);
}

void Thermometer_peer::on_input_wanted(Device& device)
{
    // A host still reading an old connection after a replug gets nothing of the new one.
    if (!device.plugged()) return;
    std::unique_lock lock(mutex_);
    if (unplug_pending_) {
        unplug_if_due(device, lock);
        return;
    }
    if (auto line = model_->unsolicited()) push_answer(device, *line, false);
}

void Thermometer_peer::unplug_if_due(Device& device, std::unique_lock<std::mutex>& lock)
{
    // The unplug waits until the host has read the reports that made it out.
    if (!unplug_pending_ || device.pending_input() != 0) return;
    unplug_pending_ = false;
    lock.unlock();
    // The bus notifies its subscribers, which may come back to this peer: no lock is held.
    Bus& bus = Bus::instance();
    // Its path may name another device by now.
    if (auto plugged = bus.find(device.path()); plugged.get() == &device) {
        bus.unplug(plugged);
        model_->power_off();
    }
}

void Thermometer_peer::send_text(Device& device, std::string_view text)
{
    std::lock_guard lock(mutex_);
    push_answer(device, text, false);
}

void Thermometer_peer::reset()
{
    std::lock_guard lock(mutex_);
    line_.clear();
    overlong_ = false;
    unplug_pending_ = false;
}

// --- Plugged_thermometer ---

Plugged_thermometer::Plugged_thermometer(Device_config config,
                                         std::shared_ptr<Thermometer_peer> peer)
    : config_(std::move(config)), peer_(std::move(peer))
{
    device_ = Bus::instance().plug(config_, peer_);
}

std::shared_ptr<Device> Plugged_thermometer::device() const
{
    std::lock_guard lock(mutex_);
    return device_;
}

void Plugged_thermometer::unplug()
{
    Bus::instance().unplug(device());
    model().power_off();
}

void Plugged_thermometer::replug()
{
    unplug();
    peer_->reset();
    model().power_on();
    auto device = Bus::instance().plug(config_, peer_);
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
}

void Plugged_thermometer::send_text(std::string_view text)
{
    if (auto d = device(); d && d->plugged()) peer_->send_text(*d, text);
}

std::shared_ptr<Plugged_thermometer> plug_thermometer(Device_config config,
                                                      Thermometer_options options)
{
    auto model = std::make_shared<Thermometer>(std::move(options));
    auto peer = std::make_shared<Thermometer_peer>(std::move(model));
    return std::make_shared<Plugged_thermometer>(std::move(config), std::move(peer));
}

std::shared_ptr<Plugged_thermometer> plug_thermometer(std::wstring serial,
                                                      Thermometer_options options)
{
    Device_config config;
    config.serial_number = std::move(serial);
    return plug_thermometer(std::move(config), std::move(options));
}

std::shared_ptr<Thermometer> thermometer_of(const Device& device)
{
    auto peer = std::dynamic_pointer_cast<Thermometer_peer>(device.peer());
    return peer ? peer->model() : nullptr;
}

}  // namespace sim
