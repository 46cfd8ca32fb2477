# SPDX-License-Identifier: GPL-3.0-or-later
"""The Callendar-van Dusen equation of platinum resistance thermometers, and the factor
calculator's fit, as the window's calculator and `qevctl fit` compute them.

    R(t) = R0 (1 + A t + B t^2)                    t >= 0 °C
    R(t) = R0 (1 + A t + B t^2 + C (t - 100) t^3)  t < 0 °C
"""

from __future__ import annotations

from typing import Any, Optional, Sequence, Union

import numpy as _np

from . import _qev
from ._types import Factors, FitResult, PointError  # noqa: F401

__all__ = ["Factors", "FitResult", "PointError", "Evaluation", "start_factors", "resistance",
           "temperature", "sensitivity", "fit", "evaluate"]

Evaluation = _qev.Evaluation

start_factors: Factors = _qev.start_factors
"""The fit's start vector, also the IEC 60751 factors of a Pt100 sensor."""


def _scalar_or_array(value: Any, result: _np.ndarray) -> Any:
    return float(result) if _np.ndim(value) == 0 else result


def resistance(factors: Sequence[float], t: Any) -> Any:
    """Resistance (ohms) at temperature t (°C, a number or an array)."""
    return _scalar_or_array(t, _qev._cvd_resistance(tuple(factors), t))


def temperature(factors: Sequence[float], r: Any, *, precise: bool = False) -> Any:
    """Temperature (°C) at resistance r (ohms, a number or an array) as the thermometer
    computes it: the root of the quadratic part at or above R0, below R0 refined by halving
    to 0.0001 °C within 5 °C of it. precise=True solves the full equation by Newton's method
    to better than 1e-9 K instead (a reference standard, an uncertainty). NaN where the
    factors give no temperature."""
    solve = _qev._cvd_temperature_precise if precise else _qev._cvd_temperature
    return _scalar_or_array(r, solve(tuple(factors), r))


def sensitivity(factors: Sequence[float], t: Any) -> Any:
    """dR/dt (ohms per kelvin) at t (°C)."""
    return _scalar_or_array(t, _qev._cvd_sensitivity(tuple(factors), t))


def fit(standard: Sequence[float], reading: Sequence[float], *, source: str = "resistance",
        old: Optional[Sequence[float]] = None,
        excluded: Sequence[int] = ()) -> FitResult:
    """The calculator's Calculate on up to 25 calibration points: t std (°C) of each point and
    its reading, a resistance (ohms; source="resistance") or a temperature that the old
    factors `old` gave (source="temperature"). Points whose index is in `excluded` take no
    part. ALGLIB's least-squares fit from start_factors; the new factors as the calculator
    writes them, and each point's delta measured with them (FitResult). ValueError for fewer
    than five points, a value that is no number, or a fit that fails."""
    return _qev._cvd_fit([float(v) for v in standard], [float(v) for v in reading], source,
                         None if old is None else tuple(old), list(excluded))


def evaluate(standard: Sequence[float], reading: Sequence[float], *,
             u: Union[None, float, Sequence[float]] = None, weighted: bool = False,
             r0ab: bool = False, source: str = "resistance",
             old: Optional[Sequence[float]] = None, excluded: Sequence[int] = ()) -> Evaluation:
    """The lab's calculation, as `qevctl fit` runs it with --uncertainty, --weighted or
    --r0ab: Calculate (fit() above), and then the GUM evaluation of the fit. u: each point's
    standard uncertainty in K (one for all, or one per point); weighted: the weighted least
    squares' factors become the new factors; r0ab: R0, A and B alone (four points or more,
    all at or above 0 °C). The Evaluation gives the factors as written, the coefficients'
    standard uncertainties and correlation, degrees of freedom, chi-squared, every point's
    delta, the lab's warnings and u(t) of an interpolated temperature."""
    return _qev._evaluate([float(v) for v in standard], [float(v) for v in reading], source,
                          None if old is None else tuple(old), list(excluded), u, weighted,
                          "r0ab" if r0ab else "cvd", 0, 0.0)
