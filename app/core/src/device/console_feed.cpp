// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/device/console_feed.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace core {

namespace {

// The feed the library's data handler fills (a plain function has no other way to reach it).
std::atomic<ConsoleFeed*> activeFeed{nullptr};

}  // namespace

ConsoleFeed::ConsoleFeed(std::function<void()> notify) : notify_(std::move(notify))
{
    ConsoleFeed* none = nullptr;
    activeFeed.compare_exchange_strong(none, this);
}

ConsoleFeed::~ConsoleFeed()
{
    if (attached_ != 0) detach(attached_);
    ConsoleFeed* self = this;
    activeFeed.compare_exchange_strong(self, nullptr);
}

void ConsoleFeed::attach(QevHandle handle)
{
    if (attached_ != 0 && attached_ != handle) detach(attached_);
    attached_ = handle;
    if (handle != 0) QevSetDataHandler(handle, &ConsoleFeed::onData);
}

void ConsoleFeed::detach(QevHandle handle)
{
    if (handle == 0) return;
    QevSetDataHandler(handle, nullptr);
    if (handle == attached_) attached_ = 0;
}

void ConsoleFeed::onData(QevHandle /*handle*/, const void* payload, int length)
{
    ConsoleFeed* feed = activeFeed.load();
    if (!feed || !payload || length <= 0) return;
    feed->push(static_cast<const char*>(payload),
               std::min(static_cast<std::size_t>(length), chunkLimit));
}

void ConsoleFeed::push(const char* bytes, std::size_t length)
{
    bool wasEmpty = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (answerObserver_ && bytes[length - 1] == '\x04') answerObserver_();
        wasEmpty = chunks_.empty();
        chunks_.emplace_back(bytes, length);
        queuedBytes_ += length;
        while (queuedBytes_ > queueLimit) {
            queuedBytes_ -= chunks_.front().size();
            chunks_.pop_front();
        }
    }
    // One pending notification at a time: take() empties the whole queue.
    if (wasEmpty && notify_) notify_();
}

void ConsoleFeed::setAnswerObserver(std::function<void()> observer)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    answerObserver_ = std::move(observer);
}

std::string ConsoleFeed::take()
{
    std::deque<std::string> chunks;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        chunks.swap(chunks_);
        queuedBytes_ = 0;
    }
    std::string text;
    for (std::string& chunk : chunks) {
        if (!chunk.empty() && chunk.back() == '\x04') chunk.pop_back();
        text.append(chunk.data(), ::strnlen(chunk.data(), chunk.size()));
    }
    return text;
}

std::size_t ConsoleFeed::pending() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return queuedBytes_;
}

}  // namespace core
