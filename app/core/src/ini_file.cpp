#include "core/ini_file.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "core/atomic_file.h"

namespace core {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The name of a section header line "[name]", or nothing.
std::optional<std::string_view> section_name(std::string_view line)
{
    line = trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

bool is_comment(std::string_view line)
{
    line = trim(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> key_name(std::string_view line)
{
    if (is_comment(line)) return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trim(line.substr(0, equals));
}

}  // namespace

std::optional<int> LeadingInteger(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    const char* begin = text.data() + pos;
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc{}) return std::nullopt;
    return value;
}

Ini_file Ini_file::Load(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

Ini_file Ini_file::Parse(std::string_view text)
{
    Ini_file file;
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

std::size_t Ini_file::find_section(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view line = lines_[i];
        // A byte-order mark in front of the first section does not hide it.
        if (i == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        const auto name = section_name(line);
        if (name && equal_ignoring_case(*name, section)) return i;
    }
    return std::string::npos;
}

std::size_t Ini_file::find_key(std::size_t header, std::string_view key) const
{
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        if (section_name(lines_[i])) break;
        const auto name = key_name(lines_[i]);
        if (name && equal_ignoring_case(*name, key)) return i;
    }
    return std::string::npos;
}

std::optional<std::string> Ini_file::find(std::string_view section, std::string_view key) const
{
    const std::size_t header = find_section(section);
    if (header == std::string::npos) return std::nullopt;
    const std::size_t line = find_key(header, key);
    if (line == std::string::npos) return std::nullopt;
    const std::string_view text = lines_[line];
    return std::string(trim(text.substr(text.find('=') + 1)));
}

std::string Ini_file::read_string(std::string_view section, std::string_view key,
                                  std::string_view default_value) const
{
    auto value = find(section, key);
    return value ? std::move(*value) : std::string(default_value);
}

int Ini_file::read_integer(std::string_view section, std::string_view key, int default_value) const
{
    const auto value = find(section, key);
    if (!value) return default_value;
    return LeadingInteger(*value).value_or(default_value);
}

bool Ini_file::read_bool(std::string_view section, std::string_view key, bool default_value) const
{
    return read_integer(section, key, default_value ? 1 : 0) != 0;
}

void Ini_file::write_string(std::string_view section, std::string_view key, std::string_view value)
{
    std::string clean(value);
    for (char& c : clean)
        if (c == '\r' || c == '\n') c = ' ';
    std::size_t header = find_section(section);
    if (header == std::string::npos) {
        if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::string(key) + "=" + clean);
        return;
    }
    const std::size_t existing = find_key(header, key);
    if (existing != std::string::npos) {
        std::string& line = lines_[existing];
        line.replace(line.find('=') + 1, std::string::npos, clean);
        return;
    }
    // After the section's last non-blank line, so blank lines between sections stay.
    std::size_t insert_at = header + 1;
    for (std::size_t i = header + 1; i < lines_.size() && !section_name(lines_[i]); ++i)
        if (!trim(lines_[i]).empty()) insert_at = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at),
                  std::string(key) + "=" + clean);
}

void Ini_file::write_integer(std::string_view section, std::string_view key, int value)
{
    write_string(section, key, std::to_string(value));
}

void Ini_file::write_bool(std::string_view section, std::string_view key, bool value)
{
    write_string(section, key, value ? "1" : "0");
}

std::string Ini_file::text() const
{
    std::string result;
    for (const auto& line : lines_) {
        result += line;
        result += "\r\n";
    }
    return result;
}

bool Ini_file::save(const std::filesystem::path& path, std::string* error) const
{
    return WriteFileAtomically(path, text(), error, Name_origin::program);
}

}  // namespace core
