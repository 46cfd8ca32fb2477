// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/hidraw/sysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hid::hidraw {

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[4096];
    bool ok = true;
    while (data.size() < maxBytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        const std::size_t keep = std::min(static_cast<std::size_t>(n), maxBytes - data.size());
        data.insert(data.end(), chunk, chunk + keep);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return data;
}

std::optional<std::string> readTextAttribute(const std::string& deviceDir, std::string_view name)
{
    const auto data = readFile(deviceDir + '/' + std::string(name));
    if (!data) return std::nullopt;
    std::string text(data->begin(), data->end());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::optional<std::string> readUeventProperty(const std::string& deviceDir, std::string_view key)
{
    const auto text = readTextAttribute(deviceDir, "uevent");
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t lineEnd = rest.find('\n');
        const std::string_view line = rest.substr(0, lineEnd);
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        if (lineEnd == std::string_view::npos) break;
        rest.remove_prefix(lineEnd + 1);
    }
    return std::nullopt;
}

std::wstring utf8ToWide(std::string_view text)
{
    constexpr wchar_t replacement = 0xFFFD;
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        // Sequence length and the range of its second byte, which rules out overlong forms,
        // surrogates and values above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        std::uint32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out.push_back(replacement);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        while (taken < length && i + taken < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + taken]);
            if (next < low || next > high) break;
            code = (code << 6) | (next & 0x3Fu);
            low = 0x80;
            high = 0xBF;
            ++taken;
        }
        if (taken == length) {
            out.push_back(static_cast<wchar_t>(code));
        } else {
            out.push_back(replacement);  // one replacement for the broken sequence
        }
        i += taken;
    }
    return out;
}

}  // namespace hid::hidraw
