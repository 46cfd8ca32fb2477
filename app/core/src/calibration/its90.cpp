// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/its90.h"

#include <cmath>
#include <limits>

#include "core/calibration/least_squares.h"

namespace core {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double triplePointKelvin = 273.16;
constexpr double lowestKelvin = 13.8033;      // triple point of equilibrium hydrogen
constexpr double highestCelsius = 961.78;     // freezing point of silver
constexpr double aluminiumCelsius = 660.323;  // freezing point of aluminium
constexpr double triplePointCelsius = 0.01;

// The constants of the reference functions (Table 4 of the text).
constexpr double lowA[] = {-2.13534729, 3.18324720,  -1.80143597, 0.71727204, 0.50344027,
                           -0.61899395, -0.05332322, 0.28021362,  0.10715224, -0.29302865,
                           0.04459872,  0.11868632,  -0.05248134};
constexpr double lowB[] = {0.183324722,  0.240975303,  0.209108771, 0.190439972,
                           0.142648498,  0.077993465,  0.012475611, -0.032267127,
                           -0.075291522, -0.056470670, 0.076201285, 0.123893204,
                           -0.029201193, -0.091173542, 0.001317696, 0.026025526};
constexpr double highC[] = {2.78157254, 1.64650916, -0.13714390, -0.00649767, -0.00234444,
                            0.00511868, 0.00187982, -0.00204472, -0.00046122, 0.00045724};
constexpr double highD[] = {439.932854, 472.418020, 37.684494, 7.472018, 2.920828,
                            0.005184,   -0.963864,  -0.188732, 0.191203, 0.049025};

// Σ c[i] x^i and its derivative, by Horner's rule.
template <std::size_t N>
double polynomial(const double (&c)[N], double x)
{
    double sum = 0;
    for (std::size_t i = N; i-- > 0;) sum = sum * x + c[i];
    return sum;
}
template <std::size_t N>
double polynomialSlope(const double (&c)[N], double x)
{
    double sum = 0;
    for (std::size_t i = N; i-- > 1;) sum = sum * x + static_cast<double>(i) * c[i];
    return sum;
}

bool inLowRange(double t90)
{
    return t90 + celsiusZeroKelvin >= lowestKelvin - 1e-9 && t90 < triplePointCelsius;
}
bool inHighRange(double t90)
{
    return t90 >= triplePointCelsius && t90 <= highestCelsius + 1e-9;
}

// Equation 9a: ln W_r = A0 + Σ Ai x^i, x = (ln(T90 / 273.16 K) + 1.5) / 1.5.
double lowVariable(double t90)
{
    return (std::log((t90 + celsiusZeroKelvin) / triplePointKelvin) + 1.5) / 1.5;
}
// Equation 10a: W_r = C0 + Σ Ci x^i, x = (T90 / K - 754.15) / 481.
double highVariable(double t90)
{
    return (t90 + celsiusZeroKelvin - 754.15) / 481;
}

const double lowestRatio =
    std::exp(polynomial(lowA, (std::log(lowestKelvin / triplePointKelvin) + 1.5) / 1.5));
const double highestRatio = polynomial(highC, (highestCelsius + celsiusZeroKelvin - 754.15) / 481);

const std::vector<Its90Subrange>& subranges()
{
    static const std::vector<Its90Subrange> all{
        {1,
         lowestKelvin - celsiusZeroKelvin,
         triplePointCelsius,
         {"a", "b", "c1", "c2", "c3", "c4", "c5"},
         "e-H2 (13.8033 K), e-H2 near 17.0 K and 20.3 K, Ne, O2, Ar, Hg, TPW"},
        {2,
         24.5561 - celsiusZeroKelvin,
         triplePointCelsius,
         {"a", "b", "c1", "c2", "c3"},
         "e-H2 (13.8033 K), Ne, O2, Ar, Hg, TPW"},
        {3, 54.3584 - celsiusZeroKelvin, triplePointCelsius, {"a", "b", "c1"}, "O2, Ar, Hg, TPW"},
        {4, 83.8058 - celsiusZeroKelvin, triplePointCelsius, {"a", "b"}, "Ar, Hg, TPW"},
        {5, -38.8344, 29.7646, {"a", "b"}, "Hg, TPW, Ga"},
        {6, 0, highestCelsius, {"a", "b", "c", "d"}, "TPW, Sn, Zn, Al, Ag"},
        {7, 0, aluminiumCelsius, {"a", "b", "c"}, "TPW, Sn, Zn, Al"},
        {8, 0, 419.527, {"a", "b"}, "TPW, Sn, Zn"},
        {9, 0, 231.928, {"a", "b"}, "TPW, In, Sn"},
        {10, 0, 156.5985, {"a"}, "TPW, In"},
        {11, 0, 29.7646, {"a"}, "TPW, Ga"},
    };
    return all;
}

bool usable(const Its90Calibration& calibration)
{
    const Its90Subrange* subrange = its90Subrange(calibration.subrange);
    if (!subrange || calibration.coefficients.size() != subrange->coefficients.size()) return false;
    for (const double c : calibration.coefficients)
        if (!std::isfinite(c)) return false;
    return std::isfinite(calibration.rtpw) && calibration.rtpw > 0;
}

// ΔW and dΔW/dW of a usable calibration.
double deviation(const Its90Calibration& calibration, double w, double aluminium)
{
    const std::vector<double> terms = its90DeviationTerms(calibration.subrange, w, aluminium);
    if (terms.empty()) return nan;
    double sum = 0;
    for (std::size_t i = 0; i < terms.size(); ++i) sum += calibration.coefficients[i] * terms[i];
    return sum;
}
double deviationSlope(const Its90Calibration& calibration, double w, double aluminium)
{
    const double step = 1e-7 * std::max(1.0, std::fabs(w));
    return (deviation(calibration, w + step, aluminium) -
            deviation(calibration, w - step, aluminium)) /
           (2 * step);
}

double aluminiumRatioOf(const Its90Calibration& calibration)
{
    return calibration.subrange == 6 ? its90AluminiumRatio(calibration) : 0;
}

// The W with W - ΔW(W) = target, by Newton's method from W = target.
std::optional<double> solveRatio(const Its90Calibration& calibration, double target,
                                 double aluminium)
{
    double w = target;
    double step = 0;
    for (int i = 0; i < 50; ++i) {
        const double value = w - deviation(calibration, w, aluminium) - target;
        const double slope = 1 - deviationSlope(calibration, w, aluminium);
        if (!std::isfinite(value) || !std::isfinite(slope) || slope == 0) return std::nullopt;
        step = value / slope;
        w -= step;
        if (!(w > 0)) return std::nullopt;
        if (std::fabs(step) < 1e-15) return w;
    }
    // Rounding may keep the last steps at a few units of the last place.
    if (std::fabs(step) < 1e-12) return w;
    return std::nullopt;
}

}  // namespace

double its90ReferenceRatio(double t90)
{
    if (inLowRange(t90)) return std::exp(polynomial(lowA, lowVariable(t90)));
    if (inHighRange(t90)) return polynomial(highC, highVariable(t90));
    return nan;
}

double its90ReferenceSlope(double t90)
{
    if (inLowRange(t90)) {
        const double x = lowVariable(t90);
        const double dx = 1 / (1.5 * (t90 + celsiusZeroKelvin));
        return std::exp(polynomial(lowA, x)) * polynomialSlope(lowA, x) * dx;
    }
    if (inHighRange(t90)) return polynomialSlope(highC, highVariable(t90)) / 481;
    return nan;
}

double its90ReferenceTemperatureApproximation(double ratio)
{
    // The text tabulates W_r to eight decimals: its value for the silver point lies above the
    // function's own by less than one unit of the last.
    if (!(ratio >= lowestRatio - 1e-8 && ratio <= highestRatio + 1e-8)) return nan;
    if (ratio < 1) {
        // Equation 9b: T90 / 273.16 K = B0 + Σ Bi ((W_r^(1/6) - 0.65) / 0.35)^i.
        const double x = (std::pow(ratio, 1.0 / 6) - 0.65) / 0.35;
        return polynomial(lowB, x) * triplePointKelvin - celsiusZeroKelvin;
    }
    // Equation 10b: T90 / K - 273.15 = D0 + Σ Di ((W_r - 2.64) / 1.64)^i.
    return polynomial(highD, (ratio - 2.64) / 1.64);
}

double its90ReferenceTemperature(double ratio)
{
    double t = its90ReferenceTemperatureApproximation(ratio);
    if (!std::isfinite(t)) return nan;
    // Newton steps on the defining equation of the range the ratio lies in; the approximation
    // is within 0.13 mK, so two or three steps reach the rounding of double precision.
    const bool low = ratio < 1;
    for (int i = 0; i < 20; ++i) {
        const double clamped =
            low ? std::min(t, triplePointCelsius - 1e-12) : std::max(t, triplePointCelsius);
        double value, slope;
        if (low) {
            const double x = lowVariable(clamped);
            value = polynomial(lowA, x) - std::log(ratio);
            slope = polynomialSlope(lowA, x) / (1.5 * (clamped + celsiusZeroKelvin));
        } else {
            value = polynomial(highC, highVariable(clamped)) - ratio;
            slope = polynomialSlope(highC, highVariable(clamped)) / 481;
        }
        const double step = value / slope;
        t = clamped - step;
        if (std::fabs(step) < 1e-12) break;
    }
    return t;
}

std::span<const Its90Subrange> its90Subranges()
{
    return subranges();
}

const Its90Subrange* its90Subrange(int number)
{
    const auto& all = subranges();
    if (number < 1 || number > static_cast<int>(all.size())) return nullptr;
    return &all[static_cast<std::size_t>(number - 1)];
}

const Its90Subrange* its90SubrangeByLimits(double low, double high)
{
    for (const Its90Subrange& subrange : subranges())
        if (std::fabs(subrange.low - low) <= 0.011 && std::fabs(subrange.high - high) <= 0.011)
            return &subrange;
    return nullptr;
}

std::vector<double> its90DeviationTerms(int subrange, double w, double aluminiumRatio)
{
    if (!(w > 0) || !std::isfinite(w)) return {};
    const double d = w - 1;
    const double l = std::log(w);
    switch (subrange) {
        case 1:
            return {d,
                    d * d,
                    std::pow(l, 3),
                    std::pow(l, 4),
                    std::pow(l, 5),
                    std::pow(l, 6),
                    std::pow(l, 7)};
        case 2:
            return {d, d * d, l, l * l, l * l * l};
        case 3:
            return {d, d * d, l * l};
        case 4:
            return {d, d * l};
        case 5:
        case 8:
        case 9:
            return {d, d * d};
        case 6: {
            const double above =
                w > aluminiumRatio ? (w - aluminiumRatio) * (w - aluminiumRatio) : 0;
            return {d, d * d, d * d * d, above};
        }
        case 7:
            return {d, d * d, d * d * d};
        case 10:
        case 11:
            return {d};
        default:
            return {};
    }
}

double its90AluminiumRatio(const Its90Calibration& calibration)
{
    if (calibration.subrange != 6 || calibration.coefficients.size() != 4) return nan;
    // Below the aluminium point subrange 6 is subrange 7 with the same a, b, c.
    Its90Calibration belowAluminium{
        7,
        calibration.rtpw,
        {calibration.coefficients[0], calibration.coefficients[1], calibration.coefficients[2]}};
    const auto w = solveRatio(belowAluminium, its90ReferenceRatio(aluminiumCelsius), 0);
    return w ? *w : nan;
}

double its90Deviation(const Its90Calibration& calibration, double w)
{
    if (!usable(calibration)) return nan;
    return deviation(calibration, w, aluminiumRatioOf(calibration));
}

std::optional<double> its90Temperature(const Its90Calibration& calibration, double r)
{
    if (!usable(calibration) || !std::isfinite(r) || !(r > 0)) return std::nullopt;
    const double w = r / calibration.rtpw;
    const double ratio = w - deviation(calibration, w, aluminiumRatioOf(calibration));
    const double t = its90ReferenceTemperature(ratio);
    if (!std::isfinite(t)) return std::nullopt;
    return t;
}

std::optional<double> its90Resistance(const Its90Calibration& calibration, double t90)
{
    if (!usable(calibration)) return std::nullopt;
    const double ratio = its90ReferenceRatio(t90);
    if (!std::isfinite(ratio)) return std::nullopt;
    const auto w = solveRatio(calibration, ratio, aluminiumRatioOf(calibration));
    if (!w) return std::nullopt;
    return *w * calibration.rtpw;
}

double its90Sensitivity(const Its90Calibration& calibration, double t90)
{
    const auto r = its90Resistance(calibration, t90);
    if (!r) return nan;
    const double w = *r / calibration.rtpw;
    const double slope = 1 - deviationSlope(calibration, w, aluminiumRatioOf(calibration));
    return calibration.rtpw * its90ReferenceSlope(t90) / slope;
}

bool its90InSubrange(int subrange, double t90)
{
    const Its90Subrange* range = its90Subrange(subrange);
    return range && t90 >= range->low - 0.001 && t90 <= range->high + 0.001;
}

namespace {

Its90Fit fitFailure(std::string error)
{
    Its90Fit fit;
    fit.error = std::move(error);
    return fit;
}

// The fit of the first `count` coefficients of `subrange`'s terms to the points.
LinearSolution fitTerms(int subrange, std::size_t count, double aluminium,
                        std::span<const double> w, std::span<const double> target,
                        std::span<const double> weights)
{
    Matrix design(w.size(), count);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::vector<double> terms = its90DeviationTerms(subrange, w[i], aluminium);
        for (std::size_t j = 0; j < count; ++j) design(i, j) = terms[j];
    }
    return solveLeastSquares(design, target, weights);
}

}  // namespace

Its90Fit fitIts90(int subrange, double rtpw, std::span<const double> t90,
                  std::span<const double> resistance, std::span<const double> weights)
{
    const Its90Subrange* range = its90Subrange(subrange);
    if (!range) return fitFailure("There is no ITS-90 subrange " + std::to_string(subrange));
    if (!(rtpw > 0) || !std::isfinite(rtpw)) return fitFailure("R(TPW) must be a positive number");
    if (t90.size() != resistance.size() || (!weights.empty() && weights.size() != t90.size()))
        return fitFailure("The fit needs as many resistances as temperatures");
    std::vector<double> w(t90.size()), deviation(t90.size());
    for (std::size_t i = 0; i < t90.size(); ++i) {
        const double ratio = its90ReferenceRatio(t90[i]);
        if (!std::isfinite(ratio))
            return fitFailure("A temperature lies outside the ITS-90 reference functions");
        if (!(resistance[i] > 0) || !std::isfinite(resistance[i]))
            return fitFailure("A resistance is not a positive number");
        w[i] = resistance[i] / rtpw;
        deviation[i] = w[i] - ratio;
    }
    const std::size_t count = range->coefficients.size();
    if (t90.size() < count)
        return fitFailure("Subrange " + std::to_string(subrange) + " needs at least " +
                          std::to_string(count) + " points");

    Its90Fit fit;
    fit.calibration.subrange = subrange;
    fit.calibration.rtpw = rtpw;
    fit.deviations = deviation;
    if (subrange != 6) {
        const LinearSolution solution = fitTerms(subrange, count, 0, w, deviation, weights);
        if (!solution.ok) return fitFailure(solution.error);
        fit.calibration.coefficients = solution.parameters;
        fit.estimator = solution.estimator;
        fit.ok = true;
        return fit;
    }

    // Subrange 6: a, b, c from the points up to the aluminium point, as subrange 7; then d
    // from the points above it, with W(660.323 °C) of those a, b, c.
    std::vector<std::size_t> below, above;
    for (std::size_t i = 0; i < w.size(); ++i)
        (t90[i] <= aluminiumCelsius + 0.001 ? below : above).push_back(i);
    if (above.empty()) return fitFailure("Subrange 6 needs a point above 660.323 °C");
    const auto pick = [](std::span<const double> values, const std::vector<std::size_t>& indices) {
        std::vector<double> picked;
        if (values.empty()) return picked;
        for (const std::size_t i : indices) picked.push_back(values[i]);
        return picked;
    };
    const std::vector<double> belowW = pick(w, below);
    const LinearSolution abc =
        fitTerms(7, 3, 0, belowW, pick(deviation, below), pick(weights, below));
    if (!abc.ok) return fitFailure(abc.error);
    fit.calibration.coefficients = {abc.parameters[0], abc.parameters[1], abc.parameters[2], 0};
    const double aluminium = its90AluminiumRatio(fit.calibration);
    if (!std::isfinite(aluminium))
        return fitFailure("The coefficients a, b, c give no W(660.323 °C)");
    Matrix design(above.size(), 1);
    Matrix abcTerms(above.size(), 3);
    std::vector<double> rest(above.size());
    for (std::size_t k = 0; k < above.size(); ++k) {
        const std::vector<double> terms = its90DeviationTerms(6, w[above[k]], aluminium);
        design(k, 0) = terms[3];
        rest[k] = deviation[above[k]];
        for (std::size_t j = 0; j < 3; ++j) {
            abcTerms(k, j) = terms[j];
            rest[k] -= abc.parameters[j] * terms[j];
        }
    }
    const LinearSolution d = solveLeastSquares(design, rest, pick(weights, above));
    if (!d.ok) return fitFailure(d.error);
    fit.calibration.coefficients[3] = d.parameters[0];

    // The estimator of both steps together: a, b, c from the points below; d from the points
    // above, less what a, b, c explain there.
    fit.estimator = Matrix(4, w.size());
    for (std::size_t k = 0; k < below.size(); ++k) {
        double explained = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            fit.estimator(j, below[k]) = abc.estimator(j, k);
            for (std::size_t m = 0; m < above.size(); ++m)
                explained += d.estimator(0, m) * abcTerms(m, j) * abc.estimator(j, k);
        }
        fit.estimator(3, below[k]) = -explained;
    }
    for (std::size_t m = 0; m < above.size(); ++m) fit.estimator(3, above[m]) = d.estimator(0, m);
    fit.ok = true;
    return fit;
}

}  // namespace core
