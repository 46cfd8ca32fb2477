// Placeholder until the hidraw backend lands.
#include "hid/hidraw/hidraw_backend.h"

#include "hid/errors.h"

namespace hid {

std::unique_ptr<Backend> make_hidraw_backend()
{
    throw Backend_error("the hidraw backend is not built yet");
}

}  // namespace hid
