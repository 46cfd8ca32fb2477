# SPDX-License-Identifier: GPL-3.0-or-later
"""The README's example: a simulated comparison calibration, end to end."""

import os
import re
import subprocess
import sys

import qev
from conftest import tool


def test_the_comparison_calibration_example(tmp_path):
    script = os.path.join(tool("QEV_EXAMPLES"), "comparison_calibration.py")
    output = tmp_path / "comparison.qev"
    run = subprocess.run([sys.executable, script, str(output)], check=True, capture_output=True,
                         text=True, timeout=60)
    assert "5 stable stretches" in run.stdout
    r0 = float(re.search(r"R0 = (\S+)", run.stdout).group(1))
    # The simulated sensor on channel 2 (99.9768 ohms): the reference resistor's error is
    # common to both channels, and the reference sensor's certificate takes it out.
    assert abs(r0 - 99.9768) < 0.001
    assert "u(t) at  100 °C" in run.stdout
    assert len(qev.read_qev(output)) == 3000
