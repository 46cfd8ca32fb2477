// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file format: a Windows profile (INI) file.
//
//   [Section]
//   key=value
//
// Section and key names are matched ignoring ASCII letter case; the first matching section
// and key win. Spaces and tabs around names and values are ignored; values are otherwise
// taken literally (a hand-written "100,5" reads back as "100,5"). Lines that are neither a
// section nor a key (comments, blank lines, anything else) are kept, as is the position of
// everything not written. CR LF and LF line ends are read; CR LF is written.
//
// Integers are written as decimal text and read as the leading decimal number of the value,
// as the Windows profile functions read them ("100,5" reads as 100, " 42 sec" as 42); a value
// without a leading number, or one beyond the int range, reads as the default. Booleans are
// written "1" and "0" and read as integers, non-zero meaning true.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class IniFile
{
public:
    IniFile() = default;

    // The file at `path`; an empty file when it is missing or cannot be read. Only a regular
    // file of at most maxSettingsFileBytes is read (regular_file.h): a FIFO, a device or a
    // huge file gives an empty file and, in `error` (when given), the reason. A missing file
    // is no error.
    static IniFile load(const std::filesystem::path& path, std::string* error = nullptr);
    // The file whose text is `text`.
    static IniFile parse(std::string_view text);

    // The names of the sections in file order (a repeated name as often as it appears).
    std::vector<std::string> sections() const;

    // The value of `key` in `section`, or nothing when either is missing.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Sets `key` in `section`: an existing key line gets the new value in place, a new key goes
    // after the section's last key, a new section at the end of the file. CR and LF in `value`
    // are written as spaces (they would break the format).
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Removes the line of `key` in `section`, if there is one; nothing else changes.
    void removeKey(std::string_view section, std::string_view key);

    // The file's text, every line ended by CR LF.
    std::string text() const;

    // Writes text() to `path` safely (temporary file, then rename), as the program's own file:
    // never through a symbolic link, never over a write-protected file. False with the reason
    // in `error` (when given) on failure; the previous file is then unchanged.
    bool save(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
    // Index of the section header line, or npos.
    std::size_t findSection(std::string_view section) const;
    // Index of the key line within the section starting after `header`, or npos.
    std::size_t findKey(std::size_t header, std::string_view key) const;

    std::vector<std::string> lines_;
};

// The leading decimal integer of `text` after spaces and tabs (optional sign), or nothing when
// there is none or it does not fit an int.
std::optional<int> leadingInteger(std::string_view text);

}  // namespace core
