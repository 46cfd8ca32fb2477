// SPDX-License-Identifier: GPL-3.0-or-later
#include "library.h"

#include <cstdlib>
#include <cwchar>
#include <optional>
#include <sstream>

#include "core/base/text.h"
#include "core/device/device_access.h"
#include "core/device/thermometer_access.h"
#include "errors.h"
#include "sim/bus.h"
#include "sim/thermometer.h"
#include "types.h"

namespace qevpy {

namespace {

// The enumerate handler has no context argument; only enumerate() sets it, with the GIL
// held. It hears every announced handle, not only those QevEnumerate announces anew.
std::vector<QevHandle>* announced = nullptr;

bool onAnnounced(QevHandle handle)
{
    if (announced) announced->push_back(handle);
    return true;
}

std::string serialOf(QevHandle handle)
{
    wchar_t buffer[64] = {};
    if (QevGetSerialNumber(handle, buffer, 64) != QevOk) return {};
    buffer[63] = L'\0';
    std::string serial;
    for (const wchar_t* c = buffer; *c; ++c)
        serial += *c > 0 && *c < 0x80 ? static_cast<char>(*c) : '?';
    return serial;
}

std::vector<std::string> serialList(const std::string& text)
{
    std::vector<std::string> serials;
    std::stringstream in(text);
    for (std::string serial; std::getline(in, serial, ',');) {
        const std::string trimmed(core::trimmed(serial));
        if (!trimmed.empty()) serials.push_back(trimmed);
    }
    return serials;
}

// An environment variable set for the library's start (it reads its backend and the simulated
// thermometers from there), and put back afterwards: the process's environment, which a
// program started from the script inherits, stays as it was.
class EnvironmentValue
{
public:
    EnvironmentValue(const char* name, const std::string& value) : name_(name)
    {
        if (const char* before = std::getenv(name)) before_ = before;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentValue()
    {
        if (before_)
            ::setenv(name_, before_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

std::string joined(const std::vector<ThermometerEntry>& found)
{
    std::string list;
    for (const auto& entry : found) list += (list.empty() ? "" : ", ") + entry.serial;
    return list;
}

}  // namespace

Library& Library::instance()
{
    // Never destroyed: shutdown() ends the library at interpreter exit, before static
    // destructors run.
    static auto* library = new Library;
    return *library;
}

void Library::start(bool simulated)
{
    if (started_ && simulated_ == simulated) return;
    if (started_) {
        if (!open_.empty())
            throw py::value_error(
                std::string("the device library runs ") +
                (simulated_ ? "the simulated bus" : "real thermometers (hidraw)") +
                " while a thermometer is open; close it before asking for the other");
        QevDeinit();
        started_ = false;
    }
    const bool initialized = [&] {
        const EnvironmentValue backend("QEV_BACKEND", simulated ? "sim" : "hidraw");
        return QevInit();
    }();
    if (!initialized)
        throw DeviceFailure{
            QevApiError, "start", {}, "the device library could not start (is udev available?)"};
    started_ = true;
    simulated_ = simulated;
    chosen_ = simulated;
}

void Library::require(const py::object& simulate)
{
    if (simulate.is_none()) {
        if (started_) return;
        // The backend asked for before, when the library ended with the last thermometer.
        if (chosen_) return start(*chosen_);
        const char* backend = std::getenv("QEV_BACKEND");
        start(backend && std::string(backend) == "sim");
        return;
    }
    if (py::isinstance<py::str>(simulate)) {
        const auto serials = serialList(simulate.cast<std::string>());
        if (serials.empty()) throw py::value_error("simulate: no serial number in the list");
        {
            // The bus plugs the thermometers of QEV_SIM_DEVICES when the simulated backend
            // first starts, if none were plugged before.
            std::string list;
            for (const auto& serial : serials) list += (list.empty() ? "" : ",") + serial;
            const EnvironmentValue devices("QEV_SIM_DEVICES", list);
            start(true);
        }
        // The bus plugs QEV_SIM_DEVICES only once per process: plug those missing now.
        for (const auto& serial : serials) {
            bool present = false;
            for (const auto& device : sim::Bus::instance().devices())
                present = present || device->config().serialNumber ==
                                         std::wstring(serial.begin(), serial.end());
            if (!present)
                sim::plugThermometer(std::wstring(serial.begin(), serial.end()),
                                     sim::ThermometerOptions::fromEnvironment());
        }
        return;
    }
    start(simulate.cast<bool>());
}

std::vector<ThermometerEntry> Library::enumerate()
{
    std::vector<QevHandle> handles;
    announced = &handles;
    QevSetEnumerateHandler(onAnnounced);
    QevEnumerate();
    QevSetEnumerateHandler(nullptr);
    announced = nullptr;
    std::vector<ThermometerEntry> found;
    for (const QevHandle handle : handles)
        if (QevIsHandleValid(handle)) found.push_back({handle, serialOf(handle)});
    return found;
}

ThermometerEntry Library::open(const std::string& serial)
{
    const auto found = enumerate();
    ThermometerEntry chosen;
    if (!serial.empty()) {
        for (const auto& entry : found)
            if (entry.serial == serial) {
                chosen = entry;
                break;
            }
        if (chosen.handle == 0)
            throw DeviceFailure{QevInvalidHandle,
                                "open",
                                {},
                                "no thermometer with the serial number " + serial +
                                    (found.empty() ? "" : " (connected: " + joined(found) + ")")};
    } else if (found.size() == 1) {
        chosen = found.front();
    } else if (found.empty()) {
        std::string hint;
        for (const auto& node : core::inaccessibleThermometerNodes())
            hint += "; " + node.string() + " is a thermometer this user may not open";
        if (!hint.empty()) hint += " (install the udev rule: see the README)";
        throw DeviceFailure{QevInvalidHandle, "open", {}, "no thermometer connected" + hint};
    } else {
        throw DeviceFailure{QevInvalidHandle,
                            "open",
                            {},
                            "more than one thermometer connected (" + joined(found) +
                                "); name one by its serial number"};
    }
    if (open_.count(chosen.handle) || isOpen(chosen.serial))
        throw DeviceFailure{QevDeviceBusy,
                            "open",
                            {},
                            "the thermometer " + chosen.serial +
                                " is already open in this process; close it first"};
    // Taking it now (the library's lock on its node, held until the library ends) makes the
    // object's use exclusive from the start, and says at once when another program has it.
    switch (QevFlushInputQueue(chosen.handle)) {
        case QevOk:
            break;
        case QevDeviceBusy: {
            const std::string holder = core::describeHolder(core::thermometerAccess(chosen.handle));
            throw DeviceFailure{QevDeviceBusy,
                                "open",
                                {},
                                "the thermometer " + chosen.serial +
                                    " is busy, in use by another program" +
                                    (holder.empty() ? "" : " (" + holder + ")")};
        }
        case QevAccessDenied:
            throw DeviceFailure{QevAccessDenied,
                                "open",
                                {},
                                "this user may not read and write the thermometer " +
                                    chosen.serial + " (install the udev rule: see the README)"};
        default:
            throw DeviceFailure{
                QevInvalidHandle, "open", {}, "the thermometer " + chosen.serial + " is gone"};
    }
    open_.emplace(chosen.handle, chosen.serial);
    return chosen;
}

void Library::close(QevHandle handle)
{
    open_.erase(handle);
    // The library keeps every thermometer it took until it ends: ending it with the last
    // open thermometer lets other programs have them while this one runs on.
    if (open_.empty()) shutdown();
}

bool Library::isOpen(const std::string& serial) const
{
    for (const auto& [handle, openSerial] : open_)
        if (openSerial == serial) return true;
    return false;
}

void Library::shutdown()
{
    if (!started_) return;
    QevDeinit();
    started_ = false;
}

void registerLibrary(py::module_& module)
{
    module.def(
        "thermometers",
        [](const py::object& simulate) {
            auto& library = Library::instance();
            library.require(simulate);
            const auto found = library.enumerate();
            const auto nodes = core::thermometerNodes();
            std::vector<bool> nodeUsed(nodes.size(), false);
            py::list result;
            const auto& type = recordTypes().thermometerInfo;
            for (const auto& entry : found) {
                py::object node = py::none();
                for (std::size_t i = 0; i < nodes.size(); ++i) {
                    if (nodeUsed[i] || nodes[i].serial != entry.serial) continue;
                    nodeUsed[i] = true;
                    node = py::str(nodes[i].node.string());
                    break;
                }
                // The library's own answer for the node it opened.
                const auto access = core::thermometerAccess(entry.handle);
                const bool here = library.isOpen(entry.serial);
                const std::string holder = here ? "this process" : core::describeHolder(access);
                result.append(type(entry.serial, node,
                                   access.state != core::ThermometerAccess::NoAccess,
                                   here || access.state == core::ThermometerAccess::Busy,
                                   holder.empty() ? py::object(py::none()) : py::str(holder)));
            }
            // Thermometers the library could not open: most often the missing udev rule.
            if (!library.simulated())
                for (std::size_t i = 0; i < nodes.size(); ++i)
                    if (!nodeUsed[i])
                        result.append(type(nodes[i].serial, nodes[i].node.string(),
                                           core::mayOpen(nodes[i].node), false, py::none()));
            return result;
        },
        py::arg("simulate") = py::none(), "The thermometers connected (see qev.thermometers).");
}

}  // namespace qevpy
