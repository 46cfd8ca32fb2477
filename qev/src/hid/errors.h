// SPDX-License-Identifier: LGPL-2.1-or-later
// Exceptions of the HID layer. They never leave the library: a device that throws while it
// is being built is skipped, and QevInit turns a failure into false.
#pragma once

#include <stdexcept>

namespace hid {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The platform's HID access cannot be used (unknown backend, libudev missing, ...).
class BackendError : public Error
{
public:
    using Error::Error;
};

class DeviceError : public Error
{
public:
    using Error::Error;
};

class DeviceCannotBeOpened : public DeviceError
{
public:
    using DeviceError::DeviceError;
};

class DeviceCannotBeIdentified : public DeviceError
{
public:
    using DeviceError::DeviceError;
};

}  // namespace hid
