// SPDX-License-Identifier: GPL-3.0-or-later
// Virtual devices and raw HID reports for the library's tests and benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sim/bus.h"

namespace qev_test {

inline sim::DeviceConfig thermometer(std::wstring serial)
{
    sim::DeviceConfig config;
    config.serialNumber = std::move(serial);
    return config;
}

inline sim::DeviceConfig otherDevice(std::wstring serial)
{
    sim::DeviceConfig config = thermometer(std::move(serial));
    config.manufacturer = L"acme";
    config.product = L"mouse";
    return config;
}

// One raw input report of `length` bytes whose header declares `declared` payload bytes.
inline sim::Bytes rawReport(const std::string& payload, std::size_t declared,
                            std::size_t length = 65)
{
    sim::Bytes report(std::max<std::size_t>(length, 5), 0);
    const std::uint8_t header[] = {0, static_cast<std::uint8_t>(declared & 0xff),
                                   static_cast<std::uint8_t>(declared >> 8)};
    std::copy(std::begin(header), std::end(header), report.begin());
    std::copy_n(payload.begin(), std::min(payload.size(), report.size() - 5), report.begin() + 5);
    return report;
}

inline sim::Bytes report(const std::string& payload, std::size_t length = 65)
{
    return rawReport(payload, payload.size(), length);
}

// message cut into input reports of `length` bytes.
inline std::vector<sim::Bytes> reports(const std::string& message, std::size_t length = 65)
{
    std::vector<sim::Bytes> out;
    for (std::size_t offset = 0; offset < message.size(); offset += length - 5)
        out.push_back(report(message.substr(offset, length - 5), length));
    return out;
}

inline void push(sim::Device& device, const std::vector<sim::Bytes>& list)
{
    for (const auto& r : list) device.pushInput(r);
}

// The payloads of output reports, joined.
inline std::string payloads(const std::vector<sim::Bytes>& written)
{
    std::string out;
    for (const auto& r : written) {
        const std::size_t n = r[1] | (r[2] << 8);
        out.append(r.begin() + 5, r.begin() + 5 + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

// Answers every line the host sends (ended by a line feed, possibly across reports) at once
// with `answer` and the end byte, in input reports of the device's length.
class InstantPeer : public sim::Peer
{
public:
    InstantPeer(const std::string& answer, std::size_t reportLength = 65)
        : answer_(reports(answer + "\x04", reportLength))
    {
    }

    void onOutputReport(sim::Device& device, std::span<const std::uint8_t> report) override
    {
        if (report.size() < 5) return;
        const std::size_t n =
            std::min<std::size_t>(report[1] | (report[2] << 8), report.size() - 5);
        for (std::size_t i = 0; i < n; ++i)
            if (report[5 + i] == '\n')
                for (const auto& r : answer_) device.pushInput(r);
    }

private:
    const std::vector<sim::Bytes> answer_;
};

// A device that stops taking output: every output report is held (the host's write does not
// return) while the peer is stalled, as a USB device that no longer takes output holds a
// hidraw write up to the kernel's time-out. The reports it took are kept in order.
class StallingPeer : public sim::Peer
{
public:
    void onOutputReport(sim::Device&, std::span<const std::uint8_t> report) override
    {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !stalled_; });
        --held_;
        taken_.emplace_back(report.begin(), report.end());
        changed_.notify_all();
    }

    void stall()
    {
        std::lock_guard lock(mutex_);
        stalled_ = true;
    }
    void resume()
    {
        {
            std::lock_guard lock(mutex_);
            stalled_ = false;
        }
        changed_.notify_all();
    }
    // Writes waiting for the device now.
    int held() const
    {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Waits until `count` writes wait, or `limit` passed.
    bool waitUntilHeld(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return held_ >= count; });
    }
    std::vector<sim::Bytes> taken() const
    {
        std::lock_guard lock(mutex_);
        return taken_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stalled_ = false;
    int held_ = 0;
    std::vector<sim::Bytes> taken_;
};

}  // namespace qev_test
