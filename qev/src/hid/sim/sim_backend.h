// SPDX-License-Identifier: LGPL-2.1-or-later
// hid::Backend over the simulated HID bus of libqevsim.
#pragma once

#include <memory>

#include "hid/backend.h"

namespace hid {

std::unique_ptr<Backend> makeSimBackend();

}  // namespace hid
