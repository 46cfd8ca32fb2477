// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/device/trace_file.h"

#include <cerrno>
#include <cstring>

#include "base/platform.h"
#include "core/base/atomic_file.h"
#include "core/files/data_files.h"

namespace core {

namespace {

// Appends the trace text of one byte.
void escapeTo(std::string& out, unsigned char c)
{
    static constexpr char hex[] = "0123456789abcdef";
    if (c == '\\') {
        out += "\\\\";
    } else if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') {
        out += static_cast<char>(c);
    } else {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0x0F];
    }
}

// The length of the valid UTF-8 sequence at `text[i]` that encodes a printable character (not a
// C0 or C1 control, not DEL), or 0.
std::size_t printableSequence(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return code <= 0x9F ? 0 : length;  // C1 controls
}

}  // namespace

std::string escapeTraceText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) escapeTo(out, static_cast<unsigned char>(c));
    return out;
}

// Escapes into a small buffer and writes it out when full, on flush and when closed.
class TraceFile::EscapingBuffer final : public std::streambuf
{
public:
    explicit EscapingBuffer(int fd) : fd_(fd) {}
    ~EscapingBuffer() override
    {
        sync();
        platform::close(fd_);
    }
    EscapingBuffer(const EscapingBuffer&) = delete;
    EscapingBuffer& operator=(const EscapingBuffer&) = delete;

    // One write() of `bytes` (as written; a short write goes on), past the buffer.
    void writeDirect(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const long long n = platform::write(fd_, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        escapeTo(pending_, static_cast<unsigned char>(traits_type::to_char_type(c)));
        if (pending_.size() >= 4096 && sync() != 0) return traits_type::eof();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            escapeTo(pending_, static_cast<unsigned char>(s[i]));
        if (pending_.size() >= 4096 && sync() != 0) return 0;
        return n;
    }
    int sync() override
    {
        const char* p = pending_.data();
        std::size_t left = pending_.size();
        while (left > 0) {
            const long long n = platform::write(fd_, p, left);
            if (n <= 0) {
                pending_.clear();
                return -1;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        pending_.clear();
        return 0;
    }

private:
    int fd_;
    std::string pending_;
};

TraceFile::TraceFile() : std::ostream(nullptr)
{
    setstate(std::ios::badbit);
}

TraceFile::~TraceFile()
{
    rdbuf(nullptr);
}

bool TraceFile::open(const std::filesystem::path& folder, PlainTime now, std::string* error)
{
    if (buffer_) return true;
    const int fd = createNewFile(
        folder, [now](int attempt) { return debugTraceName(now, attempt); }, path_, error);
    if (fd < 0) return false;
    buffer_ = std::make_unique<EscapingBuffer>(fd);
    rdbuf(buffer_.get());
    clear();
    return true;
}

bool TraceFile::isOpen() const
{
    return buffer_ != nullptr;
}

void TraceFile::note(std::string_view text)
{
    if (!buffer_) return;
    // The program's own texts are readable in either language: printable UTF-8 stays, every
    // control character (and any byte that is not UTF-8, from a file name) is escaped.
    std::string line = "\n";
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = printableSequence(text, i)) {
            line.append(text.substr(i, length));
            i += length;
        } else {
            line += escapeTraceText(text.substr(i, 1));
            ++i;
        }
    }
    line += "\n";
    buffer_->writeDirect(line);
}

}  // namespace core
