// SPDX-License-Identifier: GPL-3.0-or-later
// The console's feed (core/device/console_feed.h) given payloads as the library's read thread hands
// them over (any length, none, more than a report holds), switched between handles and taken
// out in between: never crashes; take() gives exactly what a plain model of the rules gives
// (each chunk cut to 64 bytes, a trailing 0x04 dropped, cut at a zero byte); pending() counts
// what waits; the window is notified
// once per empty queue that fills; the answer observer hears every chunk that ends an answer
// while it is set; a handle switched off delivers nothing, and so does a second feed while the
// first exists.
//
// The library is replaced by its data-handler table: QevSetDataHandler below records what the
// feed switches on and off, and the input calls the recorded handlers as the read thread would.
// A flood past the queue's limit is left to the feed's test (FloodStaysBounded): it costs what
// thousands of inputs do, and the fuzzer would spend its time on it.
//
// Input: operations, each a byte and its arguments.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "core/device/console_feed.h"

namespace {

std::map<QevHandle, QevDataHandler> handlers;

}  // namespace

extern "C" void QevSetDataHandler(QevHandle handle, QevDataHandler handler)
{
    if (handler)
        handlers[handle] = handler;
    else
        handlers.erase(handle);
}

namespace {

// What the feed should hold.
struct Model
{
    std::deque<std::string> chunks;
    std::size_t bytes = 0;
    std::size_t notifications = 0;
    bool observed = false;
    std::size_t answers = 0;

    void push(std::string chunk)
    {
        if (chunks.empty()) ++notifications;
        if (observed && chunk.back() == '\x04') ++answers;
        bytes += chunk.size();
        chunks.push_back(std::move(chunk));
    }
    std::string take()
    {
        std::string text;
        for (std::string chunk : chunks) {
            if (!chunk.empty() && chunk.back() == '\x04') chunk.pop_back();
            text += chunk.substr(0, chunk.find('\0'));
        }
        chunks.clear();
        bytes = 0;
        return text;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    handlers.clear();
    std::size_t notified = 0;
    std::size_t answered = 0;
    Model model;
    QevHandle attached = 0;
    {
        core::ConsoleFeed feed([&] { ++notified; });
        std::size_t i = 0;
        const auto next = [&]() -> unsigned { return i < size ? data[i++] : 0; };
        while (i < size) {
            const unsigned op = next();
            const QevHandle handle = 1 + (op >> 4) % 3;
            switch (op & 7) {
                case 0:
                case 1: {
                    // A payload of up to 255 bytes (a report holds 60).
                    const std::size_t length = std::min<std::size_t>(next(), size - i);
                    const char* payload = reinterpret_cast<const char*>(data + i);
                    i += length;
                    const auto handler = handlers.find(handle);
                    if (handle == attached && handler == handlers.end()) std::abort();
                    if (handle != attached && handler != handlers.end()) std::abort();
                    if (handler == handlers.end()) break;
                    handler->second(handle, payload, static_cast<int>(length));
                    if (length > 0)
                        model.push(
                            std::string(payload, std::min(length, core::ConsoleFeed::chunkLimit)));
                    break;
                }
                case 2:
                    if (feed.take() != model.take()) std::abort();
                    break;
                case 3:
                    feed.attach(handle);
                    attached = handle;
                    break;
                case 4:
                    feed.detach(handle);
                    if (handle == attached) attached = 0;
                    break;
                case 5:
                    // What a read thread must survive: no payload, a negative length.
                    if (const auto handler = handlers.find(handle); handler != handlers.end()) {
                        handler->second(handle, nullptr, 5);
                        handler->second(handle, data, -1);
                    }
                    break;
                case 6: {
                    // A second feed while the first exists receives nothing and takes
                    // nothing away from the first.
                    core::ConsoleFeed second([] { std::abort(); });
                    for (const auto& [h, handler] : handlers) handler(h, "x", 1);
                    if (!second.take().empty() || second.pending() != 0) std::abort();
                    for (std::size_t n = 0; n < handlers.size(); ++n) model.push("x");
                    break;
                }
                case 7:
                    model.observed = !model.observed;
                    if (model.observed)
                        feed.setAnswerObserver([&] { ++answered; });
                    else
                        feed.setAnswerObserver({});
                    break;
            }
            if (feed.pending() != model.bytes || notified != model.notifications ||
                answered != model.answers)
                std::abort();
        }
        if (feed.take() != model.take()) std::abort();
    }
    // Destroyed, the feed leaves no data path on.
    if (!handlers.empty()) std::abort();
    return 0;
}
