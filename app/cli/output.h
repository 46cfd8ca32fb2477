// qevctl's output: JSON texts and numbers, a progress bar for transfers on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// `text` as a JSON string (quoted, escaped; bytes that are not UTF-8 text pass unchanged).
std::string jsonString(std::string_view text);

// With --json, a command that has nothing else to say prints {"result":"ok"}.
void printJsonOk(bool json);

// `value` with `precision` decimals, or null when it is not finite (JSON has no NaN).
std::string jsonNumber(double value, int precision);

// `value` with `digits` significant digits (an exponent where needed), or null when it is not
// finite: for quantities of any size (factors, their uncertainties).
std::string jsonReal(double value, int digits = 10);

// A bar on stderr while a transfer runs, when stderr is a terminal; nothing otherwise.
class ProgressBar
{
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void show(int percent);

private:
    std::string label_;
    bool terminal_;
    bool shown_ = false;
    int last_ = -1;
};

}  // namespace cli
