// SPDX-License-Identifier: GPL-3.0-or-later
// The console's history of command lines: the last `capacity` lines, newest first, and a cursor
// that Up moves towards older lines and Down towards newer ones, wrapping at both ends. Each
// returns the entry under the cursor before it moves (an empty text while the history is
// empty). Equal lines are not merged; lines are not saved.
#pragma once

#include <QString>

#include <cstddef>
#include <deque>

class CommandHistory
{
public:
    static constexpr std::size_t capacity = 10;

    void add(const QString& line)
    {
        if (entries_.size() >= capacity) entries_.pop_back();
        entries_.push_front(line);
        cursor_ = 0;
    }

    QString up()
    {
        if (entries_.empty()) return {};
        const QString entry = entries_[cursor_];
        cursor_ = (cursor_ + 1) % entries_.size();
        return entry;
    }

    QString down()
    {
        if (entries_.empty()) return {};
        const QString entry = entries_[cursor_];
        cursor_ = cursor_ == 0 ? entries_.size() - 1 : cursor_ - 1;
        return entry;
    }

    std::size_t size() const { return entries_.size(); }
    // The entry `index` places back from the newest.
    const QString& at(std::size_t index) const { return entries_.at(index); }

private:
    std::deque<QString> entries_;
    std::size_t cursor_ = 0;
};
