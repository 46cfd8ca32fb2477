// SPDX-License-Identifier: GPL-3.0-or-later
// A device side for tests that need exact answers: it collects the lines the host sends
// (one line per LF) and answers each with the texts a responder returns, each text ended by
// 0x04 and cut into 65-byte input reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sim/bus.h"
#include "sim_reports.h"

class ScriptedPeer : public sim::Peer
{
public:
    // Answers to one line; empty: no answer at all.
    using Responder = std::function<std::vector<std::string>(const std::string& line)>;

    explicit ScriptedPeer(Responder responder) : responder_(std::move(responder)) {}

    // The lines received so far, without their LF.
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Delay before each answer reaches the host.
    void setLatency(std::chrono::milliseconds latency)
    {
        std::lock_guard lock(mutex_);
        latency_ = latency;
    }

    static void answer(sim::Device& device, const std::string& text,
                       std::chrono::milliseconds latency = {})
    {
        bool first = true;
        for (auto& report : qev_test::reports(text + '\x04')) {
            device.pushInput(std::move(report), first ? latency : std::chrono::milliseconds{});
            first = false;
        }
    }

    void onOutputReport(sim::Device& device, std::span<const std::uint8_t> report) override
    {
        if (report.size() < 5) return;
        const std::size_t n =
            std::min<std::size_t>(report[1] | (report[2] << 8), report.size() - 5);
        std::vector<std::string> complete;
        std::chrono::milliseconds latency;
        {
            std::lock_guard lock(mutex_);
            latency = latency_;
            for (std::size_t i = 0; i < n; ++i) {
                const char c = static_cast<char>(report[5 + i]);
                if (c == '\n') {
                    lines_.push_back(pending_);
                    complete.push_back(std::move(pending_));
                    pending_.clear();
                } else {
                    pending_.push_back(c);
                }
            }
        }
        for (const auto& line : complete)
            for (const auto& text : responder_(line)) answer(device, text, latency);
    }

private:
    Responder responder_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::string pending_;
    std::chrono::milliseconds latency_{0};
};
