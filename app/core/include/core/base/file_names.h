// SPDX-License-Identifier: GPL-3.0-or-later
// File names as text: the program keeps and shows names as UTF-8, whatever the system's own
// encoding of them (UTF-16 on Windows, where a std::string would otherwise be taken in the
// ANSI code page and a name in another script lost).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// The path named by UTF-8 text.
inline std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The path as UTF-8 text, for messages and for files that store names.
inline std::string pathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace core
