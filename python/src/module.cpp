// SPDX-License-Identifier: GPL-3.0-or-later
// qev._qev, the compiled part of the Python package qev (qev/__init__.py wraps it; its stubs
// are qev/_qev.pyi).
#include <pybind11/pybind11.h>

#include "clock.h"
#include "errors.h"
#include "library.h"
#include "thermometer.h"
#include "types.h"

namespace qevpy {
void registerFiles(py::module_& module);
void registerCalibration(py::module_& module);
void registerSimulator(py::module_& module);
}  // namespace qevpy

PYBIND11_MODULE(_qev, module)
{
    using namespace qevpy;
    module.doc() = "The compiled part of the package qev; use the package itself.";
    loadRecordTypes();
    registerErrors(module);
    auto simModule = module.def_submodule("sim", "Virtual thermometers (qev.sim).");
    registerClocks(module, simModule);
    registerLibrary(module);
    registerThermometer(module);
    registerFiles(module);
    registerCalibration(module);
    registerSimulator(simModule);
    // Ends the device library; qev/__init__.py calls it at interpreter exit, once every
    // thermometer is closed (static destructors would run after the interpreter's teardown).
    module.def("_shutdown", [] { Library::instance().shutdown(); });
}
