// SPDX-License-Identifier: GPL-3.0-or-later
// The library's exports with recording handlers, whatever the backend: handlers that record
// what they are called with (and on which thread), and helpers that drive the exports.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qev.h"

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
    int deviceChanges = 0;
    std::thread::id changeThread;   // where the device-change handler ran last
    int enumerateAnswersLeft = -1;  // enumerate handler answers false once this reaches 0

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
        return deviceChanges;
    }
};

inline void onPlug(QevHandle handle)
{
    Events::get().add('p', handle);
}
inline void onUnplug(QevHandle handle)
{
    Events::get().add('u', handle);
}
inline bool onEnumerate(QevHandle handle)
{
    auto& events = Events::get();
    events.add('e', handle);
    std::lock_guard lock(events.mutex);
    if (events.enumerateAnswersLeft < 0) return true;
    return events.enumerateAnswersLeft-- > 0;
}
inline void onDeviceChange()
{
    auto& events = Events::get();
    std::lock_guard lock(events.mutex);
    ++events.deviceChanges;
    events.changeThread = std::this_thread::get_id();
}

// Holds the library's monitor inside the device-change handler while closed: a change that
// comes meanwhile is not seen by the library until the gate opens, as when the monitor is
// slow to get to it.
struct MonitorGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;

    static MonitorGate& get()
    {
        static MonitorGate gate;
        return gate;
    }
    void close()
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    void open()
    {
        {
            std::lock_guard lock(mutex);
            closed = false;
        }
        changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !closed; });
    }
};

// Closes the gate for its lifetime (also when a failed assertion leaves the test early, so
// that QevDeinit can stop the monitor).
class ClosedMonitorGate
{
public:
    ClosedMonitorGate() { MonitorGate::get().close(); }
    ~ClosedMonitorGate() { MonitorGate::get().open(); }
    ClosedMonitorGate(const ClosedMonitorGate&) = delete;
    ClosedMonitorGate& operator=(const ClosedMonitorGate&) = delete;
};

// Records the change like onDeviceChange, then waits at the gate.
inline void gatedDeviceChange()
{
    onDeviceChange();
    MonitorGate::get().pass();
}

// A data handler's record. Each slot is a distinct C function.
struct DataLog
{
    std::mutex mutex;
    std::vector<std::pair<QevHandle, std::string>> calls;
    std::vector<std::thread::id> threads;  // where each call ran

    void add(QevHandle handle, const void* payload, int length)
    {
        std::lock_guard lock(mutex);
        calls.emplace_back(handle, std::string(static_cast<const char*>(payload),
                                               static_cast<std::size_t>(length)));
        threads.push_back(std::this_thread::get_id());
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
        threads.clear();
    }
};

template <int slot>
DataLog& dataLog()
{
    static DataLog log;
    return log;
}

template <int slot>
void onData(QevHandle handle, const void* payload, int length)
{
    dataLog<slot>().add(handle, payload, length);
}

// Sets the recording handlers and empties the records.
inline void installRecorders()
{
    QevSetPlugHandler(onPlug);
    QevSetUnplugHandler(onUnplug);
    QevSetEnumerateHandler(onEnumerate);
    QevSetDeviceChangeHandler(onDeviceChange);
    auto& events = Events::get();
    events.take();
    {
        std::lock_guard lock(events.mutex);
        events.deviceChanges = 0;
        events.changeThread = {};
        events.enumerateAnswersLeft = -1;
    }
    dataLog<0>().clear();
    dataLog<1>().clear();
}

inline void removeRecorders()
{
    QevSetPlugHandler(nullptr);
    QevSetUnplugHandler(nullptr);
    QevSetEnumerateHandler(nullptr);
    QevSetDeviceChangeHandler(nullptr);
}

// Calls QevEnumerate and returns the handles its handlers were called with.
struct Enumeration
{
    std::vector<QevHandle> plugged, unplugged, enumerated;
};
inline Enumeration enumerate()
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

// Runs `change` and waits until the device-change handler has seen it.
template <class Change>
auto afterChange(Change change)
{
    const int before = Events::get().changes();
    auto result = change();
    EXPECT_TRUE(eventually([&] { return Events::get().changes() > before; }));
    return result;
}

inline std::wstring serialOf(QevHandle handle)
{
    wchar_t buffer[8192];
    if (QevGetSerialNumber(handle, buffer, 8192) != QevOk) return L"<invalid>";
    return buffer;
}

}  // namespace qev_test
