// SPDX-License-Identifier: GPL-3.0-or-later
// The text the "Values" page puts on the clipboard, and the thread that makes it when it is
// long, so that Copy of a week of lines never holds up the window.
#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace core {
class RecordingLines;
}

// Lines [first, last] of a recording as the clipboard takes them: each line in UTF-8 (the Latin-1
// bytes of an old file converted) followed by "\n". Only whole lines go in, and at most
// `limitBytes` of UTF-8: the first line that would pass the limit ends the text (capped()).
// Made piece by piece (add), so that the work can stop and go on elsewhere.
class CopiedLines
{
public:
    CopiedLines(std::size_t first, std::size_t last, std::size_t limitBytes);

    // Adds the next of `lines`, which must hold line `last`, until every line is in, the
    // limit is reached or `budgetBytes` more have gone in. True when the text is complete.
    bool add(const core::RecordingLines& lines, std::size_t budgetBytes);

    bool done() const { return done_; }
    std::size_t selectedCount() const { return last_ - first_ + 1; }
    // Lines in the text so far.
    std::size_t copiedCount() const { return next_ - first_; }
    std::size_t utf8Bytes() const { return bytes_; }
    std::size_t limitBytes() const { return limit_; }
    // The limit left lines out.
    bool capped() const { return capped_; }
    // Progress in per cent: of the lines, or of the limit when that comes first.
    int percent() const;

    // The text made so far; once only.
    QString takeText();

private:
    void flush();

    std::size_t first_;
    std::size_t last_;
    std::size_t limit_;
    std::size_t next_;
    std::size_t bytes_ = 0;
    bool capped_ = false;
    bool done_ = false;
    std::string line_;
    std::string pending_;  // UTF-8 of whole lines not yet in text_
    QString text_;
};

// Finishes a CopiedLines on a thread of its own from a snapshot of the lines, so that the
// window's thread only starts it and takes the text. The thread touches nothing but the
// snapshot it owns, the CopiedLines and the atomics here: no widget, no clipboard, not the
// live recording, which may meanwhile grow or be cleared. Destroying the copy cancels the thread
// and waits for it, which takes at most one piece (`pieceBytes` of text).
class BackgroundCopy
{
public:
    static constexpr std::size_t pieceBytes = 256 * 1024;

    BackgroundCopy(std::unique_ptr<const core::RecordingLines> snapshot, CopiedLines lines);
    ~BackgroundCopy();
    BackgroundCopy(const BackgroundCopy&) = delete;
    BackgroundCopy& operator=(const BackgroundCopy&) = delete;

    // The thread has ended: lines() is complete.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Any time, from the thread's last piece.
    int percent() const { return percent_.load(std::memory_order_relaxed); }
    // Only once finished().
    CopiedLines& lines() { return lines_; }

private:
    void run(const std::stop_token& stop);

    std::unique_ptr<const core::RecordingLines> snapshot_;
    CopiedLines lines_;
    std::atomic<int> percent_{0};
    std::atomic<bool> finished_{false};
    std::jthread thread_;  // last: started once everything it uses exists, joined first
};
