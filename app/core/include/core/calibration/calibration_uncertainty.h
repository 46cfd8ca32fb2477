// SPDX-License-Identifier: GPL-3.0-or-later
// The uncertainty of a calibration as the GUM evaluates it: each point's standard
// uncertainty by its sources, the weighted least-squares fit of the Callendar-van Dusen
// factors or of an ITS-90 subrange's coefficients (both linear in their coefficients), the
// coefficients' standard uncertainties and correlations carried through from the points'
// covariance, the degrees of freedom, chi-squared, and u(t) of an interpolated temperature
// inside and outside the calibrated range. Pure functions, safe on any thread.
//
// The points' uncertainties have two kinds of parts: the statistical and resolution parts
// differ from point to point (independent), the reference standard's certificate is one error
// shared by every point (fully correlated). The weights are 1 / u² of the independent parts;
// chi-squared measures the residuals against them; the shared part goes into the
// coefficients' covariance whole (it shifts the curve, it does not scatter the points).
// When the residuals scatter more than the points' uncertainties say (chi-squared above its
// degrees of freedom), the independent part is widened by chi-squared / dof (the Birge ratio
// squared). Without degrees of freedom (no more distinct temperatures than coefficients) the
// residuals cannot say anything and only the points' own uncertainties count; without point
// uncertainties the residuals' scatter is all there is.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/calibration/cvd.h"
#include "core/calibration/its90.h"
#include "core/calibration/least_squares.h"

namespace core {

// A point's standard uncertainty in kelvin, by its sources.
struct PointUncertainty
{
    double statistical = 0;  // the means over the stretch (type A), or the user's own value
    double resolution = 0;   // the readout's resolution, both channels
    double reference = 0;    // the reference standard's certificate (U / k): shared by all points

    // The parts that differ from point to point.
    double independent() const;
    double total() const;
    bool operator==(const PointUncertainty&) const = default;
};

// A calibration point: t std (°C), the resistance of the thermometer under test (ohms) and
// its uncertainty.
struct MeasuredPoint
{
    int row = 0;
    double standard = 0;
    double resistance = 0;
    PointUncertainty u;
};

// Points closer than this (K) are one temperature: repeats of a set point.
inline constexpr double sameTemperature = 0.1;

// The number of distinct temperatures among the points (a point within sameTemperature of an
// earlier one in ascending order adds none).
int distinctTemperatures(std::span<const MeasuredPoint> points);

// The standard uncertainty of a mean of `count` samples with standard deviation `deviation`
// and lag-one autocorrelation `autocorrelation` (the samples of a filtered thermometer a
// second apart are far from independent): deviation / sqrt(n_eff) with n_eff = count (1 - ρ) /
// (1 + ρ) for ρ > 0, at least 1; count for ρ <= 0 or NaN. NaN when count < 2 or the deviation
// is not finite.
double meanUncertainty(std::size_t count, double deviation, double autocorrelation);

// The standard uncertainty of a reading rounded to `step` (a rectangular distribution of
// width step): step / (2 √3).
double resolutionUncertainty(double step);

// A fitted calibration curve: Callendar-van Dusen factors or an ITS-90 subrange.
struct CalibrationCurve
{
    enum class Kind { Cvd, Its90 };
    Kind kind = Kind::Cvd;
    CvdFactors cvd;
    Its90Calibration its90;

    // R at t (°C), t at R (°C, the precise inverse), dR/dt (ohms per kelvin); NaN or empty
    // where the curve gives none.
    double resistance(double t) const;
    std::optional<double> temperature(double r) const;
    double sensitivity(double t) const;
};

enum class UncertaintyBasis {
    PointsAndResiduals,  // the points' uncertainties, widened when the residuals scatter more
    PointsOnly,          // no degrees of freedom: the points' uncertainties alone
    ResidualsOnly,       // no point uncertainties: the residuals' scatter alone
    None,                // neither: no uncertainty
};

// The basis in English words, as qevctl's output and the Python package name it: "points and
// residuals", "points only", "residuals only", "none".
std::string_view basisName(UncertaintyBasis basis);

// A point after the fit: Δ = t std - t(R) of the fitted curve, its independent standard
// uncertainty and Δ in units of it (NaN without one).
struct PointResidual
{
    int row = 0;
    double standard = 0;
    double delta = 0;
    double u = 0;
    double normalized = 0;
};

// A point that stands out: |normalized residual| above this.
inline constexpr double outlierLimit = 3;

struct FitEvaluation
{
    bool ok = false;
    std::string error;  // not ok: why, in English

    CalibrationCurve curve;
    bool weighted = false;
    std::vector<std::string> names;  // "R0", "A", "B", "C" or the subrange's "a", "b", ...
    std::vector<double> values;      // the coefficients, in that order
    std::vector<double> u;           // standard uncertainties; NaN where a coefficient was not
                                     // fitted (C without a point below 0 °C) or none is known
    Matrix correlation;              // of the coefficients (1 on the diagonal; NaN rows for
                                     // coefficients not fitted)
    std::size_t pointCount = 0;
    std::size_t parameterCount = 0;  // coefficients fitted
    int dof = 0;                     // pointCount - parameterCount
    int distinct = 0;                // distinct temperatures among the points
    double chi2 = 0;                 // Σ (residual / independent u)²; NaN without point u
    double chi2Limit = 0;            // the 95 % point of chi-squared with dof; NaN for dof < 1
    double scale = 1;                // the factor on the independent variances (≥ 1)
    UncertaintyBasis basis = UncertaintyBasis::None;
    std::vector<PointResidual> residuals;

    // What u(t) needs: the model's linear coefficients and their covariance (scaled, with the
    // shared part).
    std::vector<double> linear;
    Matrix linearCovariance;
    // ITS-90: R(TPW) is measured too, at the point at the triple point of water (0.01 °C):
    // its independent standard uncertainty (K; 0 without such a point, see
    // CheckKind::NoTriplePointOfWater), and how the coefficients follow a relative error of
    // R(TPW) (every W scales with it).
    double tpwUncertainty = 0;
    std::vector<double> tpwResponse;

    bool fitsWithinUncertainty() const { return !(chi2 > chi2Limit); }
};

// Which Callendar-van Dusen factors a fit determines.
enum class CvdTerms {
    Automatic,  // R0, A, B, and C when a point lies below 0 °C (as the calculator's fit)
    WithoutC,   // R0, A, B only (every point at or above 0 °C); C stays the IEC 60751 value
};

// The least-squares fit of the factors to the points in resistance, weighted by the points'
// independent uncertainties when `weighted` (every point needs one then), else equal weights
// (the calculator's own fit: the same factors to rounding); then the evaluation above. C not
// fitted keeps cvdStartFactors.c. Not ok with fewer points than factors, a resistance or
// temperature that is not finite, or points that do not determine the factors.
FitEvaluation evaluateCvdFit(std::span<const MeasuredPoint> points,
                             CvdTerms terms = CvdTerms::Automatic, bool weighted = false);

// The same for an SPRT in ITS-90 subrange `subrange` with R(TPW) `rtpw` (fitIts90's model).
// The point at the triple point of water (within 0.05 K of 0.01 °C) gives R(TPW)'s uncertainty,
// which reaches every temperature through W.
FitEvaluation evaluateIts90Fit(std::span<const MeasuredPoint> points, int subrange, double rtpw,
                               bool weighted = false);

// The standard uncertainty (K) of a temperature interpolated with the fitted curve at t
// (°C): the coefficients' covariance carried to t, and for ITS-90 R(TPW)'s. NaN without an
// uncertainty or where the curve gives none.
double temperatureUncertainty(const FitEvaluation& fit, double t);

struct UncertaintyAt
{
    double t = 0;
    double u = 0;         // standard uncertainty, K
    bool inside = false;  // within the calibrated range (the points' lowest to highest t std)
};

// The calibrated range: the lowest and the highest t std of the fit's points.
struct TemperatureRange
{
    double low = 0;
    double high = 0;
};
TemperatureRange calibratedRange(const FitEvaluation& fit);

// A step for tables over `range`: 1, 2 or 5 times a power of ten giving about ten intervals.
double roundStep(const TemperatureRange& range);

// u(t) from one `step` below the calibrated range to one step above it, at multiples of the
// step, with both ends of the range itself. `step` <= 0 or NaN chooses roundStep.
std::vector<UncertaintyAt> uncertaintyProfile(const FitEvaluation& fit, double step = 0);

}  // namespace core
