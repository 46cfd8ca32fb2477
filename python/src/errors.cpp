// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors.h"

namespace qevpy {

void registerErrors(py::module_& /*module*/)
{
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const DeviceFailure& failure) {
            const auto factory = py::module_::import("qev._types").attr("_device_error");
            const py::object error = factory(failure.code, failure.operation,
                                             py::bytes(failure.deviceText), failure.message);
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        } catch (const InvalidValue& invalid) {
            const auto type = py::module_::import("qev._types").attr("InvalidValue");
            const py::object error =
                type(invalid.error.message(), invalid.error.name, invalid.error.allowed);
            PyErr_SetObject(type.ptr(), error.ptr());
        }
    });
}

}  // namespace qevpy
