// SPDX-License-Identifier: GPL-3.0-or-later
// qev.cvd and qev.find_stretches: the calculator's arithmetic (core/calibration/cvd.h,
// core/calibration/calibration.h) and the stable stretches (core/recording/stretches.h), the code
// the window and qevctl run.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/base/numbers.h"
#include "core/calibration/calibration.h"
#include "core/calibration/calibration_lab.h"
#include "core/calibration/cvd.h"
#include "core/calibration/its90.h"
#include "core/recording/stretches.h"
#include "errors.h"
#include "types.h"

namespace qevpy {

namespace {

namespace py = pybind11;

core::CvdFactors factorsOf(const py::handle& value)
{
    const auto items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != 4)
        throw py::value_error("factors are four numbers: R0, A, B, C (qev.cvd.Factors)");
    return {items[0].cast<double>(), items[1].cast<double>(), items[2].cast<double>(),
            items[3].cast<double>()};
}

py::object factorsObject(const core::CvdFactors& f)
{
    return recordTypes().factors(f.r0, f.a, f.b, f.c);
}

// A number as the calculator's table holds it: the shortest text that reads back as it.
std::string cellText(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string describeFocus(const core::CalculationFocus& focus)
{
    using Target = core::CalculationFocus::Target;
    static constexpr const char* names[4] = {"R0", "A", "B", "C"};
    switch (focus.target) {
        case Target::Cell:
            return "point " + std::to_string(focus.row) +
                   (focus.column == core::CalibrationSheet::standardColumn ? " (standard)"
                                                                           : " (reading)");
        case Target::OldFactor:
            return std::string("old factor ") + names[focus.factor];
        case Target::NewFactor:
            return std::string("new factor ") + names[focus.factor];
        case Target::None:
            break;
    }
    return {};
}

// A calculator's sheet of the points given (up to 25 rows, as qevctl fit makes one from a
// points file): t std and reading of each, the excluded ones marked.
core::CalibrationSheet sheetOf(const std::vector<double>& standard,
                               const std::vector<double>& reading, const std::string& source,
                               const py::object& old, const py::object& excluded)
{
    if (standard.size() != reading.size())
        throw py::value_error("standard and reading must have one value per point");
    if (standard.size() > static_cast<std::size_t>(core::CalibrationSheet::rows))
        throw py::value_error("the calculator takes at most " +
                              std::to_string(core::CalibrationSheet::rows) + " points");
    if (source != "resistance" && source != "temperature")
        throw py::value_error("source is \"resistance\" or \"temperature\"");
    core::CalibrationSheet sheet;
    sheet.temperatureSource = source == "temperature";
    if (!old.is_none()) {
        const auto f = factorsOf(old);
        sheet.oldFactors = {cellText(f.r0), cellText(f.a), cellText(f.b), cellText(f.c)};
    }
    std::vector<bool> skip(standard.size(), false);
    if (!excluded.is_none())
        for (const auto& row : excluded) {
            const auto index = row.cast<std::size_t>();
            if (index >= standard.size()) throw py::index_error("excluded: no such point");
            skip[index] = true;
        }
    for (std::size_t i = 0; i < standard.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        sheet.cell(row, core::CalibrationSheet::standardColumn) = cellText(standard[i]);
        sheet.cell(row, core::CalibrationSheet::readingColumn) = cellText(reading[i]);
        if (skip[i])
            sheet.cell(row, core::CalibrationSheet::excludedColumn) =
                std::string(core::excludedMark);
    }
    return sheet;
}

// Raises what a calculation that stopped says; returns for one that fitted.
void throwIfStopped(const core::CalculationResult& result)
{
    switch (result.status) {
        case core::CalculationStatus::Ok:
        case core::CalculationStatus::NoTemperature:
            return;
        case core::CalculationStatus::NotANumber:
            throw py::value_error("not a number: " + describeFocus(result.focus));
        case core::CalculationStatus::NotEnoughData:
            throw py::value_error(
                "not enough data to calculate the factor values (5 points "
                "at least)");
        case core::CalculationStatus::FitFailed:
            throw py::value_error("the fit failed: " + result.detail);
    }
}

py::list pointErrors(const core::CalculationResult& result)
{
    py::list points;
    for (const auto& point : result.errors)
        points.append(recordTypes().pointError(point.row - 1, point.standard, point.delta));
    return points;
}

py::object parsedFactors(const std::array<std::string, 4>& texts)
{
    return recordTypes().factors(core::parseValue(texts[0]), core::parseValue(texts[1]),
                                 core::parseValue(texts[2]), core::parseValue(texts[3]));
}

// The calculator's Calculate on the points given, with everything its report says.
py::object fit(const std::vector<double>& standard, const std::vector<double>& reading,
               const std::string& source, const py::object& old, const py::object& excluded)
{
    auto sheet = sheetOf(standard, reading, source, old, excluded);
    const auto result = core::calculate(sheet);
    throwIfStopped(result);
    const bool complete = result.status == core::CalculationStatus::Ok;
    return recordTypes().fitResult(
        parsedFactors(sheet.newFactors),
        py::make_tuple(sheet.newFactors[0], sheet.newFactors[1], sheet.newFactors[2],
                       sheet.newFactors[3]),
        factorsObject(result.fitted), pointErrors(result),
        complete ? py::object(py::float_(result.maxError)) : py::object(py::none()),
        complete ? py::object(py::int_(result.maxErrorRow - 1)) : py::object(py::none()));
}

// The lab's calculation (core/calibration/calibration_lab.h, as qevctl fit runs it with
// --uncertainty,
// --weighted, --r0ab or --its90): the fit, its GUM evaluation and checks.
struct Evaluation
{
    core::CalibrationSheet sheet;
    core::CalibrationExtras extras;
    core::LabCalculation lab;
};

// Each point's standard uncertainty (K): one for all, one per point, or none.
void applyUncertainties(const py::object& u, std::size_t count, core::CalibrationExtras& extras)
{
    if (u.is_none()) return;
    std::vector<double> values;
    if (py::isinstance<py::float_>(u) || py::isinstance<py::int_>(u))
        values.assign(count, u.cast<double>());
    else
        values = u.cast<std::vector<double>>();
    if (values.size() != count) throw py::value_error("u: one standard uncertainty per point");
    for (std::size_t i = 0; i < count; ++i) {
        if (!(values[i] > 0) || !std::isfinite(values[i]))
            throw py::value_error("u: a standard uncertainty is a positive number of K");
        extras.row(static_cast<int>(i) + 1).statistical = core::formatShortest(values[i] * 1000);
    }
}

std::shared_ptr<Evaluation> evaluate(const std::vector<double>& standard,
                                     const std::vector<double>& reading, const std::string& source,
                                     const py::object& old, const py::object& excluded,
                                     const py::object& u, bool weighted, const std::string& model,
                                     int subrange, double rtpw)
{
    auto evaluation = std::make_shared<Evaluation>();
    evaluation->sheet = sheetOf(standard, reading, source, old, excluded);
    auto& settings = evaluation->extras.settings;
    settings.weighted = weighted;
    if (model == "cvd") {
        settings.model = core::FitModel::Cvd;
    } else if (model == "r0ab") {
        settings.model = core::FitModel::CvdWithoutC;
    } else if (model == "its90") {
        if (!core::its90Subrange(subrange)) throw py::value_error("subrange: 1 to 11");
        if (!(rtpw > 0)) throw py::value_error("rtpw: R(TPW) of the SPRT, ohms");
        settings.model = core::FitModel::Its90;
        settings.subrange = subrange;
        settings.rtpw = core::formatShortest(rtpw);
    } else {
        throw py::value_error("model is \"cvd\", \"r0ab\" or \"its90\"");
    }
    applyUncertainties(u, standard.size(), evaluation->extras);
    evaluation->lab = core::calculateLab(evaluation->sheet, evaluation->extras, nullptr,
                                         core::systemClock().wallNow());
    throwIfStopped(evaluation->lab.calculation);
    return evaluation;
}

py::array_t<double> arrayOf(const std::vector<double>& values)
{
    return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

void registerEvaluation(py::module_& module)
{
    using E = Evaluation;
    py::class_<E, std::shared_ptr<E>>(module, "Evaluation")
        .def_property_readonly("evaluated",
                               [](const E& e) { return e.lab.evaluated && e.lab.fit.ok; })
        .def_property_readonly("error", [](const E& e) { return e.lab.error; })
        .def_property_readonly("model",
                               [](const E& e) { return core::modelText(e.lab, e.extras.settings); })
        .def_property_readonly("names", [](const E& e) { return e.lab.fit.names; })
        .def_property_readonly("values", [](const E& e) { return arrayOf(e.lab.fit.values); })
        .def_property_readonly("u", [](const E& e) { return arrayOf(e.lab.fit.u); })
        .def_property_readonly("correlation",
                               [](const E& e) {
                                   const auto& m = e.lab.fit.correlation;
                                   py::array_t<double> result({m.rows, m.columns});
                                   std::copy(m.values.begin(), m.values.end(),
                                             result.mutable_data());
                                   return result;
                               })
        .def_property_readonly(
            "texts",
            [](const E& e) {
                if (e.extras.settings.model != core::FitModel::Its90)
                    return py::tuple(py::cast(e.sheet.newFactors));
                py::list texts;
                for (const double v : core::parseNumberList(e.lab.coefficientsText))
                    texts.append(core::formatExponent(v, 8));
                return py::tuple(texts);
            })
        .def_property_readonly("factors",
                               [](const E& e) -> py::object {
                                   if (e.extras.settings.model == core::FitModel::Its90)
                                       return py::none();
                                   return parsedFactors(e.sheet.newFactors);
                               })
        .def_property_readonly("dof", [](const E& e) { return e.lab.fit.dof; })
        .def_property_readonly("chi2", [](const E& e) { return e.lab.fit.chi2; })
        .def_property_readonly("chi2_limit", [](const E& e) { return e.lab.fit.chi2Limit; })
        .def_property_readonly("scale", [](const E& e) { return e.lab.fit.scale; })
        .def_property_readonly(
            "basis", [](const E& e) { return std::string(core::basisName(e.lab.fit.basis)); })
        .def_property_readonly("points", [](const E& e) { return pointErrors(e.lab.calculation); })
        .def_property_readonly("point_uncertainties",
                               [](const E& e) {
                                   std::vector<double> u;
                                   for (const auto& point : e.lab.points)
                                       u.push_back(point.u.total());
                                   return arrayOf(u);
                               })
        .def_property_readonly("max_error", [](const E& e) { return e.lab.calculation.maxError; })
        .def_property_readonly("max_error_index",
                               [](const E& e) { return e.lab.calculation.maxErrorRow - 1; })
        .def_property_readonly("warnings",
                               [](const E& e) {
                                   std::vector<std::string> texts;
                                   for (const auto& w : e.lab.warnings)
                                       texts.push_back(core::warningText(w));
                                   return texts;
                               })
        .def(
            "uncertainty",
            [](const E& e, const py::array_t<double, py::array::forcecast>& t) {
                const auto& fitted = e.lab.fit;
                return py::vectorize(
                    [&fitted](double at) { return core::temperatureUncertainty(fitted, at); })(t);
            },
            py::arg("t"))
        .def(
            "profile",
            [](const E& e, double step) {
                py::list rows;
                for (const auto& at : core::uncertaintyProfile(e.lab.fit, step))
                    rows.append(py::make_tuple(at.t, at.u, at.inside));
                return rows;
            },
            py::arg("step") = 0.0);
}

py::object statisticsObject(const core::ChannelStatistics& s)
{
    return recordTypes().channelStatistics(s.count, s.mean, s.deviation, s.drift);
}

py::list findStretches(
    const py::array_t<double, py::array::c_style | py::array::forcecast>& time,
    const std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>>& stable,
    const std::vector<py::array_t<double, py::array::c_style | py::array::forcecast>>& along,
    double window, double maxDeviation, double maxDrift, double maxGap, std::size_t minPoints)
{
    if (time.ndim() != 1) throw py::value_error("time must be one-dimensional");
    const std::size_t count = static_cast<std::size_t>(time.size());
    const auto view =
        [&](const py::array_t<double, py::array::c_style | py::array::forcecast>& values) {
            if (values.ndim() != 1 || static_cast<std::size_t>(values.size()) != count)
                throw py::value_error("every channel must have one value per time");
            return core::SeriesPoints(std::span<const double>(time.data(), count),
                                      std::span<const double>(values.data(), count));
        };
    std::vector<core::SeriesPoints> stableViews, alongViews;
    for (const auto& values : stable) stableViews.push_back(view(values));
    for (const auto& values : along) alongViews.push_back(view(values));
    if (stableViews.empty()) throw py::value_error("name at least one channel that must be stable");
    core::StretchSettings settings;
    settings.window = window;
    settings.maxDeviation = maxDeviation;
    settings.maxDrift = maxDrift;
    settings.maxGap = maxGap;
    settings.minPoints = minPoints;
    std::vector<core::Stretch> stretches;
    std::vector<core::Stretch> measured;
    {
        py::gil_scoped_release released;
        stretches = core::findStretches(stableViews, settings);
        if (!alongViews.empty())
            for (const auto& stretch : stretches)
                measured.push_back(core::measureStretch(alongViews, stretch.start, stretch.end));
    }
    py::list result;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        py::list stableStatistics, alongStatistics;
        for (const auto& s : stretches[i].channels) stableStatistics.append(statisticsObject(s));
        if (!alongViews.empty())
            for (const auto& s : measured[i].channels) alongStatistics.append(statisticsObject(s));
        result.append(recordTypes().stretch(stretches[i].start, stretches[i].end,
                                            py::tuple(stableStatistics),
                                            py::tuple(alongStatistics)));
    }
    return result;
}

core::Its90Calibration its90Of(const py::handle& value)
{
    const auto items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != 3)
        throw py::value_error("an ITS-90 calibration is (subrange, rtpw, coefficients)");
    core::Its90Calibration calibration{items[0].cast<int>(), items[1].cast<double>(),
                                       items[2].cast<std::vector<double>>()};
    const auto* range = core::its90Subrange(calibration.subrange);
    if (!range) throw py::value_error("subrange: 1 to 11");
    if (calibration.coefficients.size() != range->coefficients.size())
        throw py::value_error("subrange " + std::to_string(range->number) + " has " +
                              std::to_string(range->coefficients.size()) + " coefficients");
    return calibration;
}

template <typename F>
py::object vectorized(F&& f, const py::array_t<double, py::array::forcecast>& values)
{
    return py::vectorize(std::forward<F>(f))(values);
}

void registerIts90(py::module_& module)
{
    using Array = py::array_t<double, py::array::forcecast>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    module.def(
        "_its90_reference_ratio",
        [](const Array& t) {
            return vectorized([](double v) { return core::its90ReferenceRatio(v); }, t);
        },
        py::arg("t90"));
    module.def(
        "_its90_reference_slope",
        [](const Array& t) {
            return vectorized([](double v) { return core::its90ReferenceSlope(v); }, t);
        },
        py::arg("t90"));
    module.def(
        "_its90_reference_temperature",
        [](const Array& w) {
            return vectorized([](double v) { return core::its90ReferenceTemperature(v); }, w);
        },
        py::arg("ratio"));
    module.def("_its90_subranges", [] {
        py::list result;
        for (const auto& range : core::its90Subranges()) {
            py::list names;
            for (const auto name : range.coefficients) names.append(std::string(name));
            result.append(py::make_tuple(range.number, range.low, range.high, py::tuple(names),
                                         std::string(range.fixedPoints)));
        }
        return result;
    });
    module.def(
        "_its90_deviation",
        [](const py::object& calibration, const Array& w) {
            const auto c = its90Of(calibration);
            return vectorized([c](double v) { return core::its90Deviation(c, v); }, w);
        },
        py::arg("calibration"), py::arg("ratio"));
    module.def(
        "_its90_temperature",
        [nan](const py::object& calibration, const Array& r) {
            const auto c = its90Of(calibration);
            return vectorized(
                [c, nan](double v) { return core::its90Temperature(c, v).value_or(nan); }, r);
        },
        py::arg("calibration"), py::arg("r"));
    module.def(
        "_its90_resistance",
        [nan](const py::object& calibration, const Array& t) {
            const auto c = its90Of(calibration);
            return vectorized(
                [c, nan](double v) { return core::its90Resistance(c, v).value_or(nan); }, t);
        },
        py::arg("calibration"), py::arg("t90"));
    module.def("_its90_in_subrange", &core::its90InSubrange, py::arg("subrange"), py::arg("t90"));
}

}  // namespace

void registerCalibration(py::module_& module)
{
    module.def(
        "_cvd_resistance",
        [](const py::object& factors,
           const py::array_t<double, py::array::c_style | py::array::forcecast>& t) {
            const auto f = factorsOf(factors);
            return py::vectorize([f](double value) { return core::cvdResistance(f, value); })(t);
        },
        py::arg("factors"), py::arg("t"));
    module.def(
        "_cvd_temperature",
        [](const py::object& factors,
           const py::array_t<double, py::array::c_style | py::array::forcecast>& r) {
            const auto f = factorsOf(factors);
            return py::vectorize([f](double value) {
                return core::cvdTemperature(f, value).value_or(
                    std::numeric_limits<double>::quiet_NaN());
            })(r);
        },
        py::arg("factors"), py::arg("r"));
    module.def("_cvd_fit", &fit, py::arg("standard"), py::arg("reading"), py::arg("source"),
               py::arg("old"), py::arg("excluded"));
    registerEvaluation(module);
    module.def("_evaluate", &evaluate, py::arg("standard"), py::arg("reading"), py::arg("source"),
               py::arg("old"), py::arg("excluded"), py::arg("u"), py::arg("weighted"),
               py::arg("model"), py::arg("subrange"), py::arg("rtpw"));
    module.def(
        "_cvd_temperature_precise",
        [](const py::object& factors, const py::array_t<double, py::array::forcecast>& r) {
            const auto f = factorsOf(factors);
            return py::vectorize([f](double value) {
                return core::cvdTemperaturePrecise(f, value).value_or(
                    std::numeric_limits<double>::quiet_NaN());
            })(r);
        },
        py::arg("factors"), py::arg("r"));
    module.def(
        "_cvd_sensitivity",
        [](const py::object& factors, const py::array_t<double, py::array::forcecast>& t) {
            const auto f = factorsOf(factors);
            return py::vectorize([f](double value) { return core::cvdSensitivity(f, value); })(t);
        },
        py::arg("factors"), py::arg("t"));
    registerIts90(module);
    module.def("_find_stretches", &findStretches, py::arg("time"), py::arg("stable"),
               py::arg("along"), py::arg("window"), py::arg("max_deviation"), py::arg("max_drift"),
               py::arg("max_gap"), py::arg("min_points"));
    module.attr("start_factors") = factorsObject(core::cvdStartFactors);
}

}  // namespace qevpy
