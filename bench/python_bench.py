#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Speed of the Python package qev against the C++ it wraps (no pytest; a plain timing script,
since a Google Benchmark program cannot drive the interpreter's own loop):

  - measure() calls per second on a virtual thermometer that answers at once, against
    `qevctl measure -i 0` per sample (QEV_SIM_LATENCY=0; the lines alone, from the last
    line's elapsed time). Goal: within 1.5 times qevctl's time per sample.
  - read_qev of a 1,000,000-line .qev as the program writes it (56 MB, from the page cache)
    into its numpy array, against the core reader into the chart's samples
    (core_bench's BM_OpenQev, the same kind of file). Goal: within 1.5 times.

    PYTHONPATH=build/python python3 bench/python_bench.py [build]

Each figure is the median of five runs; the machine's load is printed beside them.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import qev

BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
CALLS = 20000
LINES = 1_000_000
RUNS = 5


def measure_python(t: qev.Thermometer) -> float:
    """Seconds per measure() call."""
    start = time.perf_counter()
    for _ in range(CALLS):
        t.measure()
    return (time.perf_counter() - start) / CALLS


def measure_qevctl() -> float:
    """Seconds per line of `qevctl measure -i 0`, from the last line's elapsed seconds."""
    env = dict(os.environ, QEV_SIM_LATENCY="0")
    out = subprocess.run([str(BUILD / "app/cli/qevctl"), "--simulate=BENCH002", "measure",
                          "-n", str(CALLS), "-i", "0"], env=env, check=True,
                         capture_output=True, text=True).stdout.splitlines()
    return float(out[-1].split(",")[1]) / (CALLS - 1)


def measure_both() -> tuple:
    """The medians of runs taken in turn, so that a change of the machine's load meets both."""
    qev.sim.plug("BENCH001")
    python, qevctl = [], []
    with qev.Thermometer("BENCH001", simulate=True) as t:
        for _ in range(1000):
            t.measure()
        for _ in range(RUNS):
            python.append(measure_python(t))
            qevctl.append(measure_qevctl())
    qev.sim.unplug_all()
    print("  measure() runs (us): " + " ".join(f"{t * 1e6:.1f}" for t in python))
    print("  qevctl runs (us):    " + " ".join(f"{t * 1e6:.1f}" for t in qevctl))
    return statistics.median(python), statistics.median(qevctl)


def read_python(folder: Path) -> float:
    path = folder / "million.qev"
    rng = np.random.default_rng(1)
    t = 21.5 + 0.3 * np.sin(np.arange(LINES) * 1e-4)
    qev.write_qev(path, {"elapsed": np.arange(1.0, LINES + 1),
                         "T1": t + rng.normal(0, 0.0005, LINES),
                         "R1": 108.4 + 0.39 * (t - 21.5) + rng.normal(0, 0.0005, LINES),
                         "T2": t + 0.05 + rng.normal(0, 0.0005, LINES),
                         "R2": 108.45 + rng.normal(0, 0.0005, LINES)},
                  [(np.datetime64("2026-12-14T09:30:05").astype(object), "")])
    qev.read_qev(path)  # into the page cache
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        data = qev.read_qev(path)
        times.append(time.perf_counter() - start)
        assert len(data) == LINES
        del data  # as a caller that reads one file after another
    print("  read_qev runs (ms): " + " ".join(f"{t * 1e3:.0f}" for t in times))
    print(f"  file: {path.stat().st_size / 1e6:.1f} MB, {LINES} sample lines")
    return statistics.median(times)


def read_core() -> float:
    out = subprocess.run([str(BUILD / "bench/core_bench"), "--benchmark_filter=BM_OpenQev/iterations",
                          "--benchmark_format=json", f"--benchmark_repetitions={RUNS}",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            return run["real_time"] / 1e3  # ms
    raise RuntimeError("no median in core_bench's output")


def main() -> int:
    print(f"load average: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    python, qevctl = measure_both()
    print(f"measure(): {python * 1e6:.1f} us per call ({1 / python:,.0f} calls/s); "
          f"qevctl measure -i 0: {qevctl * 1e6:.1f} us per sample; ratio {python / qevctl:.2f} "
          f"(goal <= 1.5)")
    with tempfile.TemporaryDirectory(dir=os.environ.get("QEV_BENCH_FOLDER")) as folder:
        python_read = read_python(Path(folder))
    core_read = read_core()
    print(f"read_qev of 1M lines: {python_read * 1e3:.0f} ms; core reader "
          f"(BM_OpenQev): {core_read * 1e3:.0f} ms; ratio {python_read / core_read:.2f} "
          f"(goal <= 1.5)")
    print(f"load average: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
