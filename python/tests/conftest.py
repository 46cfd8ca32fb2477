# SPDX-License-Identifier: GPL-3.0-or-later
"""Fixtures of the Python tests: virtual thermometers on the simulated bus, each test's own."""

import os
import pathlib

import pytest

import qev


def tool(name: str) -> str:
    """A program of the build the test command names (qevctl, qev_core_points)."""
    path = os.environ.get(name)
    if not path:
        pytest.skip(f"{name} is not set (run the tests through ctest)")
    return path


@pytest.fixture(autouse=True)
def empty_bus():
    """Every test starts and ends with an empty simulated bus."""
    qev.sim.unplug_all()
    yield
    qev.sim.unplug_all()


@pytest.fixture
def clock():
    return qev.sim.ManualClock(wall_start=__import__("datetime").datetime(2026, 12, 14, 9, 30, 5))


@pytest.fixture
def virtual():
    """A virtual thermometer that answers at once."""
    return qev.sim.plug("TST00001")


@pytest.fixture
def thermometer(virtual):
    with qev.Thermometer("TST00001", simulate=True) as t:
        yield t


@pytest.fixture
def data_folder() -> pathlib.Path:
    return pathlib.Path(tool("QEV_TEST_DATA"))
