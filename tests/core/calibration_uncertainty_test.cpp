// SPDX-License-Identifier: GPL-3.0-or-later
// The uncertainty of calibration points and fits: the unweighted fit is the calculator's own,
// the propagated uncertainties agree with what many repeated calibrations of a simulated
// sensor scatter by (inside and outside the calibrated range, with an error shared by every
// point), and the degrees of freedom decide what the residuals may add.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/calibration/calibration_uncertainty.h"

namespace {

using core::MeasuredPoint;

constexpr core::CvdFactors sensor{100.012, 3.9079e-3, -5.79e-7, -4.0e-12};

std::vector<MeasuredPoint> pointsAt(const std::vector<double>& temperatures, double u,
                                    double reference = 0)
{
    std::vector<MeasuredPoint> points;
    int row = 1;
    for (const double t : temperatures)
        points.push_back({row++, t, core::cvdResistance(sensor, t), {u, 0, reference}});
    return points;
}

TEST(CalibrationUncertainty, UnweightedFitIsTheCalculatorsFit)
{
    const std::vector<double> temperatures{-196, -80, -40, 0, 50, 100, 157, 232, 300, 420};
    std::vector<MeasuredPoint> points = pointsAt(temperatures, 0.001);
    std::vector<double> t, r;
    for (auto& point : points) {
        point.resistance += 0.0006 * std::sin(3.1 * point.row);
        t.push_back(point.standard);
        r.push_back(point.resistance);
    }
    const core::CvdFit alglib = core::fitCvd(t, r);
    ASSERT_TRUE(alglib.ok) << alglib.error;
    const core::FitEvaluation fit = core::evaluateCvdFit(points);
    ASSERT_TRUE(fit.ok) << fit.error;
    // ALGLIB stops when its steps fall below 1e-6 of the factors' scales; the two curves
    // differ by far less than the thermometer's resolution anywhere in the range.
    for (double at = -196; at <= 420; at += 2)
        EXPECT_NEAR(core::cvdResistance(fit.curve.cvd, at), core::cvdResistance(alglib.factors, at),
                    1e-8)
            << at;
    EXPECT_NEAR(fit.curve.cvd.b / alglib.factors.b, 1, 1e-8);
    EXPECT_NEAR(fit.curve.cvd.c / alglib.factors.c, 1, 1e-7);
    EXPECT_EQ(fit.parameterCount, 4u);
    EXPECT_EQ(fit.dof, 6);

    // Without a point below 0 °C, C is not fitted: it keeps the IEC value and has no u.
    const core::FitEvaluation above = core::evaluateCvdFit(pointsAt({0, 50, 100, 157, 232}, 0.001));
    ASSERT_TRUE(above.ok);
    EXPECT_EQ(above.parameterCount, 3u);
    EXPECT_EQ(above.curve.cvd.c, core::cvdStartFactors.c);
    EXPECT_TRUE(std::isnan(above.u[3]));
    EXPECT_NEAR(above.curve.cvd.r0, sensor.r0, 1e-9);
    EXPECT_NEAR(above.curve.cvd.b, sensor.b, 1e-15);
}

// The law of propagation against the scatter of 4000 simulated calibrations: each point's
// independent noise differs (so the weights matter) and all share one error of the reference
// standard; an SPRT's R(TPW) is measured at its triple-point point with that point's noise.
// The propagated u of every factor and of t inside and beyond the range must match the
// observed standard deviations within what 4000 samples allow (about 2 %, taken as 6 %).
TEST(CalibrationUncertainty, PropagationMatchesRepeatedCalibrations)
{
    struct Case
    {
        const char* name;
        bool weighted;
        bool its90;
    };
    for (const Case c : {Case{"unweighted CVD", false, false}, Case{"weighted CVD", true, false},
                         Case{"weighted ITS-90 subrange 7", true, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<double> temperatures =
            c.its90 ? std::vector<double>{0.01, 100, 231.928, 419.527, 500, 600, 660.323}
                    : std::vector<double>{-80, -40, -20, 0, 50, 100, 150, 200};
        const core::Its90Calibration sprt{7, 25.5, {-1.2e-4, -1.1e-5, 2e-6}};
        std::vector<MeasuredPoint> truth;
        int row = 1;
        for (const double t : temperatures) {
            const double r =
                c.its90 ? *core::its90Resistance(sprt, t) : core::cvdResistance(sensor, t);
            // Independent noise growing with temperature, and a shared 1 mK.
            truth.push_back({row++, t, r, {0.0005 + 0.00001 * std::fabs(t), 0, 0.001}});
        }
        const auto evaluate = [&](const std::vector<MeasuredPoint>& points, double rtpw) {
            return c.its90 ? core::evaluateIts90Fit(points, 7, rtpw, c.weighted)
                           : core::evaluateCvdFit(points, core::CvdTerms::Automatic, c.weighted);
        };
        const core::FitEvaluation expected = evaluate(truth, sprt.rtpw);
        ASSERT_TRUE(expected.ok) << expected.error;
        ASSERT_EQ(expected.basis, core::UncertaintyBasis::PointsAndResiduals);

        const std::vector<double> probes =
            c.its90 ? std::vector<double>{50, 300, 800} : std::vector<double>{-60, 75, 260};
        std::mt19937 random(42);
        std::normal_distribution<double> unit(0, 1);
        constexpr int trials = 4000;
        std::vector<double> sum(expected.values.size()), square(expected.values.size());
        std::vector<double> probeSum(probes.size()), probeSquare(probes.size());
        for (int trial = 0; trial < trials; ++trial) {
            const double shared = 0.001 * unit(random);
            std::vector<MeasuredPoint> points = truth;
            double rtpw = sprt.rtpw;
            for (auto& p : points) {
                const double noise = p.u.statistical * unit(random);
                p.standard += shared + noise;
                // The triple-point cell's reading is R(TPW) itself, off by its noise.
                if (c.its90 && std::fabs(p.standard - shared - noise - 0.01) < 1e-9)
                    rtpw *= 1 + core::its90ReferenceSlope(0.01) * noise;
            }
            const core::FitEvaluation fit = evaluate(points, rtpw);
            ASSERT_TRUE(fit.ok);
            for (std::size_t i = 0; i < fit.values.size(); ++i) {
                sum[i] += fit.values[i];
                square[i] += fit.values[i] * fit.values[i];
            }
            // t read with this calibration where the truth has the probe's resistance.
            for (std::size_t k = 0; k < probes.size(); ++k) {
                const double r = c.its90 ? *core::its90Resistance(sprt, probes[k])
                                         : core::cvdResistance(sensor, probes[k]);
                const double error = *fit.curve.temperature(r) - probes[k];
                probeSum[k] += error;
                probeSquare[k] += error * error;
            }
        }
        const auto deviation = [&](double s, double s2) {
            return std::sqrt((s2 - s * s / trials) / (trials - 1));
        };
        for (std::size_t i = 0; i < expected.values.size(); ++i) {
            if (std::isnan(expected.u[i])) continue;
            EXPECT_NEAR(deviation(sum[i], square[i]) / expected.u[i], 1, 0.06) << expected.names[i];
        }
        for (std::size_t k = 0; k < probes.size(); ++k)
            EXPECT_NEAR(deviation(probeSum[k], probeSquare[k]) /
                            core::temperatureUncertainty(expected, probes[k]),
                        1, 0.06)
                << probes[k] << " °C";
    }
}

TEST(CalibrationUncertainty, DegreesOfFreedomDecideWhatTheResidualsAdd)
{
    // Four temperatures for four factors: nothing left for the residuals.
    const auto exact = core::evaluateCvdFit(pointsAt({-40, 0, 100, 200}, 0.001));
    ASSERT_TRUE(exact.ok);
    EXPECT_EQ(exact.dof, 0);
    EXPECT_EQ(exact.basis, core::UncertaintyBasis::PointsOnly);
    EXPECT_EQ(exact.scale, 1);
    EXPECT_TRUE(std::isnan(exact.chi2Limit));
    // At a point, an exact fit carries that point's uncertainty alone.
    EXPECT_NEAR(core::temperatureUncertainty(exact, 100), 0.001, 1e-6);
    // Without point uncertainties nothing can be said.
    const auto none = core::evaluateCvdFit(pointsAt({-40, 0, 100, 200}, 0));
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.basis, core::UncertaintyBasis::None);
    EXPECT_TRUE(std::isnan(none.u[0]));
    EXPECT_TRUE(std::isnan(core::temperatureUncertainty(none, 50)));
    // Repeats of four temperatures are no more degrees of freedom for the model.
    const auto repeats = core::evaluateCvdFit(pointsAt({-40, -40.02, 0, 0.03, 100, 200}, 0.001));
    ASSERT_TRUE(repeats.ok);
    EXPECT_EQ(repeats.dof, 2);
    EXPECT_EQ(repeats.distinct, 4);
    EXPECT_EQ(repeats.basis, core::UncertaintyBasis::PointsOnly);

    // Points that scatter ten times more than their stated uncertainty: chi-squared says so,
    // the factors' uncertainties widen by the Birge ratio, the point that was moved most
    // stands out.
    std::vector<MeasuredPoint> scattered = pointsAt({-80, -40, 0, 50, 100, 150, 200, 250}, 0.0001);
    const double offsets[] = {0.3, -0.5, 0.4, -0.2, 0.6, -0.4, 0.2, -0.1};
    for (std::size_t i = 0; i < scattered.size(); ++i)
        scattered[i].resistance += offsets[i] * 0.001 * 0.39;
    scattered[4].resistance += 0.004 * 0.39;
    const auto wide = core::evaluateCvdFit(scattered);
    ASSERT_TRUE(wide.ok);
    EXPECT_GT(wide.chi2, wide.chi2Limit);
    EXPECT_FALSE(wide.fitsWithinUncertainty());
    EXPECT_NEAR(wide.scale, wide.chi2 / wide.dof, 1e-12);
    std::size_t largest = 0;
    for (std::size_t i = 0; i < wide.residuals.size(); ++i)
        if (std::fabs(wide.residuals[i].normalized) > std::fabs(wide.residuals[largest].normalized))
            largest = i;
    EXPECT_EQ(wide.residuals[largest].row, 5);
    EXPECT_GT(std::fabs(wide.residuals[largest].normalized), core::outlierLimit);
    // The same points without stated uncertainties: the residuals' scatter alone, which the
    // widened uncertainties above agree with.
    for (auto& point : scattered) point.u = {};
    const auto residualsOnly = core::evaluateCvdFit(scattered);
    ASSERT_TRUE(residualsOnly.ok);
    EXPECT_EQ(residualsOnly.basis, core::UncertaintyBasis::ResidualsOnly);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(residualsOnly.u[i] / wide.u[i], 1, 1e-6);

    // The weighted fit needs every point's uncertainty.
    EXPECT_FALSE(core::evaluateCvdFit(scattered, core::CvdTerms::Automatic, true).ok);
    // R0, A, B alone need every point at or above 0 °C.
    EXPECT_FALSE(
        core::evaluateCvdFit(pointsAt({-10, 0, 50, 100}, 0.001), core::CvdTerms::WithoutC).ok);
    EXPECT_TRUE(
        core::evaluateCvdFit(pointsAt({0, 50, 100, 150}, 0.001), core::CvdTerms::WithoutC).ok);
}

TEST(CalibrationUncertainty, ProfileGrowsOutsideTheCalibratedRange)
{
    const auto fit = core::evaluateCvdFit(pointsAt({0, 50, 100, 150, 200}, 0.001));
    ASSERT_TRUE(fit.ok);
    const auto profile = core::uncertaintyProfile(fit);
    ASSERT_FALSE(profile.empty());
    EXPECT_EQ(profile.front().t, -20);
    EXPECT_EQ(profile.back().t, 220);
    double inside = 0;
    for (const auto& at : profile)
        if (at.inside) inside = std::max(inside, at.u);
    EXPECT_GT(profile.front().u, inside);
    EXPECT_GT(profile.back().u, inside);
    EXPECT_FALSE(profile.front().inside);
    EXPECT_TRUE(profile[1].inside);
    EXPECT_EQ(core::roundStep({-40, 150}), 20);
    EXPECT_EQ(core::roundStep({0, 660}), 50);
    EXPECT_EQ(core::roundStep({20, 30}), 1);
}

// The uncertainty of a stretch's mean: samples a second apart from a filtered reading are
// correlated; over many simulated stretches the means scatter as the formula says.
TEST(CalibrationUncertainty, MeanOfCorrelatedSamples)
{
    std::mt19937 random(3);
    std::normal_distribution<double> unit(0, 1);
    constexpr double rho = 0.9;
    constexpr std::size_t count = 600;
    constexpr int stretches = 2000;
    double sum = 0, square = 0, predicted = 0;
    for (int s = 0; s < stretches; ++s) {
        std::vector<double> x(count);
        double value = unit(random) / std::sqrt(1 - rho * rho);
        for (auto& v : x) {
            value = rho * value + unit(random);
            v = value;
        }
        double mean = 0;
        for (const double v : x) mean += v / count;
        double ss = 0, lag = 0;
        for (std::size_t i = 0; i < count; ++i) {
            ss += (x[i] - mean) * (x[i] - mean);
            if (i + 1 < count) lag += (x[i] - mean) * (x[i + 1] - mean);
        }
        predicted +=
            core::meanUncertainty(count, std::sqrt(ss / (count - 1)), lag / ss) / stretches;
        sum += mean;
        square += mean * mean;
    }
    const double observed = std::sqrt((square - sum * sum / stretches) / (stretches - 1));
    EXPECT_NEAR(predicted / observed, 1, 0.1);
    // Independent samples, and the limits.
    EXPECT_DOUBLE_EQ(core::meanUncertainty(100, 0.002, 0), 0.0002);
    EXPECT_DOUBLE_EQ(core::meanUncertainty(100, 0.002, -0.3), 0.0002);
    EXPECT_DOUBLE_EQ(core::meanUncertainty(100, 0.002, 1), 0.002);
    EXPECT_TRUE(std::isnan(core::meanUncertainty(1, 0.002, 0)));
    EXPECT_NEAR(core::resolutionUncertainty(1e-5), 2.8868e-6, 1e-10);
}

}  // namespace
