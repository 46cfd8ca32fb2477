// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/calibration/cvd.h"

namespace {

using core::CvdFactors;
using core::cvdResistance;
using core::cvdTemperature;

constexpr CvdFactors iec{100, 3.9083e-3, -5.775e-7, -4.183e-12};
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Pt100 resistances from the constants of IEC 60751, computed in exact rational arithmetic
// (their two-decimal roundings are the standard's printed table).
struct Reference
{
    double t;
    double r;
};
constexpr Reference pt100Table[] = {
    {-200, 18.52008},    {-150, 39.723184375},  {-100, 60.25584}, {-50, 80.306281875},
    {-20, 92.159898432}, {-1, 99.609112207752}, {0, 100},         {1, 100.39077225},
    {25, 109.73465625},  {50, 119.397125},      {100, 138.5055},  {150, 157.325125},
    {200, 175.856},      {300, 212.0515},       {400, 247.092},   {500, 280.9775},
    {600, 313.708},      {660, 332.7919},       {700, 345.2835},  {800, 375.704},
    {850, 390.481125},
};

TEST(CvdResistance, ReproducesTheIec60751Table)
{
    EXPECT_EQ(core::cvdStartFactors, iec);
    for (const auto& p : pt100Table) {
        // The equation is exact to rounding, far inside the 0.001 ohm the table needs.
        EXPECT_NEAR(cvdResistance(iec, p.t), p.r, 1e-9) << p.t << " °C";
    }
    // The C term applies below 0 °C only.
    const CvdFactors noC{100, 3.9083e-3, -5.775e-7, 0};
    EXPECT_EQ(cvdResistance(noC, 300), cvdResistance(iec, 300));
    EXPECT_GT(cvdResistance(noC, -200) - cvdResistance(iec, -200), 1.0);
}

TEST(CvdTemperature, InvertsTheIec60751Table)
{
    for (const auto& p : pt100Table) {
        const auto t = cvdTemperature(iec, p.r);
        ASSERT_TRUE(t.has_value()) << p.t;
        EXPECT_NEAR(*t, p.t, 0.0001) << p.r << " ohm";
    }
    EXPECT_EQ(cvdTemperature(iec, 100), 0.0);
    // Above R0 the quadratic root is the result, exact to rounding.
    EXPECT_NEAR(*cvdTemperature(iec, 138.5055), 100, 1e-9);
}

TEST(CvdTemperature, HalvingSearchAsTheThermometerDoesIt)
{
    // A root more than 5 °C from the quadratic estimate is not reached: the search ends at the
    // nearer end of [t0 - 5, t0 + 5], within one last step.
    const CvdFactors strongC{100, 3.9083e-3, -5.775e-7, -1.5e-11};
    const double r = cvdResistance(strongC, -200);
    const double d = r / 100;
    const double t0 =
        (std::sqrt(strongC.a * strongC.a - 4 * strongC.b * (1 - d)) - strongC.a) / (2 * strongC.b);
    ASSERT_GT(-200 - t0, 5.0);
    EXPECT_NEAR(*cvdTemperature(strongC, r), t0 + 5, 0.0001);
    // Within 5 °C it is found.
    const CvdFactors mildC{100, 3.9083e-3, -5.775e-7, -8e-12};
    EXPECT_NEAR(*cvdTemperature(mildC, cvdResistance(mildC, -190)), -190, 0.0001);
}

// Factors or resistances for which the quadratic estimate divides by zero, is not finite, or
// is so far from 0 °C that halving in double precision cannot narrow the interval to 0.0001:
// a defined temperature or none, never NaN, infinity or a hang.
TEST(CvdTemperature, UnsafeEstimatesGiveADefinedResult)
{
    struct Case
    {
        const char* what;
        CvdFactors f;
        double r;
        std::optional<double> expected;  // empty: no temperature
        double tolerance;
    };
    const Case cases[] = {
        {"B = 0 above R0: the linear root", {100, 4e-3, 0, 0}, 140, 100.0, 1e-9},
        {"B = 0 below R0: linear estimate, then halving", {100, 4e-3, 0, 0}, 60, -100.0, 0.0001},
        {"B = 0 with C",
         {100, 4e-3, 0, -4e-12},
         cvdResistance({100, 4e-3, 0, -4e-12}, -150),
         -150.0,
         0.0001},
        {"A = B = 0", {100, 0, 0, 0}, 90, std::nullopt, 0},
        {"A = B = 0 at R0", {100, 0, 0, 0}, 100, std::nullopt, 0},
        {"R0 = 0", {0, 3.9083e-3, -5.775e-7, -4.183e-12}, 100, std::nullopt, 0},
        {"no real root of the quadratic part", {100, 3.9083e-3, 1e-3, 0}, 10, std::nullopt, 0},
        {"beyond the parabola's top", iec, 1000, std::nullopt, 0},
        {"resistance NaN", iec, nan, std::nullopt, 0},
        {"resistance infinite", iec, inf, std::nullopt, 0},
        {"resistance -infinity", iec, -inf, std::nullopt, 0},
        // t0 = -1e12: neighbouring doubles lie 0.000122 apart, more than the search's 0.0001.
        {"estimate -1e12", {100, 5e-13, 0, 0}, 50, -1e12, 5},
        // t0 = -5e19: t0 - 5 and t0 + 5 both round to t0, so not a single halving happens.
        {"estimate -5e19", {100, 1e-20, 0, 0}, 50, -5e19, 0},
        {"estimate 3e36 above R0", {100, 1e-36, 0, 0}, 400, 3e36, 1e22},
        {"huge C",
         {100, 3.9083e-3, -5.775e-7, -1e30},
         90,
         cvdTemperature({100, 3.9083e-3, -5.775e-7, 0}, 90),
         5.0001},
    };
    for (const auto& c : cases) {
        const auto t = cvdTemperature(c.f, c.r);
        if (!c.expected) {
            EXPECT_FALSE(t.has_value()) << c.what << ": " << *t;
            continue;
        }
        ASSERT_TRUE(t.has_value()) << c.what;
        EXPECT_TRUE(std::isfinite(*t)) << c.what;
        EXPECT_NEAR(*t, *c.expected, c.tolerance) << c.what;
    }
}

// --- The fit ---

std::vector<double> resistances(const CvdFactors& f, const std::vector<double>& temperatures)
{
    std::vector<double> r;
    for (const double t : temperatures) r.push_back(cvdResistance(f, t));
    return r;
}

TEST(FitCvd, ExactPointsFitBackToTheStartVector)
{
    std::vector<double> t;
    for (double x = -50; x <= 150; x += 10) t.push_back(x);
    const auto fit = core::fitCvd(t, resistances(iec, t));
    ASSERT_TRUE(fit.ok) << fit.error;
    EXPECT_NEAR(fit.factors.r0, 100, 1e-9);
    EXPECT_NEAR(fit.factors.a, 3.9083e-3, 1e-13);
    EXPECT_NEAR(fit.factors.b, -5.775e-7, 1e-15);
    EXPECT_NEAR(fit.factors.c, -4.183e-12, 1e-16);
}

// The model is linear in p = (R0, R0*A, R0*B, R0*C) with the columns 1, t, t^2 and, below
// 0 °C, (t - 100)*t^3: its least-squares optimum, by Householder QR in long double on scaled
// columns.
CvdFactors linearOptimum(const std::vector<double>& t, const std::vector<double>& r)
{
    const std::size_t n = t.size();
    constexpr std::size_t m = 4;
    std::vector<std::array<long double, m + 1>> rows(n);
    std::array<long double, m> scale{};
    for (std::size_t i = 0; i < n; ++i) {
        const long double x = t[i];
        rows[i] = {1, x, x * x, x < 0 ? (x - 100) * x * x * x : 0, r[i]};
        for (std::size_t j = 0; j < m; ++j) scale[j] = std::max(scale[j], std::fabs(rows[i][j]));
    }
    for (auto& row : rows)
        for (std::size_t j = 0; j < m; ++j) row[j] /= scale[j];
    for (std::size_t k = 0; k < m; ++k) {
        long double norm = 0;
        for (std::size_t i = k; i < n; ++i) norm += rows[i][k] * rows[i][k];
        norm = std::sqrt(norm);
        const long double alpha = rows[k][k] > 0 ? -norm : norm;
        std::vector<long double> v(n, 0);
        for (std::size_t i = k; i < n; ++i) v[i] = rows[i][k];
        v[k] -= alpha;
        long double vv = 0;
        for (std::size_t i = k; i < n; ++i) vv += v[i] * v[i];
        for (std::size_t j = k; j <= m; ++j) {
            long double dot = 0;
            for (std::size_t i = k; i < n; ++i) dot += v[i] * rows[i][j];
            for (std::size_t i = k; i < n; ++i) rows[i][j] -= 2 * dot / vv * v[i];
        }
    }
    std::array<long double, m> p{};
    for (std::size_t k = m; k-- > 0;) {
        long double sum = rows[k][m];
        for (std::size_t j = k + 1; j < m; ++j) sum -= rows[k][j] * p[j];
        p[k] = sum / rows[k][k];
    }
    for (std::size_t j = 0; j < m; ++j) p[j] /= scale[j];
    return {static_cast<double>(p[0]), static_cast<double>(p[1] / p[0]),
            static_cast<double>(p[2] / p[0]), static_cast<double>(p[3] / p[0])};
}

long double squaredResiduals(const CvdFactors& f, const std::vector<double>& t,
                             const std::vector<double>& r)
{
    long double sum = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const long double e = static_cast<long double>(r[i]) - cvdResistance(f, t[i]);
        sum += e * e;
    }
    return sum;
}

TEST(FitCvd, NoisyPointsFitToTheLeastSquaresOptimum)
{
    const CvdFactors sensor{100.012, 3.9079e-3, -5.79e-7, -4.0e-12};
    const std::vector<double> t{-190, -150, -100, -60, -30, -5, 0, 30, 100, 160, 230, 300, 420};
    std::vector<double> r = resistances(sensor, t);
    // About 1 mK of noise, reproducible everywhere.
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] += 0.0004 * std::sin(2.7 * static_cast<double>(i + 1));

    const auto fit = core::fitCvd(t, r);
    ASSERT_TRUE(fit.ok) << fit.error;
    const CvdFactors optimum = linearOptimum(t, r);
    const long double best = squaredResiduals(optimum, t, r);
    ASSERT_GT(best, 0);
    EXPECT_LE(squaredResiduals(fit.factors, t, r), best * (1 + 1e-6));
    // Both curves agree to a few µK over the points and between them.
    for (double x = -190; x <= 420; x += 5) {
        const double slope = 0.39;  // ohm per K, about
        EXPECT_NEAR(cvdResistance(fit.factors, x) / slope, cvdResistance(optimum, x) / slope, 3e-6)
            << x << " °C";
    }
}

TEST(FitCvd, NoPointBelowZeroLeavesCAtItsStartValue)
{
    const std::vector<double> t{0, 50, 100, 150, 200, 300, 420};
    const auto fit = core::fitCvd(t, resistances({100.02, 3.91e-3, -5.8e-7, -3e-12}, t));
    ASSERT_TRUE(fit.ok) << fit.error;
    EXPECT_EQ(fit.factors.c, core::cvdStartFactors.c);
    EXPECT_NEAR(fit.factors.r0, 100.02, 1e-6);
}

TEST(FitCvd, FailuresGiveNoFactors)
{
    struct Case
    {
        const char* what;
        std::vector<double> t, r;
    };
    const Case cases[] = {
        {"no points", {}, {}},
        {"lengths differ", {0, 10, 20, 30, 40}, {100, 104, 108, 112}},
        {"resistance not finite", {0, 10, 20, 30, 40}, {100, 104, inf, 112, 116}},
        {"resistance NaN", {0, 10, 20, 30, 40}, {100, 104, nan, 112, 116}},
        // Values the calculator accepts, but the model's derivatives overflow.
        {"temperatures near the float range",
         {3e38, -3e38, 1e38, -1e38, 2e38},
         {3e38, -3e38, 1e38, -1e38, 2e38}},
        // No finite optimum: R0 goes to 0 while A grows without end.
        {"resistance proportional to temperature",
         {0, 50, 100, 150, 200, 250},
         {0, 19.5, 39, 58.5, 78, 97.5}},
    };
    for (const auto& c : cases) {
        const auto fit = core::fitCvd(c.t, c.r);
        EXPECT_FALSE(fit.ok) << c.what;
        EXPECT_FALSE(fit.error.empty()) << c.what;
        EXPECT_EQ(fit.factors, CvdFactors{}) << c.what;
    }
}

}  // namespace
