// SPDX-License-Identifier: GPL-3.0-or-later
// The International Temperature Scale of 1990 for standard platinum resistance thermometers
// (SPRTs): the reference functions W_r(T90) of both ranges with their inverses, the deviation
// functions of the eleven subranges, t90 from a resistance and R(TPW), and the fit of a
// subrange's coefficients to calibration points. Pure functions, safe on any thread.
//
// Temperatures are t90 in °C throughout (T90 = t90 + 273.15 K). W = R(t90) / R(TPW), the
// resistance ratio to the triple point of water. A thermometer follows
//   W(t90) - W_r(t90) = ΔW(W),
// with ΔW the deviation function of the subrange it was calibrated in.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/calibration/least_squares.h"

namespace core {

inline constexpr double celsiusZeroKelvin = 273.15;

// The reference function (equation 9a of the text below 0.01 °C, 10a from 0.01 °C on; both
// give 1 at the triple point of water). NaN outside 13.8033 K (-259.3467 °C) .. 961.78 °C.
double its90ReferenceRatio(double t90);

// dW_r/dt90 (per kelvin) where its90ReferenceRatio is defined; NaN elsewhere.
double its90ReferenceSlope(double t90);

// The inverse of the reference function: the t90 whose W_r is `ratio`, to better than 1e-9 K
// (the text's approximating equations 9b and 10b, then Newton steps on 9a or 10a). The low
// range below W_r = 1, the high range from 1 on. NaN outside W_r(13.8033 K) .. W_r(961.78 °C).
double its90ReferenceTemperature(double ratio);

// Equations 9b and 10b as the text gives them: within 0.1 mK (9b) and 0.13 mK (10b) of the
// exact inverse. NaN outside the ranges.
double its90ReferenceTemperatureApproximation(double ratio);

// One of the SPRT subranges of the text's sections 3.3.1 to 3.3.3, by its usual number:
//   1  13.8033 K .. 273.16 K       a, b, c1..c5   ΔW = a(W-1) + b(W-1)² + Σ ci (ln W)^(i+2)
//   2  24.5561 K .. 273.16 K       a, b, c1..c3   ΔW = a(W-1) + b(W-1)² + Σ ci (ln W)^i
//   3  54.3584 K .. 273.16 K       a, b, c1       ΔW = a(W-1) + b(W-1)² + c1 (ln W)²
//   4  83.8058 K .. 273.16 K       a, b           ΔW = a(W-1) + b(W-1) ln W
//   5  -38.8344 °C .. 29.7646 °C   a, b           ΔW = a(W-1) + b(W-1)²
//   6  0 °C .. 961.78 °C           a, b, c, d     ΔW = a(W-1) + b(W-1)² + c(W-1)³
//                                                      + d (W - W(660.323 °C))² above Al
//   7  0 °C .. 660.323 °C          a, b, c        ΔW = a(W-1) + b(W-1)² + c(W-1)³
//   8  0 °C .. 419.527 °C          a, b           ΔW = a(W-1) + b(W-1)²
//   9  0 °C .. 231.928 °C          a, b           as 8
//  10  0 °C .. 156.5985 °C         a              ΔW = a(W-1)
//  11  0 °C .. 29.7646 °C          a              as 10
struct Its90Subrange
{
    int number = 0;
    double low = 0;                              // t90, °C
    double high = 0;                             // t90, °C
    std::vector<std::string_view> coefficients;  // names, in the order of the values
    std::string_view fixedPoints;                // where the text calibrates it, in English
};

// The eleven subranges in number order.
std::span<const Its90Subrange> its90Subranges();
// Subrange `number` (1..11), or nullptr.
const Its90Subrange* its90Subrange(int number);
// The subrange whose limits are `low` and `high` (°C) within 0.011 °C (so that 0.01 °C and
// 0 °C both name the triple point of water end), or nullptr.
const Its90Subrange* its90SubrangeByLimits(double low, double high);

// An SPRT's calibration in one subrange: R(TPW) and the coefficients in the subrange's order.
struct Its90Calibration
{
    int subrange = 0;
    double rtpw = 0;  // ohms
    std::vector<double> coefficients;

    bool operator==(const Its90Calibration&) const = default;
};

// The deviation function's terms at W, each without its coefficient, in coefficient order
// (for subrange 6 the d term with `aluminiumRatio` as W(660.323 °C), zero at or below it).
// Empty for an unknown subrange or W <= 0.
std::vector<double> its90DeviationTerms(int subrange, double w, double aluminiumRatio = 0);

// W(660.323 °C) of a subrange-6 calibration: where its a, b, c meet the reference function at
// the aluminium point. NaN when they do not.
double its90AluminiumRatio(const Its90Calibration& calibration);

// ΔW(W) of the calibration; NaN when the calibration is not usable (unknown subrange, wrong
// number of coefficients, W <= 0).
double its90Deviation(const Its90Calibration& calibration, double w);

// t90 (°C) of the thermometer at resistance `r`: W = r / R(TPW), W_r = W - ΔW(W), t90 the
// inverse of the reference function. Empty when the calibration is not usable, R(TPW) is not
// positive, or W_r lies outside the reference functions. A result outside the subrange is
// still given (the caller decides; its90InSubrange tells).
std::optional<double> its90Temperature(const Its90Calibration& calibration, double r);

// The resistance at t90 (°C): the W with W - ΔW(W) = W_r(t90), by Newton's method. Empty where
// the reference function is not defined or no such W is found.
std::optional<double> its90Resistance(const Its90Calibration& calibration, double t90);

// dR/dt90 (ohms per kelvin) at t90; NaN where its90Resistance gives nothing.
double its90Sensitivity(const Its90Calibration& calibration, double t90);

// t90 lies within the subrange's limits (1 mK of slack at each end for a fixed point read
// a little beside its value).
bool its90InSubrange(int subrange, double t90);

struct Its90Fit
{
    bool ok = false;
    Its90Calibration calibration;  // ok: the fitted coefficients
    std::string error;             // not ok: why, in English
    // ok: the observations W - W_r(t90) of the points and the matrix that maps them onto the
    // coefficients (coefficients = estimator · deviations), for carrying the points'
    // uncertainties through.
    std::vector<double> deviations;
    Matrix estimator;
};

// Fits the coefficients of `subrange` to the points (t90[i] °C, resistance[i] ohms) with the
// given R(TPW): ΔW is linear in them, so with as many points as coefficients they are exact
// and with more they are the least-squares solution in W (weights[i] on point i when given,
// else equal). Subrange 6 takes a, b, c from the points up to 660.323 °C (as subrange 7) and
// d from those above. Not ok when the spans differ in length, a point lies outside the
// reference functions or has no positive resistance, there are fewer points than
// coefficients, or the points do not determine every coefficient.
Its90Fit fitIts90(int subrange, double rtpw, std::span<const double> t90,
                  std::span<const double> resistance, std::span<const double> weights = {});

}  // namespace core
