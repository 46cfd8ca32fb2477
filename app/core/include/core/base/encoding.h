// SPDX-License-Identifier: GPL-3.0-or-later
// 8-bit text to UTF-8: what the previous version wrote on Russian Windows (code page 1251)
// becomes UTF-8 wherever it reaches the "Values" lines. Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace core {

// `bytes` as UTF-8: returned unchanged when it is valid UTF-8, else read as code page 1251
// (the previous version's files were written on Russian Windows). Text of any other 8-bit
// source that reaches the "Values" lines is shown and exported this way.
std::string toUtf8(std::string_view bytes);

// Appends `bytes`, read as code page 1251, to `out` as UTF-8 (a byte 0x98, which the code page
// leaves unassigned, becomes U+FFFD).
void appendCp1251AsUtf8(std::string_view bytes, std::string& out);

// True when `bytes` is valid UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace core
