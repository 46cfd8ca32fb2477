// qev.cvd and qev.find_stretches: the calculator's arithmetic (core/cvd.h, core/calibration.h)
// and the stable stretches (core/plateaus.h), the code the window and qevctl run.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/calibration.h"
#include "core/cvd.h"
#include "core/plateaus.h"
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

// The calculator's Calculate on the points given (a sheet of up to 25 rows, as qevctl fit
// makes one from a points file), with everything its report says.
py::object fit(const std::vector<double>& standard, const std::vector<double>& reading,
               const std::string& source, const py::object& old, const py::object& excluded)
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
    const auto result = core::calculate(sheet);
    switch (result.status) {
        case core::CalculationStatus::Ok:
        case core::CalculationStatus::NoTemperature:
            break;
        case core::CalculationStatus::NotANumber:
            throw py::value_error("not a number: " + describeFocus(result.focus));
        case core::CalculationStatus::NotEnoughData:
            throw py::value_error(
                "not enough data to calculate the factor values (5 points "
                "at least)");
        case core::CalculationStatus::FitFailed:
            throw py::value_error("the fit failed: " + result.detail);
    }
    py::list points;
    for (const auto& point : result.errors)
        points.append(recordTypes().pointError(point.row - 1, point.standard, point.delta));
    core::CvdFactors rounded;
    double* fields[4] = {&rounded.r0, &rounded.a, &rounded.b, &rounded.c};
    for (std::size_t i = 0; i < 4; ++i) *fields[i] = core::parseValue(sheet.newFactors[i]);
    const bool complete = result.status == core::CalculationStatus::Ok;
    return recordTypes().fitResult(
        factorsObject(rounded),
        py::make_tuple(sheet.newFactors[0], sheet.newFactors[1], sheet.newFactors[2],
                       sheet.newFactors[3]),
        factorsObject(result.fitted), points,
        complete ? py::object(py::float_(result.maxError)) : py::object(py::none()),
        complete ? py::object(py::int_(result.maxErrorRow - 1)) : py::object(py::none()));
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
    core::PlateauSettings settings;
    settings.window = window;
    settings.maxDeviation = maxDeviation;
    settings.maxDrift = maxDrift;
    settings.maxGap = maxGap;
    settings.minPoints = minPoints;
    std::vector<core::Plateau> plateaus;
    std::vector<core::Plateau> measured;
    {
        py::gil_scoped_release released;
        plateaus = core::findPlateaus(stableViews, settings);
        if (!alongViews.empty())
            for (const auto& plateau : plateaus)
                measured.push_back(core::measurePlateau(alongViews, plateau.start, plateau.end));
    }
    py::list result;
    for (std::size_t i = 0; i < plateaus.size(); ++i) {
        py::list stableStatistics, alongStatistics;
        for (const auto& s : plateaus[i].channels) stableStatistics.append(statisticsObject(s));
        if (!alongViews.empty())
            for (const auto& s : measured[i].channels) alongStatistics.append(statisticsObject(s));
        result.append(recordTypes().stretch(plateaus[i].start, plateaus[i].end,
                                            py::tuple(stableStatistics),
                                            py::tuple(alongStatistics)));
    }
    return result;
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
    module.def("_find_stretches", &findStretches, py::arg("time"), py::arg("stable"),
               py::arg("along"), py::arg("window"), py::arg("max_deviation"), py::arg("max_drift"),
               py::arg("max_gap"), py::arg("min_points"));
    module.attr("start_factors") = factorsObject(core::cvdStartFactors);
}

}  // namespace qevpy
