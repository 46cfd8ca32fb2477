// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/least_squares.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

LinearSolution failure(std::string error)
{
    LinearSolution solution;
    solution.error = std::move(error);
    return solution;
}

}  // namespace

LinearSolution solveLeastSquares(const Matrix& design, std::span<const double> y,
                                 std::span<const double> weights)
{
    const std::size_t n = design.rows;
    const std::size_t p = design.columns;
    if (y.size() != n || (!weights.empty() && weights.size() != n) || p == 0)
        return failure("The design, the observations and the weights differ in size");
    if (n < p) return failure("Fewer points than coefficients");
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(y[i])) return failure("An observation is not finite");
        if (!weights.empty() && !(weights[i] > 0 && std::isfinite(weights[i])))
            return failure("A weight is not positive");
        for (std::size_t j = 0; j < p; ++j)
            if (!std::isfinite(design(i, j))) return failure("A term of the model is not finite");
    }

    // A = diag(√w) · X · D, with D scaling each column to unit length: t and t^4 differ by
    // twelve decades, and the rank test below compares the columns with each other.
    Matrix a(n, p);
    std::vector<double> scale(p, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double root = weights.empty() ? 1.0 : std::sqrt(weights[i]);
        for (std::size_t j = 0; j < p; ++j) a(i, j) = root * design(i, j);
    }
    for (std::size_t j = 0; j < p; ++j) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += a(i, j) * a(i, j);
        if (!(sum > 0)) return failure("The points do not determine every coefficient");
        scale[j] = 1 / std::sqrt(sum);
        for (std::size_t i = 0; i < n; ++i) a(i, j) *= scale[j];
    }

    // Householder QR: a becomes R above its diagonal, the reflectors are kept below it.
    std::vector<double> diagonal(p, 0.0);
    std::vector<std::vector<double>> reflectors(p);
    for (std::size_t k = 0; k < p; ++k) {
        double norm = 0;
        for (std::size_t i = k; i < n; ++i) norm += a(i, k) * a(i, k);
        norm = std::sqrt(norm);
        const double alpha = a(k, k) > 0 ? -norm : norm;
        std::vector<double> v(a.values.begin() + static_cast<std::ptrdiff_t>(k * p + k),
                              a.values.end());
        v.assign(n - k, 0.0);
        for (std::size_t i = k; i < n; ++i) v[i - k] = a(i, k);
        v.front() -= alpha;
        double vv = 0;
        for (const double x : v) vv += x * x;
        if (vv > 0) {
            for (std::size_t j = k; j < p; ++j) {
                double dot = 0;
                for (std::size_t i = k; i < n; ++i) dot += v[i - k] * a(i, j);
                const double f = 2 * dot / vv;
                for (std::size_t i = k; i < n; ++i) a(i, j) -= f * v[i - k];
            }
        }
        diagonal[k] = a(k, k);
        reflectors[k] = std::move(v);
    }
    const double largest =
        std::fabs(*std::max_element(diagonal.begin(), diagonal.end(), [](double l, double r) {
            return std::fabs(l) < std::fabs(r);
        }));
    for (const double d : diagonal)
        if (!(std::fabs(d) > 1e-11 * largest))
            return failure("The points do not determine every coefficient");

    // Qᵀ applied to a vector of length n, in place.
    const auto applyQt = [&](std::vector<double>& b) {
        for (std::size_t k = 0; k < p; ++k) {
            const auto& v = reflectors[k];
            double vv = 0, dot = 0;
            for (std::size_t i = k; i < n; ++i) {
                vv += v[i - k] * v[i - k];
                dot += v[i - k] * b[i];
            }
            if (vv == 0) continue;
            const double f = 2 * dot / vv;
            for (std::size_t i = k; i < n; ++i) b[i] -= f * v[i - k];
        }
    };
    // R⁻¹ on the first p entries, then D: the parameters for that right-hand side.
    const auto backSolve = [&](const std::vector<double>& b) {
        std::vector<double> x(p, 0.0);
        for (std::size_t k = p; k-- > 0;) {
            double sum = b[k];
            for (std::size_t j = k + 1; j < p; ++j) sum -= a(k, j) * x[j];
            x[k] = sum / a(k, k);
        }
        for (std::size_t j = 0; j < p; ++j) x[j] *= scale[j];
        return x;
    };

    LinearSolution solution;
    solution.estimator = Matrix(p, n);
    for (std::size_t column = 0; column < n; ++column) {
        std::vector<double> e(n, 0.0);
        e[column] = weights.empty() ? 1.0 : std::sqrt(weights[column]);
        applyQt(e);
        const std::vector<double> x = backSolve(e);
        for (std::size_t j = 0; j < p; ++j) solution.estimator(j, column) = x[j];
    }
    // The parameters from the right-hand side itself (not through the estimator's sum), so
    // that they carry no more rounding than the solve.
    std::vector<double> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = (weights.empty() ? 1.0 : std::sqrt(weights[i])) * y[i];
    applyQt(b);
    solution.parameters = backSolve(b);
    solution.residuals.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        double fitted = 0;
        for (std::size_t j = 0; j < p; ++j) fitted += design(i, j) * solution.parameters[j];
        solution.residuals[i] = y[i] - fitted;
    }
    solution.ok = true;
    return solution;
}

Matrix propagate(const Matrix& estimator, const Matrix& covariance)
{
    const std::size_t p = estimator.rows;
    const std::size_t n = estimator.columns;
    Matrix mv(p, n);
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t k = 0; k < n; ++k) {
            double sum = 0;
            for (std::size_t l = 0; l < n; ++l) sum += estimator(i, l) * covariance(l, k);
            mv(i, k) = sum;
        }
    Matrix result(p, p);
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < p; ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < n; ++k) sum += mv(i, k) * estimator(j, k);
            result(i, j) = sum;
        }
    return result;
}

Matrix propagate(const Matrix& estimator, std::span<const double> variances,
                 std::span<const double> shared)
{
    const std::size_t p = estimator.rows;
    const std::size_t n = estimator.columns;
    Matrix result(p, p);
    std::vector<double> common(p, 0.0);
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t k = 0; k < n && k < shared.size(); ++k)
            common[i] += estimator(i, k) * shared[k];
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < p; ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < n && k < variances.size(); ++k)
                sum += estimator(i, k) * variances[k] * estimator(j, k);
            result(i, j) = sum + common[i] * common[j];
        }
    return result;
}

double quadraticForm(const Matrix& covariance, std::span<const double> g)
{
    double sum = 0;
    for (std::size_t i = 0; i < covariance.rows && i < g.size(); ++i)
        for (std::size_t j = 0; j < covariance.columns && j < g.size(); ++j)
            sum += g[i] * covariance(i, j) * g[j];
    return sum;
}

}  // namespace core
