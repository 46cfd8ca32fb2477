// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated bus emptied for a page test's setting and again when it ends, with the library
// pointed at it; declare it before the thermometers the setting plugs.
#pragma once

#include <cstdlib>

#include "sim/bus.h"

struct EmptySimBus
{
    EmptySimBus()
    {
        ::setenv("QEV_BACKEND", "sim", 1);
        sim::Bus::instance().unplugAll();
    }
    ~EmptySimBus() { sim::Bus::instance().unplugAll(); }
    EmptySimBus(const EmptySimBus&) = delete;
    EmptySimBus& operator=(const EmptySimBus&) = delete;
};
