// SPDX-License-Identifier: GPL-3.0-or-later
// The device library for the process: libqev is one instance per process, started with one
// backend (the simulated bus or hidraw). The package starts it with the backend the first
// caller asks for, switches it only while no thermometer is open, and ends it when the
// interpreter exits. It also keeps which thermometers this process has open, so that one is
// never driven by two sessions at once (their answers would cross).
#pragma once

#include <pybind11/pybind11.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qev.h"

namespace qevpy {

namespace py = pybind11;

struct ThermometerEntry
{
    QevHandle handle = 0;
    std::string serial;
};

class Library
{
public:
    static Library& instance();

    // Starts (or keeps) the library with the backend `simulate` asks for: None keeps the
    // running one (or the one last started), or starts the one QEV_BACKEND names (hidraw by
    // default); True the
    // simulated bus (with the thermometers QEV_SIM_DEVICES lists, one when unset, unless some
    // were plugged with qev.sim.plug); a str the simulated bus with the thermometers it
    // lists (comma-separated serials), plugged when they are not on the bus yet; False
    // hidraw. Throws when another backend runs and a thermometer is open, or the library
    // cannot start.
    void require(const py::object& simulate);

    // The thermometers the library announces now, lowest handle first.
    std::vector<ThermometerEntry> enumerate();

    // The handle of the thermometer with `serial` (or the only one when empty); throws
    // DeviceFailure (no thermometer, ambiguous, already open in this process) otherwise.
    // Marks it open.
    ThermometerEntry open(const std::string& serial);
    void close(QevHandle handle);
    bool isOpen(const std::string& serial) const;
    bool simulated() const { return started_ && simulated_; }

    // At interpreter exit: QevDeinit once no session runs any more.
    void shutdown();

private:
    Library() = default;
    void start(bool simulated);

    bool started_ = false;
    bool simulated_ = false;
    std::optional<bool> chosen_;             // the backend last started: simulated or not
    std::map<QevHandle, std::string> open_;  // handle to serial
};

void registerLibrary(py::module_& module);

}  // namespace qevpy
