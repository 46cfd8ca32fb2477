// SPDX-License-Identifier: GPL-3.0-or-later
// The console's receive side: the library's data path of one thermometer into a queue of
// chunks that the user-interface thread takes out.
//
// The data handler runs on the library's read thread; it only copies the payload into the
// queue under the feed's mutex and, when the queue was empty, calls `notify` (which must only
// post an event to the user-interface thread). The program lets its device session switch the
// path (DeviceSession::setConsoleFeed: on only while no command runs); attach and detach must
// not run on two threads at once (the session calls them under its own lock). take and
// pending belong to the thread that created the feed. One feed is active in the process at a
// time (the library's data handler is a plain function); a second one receives nothing while
// the first exists.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "qev.h"

namespace core {

class ConsoleFeed
{
public:
    // What one chunk may hold: longer payloads are cut (a report carries at most 60 bytes).
    static constexpr std::size_t chunkLimit = 64;
    // Bytes waiting at most: a device that floods a window which cannot keep up loses its
    // oldest chunks instead of growing memory without bound.
    static constexpr std::size_t queueLimit = 1 << 20;

    explicit ConsoleFeed(std::function<void()> notify);
    // Switches off the data path it switched on.
    ~ConsoleFeed();
    ConsoleFeed(const ConsoleFeed&) = delete;
    ConsoleFeed& operator=(const ConsoleFeed&) = delete;

    // Switches the data path of `handle` on (QevSetDataHandler), switching off the one it had
    // switched on before.
    void attach(QevHandle handle);
    // Switches the data path of `handle` off; when this returns, the read thread delivers no
    // more chunks. Chunks already queued stay for take().
    void detach(QevHandle handle);

    // Called on the read thread, under the feed's mutex, for every chunk that ends an answer
    // (its last byte is 0x04); it must only note that. Empty: none. When this returns, the
    // previous observer is not running and is never called again.
    void setAnswerObserver(std::function<void()> observer);

    // The bytes of every queued chunk, in arrival order, each with a trailing 0x04 (the end
    // of an answer) dropped and cut at its first zero byte.
    std::string take();
    // Bytes queued now (not yet taken).
    std::size_t pending() const;

private:
    static void onData(QevHandle handle, const void* payload, int length);
    void push(const char* bytes, std::size_t length);

    const std::function<void()> notify_;
    QevHandle attached_ = 0;
    mutable std::mutex mutex_;
    // Guarded by mutex_.
    std::function<void()> answerObserver_;
    std::deque<std::string> chunks_;
    std::size_t queuedBytes_ = 0;
};

}  // namespace core
