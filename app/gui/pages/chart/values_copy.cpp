// SPDX-License-Identifier: GPL-3.0-or-later
#include "values_copy.h"

#include <algorithm>
#include <utility>

#include "core/base/encoding.h"
#include "core/base/numbers.h"
#include "core/recording/recording_lines.h"

namespace {

// UTF-8 goes into the QString in pieces of whole lines of about this size, so that the text is
// never held twice over.
constexpr std::size_t flushBytes = 64 * 1024;

}  // namespace

CopiedLines::CopiedLines(std::size_t first, std::size_t last, std::size_t limitBytes)
    : first_(first), last_(std::max(first, last)), limit_(limitBytes), next_(first)
{
}

bool CopiedLines::add(const core::RecordingLines& lines, std::size_t budgetBytes)
{
    std::size_t added = 0;
    while (!done_ && added < budgetBytes) {
        if (next_ > last_) {
            done_ = true;
            break;
        }
        lines.lineTo(next_, line_);
        if (!core::isValidUtf8(line_)) line_ = core::toUtf8(line_);
        const std::size_t size = line_.size() + 1;
        if (size > limit_ - bytes_) {
            capped_ = done_ = true;
            break;
        }
        pending_ += line_;
        pending_ += '\n';
        bytes_ += size;
        added += size;
        ++next_;
        if (pending_.size() >= flushBytes) flush();
    }
    if (next_ > last_) done_ = true;
    if (done_) flush();
    return done_;
}

int CopiedLines::percent() const
{
    const double lines = double(copiedCount()) / double(selectedCount());
    const double limit = limit_ > 0 ? double(bytes_) / double(limit_) : 1.0;
    return done_ ? 100 : int(100 * std::min(1.0, std::max(lines, limit)));
}

void CopiedLines::flush()
{
    if (pending_.empty()) return;
    // Whole lines of valid UTF-8: decoding them apart gives what decoding the whole text would.
    text_ += QString::fromUtf8(pending_.data(), qsizetype(pending_.size()));
    pending_.clear();
}

QString CopiedLines::takeText()
{
    flush();
    return std::exchange(text_, QString());
}

BackgroundCopy::BackgroundCopy(std::unique_ptr<const core::RecordingLines> snapshot,
                               CopiedLines lines)
    : snapshot_(std::move(snapshot)),
      lines_(std::move(lines)),
      percent_(lines_.percent()),
      thread_([this](const std::stop_token& stop) { run(stop); })
{
}

// The jthread asks its thread to stop and joins it.
BackgroundCopy::~BackgroundCopy() = default;

void BackgroundCopy::run(const std::stop_token& stop)
{
    while (!stop.stop_requested() && !lines_.add(*snapshot_, pieceBytes))
        percent_.store(lines_.percent(), std::memory_order_relaxed);
    finished_.store(true, std::memory_order_release);
}
