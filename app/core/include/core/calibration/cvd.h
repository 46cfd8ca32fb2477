// SPDX-License-Identifier: GPL-3.0-or-later
// The Callendar-van Dusen equation of platinum resistance thermometers: resistance from
// temperature, temperature from resistance, and the least-squares fit of the factors to
// calibration points (ALGLIB's nonlinear curve fitting). Pure functions, safe on any thread.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace core {

// The factors R0 (ohms), A, B, C of the equation.
struct CvdFactors
{
    double r0 = 0;
    double a = 0;
    double b = 0;
    double c = 0;

    bool operator==(const CvdFactors&) const = default;
};

// Resistance (ohms) at temperature t (°C):
//   t >= 0: R0 * (1 + A*t + B*t^2);  t < 0: R0 * (1 + A*t + B*t^2 + C*(t - 100)*t^3).
double cvdResistance(const CvdFactors& f, double t);

// Temperature (°C) at resistance r, as the thermometer computes it: t0, the root of the
// quadratic part (with B = 0 the root of the linear part), is the result at or above R0;
// below R0 the full polynomial is searched by halving in [t0 - 5, t0 + 5] until the interval
// is narrower than 0.0001 °C (or cannot be halved any more in double precision, far from
// 0 °C), and the last midpoint is the result. A root more than 5 °C away from t0 is not found:
// the search then ends at the nearer end of the interval.
// Empty when the factors give no temperature for r: r or R0 not finite, R0 = 0, no real root
// of the quadratic part, or A = B = 0.
std::optional<double> cvdTemperature(const CvdFactors& f, double r);

// Temperature (°C) at resistance r by Newton's method on the full equation, to better than
// 1e-9 K: for a reference standard and for the uncertainty of a fit, where the thermometer's
// 0.1 mK halving would be the largest error. Empty where the factors give no temperature
// (as cvdTemperature) or the iteration does not settle.
std::optional<double> cvdTemperaturePrecise(const CvdFactors& f, double r);

// dR/dt (ohms per kelvin) at t (°C).
double cvdSensitivity(const CvdFactors& f, double t);

// The start vector of the fit; also the IEC 60751 factors of a Pt100 sensor.
inline constexpr CvdFactors cvdStartFactors{100, 3.9083E-3, -5.7750e-7, -4.1830e-12};

struct CvdFit
{
    bool ok = false;
    CvdFactors factors;  // ok: the fitted factors, unrounded; otherwise zero
    int completion = 0;  // ALGLIB's completion code (0 when it failed before reporting one)
    int iterations = 0;
    std::string error;  // not ok: what went wrong, in English
};

// Fits the factors to the points (standard[i] °C, resistance[i] ohms) by ALGLIB's nonlinear
// least squares: start vector cvdStartFactors, numerical differentiation with step 0.001,
// step tolerance 1e-6, at most 1000 iterations, scales 1, 1e-3, 1e-7, 1e-12. Without a point
// below 0 °C, C keeps its start value.
// Not ok (and no factors) when the spans differ in length or are empty, ALGLIB reports an
// error, the iterations run out before the step tolerance is reached, or a fitted factor is
// not finite in single precision.
CvdFit fitCvd(std::span<const double> standard, std::span<const double> resistance);

}  // namespace core
