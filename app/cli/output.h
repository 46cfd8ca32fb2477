// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl's output: what goes to standard output (written and checked at once), errors and
// events on standard error (text lines, or with --json one JSON object each), the JSON
// conventions every command shares, the files a command writes, and a progress bar.
//
// JSON conventions: a device's value is a JSON number where it is a number (jsonMember);
// where the number may round (a decimal text such as "99.9999" is no exact double) the text
// exactly as the device wrote it stands beside it as KEY_text. Times are ISO 8601 with the
// local offset (isoTime). An error is {"error":TEXT,"code":EXIT_CODE} with "field":NAME when
// one value was at fault; an event {"time":TIME,"event":TEXT,"priority":N}.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/device/validation.h"

namespace cli {

// Errors and events as JSON objects (--json) or as "qevctl: " lines. Set once, at start.
void setJsonOutput(bool json);
bool jsonOutput();

// Where errors and events go: standard error unless a test names another stream.
void setDiagnosticStream(std::FILE* stream);

// Writes an error and returns `exitCode`, so that a command can `return reportError(...)`.
int reportError(int exitCode, std::string_view message, std::string_view field = {});
// A value the user gave that breaks its rule: names the field and what it allows; exit 1.
int reportFieldError(const core::FieldError& error);
// How much an event matters, as syslog and the journal rank it (journalctl -p).
enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };
// An event of a long run (a retry, an unplug, a thermometer back) with the time it happened.
// When standard error is the systemd journal ($JOURNAL_STREAM), each line carries its
// priority as a "<N>" prefix (errors <3>); with --json the object also has "priority".
void reportEvent(std::string_view message, Priority priority = Priority::Info);

// Writes `text` to standard output and flushes it. False once a write or flush failed: the
// first failure is reported (with the system's text), and the command should end with
// ExitFailure. Every command writes its output through here.
bool writeOut(std::string_view text);
// Flushes standard output at the end of a command: `exitCode`, or ExitFailure (reported) when
// standard output could not take what was written.
int finishOutput(int exitCode);

// With --json, a command that has nothing else to say prints {"result":"ok"}. False when it
// could not be written.
bool printJsonOk();

// `text` as a JSON string (quoted, escaped; bytes that are not UTF-8 text pass unchanged).
std::string jsonString(std::string_view text);

// `value` with `precision` decimals, or null when it is not finite (JSON has no NaN).
std::string jsonNumber(double value, int precision);

// How a device's text field is written in JSON.
enum class DeviceValue {
    Text,     // a string
    Whole,    // an integer when the text is a whole number; else null, with KEY_text
    Decimal,  // the number the text stands for (or null), always with KEY_text
};
// The member `"key":value` (and `,"key_text":"text"` where DeviceValue says), without braces.
std::string jsonMember(std::string_view key, std::string_view text, DeviceValue kind);

// `time` in ISO 8601 with milliseconds and the local offset: 2026-12-15T10:35:07.123+01:00.
std::string isoTime(std::chrono::system_clock::time_point time);

// The file a command writes at a name the user gave (-o, --qev):
//   - "-" is standard output;
//   - a name that is, or whose symbolic link ends at, a character device or a FIFO is written
//     in place, as a shell's redirection writes it (never replaced by a regular file);
//     a block device or a socket is refused;
//   - any other name is replaced safely (core::writeFileAtomically: a temporary file, then
//     a rename; a link is followed, a write-protected file is refused).
// False, with the error reported, when it could not be written.
bool writeOutputFile(const std::string& name, std::string_view content);

// Whether writeOutputFile's name is standard output.
inline bool isStandardOutput(const std::string& name)
{
    return name == "-";
}

// How a stream of lines reaches a name the user gave (record -o): standard output ("-"), a
// character device or FIFO written in place, or a file (none there, or a regular one).
enum class OutputKind { StandardOutput, InPlace, File, Refused };
// What `name` is; Refused (with the error reported) for a block device, a socket or a name
// that cannot be looked at.
OutputKind outputKind(const std::string& name);
// Opens a name of kind InPlace for writing (O_WRONLY, no create, no truncate). Returns the
// descriptor, or -1 with the error reported.
int openInPlace(const std::string& name);
// Writes all of `bytes` to `fd`; false with errno set when a write failed.
bool writeAll(int fd, std::string_view bytes);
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
