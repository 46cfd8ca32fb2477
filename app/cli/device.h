// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl's link to the thermometers: the library's lifetime, the thermometers it announces,
// the one this command uses, and a session that runs one request at a time to its end.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/device/device_session.h"
#include "qev.h"

namespace cli {

// Exit codes of qevctl (documented in its man page).
enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,
    ExitNoDevice = 2,    // no thermometer this user may use now: none, the one named is
                         // missing, more than one, another program holds it, or its node
                         // refuses this user
    ExitFailure = 3,     // a file could not be read or written, or the data is not usable
    ExitDeviceBase = 10  // plus the session's result code
};

// A device failure's exit code. A thermometer taken by another program, or refused to this
// user, in the middle of a command is no usable thermometer either.
inline int deviceExitCode(int result)
{
    if (result == QevDeviceBusy || result == QevAccessDenied) return ExitNoDevice;
    return ExitDeviceBase + result;
}

// The record a completion carries, or an empty one.
template <typename T>
T recordOf(const core::Completion& completion)
{
    if (const T* record = completion.record<T>()) return *record;
    return T{};
}

// The text of a session result code.
std::string resultText(int result);

// Reports a device failure of `what` ("script write: no answer within the time-out (result
// 4)", or the thermometer's refusal: "script start: error: no script (result 3)") and returns
// its exit code.
int reportDeviceFailure(std::string_view what, int result, std::string_view deviceError = {});
// The same for a completed command, with the thermometer's refusal when it gave one.
int reportDeviceFailure(std::string_view what, const core::Completion& done);

// QevInit for the program's life, QevDeinit at its end.
class Library
{
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool initialized() const { return initialized_; }

private:
    bool initialized_;
};

struct Thermometer
{
    QevHandle handle = 0;
    std::string serial;
};

// The thermometers the library announces now, lowest handle first.
std::vector<Thermometer> enumerateThermometers();

// The thermometer a command uses: the one with `serial`, or the only one when `serial` is
// empty, if this user may use it now. Otherwise reports why there is none (another program
// holds it, the udev rule is missing, ...) and returns 0.
QevHandle chooseThermometer(const std::string& serial);

// The serial number of a thermometer the library announced (empty when it has none).
std::string serialOf(QevHandle handle);

// How to give this user access to the thermometers (the udev rule): "install the udev rule
// ...:" and the commands, one a line.
std::string udevFix();

// Runs session requests one at a time, waiting for each to end. Progress of a long request
// (percent) goes to the handler given with it, on the caller's thread.
class Session
{
public:
    using ProgressHandler = std::function<void(int percent)>;

    explicit Session(QevHandle handle);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Queues `request` and returns the final completion of id `id` (or an earlier failure of
    // another request). A request that queued two commands (a write followed by its
    // read-back) leaves the second for the next call, whose request may then be empty.
    core::Completion run(core::CompletionId id,
                         const std::function<void(core::DeviceSession&)>& request,
                         const ProgressHandler& progress = {});
    // run() in two steps: queue `request` without waiting, then wait for the final completion
    // of `id` (or an earlier failure).
    void request(const std::function<void(core::DeviceSession&)>& request);
    core::Completion wait(core::CompletionId id, const ProgressHandler& progress = {});

    // The thermometer the next requests go to (after a replug, the same one's new handle).
    void setHandle(QevHandle handle) { session_.setHandle(handle); }

private:
    void receive(core::Completion completion);

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<core::Completion> completions_;
    core::DeviceSession session_;  // last: its worker reports into the members above
};

}  // namespace cli
