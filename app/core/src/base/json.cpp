// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "core/base/numbers.h"

namespace core {

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x",
                                  static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string jsonFixed(double value, int precision)
{
    if (!std::isfinite(value)) return "null";
    return formatFixed(value, precision);
}

namespace {

constexpr int maxDepth = 16;

class Reader
{
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool object(JsonObject& out, int depth)
    {
        if (depth > maxDepth || !take('{')) return false;
        skipSpace();
        if (take('}')) return true;
        for (;;) {
            skipSpace();
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (!take(':')) return false;
            JsonValue value;
            if (!this->value(value, depth)) return false;
            out.insert_or_assign(std::move(key), std::move(value));
            skipSpace();
            if (take(',')) continue;
            return take('}');
        }
    }

    void skipSpace()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool atEnd() const { return at_ == text_.size(); }

private:
    bool take(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool word(std::string_view w)
    {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool value(JsonValue& out, int depth)
    {
        skipSpace();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') {
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        }
        if (c == '{' || c == '[') {
            const std::size_t begin = at_;
            if (!skipNested(depth)) return false;
            out.kind = c == '{' ? JsonValue::Kind::Object : JsonValue::Kind::Array;
            out.text = std::string(text_.substr(begin, at_ - begin));
            return true;
        }
        if (word("null")) {
            out.kind = JsonValue::Kind::Null;
            return true;
        }
        if (word("true") || word("false")) {
            out.kind = JsonValue::Kind::Bool;
            out.boolean = c == 't';
            return true;
        }
        return number(out);
    }

    // JSON's number grammar, read without the locale.
    bool number(JsonValue& out)
    {
        const std::size_t begin = at_;
        take('-');
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        const char* first = text_.data() + begin;
        const char* last = text_.data() + at_;
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (end != last || (error != std::errc() && error != std::errc::result_out_of_range))
            return false;
        out.kind = JsonValue::Kind::Number;
        out.number = value;
        return true;
    }
    bool digits()
    {
        const std::size_t begin = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > begin;
    }

    static void appendUtf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool hex4(std::uint32_t& code)
    {
        if (at_ + 4 > text_.size()) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<std::uint32_t>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool string(std::string& out)
    {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            switch (text_[at_++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!hex4(code)) return false;
                    // A surrogate pair is one character; a lone surrogate becomes U+FFFD.
                    if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                        const std::size_t back = at_;
                        at_ += 2;
                        std::uint32_t low = 0;
                        if (hex4(low) && low >= 0xDC00 && low < 0xE000)
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        else
                            at_ = back;
                    }
                    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
                    appendUtf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // Passes over an object or an array, checking its grammar.
    bool skipNested(int depth)
    {
        if (text_[at_] == '{') {
            JsonObject ignored;
            return object(ignored, depth + 1);
        }
        if (depth + 1 > maxDepth) return false;
        ++at_;
        skipSpace();
        if (take(']')) return true;
        for (;;) {
            JsonValue ignored;
            if (!value(ignored, depth + 1)) return false;
            skipSpace();
            if (take(',')) continue;
            return take(']');
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonObject> parseJsonObject(std::string_view text)
{
    Reader reader(text);
    reader.skipSpace();
    JsonObject object;
    if (!reader.object(object, 0)) return std::nullopt;
    reader.skipSpace();
    if (!reader.atEnd()) return std::nullopt;
    return object;
}

std::optional<double> jsonNumberOf(const JsonObject& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->second.isNumber()) return std::nullopt;
    return it->second.number;
}

std::optional<std::string> jsonStringOf(const JsonObject& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->second.isString()) return std::nullopt;
    return it->second.text;
}

}  // namespace core
