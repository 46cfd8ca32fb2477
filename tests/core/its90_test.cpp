// SPDX-License-Identifier: GPL-3.0-or-later
// ITS-90: the reference functions against the text's tabulated W_r of the defining fixed
// points, their inverses, and the deviation functions of the subranges fitted to points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/calibration/its90.h"

namespace {

struct FixedPoint
{
    const char* name;
    double t90;  // °C
    double wr;   // as the text tabulates it, eight decimals
};

// Table 1 of the ITS-90 text: the defining fixed points with a tabulated W_r(T90).
constexpr FixedPoint fixedPoints[] = {
    {"e-H2 triple point", -259.3467, 0.00119007}, {"Ne triple point", -248.5939, 0.00844974},
    {"O2 triple point", -218.7916, 0.09171804},   {"Ar triple point", -189.3442, 0.21585975},
    {"Hg triple point", -38.8344, 0.84414211},    {"H2O triple point", 0.01, 1.00000000},
    {"Ga melting point", 29.7646, 1.11813889},    {"In freezing point", 156.5985, 1.60980185},
    {"Sn freezing point", 231.928, 1.89279768},   {"Zn freezing point", 419.527, 2.56891730},
    {"Al freezing point", 660.323, 3.37600860},   {"Ag freezing point", 961.78, 4.28642053},
};

TEST(Its90Reference, ReproducesTheTabulatedRatiosOfTheFixedPoints)
{
    for (const FixedPoint& point : fixedPoints) {
        const double wr = core::its90ReferenceRatio(point.t90);
        // The table rounds to eight decimals: the function lies within half a unit of them.
        EXPECT_NEAR(wr, point.wr, 0.5e-8) << point.name;
        // Back from the tabulated ratio to the fixed point's temperature, within what the
        // eighth decimal can say there.
        const double t = core::its90ReferenceTemperature(point.wr);
        EXPECT_NEAR(t, point.t90, 0.6e-8 / core::its90ReferenceSlope(point.t90)) << point.name;
    }
    // Both ranges meet at the triple point of water, as far as their eight-decimal constants
    // go.
    EXPECT_NEAR(core::its90ReferenceRatio(0.01 - 1e-9), 1, 2e-8);
    EXPECT_TRUE(std::isnan(core::its90ReferenceRatio(-259.35)));
    EXPECT_TRUE(std::isnan(core::its90ReferenceRatio(961.8)));
    EXPECT_TRUE(std::isnan(core::its90ReferenceTemperature(4.3)));
    EXPECT_TRUE(std::isnan(core::its90ReferenceTemperature(0.001)));
}

TEST(Its90Reference, InverseIsExactAndTheTextsApproximationsHoldTheirBounds)
{
    double largestLow = 0, largestHigh = 0;
    for (double t = -259.3467; t <= 961.78; t += 0.37) {
        const double wr = core::its90ReferenceRatio(t);
        ASSERT_TRUE(std::isfinite(wr)) << t;
        EXPECT_NEAR(core::its90ReferenceTemperature(wr), t, 1e-9) << t;
        const double approximation = core::its90ReferenceTemperatureApproximation(wr) - t;
        (t < 0.01 ? largestLow : largestHigh) =
            std::max(t < 0.01 ? largestLow : largestHigh, std::fabs(approximation));
        // The slope is the derivative of the function.
        const double h = 1e-4;
        if (t - h > -259.3467 && (t + h < 0.01 || t - h >= 0.01) && t + h < 961.78) {
            EXPECT_NEAR(
                core::its90ReferenceSlope(t),
                (core::its90ReferenceRatio(t + h) - core::its90ReferenceRatio(t - h)) / (2 * h),
                1e-9)
                << t;
        }
    }
    // The text: equation 9b within 0.1 mK of 9a, 10b within 0.13 mK of 10a (0.134 mK near
    // 861 °C: the text rounds to two figures).
    EXPECT_LT(largestLow, 0.1e-3);
    EXPECT_LT(largestHigh, 0.135e-3);
    EXPECT_GT(largestHigh, 1e-6);  // they are approximations: the exact inverse is needed
}

TEST(Its90Subranges, LimitsNameTheSubrange)
{
    struct Case
    {
        double low, high;
        int subrange;
    };
    const Case cases[] = {
        {-189.3442, 0.01, 4}, {-189.3442, 0, 4},    {-38.8344, 29.7646, 5}, {0, 29.7646, 11},
        {0.01, 156.5985, 10}, {0, 231.928, 9},      {0, 419.527, 8},        {0, 660.323, 7},
        {0, 961.78, 6},       {-259.3467, 0.01, 1}, {-248.5939, 0.01, 2},   {-218.7916, 0.01, 3},
    };
    for (const Case& c : cases) {
        const core::Its90Subrange* found = core::its90SubrangeByLimits(c.low, c.high);
        ASSERT_NE(found, nullptr) << c.low << ".." << c.high;
        EXPECT_EQ(found->number, c.subrange);
    }
    EXPECT_EQ(core::its90SubrangeByLimits(0, 100), nullptr);
    EXPECT_EQ(core::its90Subrange(12), nullptr);
    EXPECT_EQ(core::its90Subrange(4)->coefficients.size(), 2u);
    EXPECT_EQ(core::its90Subrange(1)->coefficients.size(), 7u);
}

// A thermometer of each subrange, calibrated at as many points as it has coefficients (the
// text's fixed points where it names enough of them), fits back to its own coefficients, and
// its t90 from R reproduces every temperature of the subrange.
TEST(Its90Subranges, ExactFitAtAsManyPointsAsCoefficients)
{
    struct Case
    {
        int subrange;
        std::vector<double> coefficients;
        std::vector<double> points;  // °C
    };
    const Case cases[] = {
        {1,
         {-2e-5, 1e-6, 1e-8, -2e-9, 1e-10, 5e-12, -1e-13},
         {-259.3467, -256.115, -252.88, -248.5939, -218.7916, -189.3442, -38.8344}},
        {2,
         {-1.4e-4, 1.9e-5, 3e-7, -2e-7, 4e-8},
         {-259.3467, -248.5939, -218.7916, -189.3442, -38.8344}},
        {3, {-1.3e-4, 1.2e-5, -4e-6}, {-218.7916, -189.3442, -38.8344}},
        {4, {-1.2e-4, -1.0e-5}, {-189.3442, -38.8344}},
        {5, {-1.1e-4, 4e-6}, {-38.8344, 29.7646}},
        {6, {-1.2e-4, -1.1e-5, 2e-6, 3e-5}, {231.928, 419.527, 660.323, 961.78}},
        {7, {-1.2e-4, -1.1e-5, 2e-6}, {231.928, 419.527, 660.323}},
        {8, {-1.2e-4, -1.1e-5}, {231.928, 419.527}},
        {9, {-1.2e-4, -1.1e-5}, {156.5985, 231.928}},
        {10, {-1.2e-4}, {156.5985}},
        {11, {-1.2e-4}, {29.7646}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subrange);
        const core::Its90Calibration truth{c.subrange, 25.54321, c.coefficients};
        std::vector<double> r;
        for (const double t : c.points) {
            const auto resistance = core::its90Resistance(truth, t);
            ASSERT_TRUE(resistance) << t;
            r.push_back(*resistance);
        }
        const core::Its90Fit fit = core::fitIts90(c.subrange, truth.rtpw, c.points, r);
        ASSERT_TRUE(fit.ok) << fit.error;
        ASSERT_EQ(fit.calibration.coefficients.size(), c.coefficients.size());
        for (std::size_t i = 0; i < c.coefficients.size(); ++i)
            EXPECT_NEAR(fit.calibration.coefficients[i], c.coefficients[i],
                        1e-9 * std::fabs(c.coefficients[i]) + 1e-13)
                << i;
        const core::Its90Subrange& range = *core::its90Subrange(c.subrange);
        for (double t = range.low; t <= range.high; t += (range.high - range.low) / 37) {
            const auto resistance = core::its90Resistance(fit.calibration, t);
            ASSERT_TRUE(resistance) << t;
            const auto back = core::its90Temperature(fit.calibration, *resistance);
            ASSERT_TRUE(back) << t;
            EXPECT_NEAR(*back, t, 1e-8) << t;
            // The slope, where a difference quotient stays on one side of 0.01 °C.
            const double h = 1e-4;
            const auto above = core::its90Resistance(fit.calibration, t + h);
            const auto below = core::its90Resistance(fit.calibration, t - h);
            if (above && below && (t + h < 0.01 || t - h >= 0.01)) {
                EXPECT_NEAR(core::its90Sensitivity(fit.calibration, t), (*above - *below) / (2 * h),
                            1e-7)
                    << t;
            }
        }
    }
}

TEST(Its90Subranges, AboveTheAluminiumPointOnlyTheSilverTermAdds)
{
    const core::Its90Calibration six{6, 25.5, {-1.2e-4, -1.1e-5, 2e-6, 3e-5}};
    const core::Its90Calibration seven{7, 25.5, {-1.2e-4, -1.1e-5, 2e-6}};
    for (const double t : {0.01, 100.0, 419.527, 660.0})
        EXPECT_DOUBLE_EQ(*core::its90Resistance(six, t), *core::its90Resistance(seven, t)) << t;
    EXPECT_GT(*core::its90Resistance(six, 900) - *core::its90Resistance(seven, 900), 1e-6);
    EXPECT_NEAR(core::its90AluminiumRatio(six) * six.rtpw, *core::its90Resistance(seven, 660.323),
                1e-9);
}

// More points than coefficients: the least-squares solution, whose residuals are orthogonal
// to every term of the deviation function.
TEST(Its90Subranges, LeastSquaresWithMorePoints)
{
    const core::Its90Calibration truth{7, 25.5, {-1.2e-4, -1.1e-5, 2e-6}};
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 2e-5);
    std::vector<double> t, r;
    for (double x = 0.01; x <= 660; x += 55) {
        t.push_back(x);
        r.push_back(*core::its90Resistance(truth, x) + noise(random));
    }
    const core::Its90Fit fit = core::fitIts90(7, truth.rtpw, t, r);
    ASSERT_TRUE(fit.ok) << fit.error;
    std::vector<double> normal(3, 0.0);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double w = r[i] / truth.rtpw;
        const double residual =
            w - core::its90ReferenceRatio(t[i]) - core::its90Deviation(fit.calibration, w);
        const auto terms = core::its90DeviationTerms(7, w);
        for (std::size_t j = 0; j < 3; ++j) normal[j] += terms[j] * residual;
    }
    for (const double n : normal) EXPECT_NEAR(n, 0, 1e-15);

    // Too few points, a point outside the reference functions, no R(TPW): no fit.
    EXPECT_FALSE(
        core::fitIts90(7, 25.5, std::vector<double>{100, 200}, std::vector<double>{35, 45}).ok);
    EXPECT_FALSE(core::fitIts90(10, 25.5, std::vector<double>{1000}, std::vector<double>{110}).ok);
    EXPECT_FALSE(core::fitIts90(10, 0, std::vector<double>{100}, std::vector<double>{35}).ok);
    EXPECT_FALSE(core::fitIts90(6, 25.5, std::vector<double>{200, 400, 600, 650},
                                std::vector<double>{45, 60, 75, 77})
                     .ok);  // nothing above 660.323 °C for d
}

}  // namespace
