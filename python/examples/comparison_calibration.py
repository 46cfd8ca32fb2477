#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A comparison calibration on a simulated thermometer, end to end, in a few seconds.

The reference thermometer (channel 1, a sensor with a calibration certificate) and the sensor
under test (channel 2) sit in a stirred bath that steps through -40, 0, 50, 100 and 150 °C,
ten minutes each. The thermometer is recorded once a second into a .qev file; the stable
stretches of both temperatures are the calibration points: the reference's temperature from
its certificate's factors and its mean resistance, the test sensor's mean resistance. The
calculator's fit gives the test sensor's factors, and a report lists every point's error.

Everything runs on a manual clock shared by the simulated thermometer and the recording, so
the bath's 50 minutes pass at once:

    PYTHONPATH=build/python python3 python/examples/comparison_calibration.py [OUTPUT.qev]
"""

import sys
import tempfile
from pathlib import Path

import qev

SET_POINTS = [-40, 0, 50, 100, 150]
HOLD = 600  # s at each set point
# The reference sensor's certificate: its own Callendar-van Dusen factors, and the standard
# uncertainty it gives a point (K).
CERTIFICATE = qev.Factors(100.0183, 3.90872e-3, -5.7712e-7, -4.2051e-12)
U_POINT = 0.002


def main() -> int:
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(tempfile.mkdtemp(prefix="qev-calibration-")) / "comparison.qev"

    clock = qev.sim.ManualClock()
    qev.sim.plug("CAL00001", bath=SET_POINTS, hold=HOLD, time_constant=30, clock=clock)
    with qev.Thermometer("CAL00001", simulate=True, clock=clock) as thermometer:
        summary = thermometer.record(output, duration=len(SET_POINTS) * HOLD, interval=1)
    print(f"recorded {summary['samples']} samples into {output}")

    data = qev.read_qev(output)
    stretches = qev.find_stretches(data["time"], [data["T1"], data["T2"]],
                                   along=[data["R1"], data["R2"]], window=120)
    standard = [float(qev.cvd.temperature(CERTIFICATE, s.along[0].mean, precise=True))
                for s in stretches]
    resistance = [s.along[1].mean for s in stretches]
    print(f"{len(stretches)} stable stretches")

    result = qev.cvd.fit(standard, resistance)
    print("\nCalibration report, sensor on channel 2 of CAL00001")
    for name, text in zip(("R0", "A", "B", "C"), result.texts):
        print(f"  {name:2} = {text}")
    print("  point  start     t std (°C)  R (ohm)     delta (°C)")
    for point, stretch in zip(result.points, stretches):
        start = str(stretch.start)[11:19]
        print(f"  {point.index + 1:5}  {start}  {point.standard:10.4f}  "
              f"{resistance[point.index]:10.5f}  {point.delta:8.4f}")
    print(f"  |delta max| = {result.max_error:.4f} °C at point {result.max_error_index + 1}")

    # The GUM evaluation of the same fit with each point's uncertainty.
    evaluation = qev.cvd.evaluate(standard, resistance, u=U_POINT)
    print(f"  {evaluation.model}; {evaluation.dof} degrees of freedom")
    for name, value, u in zip(evaluation.names, evaluation.values, evaluation.u):
        print(f"  u({name}) = {u:.3g} ({value:.6g})")
    for t, u in zip(SET_POINTS, evaluation.uncertainty(SET_POINTS)):
        print(f"  u(t) at {t:4} °C: {u * 1000:.2f} mK")
    for warning in evaluation.warnings:
        print(f"  warning: {warning}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
