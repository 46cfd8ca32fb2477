// SPDX-License-Identifier: GPL-3.0-or-later
// Failures as the package raises them. C++ code throws these; the translators registered by
// registerErrors turn them into the exceptions of qev._types (qev.DeviceError and its
// subclasses by result code, qev.InvalidValue), so that the mapping from code to class lives
// in one place, the Python one.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "core/device/validation.h"

namespace qevpy {

namespace py = pybind11;

// A request the thermometer or the library failed: the session's result code (QevResult 1 to
// 6 and 10, 11; the session's 3, 7 to 9), what was asked ("script write") and the
// thermometer's own words when it refused ("error: no script"), or a message of our own for
// a thermometer that cannot be had (`message`, with code QevInvalidHandle or QevDeviceBusy).
struct DeviceFailure
{
    int code = 0;
    std::string operation;
    std::string deviceText = {};
    std::string message = {};
};

// A value the caller gives that a check of core/device/validation.h refuses (qev.InvalidValue, a
// ValueError): the field's name and what it allows.
struct InvalidValue
{
    core::FieldError error;
};

void registerErrors(py::module_& module);

// Throws InvalidValue when `error` holds one.
inline void throwIfInvalid(const std::optional<core::FieldError>& error)
{
    if (error) throw InvalidValue{*error};
}

}  // namespace qevpy
