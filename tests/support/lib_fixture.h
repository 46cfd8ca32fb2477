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

inline sim::Device_config thermometer(std::wstring serial)
{
    sim::Device_config config;
    config.serial_number = std::move(serial);
    return config;
}

inline sim::Device_config other_device(std::wstring serial)
{
    sim::Device_config config = thermometer(std::move(serial));
    config.manufacturer = L"acme";
    config.product = L"mouse";
    return config;
}

// One raw input report of `length` bytes whose header declares `declared` payload bytes.
inline sim::Bytes raw_report(const std::string& payload, std::size_t declared,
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
    return raw_report(payload, payload.size(), length);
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
    for (const auto& r : list) device.push_input(r);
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
