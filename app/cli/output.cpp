#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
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

void printJsonOk(bool json)
{
    if (json) std::fputs("{\"result\":\"ok\"}\n", stdout);
}

std::string jsonNumber(double value, int precision)
{
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    return text;
}

std::string jsonReal(double value, int digits)
{
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), terminal_(::isatty(2) == 1)
{
}

ProgressBar::~ProgressBar()
{
    if (shown_) std::fputc('\n', stderr);
}

void ProgressBar::show(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (!terminal_ || percent == last_) return;
    last_ = percent;
    shown_ = true;
    constexpr int width = 40;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), percent);
    std::fflush(stderr);
}

}  // namespace cli
