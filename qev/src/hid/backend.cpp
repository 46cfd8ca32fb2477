#include "hid/backend.h"

#include <cstdlib>
#include <string_view>

#include "hid/errors.h"
#include "hid/hidraw/hidraw_backend.h"
#include "hid/sim/sim_backend.h"

namespace hid {

std::unique_ptr<Backend> makeBackend()
{
    const char* chosen = std::getenv("QEV_BACKEND");
    const std::string_view name = chosen ? chosen : "hidraw";
    if (name == "hidraw") return makeHidrawBackend();
    if (name == "sim") return makeSimBackend();
    throw BackendError("unknown QEV_BACKEND: " + std::string(name));
}

}  // namespace hid
