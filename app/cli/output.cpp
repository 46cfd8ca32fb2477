// SPDX-License-Identifier: GPL-3.0-or-later
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "core/base/atomic_file.h"
#include "core/base/file_names.h"
#include "core/base/json.h"
#include "core/base/numbers.h"
#include "core/base/plain_time.h"
#include "device.h"
#include "system.h"

namespace cli {

namespace {

bool json = false;
std::FILE* diagnostics = nullptr;
bool outputFailed = false;

std::FILE* diagnosticStream()
{
    return diagnostics ? diagnostics : stderr;
}

// A line of standard error; in the journal with its priority as a "<N>" prefix, which the
// journal takes off and keeps as the entry's priority.
void writeDiagnostic(const std::string& line, Priority priority)
{
    std::FILE* stream = diagnosticStream();
    const std::string text = system::goesToJournal(stream)
                                 ? "<" + std::to_string(static_cast<int>(priority)) + ">" + line
                                 : line;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Reports the first failure of standard output; later ones say nothing new.
void outputFailure(int errorNumber)
{
    if (outputFailed) return;
    outputFailed = true;
    reportError(ExitFailure,
                std::string("cannot write to standard output: ") + std::strerror(errorNumber));
}

}  // namespace

void setJsonOutput(bool on)
{
    json = on;
}

bool jsonOutput()
{
    return json;
}

void setDiagnosticStream(std::FILE* stream)
{
    diagnostics = stream;
}

int reportError(int exitCode, std::string_view message, std::string_view field)
{
    if (json) {
        std::string line =
            "{\"error\":" + jsonString(message) + ",\"code\":" + std::to_string(exitCode);
        if (!field.empty()) line += ",\"field\":" + jsonString(field);
        writeDiagnostic(line + "}\n", Priority::Error);
    } else {
        writeDiagnostic("qevctl: " + std::string(message) + "\n", Priority::Error);
    }
    return exitCode;
}

int reportFieldError(const core::FieldError& error)
{
    return reportError(ExitUsage, error.message(), error.name);
}

void reportEvent(std::string_view message, Priority priority)
{
    const std::string time = isoTime(std::chrono::system_clock::now());
    if (json)
        writeDiagnostic("{\"time\":" + jsonString(time) + ",\"event\":" + jsonString(message) +
                            ",\"priority\":" + std::to_string(static_cast<int>(priority)) + "}\n",
                        priority);
    else
        writeDiagnostic("qevctl: " + time + ": " + std::string(message) + "\n", priority);
}

bool writeOut(std::string_view text)
{
    if (outputFailed) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        outputFailure(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

int finishOutput(int exitCode)
{
    errno = 0;
    if (!outputFailed && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        outputFailure(errno != 0 ? errno : EIO);
    return outputFailed && exitCode == ExitOk ? ExitFailure : exitCode;
}

bool printJsonOk()
{
    return !json || writeOut("{\"result\":\"ok\"}\n");
}

std::string jsonString(std::string_view text)
{
    return core::jsonString(text);
}

std::string jsonNumber(double value, int precision)
{
    return core::jsonFixed(value, precision);
}

std::string jsonMember(std::string_view key, std::string_view text, DeviceValue kind)
{
    const std::string name = jsonString(key);
    const std::string textMember =
        "," + jsonString(std::string(key) + "_text") + ":" + jsonString(text);
    switch (kind) {
        case DeviceValue::Text:
            break;
        case DeviceValue::Whole:
            if (const auto whole = core::wholeNumber(text))
                return name + ":" + std::to_string(*whole);
            return name + ":null" + textMember;
        case DeviceValue::Decimal: {
            const double value = core::parseValue(text);
            if (!std::isfinite(value)) return name + ":null" + textMember;
            // The shortest text that reads back as the same double.
            char number[64];
            const auto [end, ec] = std::to_chars(number, number + sizeof number, value);
            return name + ":" + std::string(number, ec == std::errc() ? end : number) + textMember;
        }
    }
    return name + ":" + jsonString(text);
}

std::string isoTime(std::chrono::system_clock::time_point time)
{
    return core::formatIsoTime(std::chrono::duration<double>(time.time_since_epoch()).count());
}

OutputKind outputKind(const std::string& name)
{
    if (isStandardOutput(name)) return OutputKind::StandardOutput;
    system::NodeKind kind = system::NodeKind::File;
    if (const int error = system::outputNodeKind(name, kind); error != 0) {
        if (error == ENOENT) return OutputKind::File;
        // A dangling link, a folder that cannot be searched: the writer says why.
        if (error == EACCES || error == ENOTDIR || error == ELOOP) return OutputKind::File;
        reportError(ExitFailure, "Cannot write " + name + ": " + std::strerror(error));
        return OutputKind::Refused;
    }
    if (kind == system::NodeKind::InPlace) return OutputKind::InPlace;
    if (kind == system::NodeKind::BlockDevice || kind == system::NodeKind::Socket) {
        // Writing a log over a disk, or "opening" a socket, is never what was meant.
        reportError(ExitFailure,
                    "Cannot write " + name + " (a " +
                        (kind == system::NodeKind::BlockDevice ? "block device" : "socket") +
                        ", not a file)");
        return OutputKind::Refused;
    }
    return OutputKind::File;
}

int openInPlace(const std::string& name)
{
    const int fd = system::openInPlace(name);
    if (fd < 0) reportError(ExitFailure, "Cannot write " + name + ": " + std::strerror(errno));
    return fd;
}

bool writeAll(int fd, std::string_view bytes)
{
    return system::writeAll(fd, bytes);
}

bool writeOutputFile(const std::string& name, std::string_view content)
{
    switch (outputKind(name)) {
        case OutputKind::Refused:
            return false;
        case OutputKind::StandardOutput:
            return writeOut(content);
        case OutputKind::InPlace: {
            const int fd = openInPlace(name);
            if (fd < 0) return false;
            const bool written = writeAll(fd, content);
            const int writeError = errno;
            const bool closed = system::closeFile(fd) == 0;
            if (!written || !closed) {
                reportError(ExitFailure, "Cannot write " + name + ": " +
                                             std::strerror(written ? errno : writeError));
                return false;
            }
            return true;
        }
        case OutputKind::File:
            break;
    }
    // The rename's rules: a link is followed, only a regular file is replaced. Should the name
    // have become a device since it was looked at, this refuses it rather than replace it.
    std::string error;
    if (core::writeFileAtomically(core::pathFromUtf8(name), content, &error,
                                  core::NameOrigin::User))
        return true;
    reportError(ExitFailure, error);
    return false;
}

std::string jsonReal(double value, int digits)
{
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

ProgressBar::ProgressBar(std::string label)
    : label_(std::move(label)), terminal_(system::standardErrorIsTerminal())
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
