#include "hid/backend.h"

#include <cstdlib>
#include <string_view>

#include "hid/errors.h"
#include "hid/hidraw/hidraw_backend.h"
#include "hid/sim/sim_backend.h"

namespace hid {

std::unique_ptr<Backend> make_backend()
{
    const char* chosen = std::getenv("QEV_BACKEND");
    const std::string_view name = chosen ? chosen : "hidraw";
    if (name == "hidraw") return make_hidraw_backend();
    if (name == "sim") return make_sim_backend();
    throw Backend_error("unknown QEV_BACKEND: " + std::string(name));
}

}  // namespace hid
