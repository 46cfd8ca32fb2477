# SPDX-License-Identifier: GPL-3.0-or-later
"""The International Temperature Scale of 1990 for standard platinum resistance thermometers
(SPRTs): the reference functions W_r(t90) and their inverse, the subranges' deviation
functions, t90 from a resistance and back, and the fit of a subrange's coefficients with its
GUM evaluation, as QevGraph's calculator and `qevctl fit --its90` compute them.

Temperatures are t90 in °C; W = R(t90) / R(TPW), the ratio to the triple point of water.
"""

from __future__ import annotations

from typing import Any, NamedTuple, Sequence, Tuple, Union

import numpy as _np

from . import _qev

__all__ = ["Subrange", "Calibration", "subranges", "reference_ratio", "reference_slope",
           "reference_temperature", "deviation", "temperature", "resistance", "in_subrange",
           "fit"]


class Subrange(NamedTuple):
    """An SPRT subrange of the scale: its number (1 to 11), limits (°C), the names of its
    deviation function's coefficients and where it is calibrated."""

    number: int
    low: float
    high: float
    coefficients: Tuple[str, ...]
    fixed_points: str


class Calibration(NamedTuple):
    """An SPRT's calibration in one subrange: R(TPW) in ohms and the coefficients in the
    subrange's order."""

    subrange: int
    rtpw: float
    coefficients: Tuple[float, ...]


def _scalar_or_array(value: Any, result: _np.ndarray) -> Any:
    return float(result) if _np.ndim(value) == 0 else result


def subranges() -> list:
    """The eleven subranges in number order."""
    return [Subrange(*s) for s in _qev._its90_subranges()]


def reference_ratio(t90: Any) -> Any:
    """W_r(t90), the reference function (NaN outside 13.8033 K .. 961.78 °C)."""
    return _scalar_or_array(t90, _qev._its90_reference_ratio(t90))


def reference_slope(t90: Any) -> Any:
    """dW_r/dt90 per kelvin."""
    return _scalar_or_array(t90, _qev._its90_reference_slope(t90))


def reference_temperature(ratio: Any) -> Any:
    """The t90 (°C) whose W_r is `ratio`, to better than 1e-9 K."""
    return _scalar_or_array(ratio, _qev._its90_reference_temperature(ratio))


def _calibration(calibration: Sequence[Any]) -> tuple:
    subrange, rtpw, coefficients = calibration
    return (int(subrange), float(rtpw), [float(c) for c in coefficients])


def deviation(calibration: Sequence[Any], ratio: Any) -> Any:
    """The deviation function ΔW(W) of the calibration."""
    return _scalar_or_array(ratio, _qev._its90_deviation(_calibration(calibration), ratio))


def temperature(calibration: Sequence[Any], r: Any) -> Any:
    """t90 (°C) of the thermometer at resistance r (ohms); NaN where it gives none."""
    return _scalar_or_array(r, _qev._its90_temperature(_calibration(calibration), r))


def resistance(calibration: Sequence[Any], t90: Any) -> Any:
    """The resistance (ohms) at t90 (°C); NaN where it gives none."""
    return _scalar_or_array(t90, _qev._its90_resistance(_calibration(calibration), t90))


def in_subrange(subrange: int, t90: float) -> bool:
    """t90 lies within the subrange's limits (1 mK of slack at each end)."""
    return _qev._its90_in_subrange(subrange, t90)


def fit(t90: Sequence[float], r: Sequence[float], *, subrange: int, rtpw: float,
        u: Union[None, float, Sequence[float]] = None, weighted: bool = False) -> Any:
    """Fits the coefficients of `subrange` to the points (t90 °C, resistance ohms) with the
    SPRT's R(TPW), as `qevctl fit --its90 LOW..HIGH --rtpw OHMS` does, and evaluates the fit
    (a qev.cvd.Evaluation: its texts are the coefficients as written, names and values the
    fitted ones with their uncertainties)."""
    return _qev._evaluate([float(v) for v in t90], [float(v) for v in r], "resistance", None,
                          [], u, weighted, "its90", subrange, float(rtpw))
