// SPDX-License-Identifier: GPL-3.0-or-later
// Round trips through the library's exports over the sim bus, with a device that answers at
// once: what the library itself costs per command. Goal: at most 20 us for a 3-byte command
// and a 60-byte answer. Beside them, calls on other handles while one device trickles its
// answer or stops taking output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "qev.h"
#include "sim/bus.h"
#include "sim_reports.h"

namespace {

void roundTrip(benchmark::State& state)
{
    const auto answerSize = static_cast<std::size_t>(state.range(0));
    ::setenv("QEV_BACKEND", "sim", 1);
    auto& bus = sim::Bus::instance();
    bus.unplugAll();
    bus.plug(qev_test::thermometer(L"BENCH"),
             std::make_shared<qev_test::InstantPeer>(std::string(answerSize, 'a')));
    if (!QevInit()) {
        state.SkipWithError("QevInit failed");
        return;
    }
    QevEnumerate();
    const QevHandle handle = QevCheckoutBySerialNumber(L"BENCH");

    std::vector<char> buffer(51200);
    for (auto _ : state) {
        int received = 0;
        if (QevSend(handle, "tr\n", 3) != QevOk ||
            QevReceive(handle, buffer.data(), static_cast<int>(buffer.size()), 1000, &received) !=
                QevOk ||
            static_cast<std::size_t>(received) != answerSize) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answerSize));
    QevDeinit();
    bus.unplugAll();
}

BENCHMARK(roundTrip)->Arg(60)->Arg(51200)->Unit(benchmark::kMicrosecond);

// QevIsHandleValid and QevEnumerate on one device while another thread's QevReceive waits for a
// device that trickles its answer a byte every 1.5 s without ever ending it. Goal: no longer
// than without the trickle (the receive holds no library-wide lock).
void callsBesideATrickle(benchmark::State& state)
{
    ::setenv("QEV_BACKEND", "sim", 1);
    auto& bus = sim::Bus::instance();
    bus.unplugAll();
    auto slow = bus.plug(qev_test::thermometer(L"SLOW"));
    bus.plug(qev_test::thermometer(L"OTHER"));
    if (!QevInit()) {
        state.SkipWithError("QevInit failed");
        return;
    }
    QevEnumerate();
    const QevHandle slowHandle = QevCheckoutBySerialNumber(L"SLOW");
    const QevHandle other = QevCheckoutBySerialNumber(L"OTHER");
    for (int i = 0; i < 200; ++i)
        slow->pushInput(qev_test::report("t"), std::chrono::milliseconds(1500));
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        char buffer[64];
        while (!done) {
            int received = 0;
            QevReceive(slowHandle, buffer, sizeof buffer, 2000, &received);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the receive is waiting
    for (auto _ : state) {
        if (!QevIsHandleValid(other)) {
            state.SkipWithError("the other handle is not valid");
            break;
        }
        if (state.range(0) != 0) QevEnumerate();
    }
    done = true;
    receiver.join();
    QevDeinit();
    bus.unplugAll();
}

BENCHMARK(callsBesideATrickle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A device that stops taking output: each output report takes it 2 s.
class SlowOutputPeer : public sim::Peer
{
public:
    void onOutputReport(sim::Device&, std::span<const std::uint8_t>) override
    {
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
};

// Calls on other handles while another thread sends to a device that takes 2 s per output
// report (its QevSend gives up after the write limit, and sends again). Arg: 0
// QevIsHandleValid on another thermometer, 1 QevIsHandleValid on the stalled one, 2 an
// exchange (send and receive) with another thermometer, 3 QevEnumerate, 4
// QevCheckoutBySerialNumber. Goal: as fast as without the stalled write (before, each waited
// for the write: 1.8 to 1.9 s).
void callsBesideAStalledWrite(benchmark::State& state)
{
    ::setenv("QEV_BACKEND", "sim", 1);
    auto& bus = sim::Bus::instance();
    bus.unplugAll();
    bus.plug(qev_test::thermometer(L"STALLED"), std::make_shared<SlowOutputPeer>());
    bus.plug(qev_test::thermometer(L"OTHER"), std::make_shared<qev_test::InstantPeer>("pong"));
    if (!QevInit()) {
        state.SkipWithError("QevInit failed");
        return;
    }
    QevEnumerate();
    const QevHandle stalled = QevCheckoutBySerialNumber(L"STALLED");
    const QevHandle other = QevCheckoutBySerialNumber(L"OTHER");
    std::atomic<bool> done{false};
    std::atomic<bool> writing{false};
    std::thread sender([&] {
        while (!done) {
            writing = true;
            // Gives up after the write limit; the device is still busy with the report then.
            if (QevSend(stalled, "tr\n", 3) != QevOk)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    while (!writing) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the write is under way
    std::vector<char> buffer(64);
    // The longest single call: a wait for the stalled write shows here even where the mean
    // over many quick calls hides it.
    std::chrono::steady_clock::duration longest{};
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        bool ok = true;
        switch (state.range(0)) {
            case 0:
                ok = QevIsHandleValid(other);
                break;
            case 1:
                ok = QevIsHandleValid(stalled);
                break;
            case 2: {
                int received = 0;
                ok = QevSend(other, "tr\n", 3) == QevOk &&
                     QevReceive(other, buffer.data(), static_cast<int>(buffer.size()), 1000,
                                &received) == QevOk;
                break;
            }
            case 3:
                QevEnumerate();
                break;
            default:
                ok = QevCheckoutBySerialNumber(L"OTHER") == other;
        }
        longest = std::max(longest, std::chrono::steady_clock::now() - begin);
        if (!ok) {
            state.SkipWithError("a call failed");
            break;
        }
    }
    state.counters["longest_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    done = true;
    sender.join();
    QevDeinit();
    bus.unplugAll();
}

BENCHMARK(callsBesideAStalledWrite)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
