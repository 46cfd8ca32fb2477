// SPDX-License-Identifier: GPL-3.0-or-later
// Weighted linear least squares for the calibration models that are linear in their
// coefficients (the Callendar-van Dusen equation in R0, R0·A, R0·B, R0·C; the ITS-90
// deviation functions): the solution, the matrix that maps the observations onto it (so that
// any covariance of the observations can be carried through to the coefficients, as the GUM
// asks), and the residuals. Small dense matrices, Householder QR on scaled columns: the
// powers of temperature up to t^4 span twelve decades. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace core {

// A dense matrix, row-major.
struct Matrix
{
    Matrix() = default;
    Matrix(std::size_t rowCount, std::size_t columnCount)
        : rows(rowCount), columns(columnCount), values(rowCount * columnCount, 0.0)
    {
    }
    double& operator()(std::size_t row, std::size_t column)
    {
        return values[row * columns + column];
    }
    double operator()(std::size_t row, std::size_t column) const
    {
        return values[row * columns + column];
    }

    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<double> values;
};

struct LinearSolution
{
    bool ok = false;
    std::string error;               // not ok: why, in English
    std::vector<double> parameters;  // p
    Matrix estimator;                // p x n: parameters = estimator · y
    std::vector<double> residuals;   // n: y - design · parameters
};

// Minimises Σ weights[i] (y[i] - (design · p)[i])². `weights` empty means all 1; a weight must
// be positive and finite. Not ok when the sizes disagree, there are fewer observations than
// parameters, a value is not finite, or the columns are (numerically) dependent: the points
// then do not determine every parameter.
LinearSolution solveLeastSquares(const Matrix& design, std::span<const double> y,
                                 std::span<const double> weights = {});

// M · V · Mᵀ for an n x n covariance V of the observations (also J · C · Jᵀ, a covariance
// carried through a Jacobian).
Matrix propagate(const Matrix& estimator, const Matrix& covariance);
// The same for V = diag(variances) + shared · sharedᵀ (independent parts and one part common to
// every observation, such as the error of the reference standard). `shared` may be empty.
Matrix propagate(const Matrix& estimator, std::span<const double> variances,
                 std::span<const double> shared);

// gᵀ · C · g.
double quadraticForm(const Matrix& covariance, std::span<const double> g);

}  // namespace core
