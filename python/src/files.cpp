// SPDX-License-Identifier: GPL-3.0-or-later
// read_qev, read_previous_csv and write_qev over core's readers (data_files.h) and the
// recording document (recording_document.h): a recording's samples as a numpy structured array
// with absolute times, and back.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/files/data_files.h"
#include "core/files/recording_document.h"
#include "core/recording/recording.h"
#include "errors.h"
#include "types.h"

namespace qevpy {

namespace {

namespace py = pybind11;

constexpr std::int64_t notATime = std::numeric_limits<std::int64_t>::min();  // NaT

// One row of the array: field order and offsets as rowType() declares them.
struct Row
{
    std::int64_t time;  // datetime64[us] of the plain local date-time; NaT when unknown
    double elapsed;     // seconds since day 1, 00:00 of the recording (the file's own time)
    float values[4];    // T1, R1, T2, R2 as the recording keeps them; NaN: no value
    std::int32_t segment;
    std::int32_t unused;
};

// The rows of a file as they are read, in memory the numpy array then owns: anonymous memory
// asked for in huge pages, so that the tens of megabytes a long recording takes cost a few
// page faults instead of one per 4 KiB (a third of the reading time otherwise).
class RowBuffer
{
public:
    RowBuffer() = default;
    ~RowBuffer()
    {
        if (data_) ::munmap(data_, capacity_ * sizeof(Row));
    }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    void reserve(std::size_t rows)
    {
        if (rows <= capacity_) return;
        constexpr std::size_t page = 2u << 20;
        const std::size_t bytes = (rows * sizeof(Row) + page - 1) / page * page;
        void* memory = data_ ? ::mremap(data_, capacity_ * sizeof(Row), bytes, MREMAP_MAYMOVE)
                             : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        ::madvise(memory, bytes, MADV_HUGEPAGE);
        data_ = static_cast<Row*>(memory);
        capacity_ = bytes / sizeof(Row);
    }
    void push(const Row& row)
    {
        if (size_ == capacity_) reserve(std::max<std::size_t>(4096, capacity_ * 2));
        data_[size_++] = row;
    }
    std::size_t size() const { return size_; }
    Row* data() { return data_; }
    Row* begin() { return data_; }
    Row* end() { return data_ + size_; }

private:
    Row* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

py::dtype rowType()
{
    py::dict layout;
    layout["names"] = py::make_tuple("time", "elapsed", "T1", "R1", "T2", "R2", "segment");
    layout["formats"] = py::make_tuple("<M8[us]", "<f8", "<f4", "<f4", "<f4", "<f4", "<i4");
    layout["offsets"] =
        py::make_tuple(offsetof(Row, time), offsetof(Row, elapsed), offsetof(Row, values),
                       offsetof(Row, values) + 4, offsetof(Row, values) + 8,
                       offsetof(Row, values) + 12, offsetof(Row, segment));
    layout["itemsize"] = sizeof(Row);
    return py::dtype::from_args(layout);
}

std::int64_t microseconds(core::PlainTime time)
{
    if (!(std::fabs(time) < 9e12)) return notATime;  // not finite, or beyond datetime64[us]
    const double scaled = time * 1e6;
    return static_cast<std::int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
}

[[noreturn]] void raiseLoadFailure(const core::LoadResult& result, const std::string& path)
{
    const auto types = py::module_::import("qev._types");
    switch (result.status) {
        case core::LoadStatus::ReadError:
            PyErr_SetString(PyExc_OSError, result.message.c_str());
            throw py::error_already_set();
        case core::LoadStatus::FormatError: {
            const auto type = types.attr("FileFormatError");
            const auto error =
                type(path + ": file format error in line " + std::to_string(result.line) +
                         " (error code " + std::to_string(result.code) + ")",
                     result.line, result.code);
            PyErr_SetObject(type.ptr(), error.ptr());
            throw py::error_already_set();
        }
        case core::LoadStatus::LineTooLong:
        case core::LoadStatus::NoHeader:
        case core::LoadStatus::Ok:
            break;
    }
    const std::string message =
        result.status == core::LoadStatus::LineTooLong
            ? path + ": line " + std::to_string(result.line) + " is longer than " +
                  std::to_string(core::maxLineLength) + " bytes"
            : path + ": no header with a date and time" +
                  (result.header.empty() ? std::string() : " (\"" + result.header + "\")");
    const auto error = types.attr("FileFormatError")(message, result.line, 0);
    PyErr_SetObject(types.attr("FileFormatError").ptr(), error.ptr());
    throw py::error_already_set();
}

// The samples of a loaded recording in order, each with the absolute time its segment header
// gives it: a segment's samples lie after the header's time by their time since the segment
// began, which is where the recording stood when the header was written (the largest time of
// the samples before it; day 1, 00:00 for the first). Without headers that give times (the
// previous version's files place their samples at their own dates), a sample's time is its
// chart time.
struct LoadedRows
{
    std::unique_ptr<RowBuffer> rows = std::make_unique<RowBuffer>();
    std::vector<core::SegmentHeader> headers;
};

LoadedRows rowsOf(const core::Recording& recording, bool headersGiveTimes)
{
    LoadedRows loaded;
    const auto& samples = recording.samples();
    const auto& places = recording.headerPlaces();
    const core::PlainTime origin = recording.dayOrigin();
    const auto noTime = core::SegmentHeader{std::numeric_limits<double>::quiet_NaN(), {}};
    const auto header = [&](std::size_t place) {
        return core::parseSegmentHeader(recording.lines().line(places[place].line))
            .value_or(noTime);
    };
    loaded.rows->reserve(samples.size());
    std::size_t next = 0;
    double base = 0;
    double largest = 0;
    samples.forEachPiece(0, samples.size(), [&](const core::Sample* piece, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            for (; next < places.size() && places[next].samplesBefore <= loaded.rows->size();
                 ++next) {
                loaded.headers.push_back(header(next));
                base = largest;
            }
            const core::Sample& sample = piece[i];
            Row row{};
            row.elapsed = sample.time - origin;
            row.segment = static_cast<std::int32_t>(loaded.headers.size()) - 1;
            if (!headersGiveTimes)
                row.time = microseconds(sample.time);
            else if (loaded.headers.empty())
                row.time = notATime;
            else
                row.time = microseconds(loaded.headers.back().start + (row.elapsed - base));
            // An infinite value ("inf") is no value, as NaN is.
            for (std::size_t c = 0; c < 4; ++c)
                row.values[c] = std::isfinite(sample.values[c])
                                    ? sample.values[c]
                                    : std::numeric_limits<float>::quiet_NaN();
            loaded.rows->push(row);
            if (row.elapsed > largest) largest = row.elapsed;
        }
        return true;
    });
    for (; next < places.size(); ++next) loaded.headers.push_back(header(next));
    return loaded;
}

py::tuple arrayOf(LoadedRows& loaded)
{
    const std::size_t count = loaded.rows->size();
    Row* data = loaded.rows->data();
    py::capsule owner(loaded.rows.release(),
                      [](void* kept) { delete static_cast<RowBuffer*>(kept); });
    const py::array array(rowType(), {count}, {sizeof(Row)}, data, owner);
    py::list headers;
    for (const auto& header : loaded.headers)
        headers.append(recordTypes().segmentHeader(toDatetime(header.start), header.serial));
    return py::make_tuple(array, headers);
}

// Reads `path` with `read` into a recording (the core's readers, as the window's Open runs
// them), and its samples into rows, with the GIL released.
template <class Read>
py::tuple readFile(const std::string& path, bool headersGiveTimes, Read&& read)
{
    core::LoadResult result;
    LoadedRows loaded;
    {
        py::gil_scoped_release released;
        core::Recording recording;
        try {
            core::FileSource source(path);
            result = read(source, recording);
        } catch (const std::system_error& error) {
            result.status = core::LoadStatus::ReadError;
            result.message = error.what();
        }
        if (result.ok()) {
            recording.publish();
            loaded = rowsOf(recording, headersGiveTimes);
        }
    }
    if (!result.ok()) raiseLoadFailure(result, path);
    return arrayOf(loaded);
}

py::tuple readQev(const std::string& path)
{
    return readFile(path, true, [](core::ByteSource& source, core::Recording& recording) {
        return core::loadQev(source, recording);
    });
}

py::tuple readPreviousCsv(const std::string& path, const py::object& now)
{
    const core::PlainTime today = now.is_none() ? core::systemClock().wallNow() : fromDatetime(now);
    return readFile(path, false, [today](core::ByteSource& source, core::Recording& recording) {
        return core::hasHeaderMark(source) ? core::loadPreviousA(source, recording)
                                           : core::loadPreviousB(source, today, recording);
    });
}

// write_qev's part: the columns as numpy arrays (time as datetime64[us] integers, or None),
// one segment header per segment (start, serial).
void writeQev(const std::string& path, const py::object& timeColumn,
              const py::object& elapsedColumn, const py::object& segmentColumn,
              const std::array<py::array_t<double, py::array::forcecast>, 4>& values,
              const std::vector<std::pair<py::object, std::string>>& headers, const py::object& now)
{
    const std::size_t count = static_cast<std::size_t>(values[0].size());
    for (const auto& column : values)
        if (static_cast<std::size_t>(column.size()) != count)
            throw py::value_error("T1, R1, T2 and R2 must have one value per sample");
    const auto column = [&](const py::object& given, auto tag) {
        using T = decltype(tag);
        std::optional<py::array_t<T, py::array::forcecast>> result;
        if (!given.is_none()) {
            result = py::array_t<T, py::array::forcecast>(given);
            if (static_cast<std::size_t>(result->size()) != count)
                throw py::value_error("every column must have one value per sample");
        }
        return result;
    };
    const auto times = column(timeColumn, std::int64_t{});
    const auto elapsed = column(elapsedColumn, double{});
    const auto segments = column(segmentColumn, std::int32_t{});
    const core::PlainTime wall = now.is_none() ? core::systemClock().wallNow() : fromDatetime(now);

    // Written as the window saves a recording: the document's lines to a temporary file,
    // renamed over `path` once all is written.
    core::RecordingDocument document;
    document.load([&](core::Recording& recording) {
        double largest = 0;    // the recording's time so far (elapsed)
        double base = 0;       // where the current segment's elapsed time begins
        double startTime = 0;  // the current segment's start (times only)
        long long segment = std::numeric_limits<long long>::min();
        for (std::size_t i = 0; i < count; ++i) {
            const long long current = segments ? segments->at(i) : 0;
            const bool hasTime = times && times->at(i) != notATime;
            const core::PlainTime time = hasTime ? static_cast<double>(times->at(i)) / 1e6 : 0;
            if (i == 0 || current != segment) {
                segment = current;
                base = i == 0 ? 0 : largest;
                const std::size_t index = current >= 0 ? static_cast<std::size_t>(current) : 0;
                const bool named = index < headers.size();
                core::PlainTime start = wall;
                if (named && !headers[index].first.is_none())
                    start = fromDatetime(headers[index].first);
                else if (hasTime)
                    start = elapsed ? time - (elapsed->at(i) - base) : time;
                startTime = start;
                recording.appendLine(core::formatSegmentHeader(std::floor(start),
                                                               named ? headers[index].second : ""));
            }
            double recordingTime = base;
            if (elapsed)
                recordingTime = elapsed->at(i);
            else if (hasTime)
                recordingTime = base + (time - startTime);
            core::Measurement sample;
            for (std::size_t c = 0; c < 4; ++c) sample[c] = core::toSingle(values[c].at(i));
            recording.appendSample(recording.dayOrigin() + recordingTime, sample);
            largest = std::max(largest, recordingTime);
        }
    });
    core::WriteResult written;
    {
        py::gil_scoped_release released;
        written = document.save(path);
    }
    if (!written.ok) {
        PyErr_SetString(PyExc_OSError, written.error.c_str());
        throw py::error_already_set();
    }
}

}  // namespace

void registerFiles(py::module_& module)
{
    module.def("_read_qev", &readQev, py::arg("path"));
    module.def("_read_previous_csv", &readPreviousCsv, py::arg("path"),
               py::arg("now") = py::none());
    module.def("_write_qev", &writeQev, py::arg("path"), py::arg("time"), py::arg("elapsed"),
               py::arg("segment"), py::arg("values"), py::arg("headers"),
               py::arg("now") = py::none());
}

}  // namespace qevpy
