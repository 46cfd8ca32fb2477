// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/backend.h"

#include <cstdlib>
#include <string_view>

#include "hid/errors.h"
#include "hid/sim/sim_backend.h"
#ifdef _WIN32
#include "hid/windows/windows_backend.h"
#else
#include "hid/hidraw/hidraw_backend.h"
#endif

namespace hid {

namespace {

// The system's own HID access: Windows' SetupAPI and Hid.dll, or Linux's hidraw.
#ifdef _WIN32
constexpr std::string_view systemBackend = "windows";
std::unique_ptr<Backend> makeSystemBackend()
{
    return makeWindowsBackend();
}
#else
constexpr std::string_view systemBackend = "hidraw";
std::unique_ptr<Backend> makeSystemBackend()
{
    return makeHidrawBackend();
}
#endif

}  // namespace

std::unique_ptr<Backend> makeBackend()
{
    const char* chosen = std::getenv("QEV_BACKEND");
    const std::string_view name = chosen ? chosen : systemBackend;
    if (name == systemBackend) return makeSystemBackend();
    if (name == "sim") return makeSimBackend();
    throw BackendError("unknown QEV_BACKEND: " + std::string(name));
}

}  // namespace hid
