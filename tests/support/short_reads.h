// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes handed out a few at a time, as a read() of a file may return fewer than asked for: a
// reader must give the same result whatever the pieces (a CR LF, a UTF-8 sequence or a UTF-16
// surrogate pair split between two reads).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/files/data_files.h"

class ShortReads final : public core::ByteSource
{
public:
    enum class Pieces { Fixed, Varied };

    // `bytes` must outlive the source. Each read returns at most `longest` bytes: that many
    // (Fixed), or 1 to `longest` in a pattern that the bytes choose (Varied).
    ShortReads(std::string_view bytes, std::size_t longest, Pieces pieces = Pieces::Fixed)
        : bytes_(bytes), longest_(std::max<std::size_t>(longest, 1)), pieces_(pieces)
    {
    }
    std::size_t read(char* buffer, std::size_t capacity) override
    {
        const std::size_t piece =
            pieces_ == Pieces::Fixed ? longest_ : 1 + (position_ * 31 + bytes_.size()) % longest_;
        const std::size_t n = std::min({capacity, piece, bytes_.size() - position_});
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t size() const override { return bytes_.size(); }
    void rewind() override { position_ = 0; }

private:
    std::string_view bytes_;
    std::size_t longest_;
    Pieces pieces_;
    std::size_t position_ = 0;
};

// Reads of 1 to 7 bytes, or up to a 64th of a long input (whose lines a reader would otherwise
// search again every few bytes), in a pattern that the bytes choose.
inline ShortReads variedReads(std::string_view bytes)
{
    return ShortReads(bytes, std::max<std::size_t>(7, bytes.size() / 64),
                      ShortReads::Pieces::Varied);
}
