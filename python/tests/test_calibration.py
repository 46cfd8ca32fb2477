# SPDX-License-Identifier: GPL-3.0-or-later
"""The calibration arithmetic: the fit equals qevctl's on the same points, the equation and
its inverse, the stable stretches."""

import json
import subprocess

import numpy as np
import pytest

import qev
from conftest import tool

# The virtual thermometer's channel 2 sensor.
SENSOR = qev.Factors(99.9768, 3.90791e-3, -5.7804e-7, -4.1647e-12)


def points(count=9, noise=0.0005, seed=3):
    rng = np.random.default_rng(seed)
    standard = np.linspace(-40, 150, count) + rng.normal(0, noise, count)
    resistance = qev.cvd.resistance(SENSOR, np.linspace(-40, 150, count))
    return standard.tolist(), resistance.tolist()


@pytest.mark.parametrize("source, old", [
    ("resistance", None),
    ("temperature", qev.cvd.start_factors),
])
def test_the_fit_equals_qevctl_fit(tmp_path, source, old):
    standard, resistance = points()
    readings = resistance if old is None else qev.cvd.temperature(old, resistance).tolist()
    result = qev.cvd.fit(standard, readings, source=source, old=old)

    path = tmp_path / "points.csv"
    path.write_text("".join(f"{s!r};{r!r}\n" for s, r in zip(standard, readings)))
    args = [tool("QEV_TEST_QEVCTL"), "--json", "fit", str(path)]
    args += ["--resistance"] if old is None else ["--old", ",".join(repr(v) for v in old)]
    expected = json.loads(subprocess.run(args, check=True, capture_output=True,
                                         text=True).stdout)
    assert result.texts == tuple(expected["factors"][k + "_text"] for k in ("R0", "A", "B", "C"))
    assert result.factors == tuple(float(t) for t in result.texts)
    assert [p.index + 1 for p in result.points] == [p["row"] for p in expected["points"]]
    assert [p.delta for p in result.points] == pytest.approx(
        [p["delta"] for p in expected["points"]], abs=1e-6)
    assert result.max_error == pytest.approx(expected["maxError"], abs=1e-6)
    assert result.max_error_index + 1 == expected["maxErrorRow"]
    assert result.fitted == pytest.approx(SENSOR, rel=1e-3)


def test_excluded_points_take_no_part():
    standard, resistance = points()
    standard[4] += 5  # a bad point
    assert qev.cvd.fit(standard, resistance).max_error > 0.1
    result = qev.cvd.fit(standard, resistance, excluded=[4])
    assert 4 not in [p.index for p in result.points] and result.max_error < 0.01


@pytest.mark.parametrize("standard, reading, message", [
    ([0, 10, 20, 30], [100, 104, 108, 112], "not enough data"),
    ([0, 10, 20, 30, float("nan")], [100, 104, 108, 112, 116], "not a number: point 5"),
    (list(range(26)), list(range(26)), "at most 25"),
])
def test_fits_the_calculator_refuses(standard, reading, message):
    with pytest.raises(ValueError, match=message):
        qev.cvd.fit(standard, reading)


def test_equation_and_inverse():
    t = np.linspace(-200, 850, 211)
    r = qev.cvd.resistance(SENSOR, t)
    assert isinstance(r, np.ndarray) and r.shape == t.shape
    # The thermometer's inverse: within its 0.0001 °C halving.
    assert qev.cvd.temperature(SENSOR, r) == pytest.approx(t, abs=1e-4)
    assert qev.cvd.temperature(SENSOR, SENSOR.r0) == 0.0
    assert isinstance(qev.cvd.resistance(SENSOR, 25.0), float)
    assert np.isnan(qev.cvd.temperature((0, 0, 0, 0), 100.0))


def bath_recording(seed=5):
    """An hour at one sample per second: 20 °C, a step to 30 °C settling in a minute, with
    1 mK of noise; R follows T2."""
    rng = np.random.default_rng(seed)
    seconds = np.arange(3600.0)
    truth = np.where(seconds < 1800, 20.0, 30.0 - 10.0 * np.exp(-(seconds - 1800) / 10.0))
    t1 = truth + rng.normal(0, 0.0005, seconds.size)
    t2 = truth + rng.normal(0, 0.0005, seconds.size)
    t2[900:960] = np.nan  # a minute without values breaks no stretch longer than the gap
    return seconds, t1, t2, qev.cvd.resistance(SENSOR, t2)


def test_stretches_of_a_bath_step():
    seconds, t1, t2, r2 = bath_recording()
    stretches = qev.find_stretches(seconds, [t1, t2], along=[r2], max_gap=61)
    assert len(stretches) == 2
    first, second = stretches
    assert (first.start, first.end) == (0, 1800)  # the step starts after 1800 s
    assert second.start > 1800 + 60 and second.end == 3599
    assert [s.mean for s in second.stable] == pytest.approx([30, 30], abs=0.001)
    assert second.along[0].mean == pytest.approx(qev.cvd.resistance(SENSOR, 30), abs=0.001)
    assert first.stable[1].count == 1801 - 60
    # A longer gap than allowed splits the first stretch.
    assert len(qev.find_stretches(seconds, [t1, t2], max_gap=30)) == 3


def test_stretches_on_datetimes():
    seconds, t1, t2, _ = bath_recording()
    times = np.datetime64("2026-12-14T09:30:05") + (seconds * 1e6).astype("timedelta64[us]")
    found = qev.find_stretches(times, [t1], window=600)
    assert found[0].start == times[0] and found[-1].end == times[-1]


def qevctl_fit(tmp_path, standard, readings, *options):
    path = tmp_path / "points.csv"
    path.write_text("".join(f"{s!r};{r!r}\n" for s, r in zip(standard, readings)))
    return json.loads(subprocess.run([tool("QEV_TEST_QEVCTL"), "--json", "fit", str(path),
                                      "--resistance", *options],
                                     check=True, capture_output=True, text=True).stdout)


@pytest.mark.parametrize("weighted, r0ab", [(True, False), (False, False), (False, True)])
def test_the_evaluated_fit_equals_qevctl_fit_with_uncertainties(tmp_path, weighted, r0ab):
    standard, resistance = points()
    if r0ab:
        standard, resistance = standard[3:], resistance[3:]  # at or above 0 °C only
    result = qev.cvd.evaluate(standard, resistance, u=0.002, weighted=weighted, r0ab=r0ab)
    options = ["--uncertainty", "0.002"] + (["--weighted"] if weighted else []) + \
        (["--r0ab"] if r0ab else [])
    expected = qevctl_fit(tmp_path, standard, resistance, *options)
    assert result.evaluated
    assert result.factors == pytest.approx([expected["factors"][k] for k in ("R0", "A", "B", "C")],
                                           rel=1e-12)
    assert result.model == expected["model"]
    assert result.basis == expected["basis"] and result.dof == expected["dof"]
    assert result.chi2 == pytest.approx(expected["chi2"], rel=1e-5)
    u = [expected["u"][name] for name in result.names]
    assert result.u == pytest.approx(np.array(u, dtype=float), rel=1e-5, nan_ok=True)
    assert result.correlation == pytest.approx(np.array(expected["correlation"], dtype=float),
                                               abs=1e-6, nan_ok=True)
    assert result.warnings == expected["warnings"]
    profile = result.profile()
    assert [inside for _, _, inside in profile] == [p["inside"] for p in expected["u_t"]]
    assert [t for t, _, _ in profile] == pytest.approx([p["t"] for p in expected["u_t"]])
    assert [u for _, u, _ in profile] == pytest.approx([p["u"] for p in expected["u_t"]],
                                                       rel=1e-5)


def test_the_its90_fit_equals_qevctl_fit(tmp_path):
    sprt = qev.its90.Calibration(7, 25.5, (-1.2e-4, 3.0e-6, -2.0e-7))
    t90 = [0.01, 156.5985, 231.928, 419.527, 660.323]
    resistance = qev.its90.resistance(sprt, t90).tolist()
    result = qev.its90.fit(t90, resistance, subrange=7, rtpw=25.5)
    expected = qevctl_fit(tmp_path, t90, resistance, "--its90", "0..660.323", "--rtpw", "25.5")
    assert result.names == ["a", "b", "c"]
    assert result.values == pytest.approx(sprt.coefficients, rel=1e-6)
    assert [float(t) for t in result.texts] == pytest.approx(
        [expected["coefficients"][n] for n in result.names], rel=1e-12)
    assert result.model == expected["model"]
    # The fitted SPRT reads its points back (to the 1.3 uK by which the scale's published
    # reference functions disagree at the triple point of water).
    fitted = qev.its90.Calibration(7, 25.5, tuple(result.values))
    assert qev.its90.temperature(fitted, resistance) == pytest.approx(t90, abs=2e-6)


def test_its90_reference_functions():
    assert qev.its90.reference_ratio(0.01) == pytest.approx(1, abs=1e-8)
    # (Where the two ranges meet, at 0.01 °C, the published functions differ by about 1 uK.)
    t = np.array([-259.3467, -189.3442, -38.8344, -1, 1, 29.7646, 231.928, 660.323, 961.78])
    assert qev.its90.reference_temperature(qev.its90.reference_ratio(t)) == \
        pytest.approx(t, abs=1e-8)
    assert np.isnan(qev.its90.reference_ratio(1000.0))
    assert [s.number for s in qev.its90.subranges()] == list(range(1, 12))
    assert qev.its90.in_subrange(8, 419.527) and not qev.its90.in_subrange(8, 420)
    assert qev.cvd.temperature(SENSOR, qev.cvd.resistance(SENSOR, -100.0), precise=True) == \
        pytest.approx(-100.0, abs=1e-9)
