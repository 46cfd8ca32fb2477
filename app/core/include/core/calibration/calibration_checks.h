// SPDX-License-Identifier: GPL-3.0-or-later
// What a calibration lab checks beside the fit: warnings about the points (never a refusal:
// the user decides), and the IEC 60751 tolerance class of the sensor under test with the
// decision rule stated. Pure functions, safe on any thread.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/calibration/calibration_uncertainty.h"

namespace core {

enum class CheckKind {
    NonPositiveResistance,  // rows: a resistance of 0 or below
    OutsideRange,           // rows: t std outside -200..850 °C, the range of IEC 60751
    SameTemperature,        // rows: several points at one temperature (within 0.1 K)
    CJustBelowZero,         // rows: C is fitted, but only from points just below 0 °C (none
                            // below -20 °C, the lowest in `value`): C is barely determined
    StandardPastDue,        // `name`: the reference standard's recalibration is due (`text`)
    OutsideStandardRange,   // rows: t std outside the standard's certificate range
    NoDegreesOfFreedom,     // no more distinct temperatures than coefficients: the residuals
                            // cannot give an uncertainty, the points' own are used alone
    NoUncertainty,          // neither the points nor the residuals give an uncertainty
    MissingUncertainty,     // rows: points without an uncertainty; the residuals alone count
    ChiSquaredTooLarge,     // chi-squared (`value`) above its 95 % limit (`limit`)
    Outlier,                // rows: a point more than 3 u from the curve (`value`: Δ / u)
    NoTriplePointOfWater,   // ITS-90 without a point at 0.01 °C: R(TPW) is taken as exact,
                            // its uncertainty is not in u(t)
};

struct CalibrationWarning
{
    explicit CalibrationWarning(CheckKind what = CheckKind::OutsideRange) : kind(what) {}

    CheckKind kind;
    std::vector<int> rows;
    double value = std::numeric_limits<double>::quiet_NaN();
    double limit = std::numeric_limits<double>::quiet_NaN();
    std::string name;  // the standard's ID
    std::string text;  // the due date

    bool operator==(const CalibrationWarning&) const = default;
};

// The points' own warnings: resistances, range, repeated temperatures, C from points just
// below 0 °C (only when `cFitted`).
std::vector<CalibrationWarning> checkPoints(std::span<const MeasuredPoint> points, bool cFitted);

// The fit's warnings: degrees of freedom, missing uncertainties, chi-squared, outliers.
std::vector<CalibrationWarning> checkFit(const FitEvaluation& fit);

// The warning in English (the command line and the JSON output); the windows translate
// their own.
std::string warningText(const CalibrationWarning& warning);

// --- IEC 60751 tolerance classes ---

enum class IecClass { None, AA, A, B, C };
enum class IecElement { WireWound, Film };

// A class's tolerance ±(constant + slope |t|) °C over low..high °C (IEC 60751:2008,
// Table 1).
struct IecTolerance
{
    double low = 0;
    double high = 0;
    double constant = 0;
    double slope = 0;
    double at(double t) const { return constant + slope * (t < 0 ? -t : t); }
};
std::optional<IecTolerance> iecTolerance(IecClass tolerance, IecElement element);

// "AA", "A", "B", "C" (empty for None), and back (letter case ignored).
std::string_view iecClassName(IecClass tolerance);
std::optional<IecClass> iecClassByName(std::string_view name);

// The nominal R0 the sensor is judged against: 100, 200, 500 or 1000 ohms, whichever lies
// nearest to `r0` by ratio.
double iecNominalR0(double r0);

// The decision rule (ILAC-G8:09/2019, guarded acceptance with the guard band w = U): a point
// conforms when |error| + U <= tolerance, does not when |error| - U > tolerance, and is
// undecided in between (no statement is made); U is the point's expanded uncertainty, k = 2.
enum class Conformity { Conforms, DoesNotConform, Undecided, OutsideClassRange };

struct IecPoint
{
    int row = 0;
    double standard = 0;  // °C
    double error = 0;     // t of the IEC curve at the point's R minus t std, K
    double expanded = 0;  // U (k = 2) of the error, K
    double tolerance = 0;
    Conformity conformity = Conformity::OutsideClassRange;
};

struct IecCheck
{
    IecClass tolerance = IecClass::None;
    IecElement element = IecElement::WireWound;
    double nominalR0 = 100;
    std::vector<IecPoint> points;
    // Does not conform when any point does not; undecided when any is undecided; conforms
    // when every point inside the class's range does; outside when none lies inside it.
    Conformity overall = Conformity::OutsideClassRange;
};

// The points against the class: each point's R read with the IEC 60751 factors for the
// nominal R0 of `r0` (the fitted R0).
IecCheck checkIecClass(std::span<const MeasuredPoint> points, double r0, IecClass tolerance,
                       IecElement element);

}  // namespace core
