// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/ini_file.h"

#include <cerrno>
#include <charconv>

#include "core/base/atomic_file.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"

namespace core {

namespace {

// qev.ini's white space is blanks only: a line's other control characters are its own.
std::string_view trim(std::string_view text)
{
    return trimmed(text, isBlank);
}

// The name of a section header line "[name]", or nothing.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

bool isComment(std::string_view line)
{
    line = trim(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> keyName(std::string_view line)
{
    if (isComment(line)) return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trim(line.substr(0, equals));
}

}  // namespace

std::optional<int> leadingInteger(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const char* begin = text.data() + pos;
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc{}) return std::nullopt;
    return value;
}

IniFile IniFile::load(const std::filesystem::path& path, std::string* error)
{
    FileError failure;
    const auto text = readRegularFile(path, maxSettingsFileBytes, failure);
    if (!text) {
        if (error && failure.errorNumber != ENOENT) *error = failure.message();
        return {};
    }
    return parse(*text);
}

IniFile IniFile::parse(std::string_view text)
{
    IniFile file;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        file.lines_.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return file;
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view line = lines_[i];
        if (i == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        if (const auto name = sectionName(line)) names.emplace_back(*name);
    }
    return names;
}

std::size_t IniFile::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view line = lines_[i];
        // A byte-order mark in front of the first section does not hide it.
        if (i == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        const auto name = sectionName(line);
        if (name && equalsIgnoringCase(*name, section)) return i;
    }
    return std::string::npos;
}

std::size_t IniFile::findKey(std::size_t header, std::string_view key) const
{
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        if (sectionName(lines_[i])) break;
        const auto name = keyName(lines_[i]);
        if (name && equalsIgnoringCase(*name, key)) return i;
    }
    return std::string::npos;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const
{
    const std::size_t header = findSection(section);
    if (header == std::string::npos) return std::nullopt;
    const std::size_t line = findKey(header, key);
    if (line == std::string::npos) return std::nullopt;
    const std::string_view text = lines_[line];
    return std::string(trim(text.substr(text.find('=') + 1)));
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    auto value = find(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const auto value = find(section, key);
    if (!value) return defaultValue;
    return leadingInteger(*value).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string clean(value);
    for (char& c : clean)
        if (c == '\r' || c == '\n') c = ' ';
    std::size_t header = findSection(section);
    if (header == std::string::npos) {
        if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::string(key) + "=" + clean);
        return;
    }
    const std::size_t existing = findKey(header, key);
    if (existing != std::string::npos) {
        std::string& line = lines_[existing];
        line.replace(line.find('=') + 1, std::string::npos, clean);
        return;
    }
    // After the section's last non-blank line, so blank lines between sections stay.
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < lines_.size() && !sectionName(lines_[i]); ++i)
        if (!trim(lines_[i]).empty()) insertAt = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  std::string(key) + "=" + clean);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

void IniFile::removeKey(std::string_view section, std::string_view key)
{
    const std::size_t header = findSection(section);
    if (header == std::string::npos) return;
    const std::size_t line = findKey(header, key);
    if (line != std::string::npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
}

std::string IniFile::text() const
{
    std::string result;
    for (const auto& line : lines_) {
        result += line;
        result += "\r\n";
    }
    return result;
}

bool IniFile::save(const std::filesystem::path& path, std::string* error) const
{
    return writeFileAtomically(path, text(), error, NameOrigin::Program);
}

}  // namespace core
