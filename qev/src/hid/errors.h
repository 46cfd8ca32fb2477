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
class Backend_error : public Error
{
public:
    using Error::Error;
};

class Device_error : public Error
{
public:
    using Error::Error;
};

class Device_cannot_be_opened : public Device_error
{
public:
    using Device_error::Device_error;
};

class Device_cannot_be_identified : public Device_error
{
public:
    using Device_error::Device_error;
};

}  // namespace hid
