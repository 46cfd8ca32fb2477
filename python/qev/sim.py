# SPDX-License-Identifier: GPL-3.0-or-later
"""Virtual thermometers on the simulated bus, for scripts and tests without an instrument.

    clock = qev.sim.ManualClock()
    qev.sim.plug("SIM00001", bath=[-40, 0, 50, 100, 150], hold=600, time_constant=30,
                 clock=clock)
    t = qev.Thermometer("SIM00001", simulate=True, clock=clock)

A virtual thermometer measures two platinum sensors (channel 1: R0 100.0183 ohms, channel 2:
99.9768 ohms) with the noise and reference error of a real one; with a bath program both sit
in a stirred bath that steps through the set points (°C), each held `hold` seconds and
approached with `time_constant`. Given a ManualClock, its device time is that clock's, so a
recording on the same clock (Thermometer(clock=...)) plays hours in moments.
"""

from __future__ import annotations

from ._qev import sim as _sim

ManualClock = _sim.ManualClock
VirtualThermometer = _sim.VirtualThermometer
plug = _sim.plug
unplug_all = _sim.unplug_all

__all__ = ["ManualClock", "VirtualThermometer", "plug", "unplug_all"]
