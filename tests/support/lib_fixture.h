// The library through its real exports over the simulated HID bus: a fixture, handlers that
// record what they are called with, and report builders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qev.h"
#include "sim/bus.h"
#include "sim_reports.h"

namespace qev_test {

using namespace std::chrono_literals;

inline constexpr auto deadline = 10s;

// Polls cond until it holds or the deadline passes; returns whether it holds.
template <class Cond>
bool eventually(Cond cond, std::chrono::milliseconds limit = deadline)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the plug, unplug, enumerate and device-change handlers were called with.
struct Events
{
    std::mutex mutex;
    std::vector<std::pair<char, QevHandle>> calls;  // 'p'lug, 'u'nplug, 'e'numerate
    int device_changes = 0;
    int enumerate_answers_left = -1;  // enumerate handler answers false once this reaches 0

    static Events& get()
    {
        static Events events;
        return events;
    }
    void add(char kind, QevHandle handle)
    {
        std::lock_guard lock(mutex);
        calls.emplace_back(kind, handle);
    }
    std::vector<std::pair<char, QevHandle>> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    int changes()
    {
        std::lock_guard lock(mutex);
        return device_changes;
    }
};

inline void on_plug(QevHandle handle)
{
    Events::get().add('p', handle);
}
inline void on_unplug(QevHandle handle)
{
    Events::get().add('u', handle);
}
inline bool on_enumerate(QevHandle handle)
{
    auto& events = Events::get();
    events.add('e', handle);
    std::lock_guard lock(events.mutex);
    if (events.enumerate_answers_left < 0) return true;
    return events.enumerate_answers_left-- > 0;
}
inline void on_device_change()
{
    auto& events = Events::get();
    std::lock_guard lock(events.mutex);
    ++events.device_changes;
}

// A data handler's record. Each slot is a distinct C function.
struct Data_log
{
    std::mutex mutex;
    std::vector<std::pair<QevHandle, std::string>> calls;

    void add(QevHandle handle, const void* payload, int length)
    {
        std::lock_guard lock(mutex);
        calls.emplace_back(handle, std::string(static_cast<const char*>(payload),
                                               static_cast<std::size_t>(length)));
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    std::vector<std::string> payloads()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& call : calls) out.push_back(call.second);
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        calls.clear();
    }
};

template <int Slot>
Data_log& data_log()
{
    static Data_log log;
    return log;
}

template <int Slot>
void on_data(QevHandle handle, const void* payload, int length)
{
    data_log<Slot>().add(handle, payload, length);
}

// Each test starts from an empty bus with no instance and no handlers, and leaves it so.
class Lib_test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QEV_BACKEND", "sim", 1);
        QevDeinit();
        bus.unplug_all();
        QevSetPlugHandler(on_plug);
        QevSetUnplugHandler(on_unplug);
        QevSetEnumerateHandler(on_enumerate);
        QevSetDeviceChangeHandler(on_device_change);
        Events::get().take();
        Events::get().device_changes = 0;
        Events::get().enumerate_answers_left = -1;
        data_log<0>().clear();
        data_log<1>().clear();
    }

    void TearDown() override
    {
        QevDeinit();
        bus.unplug_all();
        QevSetPlugHandler(nullptr);
        QevSetUnplugHandler(nullptr);
        QevSetEnumerateHandler(nullptr);
        QevSetDeviceChangeHandler(nullptr);
    }

    static void start() { ASSERT_TRUE(QevInit()); }

    // Calls QevEnumerate and returns the handles its handlers were called with.
    struct Enumeration
    {
        std::vector<QevHandle> plugged, unplugged, enumerated;
    };
    static Enumeration enumerate()
    {
        Events::get().take();
        QevEnumerate();
        Enumeration out;
        for (const auto& [kind, handle] : Events::get().take()) {
            if (kind == 'p') out.plugged.push_back(handle);
            if (kind == 'u') out.unplugged.push_back(handle);
            if (kind == 'e') out.enumerated.push_back(handle);
        }
        return out;
    }

    // Runs `change` on the bus and waits until the device-change handler has seen it.
    template <class Change>
    static auto after_change(Change change)
    {
        const int before = Events::get().changes();
        auto result = change();
        EXPECT_TRUE(eventually([&] { return Events::get().changes() > before; }));
        return result;
    }

    std::shared_ptr<sim::Device> hot_plug(sim::Device_config config)
    {
        return after_change([&] { return bus.plug(std::move(config)); });
    }
    void hot_unplug(const std::shared_ptr<sim::Device>& device)
    {
        after_change([&] {
            bus.unplug(device);
            return 0;
        });
    }

    // Plugs one thermometer and announces it; returns its handle.
    QevHandle announce(std::shared_ptr<sim::Device>& device, sim::Device_config config)
    {
        device = hot_plug(std::move(config));
        const auto result = enumerate();
        EXPECT_EQ(result.plugged.size(), 1u);
        return result.plugged.empty() ? 0 : result.plugged.front();
    }

    static std::wstring serial_of(QevHandle handle)
    {
        wchar_t buffer[8192];
        if (QevGetSerialNumber(handle, buffer, 8192) != QevOk) return L"<invalid>";
        return buffer;
    }

    sim::Bus& bus = sim::Bus::instance();
};

}  // namespace qev_test
