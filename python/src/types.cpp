// SPDX-License-Identifier: GPL-3.0-or-later
#include "types.h"

#include <Python.h>
#include <datetime.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/base/numbers.h"
#include "core/device/validation.h"

namespace qevpy {

namespace {

RecordTypes& storedTypes()
{
    // Deliberately never destroyed: the interpreter owns the classes and may be finalising
    // when static destructors run.
    static auto* types = new RecordTypes;
    return *types;
}

}  // namespace

void loadRecordTypes()
{
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
    const auto module = py::module_::import("qev._types");
    auto& types = storedTypes();
    types.measurement = module.attr("Measurement");
    types.settings = module.attr("Settings");
    types.filters = module.attr("Filters");
    types.factors = module.attr("Factors");
    types.referenceCorrection = module.attr("ReferenceCorrection");
    types.scriptInfo = module.attr("ScriptInfo");
    types.thermometerInfo = module.attr("ThermometerInfo");
    types.segmentHeader = module.attr("SegmentHeader");
    types.channelStatistics = module.attr("ChannelStatistics");
    types.stretch = module.attr("Stretch");
    types.pointError = module.attr("PointError");
    types.fitResult = module.attr("FitResult");
}

const RecordTypes& recordTypes()
{
    return storedTypes();
}

py::object toDatetime(core::PlainTime time)
{
    if (!std::isfinite(time)) return py::none();
    const double rounded = std::round(time * 1e6) / 1e6;
    const double whole = std::floor(rounded);
    const auto civil = core::splitPlainTime(whole);
    const int microsecond =
        std::clamp(static_cast<int>(std::llround((rounded - whole) * 1e6)), 0, 999999);
    PyObject* value = PyDateTime_FromDateAndTime(civil.year, civil.month, civil.day, civil.hour,
                                                 civil.minute, civil.second, microsecond);
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}

core::PlainTime fromDatetime(const py::handle& value)
{
    if (!PyDateTime_Check(value.ptr()))
        throw py::type_error("a datetime.datetime is needed, not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    return core::makePlainTime(PyDateTime_GET_YEAR(value.ptr()), PyDateTime_GET_MONTH(value.ptr()),
                               PyDateTime_GET_DAY(value.ptr()),
                               PyDateTime_DATE_GET_HOUR(value.ptr()),
                               PyDateTime_DATE_GET_MINUTE(value.ptr()),
                               PyDateTime_DATE_GET_SECOND(value.ptr()) +
                                   PyDateTime_DATE_GET_MICROSECOND(value.ptr()) / 1e6);
}

double deviceValue(float value)
{
    if (!std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

double deviceValue(float value, int decimals)
{
    static constexpr double scales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    if (decimals >= 0 && decimals <= 6 && std::isfinite(value)) {
        const double scale = scales[decimals];
        const double scaled = std::nearbyint(static_cast<double>(value) * scale);
        // Beyond 2^53 the quotient would no longer be that decimal's nearest double.
        if (std::fabs(scaled) < 9e15) {
            const double candidate = scaled / scale;
            if (static_cast<float>(candidate) == value) return candidate;
        }
    }
    return deviceValue(value);
}

std::string deviceText(const py::handle& value)
{
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "1" : "0";
    if (py::isinstance<py::int_>(value)) return py::str(value).cast<std::string>();
    if (py::isinstance<py::float_>(value) || py::hasattr(value, "__float__")) {
        const double number = py::float_(py::reinterpret_borrow<py::object>(value));
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, number);
        return std::string(text, written.ptr);
    }
    throw py::type_error("a number or a str is needed, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
}

py::object wholeOrText(std::string_view text)
{
    if (const auto number = core::wholeNumber(text)) return py::int_(*number);
    return py::str(std::string(text));
}

py::object numberOrText(std::string_view text)
{
    if (const auto whole = core::wholeNumber(text)) return py::int_(*whole);
    const double number = core::parseValue(text);
    if (!text.empty() && std::isfinite(number)) return py::float_(number);
    return py::str(std::string(text));
}

}  // namespace qevpy
