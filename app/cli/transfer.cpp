// SPDX-License-Identifier: GPL-3.0-or-later
// log, script, console.
#include <cstdio>

#include "commands.h"
#include "core/base/file_names.h"
#include "core/base/regular_file.h"
#include "core/device/protocol.h"
#include "core/device/validation.h"
#include "core/files/log_conversion.h"
#include "core/recording/recording.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

// The bytes of a script file: a regular file no larger than any thermometer's script flash
// (a FIFO would block, /dev/zero would never end); false, reported, otherwise.
bool readScriptFile(const std::string& path, core::ScriptBytes& bytes)
{
    core::FileError error;
    const auto content = core::readRegularFile(
        core::pathFromUtf8(path), static_cast<std::uint64_t>(core::protocol::maxScriptSize), error);
    if (!content) {
        reportError(ExitFailure, error.message());
        return false;
    }
    bytes.assign(content->begin(), content->end());
    return true;
}

}  // namespace

int logReadCommand(const GlobalOptions& global, const LogReadOptions& options)
{
    if (!options.qev.empty() && !options.step.empty())
        if (const auto error = core::checkLogStep(options.step)) return reportFieldError(*error);
    if (isStandardOutput(options.output) && isStandardOutput(options.qev))
        return reportError(ExitUsage, "-o - and --qev - would both write to standard output");
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    ProgressBar bar("log");
    const auto read = session.run(
        core::CompletionId::ReadLog, [](auto& s) { s.readLog(); },
        [&](int percent) { bar.show(percent); });
    if (read.result != 0) return reportDeviceFailure("log read", read);
    const std::string text = recordOf<core::LogText>(read).text;

    // Files first: standard output then carries only what was asked for it.
    bool toStandardOutput = false;
    if (!options.qev.empty()) {
        core::Recording recording;
        const auto& log = recordOf<core::LogText>(read);
        const int step = !options.step.empty() ? static_cast<int>(*core::wholeNumber(options.step))
                                               : core::deviceLogStep(log.period).value_or(10);
        core::putLogOnRecording(recording, text, step);
        if (!writeOutputFile(options.qev, recording.lines().text())) return ExitFailure;
        toStandardOutput = isStandardOutput(options.qev);
    }
    if (!options.output.empty()) {
        // "-o -" is the file on standard output: the text as it is, as in any file.
        if (!writeOutputFile(options.output, text)) return ExitFailure;
        toStandardOutput = toStandardOutput || isStandardOutput(options.output);
    } else if (options.qev.empty()) {
        toStandardOutput = true;
        const bool written =
            global.json ? writeOut("{\"log\":" + jsonString(text) + "}\n") : writeOut(text);
        if (!written) return ExitFailure;
    }
    if (!toStandardOutput && !printJsonOk()) return ExitFailure;
    return ExitOk;
}

int logClearCommand(const GlobalOptions& global)
{
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    const auto cleared = session.run(core::CompletionId::ClearLog, [](auto& s) { s.clearLog(); });
    if (cleared.result != 0) return reportDeviceFailure("log clear", cleared);
    return printJsonOk() ? ExitOk : ExitFailure;
}

int scriptCommand(const GlobalOptions& global, const std::string& action,
                  const std::string& argument)
{
    core::ScriptBytes file;
    if ((action == "write" || action == "verify") && !readScriptFile(argument, file))
        return ExitFailure;
    if (action == "send")
        if (const auto error = core::checkLineText(argument, "line"))
            return reportFieldError(*error);

    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    using core::CompletionId;

    if (action == "info") {
        const auto read =
            session.run(CompletionId::ReadScriptInfo, [](auto& s) { s.readScriptInfo(); });
        if (read.result != 0) return reportDeviceFailure("script info", read);
        const auto info = recordOf<core::ScriptInfo>(read);
        const bool written =
            global.json ? writeOut("{" + jsonMember("size", info.size, DeviceValue::Whole) + "," +
                                   jsonMember("running", info.running, DeviceValue::Whole) + "," +
                                   jsonMember("error", info.errorCode, DeviceValue::Whole) + "}\n")
                        : writeOut("size=" + info.size + "\nrunning=" + info.running +
                                   "\nerror=" + info.errorCode + "\n");
        return written ? ExitOk : ExitFailure;
    }
    if (action == "start" || action == "stop") {
        const bool start = action == "start";
        const auto done =
            session.run(CompletionId::RunScript, [start](auto& s) { s.runScript(start); });
        if (done.result != 0)
            return reportDeviceFailure(start ? "script start" : "script stop", done);
        return printJsonOk() ? ExitOk : ExitFailure;
    }
    if (action == "send") {
        const auto done =
            session.run(CompletionId::PassToScript, [&](auto& s) { s.passToScript(argument); });
        if (done.result != 0) return reportDeviceFailure("script send", done);
        const std::string reply = recordOf<core::ScriptReply>(done).text;
        const bool written = global.json ? writeOut("{\"reply\":" + jsonString(reply) + "}\n")
                                         : writeOut(reply + (reply.ends_with('\n') ? "" : "\n"));
        return written ? ExitOk : ExitFailure;
    }
    if (action == "erase") {
        const auto done = session.run(CompletionId::EraseScript, [](auto& s) { s.eraseScript(); });
        if (done.result != 0) return reportDeviceFailure("script erase", done);
        return printJsonOk() ? ExitOk : ExitFailure;
    }
    if (action == "write") {
        ProgressBar bar("write");
        const auto done = session.run(
            CompletionId::WriteScript, [&](auto& s) { s.writeScript(file); },
            [&](int percent) { bar.show(percent); });
        if (done.result != 0) return reportDeviceFailure("script write", done);
        return printJsonOk() ? ExitOk : ExitFailure;
    }
    // read, verify
    ProgressBar bar(action);
    const auto read = session.run(
        CompletionId::ReadScript, [](auto& s) { s.readScript(); },
        [&](int percent) { bar.show(percent); });
    if (read.result != 0) return reportDeviceFailure("script read", read);
    const auto bytes = recordOf<core::ScriptBytes>(read);
    if (action == "read") {
        const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!writeOutputFile(argument, content)) return ExitFailure;
        if (!isStandardOutput(argument) && !printJsonOk()) return ExitFailure;
        return ExitOk;
    }
    if (bytes != file) {
        std::size_t at = 0;
        while (at < bytes.size() && at < file.size() && bytes[at] == file[at]) ++at;
        return reportError(ExitFailure, "the script differs from " + argument + " from byte " +
                                            std::to_string(at) + " (device " +
                                            std::to_string(bytes.size()) + " bytes, file " +
                                            std::to_string(file.size()) + " bytes)");
    }
    return printJsonOk() ? ExitOk : ExitFailure;
}

int consoleCommand(const GlobalOptions& global)
{
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    // The console talks to the device without the session, as the window's console page does:
    // a line goes out as typed and every answer is shown, unsolicited ones too.
    std::string line;
    std::vector<char> answer(core::DeviceSession::maxAnswer + 1);
    int c = 0;
    while (!stopRequested()) {
        line.clear();
        while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
        if (c == EOF && line.empty()) break;
        line += '\n';
        const QevResult sent = QevSend(handle, line.data(), static_cast<int>(line.size()));
        if (sent != QevOk) return reportDeviceFailure("console", sent);
        // The first answer within the session's time-out, then whatever follows at once.
        int timeout = core::DeviceSession::receiveTimeoutMs;
        for (;;) {
            int received = 0;
            const QevResult result = QevReceive(handle, answer.data(),
                                                core::DeviceSession::maxAnswer, timeout, &received);
            const std::string_view text(answer.data(), static_cast<std::size_t>(received));
            if (result == QevTimeout) {
                // A message cut off by the time-out still shows what arrived.
                if (received > 0 && !writeOut(std::string(text) + "\n")) return ExitFailure;
                break;
            }
            if (result != QevOk) return reportDeviceFailure("console", result);
            if (!writeOut(std::string(text) + (text.ends_with('\n') ? "" : "\n")))
                return ExitFailure;
            timeout = 200;
        }
        if (c == EOF) break;
    }
    return ExitOk;
}

}  // namespace cli
