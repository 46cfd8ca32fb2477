// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/calibration_uncertainty.h"

#include <libalglib/specialfunctions.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace core {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FitEvaluation evaluationFailure(std::string error)
{
    FitEvaluation fit;
    fit.error = std::move(error);
    return fit;
}

bool positive(double value)
{
    return value > 0 && std::isfinite(value);
}

// The upper 95 % point of chi-squared with `dof` degrees of freedom.
double chi2Limit(int dof)
{
    if (dof < 1) return nan;
    try {
        return alglib::invchisquaredistribution(dof, 0.05);
    } catch (const std::exception&) {
        return nan;
    }
}

// The Callendar-van Dusen terms of the linear form R = θ0 + θ1 t + θ2 t² + θ3 (t - 100) t³
// (the last below 0 °C only), θ = R0 (1, A, B, C).
std::vector<double> cvdTerms(double t, std::size_t count)
{
    std::vector<double> terms{1, t, t * t};
    if (count > 3) terms.push_back(t < 0 ? (t - 100) * t * t * t : 0);
    return terms;
}

// The covariance of the linear coefficients and the basis it rests on, from the estimator,
// each observation's slope (its units per kelvin of t std), the points' independent and
// shared standard uncertainties (K) and their temperature residuals.
struct Covariance
{
    Matrix linear;
    double scale = 1;
    UncertaintyBasis basis = UncertaintyBasis::None;
};

Covariance covarianceOf(const Matrix& estimator, std::span<const double> slopes,
                        std::span<const MeasuredPoint> points, const FitEvaluation& fit,
                        bool pointUncertainties, bool residualsUsable)
{
    Covariance result;
    const std::size_t n = slopes.size();
    std::vector<double> variances(n), shared(n);
    if (pointUncertainties) {
        for (std::size_t i = 0; i < n; ++i) {
            const double u = points[i].u.independent();
            variances[i] = u * u;
        }
        if (residualsUsable) {
            result.scale = std::max(1.0, fit.chi2 / fit.dof);
            result.basis = UncertaintyBasis::PointsAndResiduals;
        } else {
            result.basis = UncertaintyBasis::PointsOnly;
        }
    } else if (residualsUsable) {
        // The residuals' own scatter (in kelvin, as the points' uncertainties are) as every
        // point's independent uncertainty.
        double sum = 0;
        for (const PointResidual& r : fit.residuals) sum += r.delta * r.delta;
        variances.assign(n, sum / fit.dof);
        result.basis = UncertaintyBasis::ResidualsOnly;
    } else {
        return result;
    }
    for (std::size_t i = 0; i < n; ++i) {
        variances[i] *= result.scale * slopes[i] * slopes[i];
        shared[i] = points[i].u.reference * slopes[i];
    }
    result.linear = propagate(estimator, variances, shared);
    return result;
}

void setCorrelation(FitEvaluation& fit, const Matrix& covariance)
{
    const std::size_t p = fit.values.size();
    fit.u.assign(p, nan);
    fit.correlation = Matrix(p, p);
    for (std::size_t i = 0; i < p; ++i) {
        if (i < covariance.rows && covariance(i, i) >= 0) fit.u[i] = std::sqrt(covariance(i, i));
    }
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < p; ++j)
            fit.correlation(i, j) =
                i < covariance.rows && j < covariance.rows && fit.u[i] > 0 && fit.u[j] > 0
                    ? covariance(i, j) / (fit.u[i] * fit.u[j])
                    : (i == j && i < covariance.rows ? 1 : nan);
}

// Every point's Δ of the fitted curve, chi-squared against the independent uncertainties and
// its 95 % limit.
void finishResiduals(FitEvaluation& fit, std::span<const MeasuredPoint> points,
                     bool pointUncertainties)
{
    fit.residuals.clear();
    fit.chi2 = pointUncertainties ? 0 : nan;
    for (const MeasuredPoint& point : points) {
        PointResidual residual;
        residual.row = point.row;
        residual.standard = point.standard;
        const auto t = fit.curve.temperature(point.resistance);
        residual.delta = t ? point.standard - *t : nan;
        residual.u = pointUncertainties ? point.u.independent() : nan;
        residual.normalized = residual.delta / residual.u;
        if (pointUncertainties) fit.chi2 += residual.normalized * residual.normalized;
        fit.residuals.push_back(residual);
    }
    fit.chi2Limit = chi2Limit(fit.dof);
}

// What every model's evaluation shares once its curve is fitted: the counts, the residuals,
// chi-squared and the covariance of `linear`, the model's linear coefficients, which
// `estimator` maps the observations onto.
void evaluateResiduals(FitEvaluation& fit, std::span<const MeasuredPoint> points,
                       const Matrix& estimator, std::span<const double> slopes,
                       std::vector<double> linear, bool pointUncertainties)
{
    fit.pointCount = points.size();
    fit.parameterCount = linear.size();
    fit.dof = static_cast<int>(fit.pointCount) - static_cast<int>(fit.parameterCount);
    fit.distinct = distinctTemperatures(points);
    finishResiduals(fit, points, pointUncertainties);
    const bool residualsUsable = fit.distinct > static_cast<int>(fit.parameterCount) && fit.dof > 0;
    const Covariance covariance =
        covarianceOf(estimator, slopes, points, fit, pointUncertainties, residualsUsable);
    fit.basis = covariance.basis;
    fit.scale = covariance.scale;
    fit.linear = std::move(linear);
    fit.linearCovariance = covariance.linear;
}

// The weights of a fit by the points' independent uncertainties, in the observations' units
// (`slopes` per kelvin).
std::vector<double> weightsOf(std::span<const MeasuredPoint> points, std::span<const double> slopes)
{
    std::vector<double> weights(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double sigma = points[i].u.independent() * slopes[i];
        weights[i] = 1 / (sigma * sigma);
    }
    return weights;
}

bool allIndependentGiven(std::span<const MeasuredPoint> points)
{
    return std::all_of(points.begin(), points.end(),
                       [](const MeasuredPoint& p) { return positive(p.u.independent()); });
}

}  // namespace

double PointUncertainty::independent() const
{
    return std::hypot(statistical, resolution);
}

double PointUncertainty::total() const
{
    return std::sqrt(statistical * statistical + resolution * resolution + reference * reference);
}

int distinctTemperatures(std::span<const MeasuredPoint> points)
{
    std::vector<double> t;
    for (const MeasuredPoint& point : points) t.push_back(point.standard);
    std::sort(t.begin(), t.end());
    int count = 0;
    double last = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 0 || t[i] - last >= sameTemperature) {
            ++count;
            last = t[i];
        }
    }
    return count;
}

double meanUncertainty(std::size_t count, double deviation, double autocorrelation)
{
    if (count < 2 || !std::isfinite(deviation)) return nan;
    double effective = static_cast<double>(count);
    if (autocorrelation > 0 && autocorrelation < 1)
        effective = std::max(1.0, effective * (1 - autocorrelation) / (1 + autocorrelation));
    else if (autocorrelation >= 1)
        effective = 1;
    return deviation / std::sqrt(effective);
}

double resolutionUncertainty(double step)
{
    return step / (2 * std::sqrt(3.0));
}

double CalibrationCurve::resistance(double t) const
{
    if (kind == Kind::Cvd) return cvdResistance(cvd, t);
    const auto r = its90Resistance(its90, t);
    return r ? *r : nan;
}

std::optional<double> CalibrationCurve::temperature(double r) const
{
    if (kind == Kind::Cvd) return cvdTemperaturePrecise(cvd, r);
    return its90Temperature(its90, r);
}

double CalibrationCurve::sensitivity(double t) const
{
    if (kind == Kind::Cvd) return cvdSensitivity(cvd, t);
    return its90Sensitivity(its90, t);
}

FitEvaluation evaluateCvdFit(std::span<const MeasuredPoint> points, CvdTerms terms, bool weighted)
{
    for (const MeasuredPoint& point : points)
        if (!std::isfinite(point.standard) || !std::isfinite(point.resistance))
            return evaluationFailure("A point is not a number");
    const bool below = std::any_of(points.begin(), points.end(),
                                   [](const MeasuredPoint& p) { return p.standard < 0; });
    if (terms == CvdTerms::WithoutC && below)
        return evaluationFailure("R0, A and B alone need every point at or above 0 °C");
    const std::size_t p = terms == CvdTerms::Automatic && below ? 4 : 3;
    const std::size_t n = points.size();
    if (n < p) return evaluationFailure("The fit needs at least " + std::to_string(p) + " points");
    const bool pointUncertainties = allIndependentGiven(points);
    if (weighted && !pointUncertainties)
        return evaluationFailure("The weighted fit needs an uncertainty for every point");

    Matrix design(n, p);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<double> row = cvdTerms(points[i].standard, p);
        for (std::size_t j = 0; j < p; ++j) design(i, j) = row[j];
        y[i] = points[i].resistance;
    }
    const auto factorsOf = [&](const std::vector<double>& theta) {
        return CvdFactors{theta[0], theta[1] / theta[0], theta[2] / theta[0],
                          p > 3 ? theta[3] / theta[0] : cvdStartFactors.c};
    };
    // The points' uncertainties in ohms need the curve's slope, so the weighted fit starts
    // from the unweighted one and is repeated once with the slopes of its own result (they
    // change by parts per million).
    LinearSolution solution = solveLeastSquares(design, y);
    if (!solution.ok) return evaluationFailure(solution.error);
    std::vector<double> slopes(n);
    const auto convert = [&](const CvdFactors& factors) {
        for (std::size_t i = 0; i < n; ++i) slopes[i] = cvdSensitivity(factors, points[i].standard);
    };
    convert(factorsOf(solution.parameters));
    if (weighted) {
        for (int pass = 0; pass < 2; ++pass) {
            solution = solveLeastSquares(design, y, weightsOf(points, slopes));
            if (!solution.ok) return evaluationFailure(solution.error);
            convert(factorsOf(solution.parameters));
        }
    }
    if (!(solution.parameters[0] > 0)) return evaluationFailure("The fit gave no positive R0");

    FitEvaluation fit;
    fit.ok = true;
    fit.weighted = weighted;
    fit.curve.kind = CalibrationCurve::Kind::Cvd;
    fit.curve.cvd = factorsOf(solution.parameters);
    fit.names = {"R0", "A", "B", "C"};
    fit.values = {fit.curve.cvd.r0, fit.curve.cvd.a, fit.curve.cvd.b, fit.curve.cvd.c};
    evaluateResiduals(fit, points, solution.estimator, slopes, solution.parameters,
                      pointUncertainties);

    // From θ = R0 (1, A, B, C) to the factors: R0 = θ0, X = θk / θ0.
    Matrix factorCovariance;
    if (fit.basis != UncertaintyBasis::None) {
        const double r0 = solution.parameters[0];
        Matrix jacobian(p, p);
        jacobian(0, 0) = 1;
        for (std::size_t k = 1; k < p; ++k) {
            jacobian(k, 0) = -solution.parameters[k] / (r0 * r0);
            jacobian(k, k) = 1 / r0;
        }
        factorCovariance = propagate(jacobian, fit.linearCovariance);
    }
    setCorrelation(fit, factorCovariance);
    return fit;
}

FitEvaluation evaluateIts90Fit(std::span<const MeasuredPoint> points, int subrange, double rtpw,
                               bool weighted)
{
    const Its90Subrange* range = its90Subrange(subrange);
    if (!range) return evaluationFailure("There is no ITS-90 subrange " + std::to_string(subrange));
    const std::size_t n = points.size();
    const bool pointUncertainties = allIndependentGiven(points);
    if (weighted && !pointUncertainties)
        return evaluationFailure("The weighted fit needs an uncertainty for every point");
    std::vector<double> t(n), r(n), slopes(n), weights;
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = points[i].standard;
        r[i] = points[i].resistance;
        // An error of t std moves W_r(t): in the observations W - W_r(t) it weighs dW_r/dt.
        slopes[i] = its90ReferenceSlope(t[i]);
    }
    if (weighted) weights = weightsOf(points, slopes);
    const Its90Fit solved = fitIts90(subrange, rtpw, t, r, weights);
    if (!solved.ok) return evaluationFailure(solved.error);

    FitEvaluation fit;
    fit.ok = true;
    fit.weighted = weighted;
    fit.curve.kind = CalibrationCurve::Kind::Its90;
    fit.curve.its90 = solved.calibration;
    for (const std::string_view name : range->coefficients) fit.names.emplace_back(name);
    fit.values = solved.calibration.coefficients;
    evaluateResiduals(fit, points, solved.estimator, slopes, fit.values, pointUncertainties);
    setCorrelation(fit, fit.linearCovariance);

    // R(TPW): a relative error ε scales every W, so the observations W - W_r(t) move by -W ε
    // and the coefficients by the estimator's image of that.
    const MeasuredPoint* tpw = nullptr;
    for (const MeasuredPoint& point : points)
        if (std::fabs(point.standard - 0.01) <= 0.05 &&
            (!tpw || std::fabs(point.standard - 0.01) < std::fabs(tpw->standard - 0.01)))
            tpw = &point;
    if (tpw && fit.basis != UncertaintyBasis::None) {
        double u = pointUncertainties ? tpw->u.independent() : 0;
        if (!pointUncertainties && fit.dof > 0) {
            // The residuals' scatter stands for every point's, the triple point's too.
            double sum = 0;
            for (const PointResidual& residual : fit.residuals)
                sum += residual.delta * residual.delta;
            u = std::sqrt(sum / fit.dof);
        }
        fit.tpwUncertainty = u;
        fit.tpwResponse.assign(fit.parameterCount, 0.0);
        for (std::size_t j = 0; j < fit.parameterCount; ++j)
            for (std::size_t i = 0; i < n; ++i)
                fit.tpwResponse[j] -= solved.estimator(j, i) * r[i] / rtpw;
    }
    return fit;
}

double temperatureUncertainty(const FitEvaluation& fit, double t)
{
    if (!fit.ok || fit.basis == UncertaintyBasis::None) return nan;
    std::vector<double> g;
    if (fit.curve.kind == CalibrationCurve::Kind::Cvd) {
        const double slope = cvdSensitivity(fit.curve.cvd, t);
        g = cvdTerms(t, fit.parameterCount);
        for (double& x : g) x /= slope;
    } else {
        const auto r = its90Resistance(fit.curve.its90, t);
        if (!r) return nan;
        const double aluminium =
            fit.curve.its90.subrange == 6 ? its90AluminiumRatio(fit.curve.its90) : 0;
        const double w = *r / fit.curve.its90.rtpw;
        g = its90DeviationTerms(fit.curve.its90.subrange, w, aluminium);
        const double slope = its90ReferenceSlope(t);
        double tpw = 0;
        if (fit.tpwUncertainty > 0 && fit.tpwResponse.size() == g.size()) {
            // δ(W - ΔW) = (-W - f(W)·response) ε, with ε = W_r'(0.01 °C) u(R(TPW)) in kelvin.
            double shift = -w;
            for (std::size_t j = 0; j < g.size(); ++j) shift -= g[j] * fit.tpwResponse[j];
            tpw = shift * its90ReferenceSlope(0.01) * fit.tpwUncertainty / slope;
        }
        for (double& x : g) x /= slope;
        const double variance = quadraticForm(fit.linearCovariance, g) + fit.scale * tpw * tpw;
        return variance >= 0 ? std::sqrt(variance) : nan;
    }
    const double variance = quadraticForm(fit.linearCovariance, g);
    return variance >= 0 ? std::sqrt(variance) : nan;
}

TemperatureRange calibratedRange(const FitEvaluation& fit)
{
    TemperatureRange range{nan, nan};
    for (const PointResidual& point : fit.residuals) {
        if (!(point.standard >= range.low)) range.low = point.standard;
        if (!(point.standard <= range.high)) range.high = point.standard;
    }
    return range;
}

double roundStep(const TemperatureRange& range)
{
    const double span = range.high - range.low;
    if (!(span > 0)) return 1;
    const double rough = span / 10;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough * 0.75) return factor * power;
    return 10 * power;
}

std::vector<UncertaintyAt> uncertaintyProfile(const FitEvaluation& fit, double step)
{
    std::vector<UncertaintyAt> profile;
    const TemperatureRange range = calibratedRange(fit);
    if (!std::isfinite(range.low)) return profile;
    if (!(step > 0) || !std::isfinite(step)) step = roundStep(range);
    std::vector<double> at{range.low, range.high};
    const double first = std::floor(range.low / step) * step - step;
    const double last = std::ceil(range.high / step) * step + step;
    for (double t = first; t <= last + step * 1e-9; t += step)
        at.push_back(std::round(t / step) * step);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end(),
                         [&](double a, double b) { return std::fabs(a - b) < step * 1e-6; }),
             at.end());
    for (const double t : at) {
        const double u = temperatureUncertainty(fit, t);
        if (!std::isfinite(u)) continue;
        profile.push_back({t, u, t >= range.low - 1e-9 && t <= range.high + 1e-9});
    }
    return profile;
}

std::string_view basisName(UncertaintyBasis basis)
{
    switch (basis) {
        case UncertaintyBasis::PointsAndResiduals:
            return "points and residuals";
        case UncertaintyBasis::PointsOnly:
            return "points only";
        case UncertaintyBasis::ResidualsOnly:
            return "residuals only";
        case UncertaintyBasis::None:
            break;
    }
    return "none";
}

}  // namespace core
