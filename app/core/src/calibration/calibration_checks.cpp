// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/calibration_checks.h"

#include <algorithm>
#include <cmath>

#include "core/base/numbers.h"
#include "core/base/text.h"

namespace core {

namespace {

// The range of IEC 60751's equation.
constexpr double lowestTemperature = -200;
constexpr double highestTemperature = 850;
// Below this at least one point must lie for C to be more than a guess: C's whole term is
// about 1 mK at -20 °C, as much as a point's noise.
constexpr double cDeterminedBelow = -20;

std::string rowsText(const std::vector<int>& rows)
{
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? ", " : "") + std::to_string(rows[i]);
    return text;
}

}  // namespace

std::vector<CalibrationWarning> checkPoints(std::span<const MeasuredPoint> points, bool cFitted)
{
    std::vector<CalibrationWarning> warnings;
    CalibrationWarning resistance{CheckKind::NonPositiveResistance};
    CalibrationWarning range{CheckKind::OutsideRange};
    for (const MeasuredPoint& point : points) {
        if (!(point.resistance > 0)) resistance.rows.push_back(point.row);
        if (!(point.standard >= lowestTemperature && point.standard <= highestTemperature))
            range.rows.push_back(point.row);
    }
    if (!resistance.rows.empty()) warnings.push_back(resistance);
    if (!range.rows.empty()) warnings.push_back(range);

    // Groups of points within sameTemperature of each other, in table order.
    std::vector<const MeasuredPoint*> sorted;
    for (const MeasuredPoint& point : points) sorted.push_back(&point);
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const MeasuredPoint* a, const MeasuredPoint* b) { return a->standard < b->standard; });
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i + 1;
        while (j < sorted.size() && sorted[j]->standard - sorted[j - 1]->standard < sameTemperature)
            ++j;
        if (j - i > 1) {
            CalibrationWarning same{CheckKind::SameTemperature};
            for (std::size_t k = i; k < j; ++k) same.rows.push_back(sorted[k]->row);
            std::sort(same.rows.begin(), same.rows.end());
            same.value = sorted[i]->standard;
            warnings.push_back(same);
        }
        i = j;
    }

    if (cFitted) {
        CalibrationWarning c{CheckKind::CJustBelowZero};
        double lowest = 0;
        for (const MeasuredPoint& point : points)
            if (point.standard < 0) {
                c.rows.push_back(point.row);
                lowest = std::min(lowest, point.standard);
            }
        if (!c.rows.empty() && lowest >= cDeterminedBelow) {
            c.value = lowest;
            warnings.push_back(c);
        }
    }
    return warnings;
}

std::vector<CalibrationWarning> checkFit(const FitEvaluation& fit)
{
    std::vector<CalibrationWarning> warnings;
    if (!fit.ok) return warnings;
    if (fit.basis == UncertaintyBasis::PointsOnly)
        warnings.push_back(CalibrationWarning(CheckKind::NoDegreesOfFreedom));
    if (fit.basis == UncertaintyBasis::None)
        warnings.push_back(CalibrationWarning(CheckKind::NoUncertainty));
    if (fit.curve.kind == CalibrationCurve::Kind::Its90 && fit.basis != UncertaintyBasis::None &&
        fit.tpwResponse.empty())
        warnings.push_back(CalibrationWarning(CheckKind::NoTriplePointOfWater));
    if (fit.basis == UncertaintyBasis::ResidualsOnly) {
        CalibrationWarning missing{CheckKind::MissingUncertainty};
        for (const PointResidual& point : fit.residuals)
            if (!(point.u > 0)) missing.rows.push_back(point.row);
        if (!missing.rows.empty()) warnings.push_back(missing);
    }
    if (std::isfinite(fit.chi2) && fit.chi2 > fit.chi2Limit) {
        CalibrationWarning chi2{CheckKind::ChiSquaredTooLarge};
        chi2.value = fit.chi2;
        chi2.limit = fit.chi2Limit;
        warnings.push_back(chi2);
    }
    // An outlier against the points' own uncertainties, or against the residuals' scatter
    // when there are none.
    double scatter = 0;
    if (fit.basis == UncertaintyBasis::ResidualsOnly && fit.dof > 0) {
        for (const PointResidual& point : fit.residuals) scatter += point.delta * point.delta;
        scatter = std::sqrt(scatter / fit.dof);
    }
    for (const PointResidual& point : fit.residuals) {
        const double normalized = std::isfinite(point.normalized)
                                      ? point.normalized
                                      : (scatter > 0 ? point.delta / scatter : 0);
        if (std::fabs(normalized) > outlierLimit) {
            CalibrationWarning outlier{CheckKind::Outlier};
            outlier.rows = {point.row};
            outlier.value = normalized;
            warnings.push_back(outlier);
        }
    }
    return warnings;
}

std::string warningText(const CalibrationWarning& warning)
{
    const std::string rows = rowsText(warning.rows);
    switch (warning.kind) {
        case CheckKind::NonPositiveResistance:
            return "Rows " + rows + ": the resistance is not above 0 ohms";
        case CheckKind::OutsideRange:
            return "Rows " + rows + ": t std lies outside -200..850 °C";
        case CheckKind::SameTemperature:
            return "Rows " + rows + ": several points at one temperature (" +
                   formatFixed(warning.value, 2) + " °C)";
        case CheckKind::CJustBelowZero:
            return "C is fitted from points just below 0 °C only (rows " + rows + ", the lowest " +
                   formatFixed(warning.value, 3) +
                   " °C): C is barely determined; add a point below -20 °C or exclude these";
        case CheckKind::StandardPastDue:
            return "The reference standard " + warning.name + " was due for calibration on " +
                   warning.text;
        case CheckKind::OutsideStandardRange:
            return "Rows " + rows + ": t std lies outside the range of the standard's certificate";
        case CheckKind::NoDegreesOfFreedom:
            return "No more distinct temperatures than coefficients: the residuals cannot give "
                   "an uncertainty; the points' own uncertainties are used alone";
        case CheckKind::NoUncertainty:
            return "Neither the points nor the residuals give an uncertainty";
        case CheckKind::MissingUncertainty:
            return "Rows " + rows +
                   " have no uncertainty: the uncertainty comes from the residuals alone";
        case CheckKind::ChiSquaredTooLarge:
            return "chi-squared " + formatGeneral(warning.value, 3) + " is above its 95 % limit " +
                   formatGeneral(warning.limit, 3) +
                   ": the points scatter more than their uncertainties say";
        case CheckKind::Outlier:
            return "Row " + rows + " lies " + formatFixed(std::fabs(warning.value), 1) +
                   " u from the curve";
        case CheckKind::NoTriplePointOfWater:
            return "No point at the triple point of water: R(TPW) is taken as exact, its "
                   "uncertainty is not included";
    }
    return {};
}

std::optional<IecTolerance> iecTolerance(IecClass tolerance, IecElement element)
{
    const bool wire = element == IecElement::WireWound;
    switch (tolerance) {
        case IecClass::AA:
            return wire ? IecTolerance{-50, 250, 0.1, 0.0017} : IecTolerance{0, 150, 0.1, 0.0017};
        case IecClass::A:
            return wire ? IecTolerance{-100, 450, 0.15, 0.002}
                        : IecTolerance{-30, 300, 0.15, 0.002};
        case IecClass::B:
            return wire ? IecTolerance{-196, 600, 0.3, 0.005} : IecTolerance{-50, 500, 0.3, 0.005};
        case IecClass::C:
            return wire ? IecTolerance{-196, 600, 0.6, 0.01} : IecTolerance{-50, 600, 0.6, 0.01};
        case IecClass::None:
            break;
    }
    return std::nullopt;
}

std::string_view iecClassName(IecClass tolerance)
{
    switch (tolerance) {
        case IecClass::AA:
            return "AA";
        case IecClass::A:
            return "A";
        case IecClass::B:
            return "B";
        case IecClass::C:
            return "C";
        case IecClass::None:
            break;
    }
    return {};
}

std::optional<IecClass> iecClassByName(std::string_view name)
{
    for (const IecClass c : {IecClass::AA, IecClass::A, IecClass::B, IecClass::C})
        if (equalsIgnoringCase(iecClassName(c), trimmed(name))) return c;
    return std::nullopt;
}

double iecNominalR0(double r0)
{
    double best = 100;
    for (const double nominal : {100.0, 200.0, 500.0, 1000.0})
        if (std::fabs(std::log(r0 / nominal)) < std::fabs(std::log(r0 / best))) best = nominal;
    return best;
}

IecCheck checkIecClass(std::span<const MeasuredPoint> points, double r0, IecClass tolerance,
                       IecElement element)
{
    IecCheck check;
    check.tolerance = tolerance;
    check.element = element;
    check.nominalR0 = r0 > 0 ? iecNominalR0(r0) : 100;
    const auto limits = iecTolerance(tolerance, element);
    if (!limits) return check;
    CvdFactors nominal = cvdStartFactors;
    nominal.r0 = check.nominalR0;
    bool anyInside = false, anyUndecided = false, anyFails = false;
    for (const MeasuredPoint& point : points) {
        IecPoint result;
        result.row = point.row;
        result.standard = point.standard;
        const auto t = cvdTemperaturePrecise(nominal, point.resistance);
        result.error = t ? *t - point.standard : std::numeric_limits<double>::quiet_NaN();
        result.expanded = 2 * point.u.total();
        result.tolerance = limits->at(point.standard);
        if (point.standard < limits->low - 1e-9 || point.standard > limits->high + 1e-9 || !t) {
            result.conformity = Conformity::OutsideClassRange;
        } else if (std::fabs(result.error) + result.expanded <= result.tolerance) {
            result.conformity = Conformity::Conforms;
            anyInside = true;
        } else if (std::fabs(result.error) - result.expanded > result.tolerance) {
            result.conformity = Conformity::DoesNotConform;
            anyInside = anyFails = true;
        } else {
            result.conformity = Conformity::Undecided;
            anyInside = anyUndecided = true;
        }
        check.points.push_back(result);
    }
    check.overall = anyFails       ? Conformity::DoesNotConform
                    : anyUndecided ? Conformity::Undecided
                    : anyInside    ? Conformity::Conforms
                                   : Conformity::OutsideClassRange;
    return check;
}

}  // namespace core
