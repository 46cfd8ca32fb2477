// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/calibration/cvd.h"

#include <libalglib/interpolation.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/base/numbers.h"

namespace core {

double cvdResistance(const CvdFactors& f, double t)
{
    if (t >= 0) return f.r0 * (1 + f.a * t + f.b * std::pow(t, 2));
    return f.r0 * (1 + f.a * t + f.b * std::pow(t, 2) + f.c * (t - 100) * std::pow(t, 3));
}

std::optional<double> cvdTemperature(const CvdFactors& f, double r)
{
    const double d = r / f.r0;
    // With B = 0 the quadratic formula divides zero by zero; its limit is the linear root.
    const double t0 =
        f.b != 0 ? (std::sqrt(f.a * f.a - 4 * f.b * (1 - d)) - f.a) / (2 * f.b) : (d - 1) / f.a;
    if (!std::isfinite(t0)) return std::nullopt;
    if (!(d < 1)) return t0;
    double lo = t0 - 5;
    double hi = t0 + 5;
    double mid = t0;  // far from 0 °C, t0 - 5 and t0 + 5 may round to t0 itself
    while (std::fabs(hi - lo) >= 0.0001) {
        const double next = lo + (hi - lo) * 0.5;
        // Neighbouring doubles more than 0.0001 apart: the interval cannot shrink any more.
        if (next == lo || next == hi) break;
        mid = next;
        const double g = 1 - d + mid * (f.a + mid * (f.b + f.c * mid * (mid - 100)));
        if (g > 0)
            hi = mid;
        else
            lo = mid;
    }
    return mid;
}

std::optional<double> cvdTemperaturePrecise(const CvdFactors& f, double r)
{
    const auto start = cvdTemperature(f, r);
    if (!start || !std::isfinite(r)) return std::nullopt;
    double t = *start;
    for (int i = 0; i < 50; ++i) {
        const double slope = cvdSensitivity(f, t);
        if (!std::isfinite(slope) || slope == 0) return std::nullopt;
        const double step = (cvdResistance(f, t) - r) / slope;
        t -= step;
        if (!std::isfinite(t)) return std::nullopt;
        if (std::fabs(step) < 1e-11 * std::max(1.0, std::fabs(t))) return t;
    }
    return std::nullopt;
}

double cvdSensitivity(const CvdFactors& f, double t)
{
    const double slope = f.a + 2 * f.b * t;
    if (t >= 0) return f.r0 * slope;
    return f.r0 * (slope + f.c * (4 * t - 300) * t * t);
}

namespace {

void cvdModel(const alglib::real_1d_array& c, const alglib::real_1d_array& x, double& value, void*)
{
    value = cvdResistance({c[0], c[1], c[2], c[3]}, x[0]);
}

CvdFit fitFailure(CvdFit fit, std::string error)
{
    fit.ok = false;
    fit.factors = {};
    fit.error = std::move(error);
    return fit;
}

}  // namespace

CvdFit fitCvd(std::span<const double> standard, std::span<const double> resistance)
{
    CvdFit fit;
    if (standard.size() != resistance.size() || standard.empty())
        return fitFailure(fit, "The fit needs as many resistances as temperatures, at least one");
    try {
        const auto n = static_cast<alglib::ae_int_t>(standard.size());
        alglib::real_2d_array x;
        x.setcontent(n, 1, standard.data());
        alglib::real_1d_array y;
        y.setcontent(n, resistance.data());
        alglib::real_1d_array c("[100, 3.9083E-3, -5.7750e-7, -4.1830e-12]");
        alglib::lsfitstate state;
        alglib::lsfitcreatef(x, y, c, 0.001, state);
        alglib::lsfitsetcond(state, 1e-6, 1000);
        alglib::lsfitsetscale(state, alglib::real_1d_array("[1, 1e-3, 1e-7, 1e-12]"));
        alglib::lsfitfit(state, cvdModel);
        alglib::ae_int_t completion = 0;
        alglib::lsfitreport report;
        alglib::lsfitresults(state, completion, c, report);
        fit.completion = static_cast<int>(completion);
        fit.iterations = static_cast<int>(report.iterationscount);
        fit.factors = {c[0], c[1], c[2], c[3]};
    } catch (const alglib::ap_error& e) {
        return fitFailure(fit, "The fitting library failed: " + e.msg);
    } catch (const std::exception& e) {
        return fitFailure(fit, std::string("The fitting library failed: ") + e.what());
    }
    // 2: the step fell below the tolerance; 7: no further improvement possible. Both leave the
    // factors at the best point found. 5 means the iterations ran out; negative codes are
    // errors (-8: the model gave infinity or not-a-number).
    if (fit.completion == 5) return fitFailure(fit, "The fit did not converge in 1000 iterations");
    if (fit.completion != 2 && fit.completion != 7)
        return fitFailure(
            fit, "The fit failed (completion code " + std::to_string(fit.completion) + ")");
    const CvdFactors& f = fit.factors;
    if (!isFiniteValue(f.r0) || !isFiniteValue(f.a) || !isFiniteValue(f.b) || !isFiniteValue(f.c))
        return fitFailure(fit, "The fit gave factors that are not finite");
    fit.ok = true;
    return fit;
}

}  // namespace core
