// SPDX-License-Identifier: GPL-3.0-or-later
// The library over the simulated bus, and the completions a session posts: the setting of the
// session tests.
#pragma once

#include <gtest/gtest.h>

#include "environment.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/device/device_session.h"
#include "qev.h"
#include "sim/bus.h"
#include "sim_reports.h"

// A completion id as the log's entries keep it: the program's number 0 to 18.
inline int idOf(core::CompletionId id)
{
    return static_cast<int>(id);
}

// Collects the completions in posting order; entries are their (id, result) pairs.
class CompletionLog
{
public:
    using Entry = std::pair<int, int>;

    void add(core::Completion completion)
    {
        {
            std::lock_guard lock(mutex_);
            entries_.emplace_back(idOf(completion.id), completion.result);
            completions_.push_back(std::move(completion));
        }
        changed_.notify_all();
    }

    auto sink()
    {
        return [this](core::Completion completion) { add(std::move(completion)); };
    }

    // The record of the last final (not progress) completion of id; T{} when there is none
    // or it carries no T.
    template <typename T>
    T record(core::CompletionId id) const
    {
        std::lock_guard lock(mutex_);
        for (auto it = completions_.rbegin(); it != completions_.rend(); ++it)
            if (it->id == id && it->result >= 0) {
                const T* found = it->record<T>();
                return found ? *found : T{};
            }
        return T{};
    }

    // Waits until at least n completions arrived; returns all so far.
    std::vector<Entry> waitFor(std::size_t n,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return entries_.size() >= n; });
        return entries_;
    }

    // Waits for the final (not progress) completion of id among the completions from index
    // `from` on, and returns its result (-1000 if none arrived in time).
    int waitResult(int id, std::size_t from = 0,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        int result = -1000;
        changed_.wait_for(lock, timeout, [&] {
            for (std::size_t i = from; i < entries_.size(); ++i)
                if (entries_[i].first == id && entries_[i].second >= 0) {
                    result = entries_[i].second;
                    return true;
                }
            return false;
        });
        return result;
    }

    // Runs a request and returns the completions it produced, up to the final one of id.
    template <typename Request>
    std::vector<Entry> collect(int id, Request&& request)
    {
        const std::size_t from = entries().size();
        request();
        waitResult(id, from);
        const auto all = entries();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    // The last completion posted.
    core::Completion last() const
    {
        std::lock_guard lock(mutex_);
        return completions_.empty() ? core::Completion{} : completions_.back();
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<core::Completion> completions() const
    {
        std::lock_guard lock(mutex_);
        return completions_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    std::vector<core::Completion> completions_;
};

// QEV_BACKEND=sim and an empty bus for the test; plug devices, then start() the library.
class SimLibrary
{
public:
    SimLibrary()
    {
        setEnvironment("QEV_BACKEND", "sim");
        sim::Bus::instance().unplugAll();
    }
    ~SimLibrary()
    {
        if (started_) QevDeinit();
        sim::Bus::instance().unplugAll();
    }
    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;

    std::shared_ptr<sim::Device> plug(const std::wstring& serial,
                                      std::shared_ptr<sim::Peer> peer = nullptr)
    {
        return sim::Bus::instance().plug(qev_test::thermometer(serial), std::move(peer));
    }

    // Initialises the library and announces the devices plugged so far.
    void start()
    {
        ASSERT_TRUE(QevInit());
        started_ = true;
        QevEnumerate();
    }

    static QevHandle handleOf(const std::wstring& serial)
    {
        return QevCheckoutBySerialNumber(serial.c_str());
    }

private:
    bool started_ = false;
};
