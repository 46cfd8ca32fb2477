// hid::Backend over libudev and /dev/hidraw*.
#pragma once

#include <memory>

#include "hid/backend.h"

namespace hid {

// Throws hid::Backend_error when libudev cannot be used.
std::unique_ptr<Backend> make_hidraw_backend();

}  // namespace hid
