// log, script, console.
#include <cstdio>
#include <fstream>

#include "commands.h"
#include "core/atomic_file.h"
#include "core/data_files.h"
#include "core/log_conversion.h"
#include "core/recording.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

int failed(const char* what, const core::Completion& completion)
{
    std::fprintf(stderr, "qevctl: %s: %s (result %d)\n", what,
                 resultText(completion.result).c_str(), completion.result);
    return deviceExitCode(completion.result);
}

bool writeFile(const std::string& path, std::string_view content)
{
    std::string error;
    if (core::writeFileAtomically(path, content, &error)) return true;
    std::fprintf(stderr, "qevctl: %s\n", error.c_str());
    return false;
}

bool readFile(const std::string& path, core::ScriptBytes& bytes)
{
    std::ifstream in(path, std::ios::binary);
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    if (!in.eof()) {
        std::fprintf(stderr, "qevctl: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int logReadCommand(const GlobalOptions& global, const LogReadOptions& options)
{
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    ProgressBar bar("log");
    const auto read = session.run(
        core::CompletionId::ReadLog, [](auto& s) { s.readLog(); },
        [&](int percent) { bar.show(percent); });
    if (read.result != 0) return failed("log read", read);
    const std::string text = recordOf<core::LogText>(read).text;

    if (!options.qev.empty()) {
        core::Recording recording;
        core::putLogOnRecording(recording, text, core::logStep(options.step));
        const auto saved = core::saveValues(recording.values(), options.qev);
        if (!saved.ok) {
            std::fprintf(stderr, "qevctl: %s\n", saved.error.c_str());
            return ExitFailure;
        }
        if (options.output.empty()) printJsonOk(global.json);
    }
    if (!options.output.empty()) {
        if (!writeFile(options.output, text)) return ExitFailure;
        printJsonOk(global.json);
    } else if (options.qev.empty()) {
        if (global.json)
            std::fputs(("{\"log\":" + jsonString(text) + "}\n").c_str(), stdout);
        else
            std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return ExitOk;
}

int logClearCommand(const GlobalOptions& global)
{
    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    const auto cleared = session.run(core::CompletionId::ClearLog, [](auto& s) { s.clearLog(); });
    if (cleared.result != 0) return failed("log clear", cleared);
    printJsonOk(global.json);
    return ExitOk;
}

int scriptCommand(const GlobalOptions& global, const std::string& action,
                  const std::string& argument)
{
    core::ScriptBytes file;
    if ((action == "write" || action == "verify") && !readFile(argument, file)) return ExitFailure;

    const QevHandle handle = chooseThermometer(global.device);
    if (handle == 0) return ExitNoDevice;
    Session session(handle);
    using core::CompletionId;

    if (action == "info") {
        const auto read =
            session.run(CompletionId::ReadScriptInfo, [](auto& s) { s.readScriptInfo(); });
        if (read.result != 0) return failed("script info", read);
        const auto info = recordOf<core::ScriptInfo>(read);
        if (global.json)
            std::fputs(
                ("{\"size\":" + jsonString(info.size) + ",\"running\":" + jsonString(info.running) +
                 ",\"error\":" + jsonString(info.errorCode) + "}\n")
                    .c_str(),
                stdout);
        else
            std::printf("size=%s\nrunning=%s\nerror=%s\n", info.size.c_str(), info.running.c_str(),
                        info.errorCode.c_str());
        return ExitOk;
    }
    if (action == "start" || action == "stop") {
        const bool start = action == "start";
        const auto done =
            session.run(CompletionId::RunScript, [start](auto& s) { s.runScript(start); });
        if (done.result != 0) return failed(start ? "script start" : "script stop", done);
        printJsonOk(global.json);
        return ExitOk;
    }
    if (action == "send") {
        const auto done =
            session.run(CompletionId::PassToScript, [&](auto& s) { s.passToScript(argument); });
        if (done.result != 0) return failed("script send", done);
        const std::string reply = recordOf<core::ScriptReply>(done).text;
        if (global.json)
            std::fputs(("{\"reply\":" + jsonString(reply) + "}\n").c_str(), stdout);
        else
            std::fputs((reply + (reply.ends_with('\n') ? "" : "\n")).c_str(), stdout);
        return ExitOk;
    }
    if (action == "erase") {
        const auto done = session.run(CompletionId::EraseScript, [](auto& s) { s.eraseScript(); });
        if (done.result != 0) return failed("script erase", done);
        printJsonOk(global.json);
        return ExitOk;
    }
    if (action == "write") {
        ProgressBar bar("write");
        const auto done = session.run(
            CompletionId::WriteScript, [&](auto& s) { s.writeScript(file); },
            [&](int percent) { bar.show(percent); });
        if (done.result != 0) return failed("script write", done);
        printJsonOk(global.json);
        return ExitOk;
    }
    // read, verify
    ProgressBar bar(action);
    const auto read = session.run(
        CompletionId::ReadScript, [](auto& s) { s.readScript(); },
        [&](int percent) { bar.show(percent); });
    if (read.result != 0) return failed("script read", read);
    const auto bytes = recordOf<core::ScriptBytes>(read);
    if (action == "read") {
        const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!writeFile(argument, content)) return ExitFailure;
        printJsonOk(global.json);
        return ExitOk;
    }
    if (bytes != file) {
        std::size_t at = 0;
        while (at < bytes.size() && at < file.size() && bytes[at] == file[at]) ++at;
        std::fprintf(stderr,
                     "qevctl: the script differs from %s from byte %zu (device %zu bytes, file "
                     "%zu bytes)\n",
                     argument.c_str(), at, bytes.size(), file.size());
        if (global.json) std::fputs("{\"result\":\"differs\"}\n", stdout);
        return ExitFailure;
    }
    printJsonOk(global.json);
    return ExitOk;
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
        if (sent != QevOk) {
            std::fprintf(stderr, "qevctl: console: %s (result %d)\n", resultText(sent).c_str(),
                         sent);
            return deviceExitCode(sent);
        }
        // The first answer within the session's time-out, then whatever follows at once.
        int timeout = core::DeviceSession::receiveTimeoutMs;
        for (;;) {
            int received = 0;
            const QevResult result = QevReceive(handle, answer.data(),
                                                core::DeviceSession::maxAnswer, timeout, &received);
            if (result == QevTimeout) {
                // A message cut off by the time-out still shows what arrived.
                if (received > 0) {
                    std::fwrite(answer.data(), 1, static_cast<std::size_t>(received), stdout);
                    std::fputc('\n', stdout);
                    std::fflush(stdout);
                }
                break;
            }
            if (result != QevOk) {
                std::fprintf(stderr, "qevctl: console: %s (result %d)\n",
                             resultText(result).c_str(), result);
                return deviceExitCode(result);
            }
            std::fwrite(answer.data(), 1, static_cast<std::size_t>(received), stdout);
            if (received == 0 || answer[static_cast<std::size_t>(received) - 1] != '\n')
                std::fputc('\n', stdout);
            std::fflush(stdout);
            timeout = 200;
        }
        if (c == EOF) break;
    }
    return ExitOk;
}

}  // namespace cli
