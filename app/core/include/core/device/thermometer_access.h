// SPDX-License-Identifier: GPL-3.0-or-later
// Whether this program may use a thermometer the library announced, asked of the library
// without taking it (its probe, QevReceive with size 0): for the Device panel, `qevctl list`
// and `qevctl`'s choice of a thermometer, before anything fails later on.
#pragma once

#include <string>

#include "qev.h"

namespace core {

struct ThermometerAccess
{
    enum State {
        Usable,    // this program holds it, or may take it
        Busy,      // another program holds it (the library's lock on its node)
        NoAccess,  // this user may not read and write its node (the udev rule is missing)
        Gone,      // the handle is not announced any more, or its thermometer went
    } state = Gone;
    int holder = 0;          // the holding program's process id; 0: the system does not tell
    std::string holderName;  // its name (as /proc/PID/comm has it); empty: unknown
};

ThermometerAccess thermometerAccess(QevHandle handle);

// "qevctl, pid 4711", "pid 4711" or "" as far as the access tells the holder.
std::string describeHolder(const ThermometerAccess& access);

}  // namespace core
