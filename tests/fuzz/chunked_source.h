// Bytes handed out a few at a time, as a read() of a file may return fewer than asked for: a
// reader must give the same result whatever the pieces (a CR LF, a UTF-8 sequence or a UTF-16
// surrogate pair split between two reads).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/data_files.h"

namespace fuzz {

class ChunkedSource final : public core::ByteSource
{
public:
    // `bytes` must outlive the source; reads return 1 to a few bytes, in a pattern that `bytes`
    // chooses (up to a 64th of them for a long input, whose lines the reader would otherwise
    // search again at every few bytes).
    explicit ChunkedSource(std::string_view bytes)
        : bytes_(bytes), longest_(std::max<std::size_t>(7, bytes.size() / 64))
    {
    }
    std::size_t read(char* buffer, std::size_t capacity) override
    {
        const std::size_t left = bytes_.size() - position_;
        const std::size_t piece = 1 + (position_ * 31 + bytes_.size()) % longest_;
        const std::size_t n = std::min({capacity, left, piece});
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t size() const override { return bytes_.size(); }
    void rewind() override { position_ = 0; }

private:
    std::string_view bytes_;
    std::size_t longest_;
    std::size_t position_ = 0;
};

}  // namespace fuzz
