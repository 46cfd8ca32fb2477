// SPDX-License-Identifier: GPL-3.0-or-later
// The Python types the compiled module hands out, and the conversions between core's values
// and Python's. The record types are named tuples defined in qev/_types.py (documented there),
// looked up once when the module is imported; the exceptions are built by its factory.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "core/base/plain_time.h"

namespace qevpy {

namespace py = pybind11;

// The named tuple classes of qev._types, in one place for every part of the module.
struct RecordTypes
{
    py::object measurement;
    py::object settings;
    py::object filters;
    py::object factors;
    py::object referenceCorrection;
    py::object scriptInfo;
    py::object thermometerInfo;
    py::object segmentHeader;
    py::object channelStatistics;
    py::object stretch;
    py::object pointError;
    py::object fitResult;
};

// Looks the classes up in qev._types (module import time).
void loadRecordTypes();
const RecordTypes& recordTypes();

// A plain date-time (core/base/plain_time.h: local time without a zone) as a naive
// datetime.datetime, to the microsecond; and back. Every time the package hands out is such
// a plain local date-time, as in the .qev headers.
py::object toDatetime(core::PlainTime time);
core::PlainTime fromDatetime(const py::handle& value);

// A float the device sent as a short decimal ("21.5432") as the double nearest that decimal
// (21.5432, not 21.543199539184570): the shortest text that gives the float back, read as a
// double. NaN for no value (NaN or infinity: the session's "inf" is no value either).
double deviceValue(float value);
// The same, quicker for a value the thermometer or a .qev file writes with `decimals` digits
// after the point (4 for temperatures, 5 for resistances): the decimal of that many digits
// nearest the float, when it is the float again, is the shortest text's value too.
double deviceValue(float value, int decimals);

// A number the caller gives for the device as the text the device is sent: a str as it
// stands; an int in decimal; a float as the shortest decimal that reads back as it (with a
// point, whatever the locale); a bool as 1 or 0.
std::string deviceText(const py::handle& value);

// A device text read back: an int when it is a whole number, a float when it is a number,
// else the text itself (the device's own words).
py::object wholeOrText(std::string_view text);
py::object numberOrText(std::string_view text);

}  // namespace qevpy
