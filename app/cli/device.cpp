// SPDX-License-Identifier: GPL-3.0-or-later
#include "device.h"

#include <cstdio>
#include <cwchar>

#include "core/device/device_access.h"
#include "core/device/thermometer_access.h"
#include "output.h"

namespace cli {

namespace {

// The enumerate handler has no context argument; only enumerateThermometers sets it.
std::vector<QevHandle>* announcedHandles = nullptr;

bool onEnumerate(QevHandle handle)
{
    if (announcedHandles) announcedHandles->push_back(handle);
    return true;
}

std::string narrow(const wchar_t* text)
{
    std::string result;
    for (; *text; ++text) result += *text > 0 && *text < 0x80 ? static_cast<char>(*text) : '?';
    return result;
}

std::wstring widen(const std::string& text)
{
    std::wstring result;
    for (unsigned char c : text) result += static_cast<wchar_t>(c);
    return result;
}

// Why no thermometer could be opened, when the system shows thermometers this user may not
// open: most often the missing udev rule.
std::string inaccessibleHint()
{
    std::string hint;
    for (const auto& node : core::inaccessibleThermometerNodes())
        hint += "; " + node.string() + " is a thermometer this user may not open";
    if (!hint.empty()) hint += "; install the udev rule (see qevctl list) to give the user access";
    return hint;
}

std::string serialList(const std::vector<Thermometer>& found)
{
    std::string list;
    for (const auto& thermometer : found) list += (list.empty() ? "" : ", ") + thermometer.serial;
    return list;
}

// The hidraw node of the thermometer with `serial`, as sysfs names it; "" when unknown.
std::string nodeOf(const std::string& serial)
{
    for (const auto& node : core::thermometerNodes())
        if (node.serial == serial) return node.node.string();
    return {};
}

// The chosen thermometer, if this user may use it now; otherwise reports why and gives 0.
QevHandle usable(QevHandle handle, const std::string& serial)
{
    const auto access = core::thermometerAccess(handle);
    switch (access.state) {
        case core::ThermometerAccess::Usable:
            return handle;
        case core::ThermometerAccess::Busy: {
            const std::string holder = core::describeHolder(access);
            reportError(ExitNoDevice, "the thermometer " + serial +
                                          " is busy, in use by another program" +
                                          (holder.empty() ? "" : " (" + holder + ")") +
                                          "; try again when that has finished");
            break;
        }
        case core::ThermometerAccess::NoAccess: {
            const std::string node = nodeOf(serial);
            reportError(ExitNoDevice, "this user may not read and write the thermometer " + serial +
                                          (node.empty() ? "" : " (" + node + ")") + "; " +
                                          udevFix());
            break;
        }
        case core::ThermometerAccess::Gone:
            reportError(ExitNoDevice, "the thermometer " + serial + " is gone");
            break;
    }
    return 0;
}

}  // namespace

std::string udevFix()
{
    return "install the udev rule to give the user access:\n"
           "  sudo cp /usr/lib/udev/rules.d/70-qev-thermometer.rules /etc/udev/rules.d/ "
           "(or packaging/70-qev-thermometer.rules)\n"
           "  sudo udevadm control --reload && sudo udevadm trigger\n"
           "  (then unplug the thermometer and plug it in again)";
}

std::string resultText(int result)
{
    switch (result) {
        case QevOk:
            return "success";
        case QevInvalidHandle:
            return "the thermometer is gone";
        case QevApiError:
            return "a system call failed";
        case core::ResultBadAnswer:
            return "invalid parameter or unacceptable answer";
        case QevTimeout:
            return "no answer within the time-out";
        case QevReceiveOverflow:
            return "the answer was too long";
        case QevFormatError:
            return "malformed report";
        case core::ResultCannotStopScript:
            return "the script cannot be stopped";
        case core::ResultFlashParamsUnknown:
            return "the flash parameters are unknown";
        case core::ResultScriptTooLarge:
            return "the script is too large";
        case QevDeviceBusy:
            return "the thermometer is busy, in use by another program";
        case QevAccessDenied:
            return "this user may not read and write the thermometer (see qevctl list)";
        default:
            return "error " + std::to_string(result);
    }
}

Library::Library() : initialized_(QevInit()) {}

Library::~Library()
{
    if (initialized_) QevDeinit();
}

std::vector<Thermometer> enumerateThermometers()
{
    // Every announced handle, not only those this call announces: a recording that looks for
    // thermometers again and again sees the ones it knows too.
    std::vector<QevHandle> handles;
    announcedHandles = &handles;
    QevSetEnumerateHandler(onEnumerate);
    QevEnumerate();
    QevSetEnumerateHandler(nullptr);
    announcedHandles = nullptr;

    std::vector<Thermometer> found;
    for (QevHandle handle : handles) {
        if (!QevIsHandleValid(handle)) continue;
        found.push_back({handle, serialOf(handle)});
    }
    return found;
}

QevHandle chooseThermometer(const std::string& serial)
{
    const auto found = enumerateThermometers();
    if (!serial.empty()) {
        const QevHandle handle = QevCheckoutBySerialNumber(widen(serial).c_str());
        if (handle != 0) return usable(handle, serial);
        reportError(ExitNoDevice,
                    "no thermometer with the serial number " + serial +
                        (found.empty() ? "" : " (connected: " + serialList(found) + ")"));
    } else if (found.size() == 1) {
        return usable(found.front().handle, found.front().serial);
    } else if (found.empty()) {
        reportError(ExitNoDevice, "no thermometer connected" + inaccessibleHint());
    } else {
        reportError(ExitNoDevice, "more than one thermometer connected (" + serialList(found) +
                                      "); pick one with -d SERIAL");
    }
    return 0;
}

std::string serialOf(QevHandle handle)
{
    wchar_t buffer[64] = {};
    if (QevGetSerialNumber(handle, buffer, 64) != QevOk) return {};
    buffer[63] = L'\0';
    return narrow(buffer);
}

int reportDeviceFailure(std::string_view what, int result, std::string_view deviceError)
{
    // A refusal is told in the thermometer's own words ("error: no script"), as the window does.
    const std::string reason = deviceError.empty() ? resultText(result) : std::string(deviceError);
    return reportError(deviceExitCode(result), std::string(what) + ": " + reason + " (result " +
                                                   std::to_string(result) + ")");
}

int reportDeviceFailure(std::string_view what, const core::Completion& done)
{
    return reportDeviceFailure(what, done.result, done.deviceError);
}

Session::Session(QevHandle handle)
    : session_(nullptr, [this](core::Completion completion) { receive(std::move(completion)); })
{
    session_.setHandle(handle);
}

Session::~Session()
{
    session_.terminate();
    session_.wait();
}

void Session::receive(core::Completion completion)
{
    {
        std::lock_guard lock(mutex_);
        completions_.push_back(std::move(completion));
    }
    arrived_.notify_one();
}

core::Completion Session::run(core::CompletionId id,
                              const std::function<void(core::DeviceSession&)>& request,
                              const ProgressHandler& progress)
{
    this->request(request);
    return wait(id, progress);
}

void Session::request(const std::function<void(core::DeviceSession&)>& request)
{
    if (request) request(session_);
}

core::Completion Session::wait(core::CompletionId id, const ProgressHandler& progress)
{
    for (;;) {
        core::Completion completion;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [this] { return !completions_.empty(); });
            completion = std::move(completions_.front());
            completions_.pop_front();
        }
        if (completion.result < 0) {
            if (progress && completion.id == id) progress(-completion.result);
            continue;
        }
        if (completion.id == id || completion.result > 0) return completion;
    }
}

}  // namespace cli
