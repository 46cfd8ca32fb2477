// read_qev, read_previous_csv and write_qev over core's readers and writer (data_files.h):
// the samples a reader plots, as a numpy structured array with absolute times, and back.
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

#include "core/data_files.h"
#include "core/recording.h"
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
    double values[4];   // T1, R1, T2, R2; NaN: no value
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
    layout["formats"] = py::make_tuple("<M8[us]", "<f8", "<f8", "<f8", "<f8", "<f8", "<i4");
    layout["offsets"] =
        py::make_tuple(offsetof(Row, time), offsetof(Row, elapsed), offsetof(Row, values),
                       offsetof(Row, values) + 8, offsetof(Row, values) + 16,
                       offsetof(Row, values) + 24, offsetof(Row, segment));
    layout["itemsize"] = sizeof(Row);
    return py::dtype::from_args(layout);
}

std::int64_t microseconds(core::PlainTime time)
{
    if (!(std::fabs(time) < 9e12)) return notATime;  // not finite, or beyond datetime64[us]
    const double scaled = time * 1e6;
    return static_cast<std::int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
}

// The plotted samples of a file in order, each with the absolute time its segment header
// gives it: a segment's samples are placed after the header's time by their time since the
// segment began, which is where the recording stood when the header was written (the largest
// time of the samples before it; day 1, 00:00 for the first).
class RowSink final : public core::PointSink
{
public:
    explicit RowSink(core::PlainTime origin, bool headersGiveTimes)
        : origin_(origin), headersGiveTimes_(headersGiveTimes)
    {
    }
    void reserve(std::size_t samples) override
    {
        rows->reserve(std::min<std::size_t>(samples, 1u << 26));
    }
    void addHeader(std::string_view line) override
    {
        const auto header = core::parseSegmentHeader(line);
        headers.push_back(
            header.value_or(core::SegmentHeader{std::numeric_limits<double>::quiet_NaN(), {}}));
        segmentBase_ = largest_;
    }
    void addSample(core::PlainTime x, const std::array<double, 4>& values) override
    {
        Row row{};
        row.elapsed = x - origin_;
        row.segment = static_cast<std::int32_t>(headers.size()) - 1;
        if (!headersGiveTimes_)
            row.time = microseconds(x);
        else if (headers.empty())
            row.time = notATime;
        else
            row.time = microseconds(headers.back().start + (row.elapsed - segmentBase_));
        for (std::size_t i = 0; i < 4; ++i) row.values[i] = values[i];
        rows->push(row);
        if (row.elapsed > largest_) largest_ = row.elapsed;
    }

    std::unique_ptr<RowBuffer> rows = std::make_unique<RowBuffer>();
    std::vector<core::SegmentHeader> headers;

private:
    core::PlainTime origin_;
    bool headersGiveTimes_;
    double segmentBase_ = 0;
    double largest_ = 0;
};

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

py::tuple loaded(RowSink& sink)
{
    const std::size_t count = sink.rows->size();
    Row* data = sink.rows->data();
    py::capsule owner(sink.rows.release(),
                      [](void* kept) { delete static_cast<RowBuffer*>(kept); });
    const py::array array(rowType(), {count}, {sizeof(Row)}, data, owner);
    py::list headers;
    for (const auto& header : sink.headers)
        headers.append(recordTypes().segmentHeader(toDatetime(header.start), header.serial));
    return py::make_tuple(array, headers);
}

py::tuple readQev(const std::string& path)
{
    core::ValuesStore values;
    RowSink sink(0, true);
    core::LoadResult result;
    {
        py::gil_scoped_release released;
        try {
            core::FileSource source(path);
            result = core::loadQev(source, 0, values, sink);
        } catch (const std::system_error& error) {
            result.status = core::LoadStatus::ReadError;
            result.message = error.what();
        }
    }
    if (!result.ok()) raiseLoadFailure(result, path);
    return loaded(sink);
}

py::tuple readPreviousCsv(const std::string& path, const py::object& now)
{
    const core::PlainTime today = now.is_none() ? core::systemClock().wallNow() : fromDatetime(now);
    core::ValuesStore values;
    std::unique_ptr<RowSink> sink;
    core::LoadResult result;
    {
        py::gil_scoped_release released;
        try {
            core::FileSource source(path);
            if (core::hasHeaderMark(source)) {
                sink = std::make_unique<RowSink>(0, false);
                result = core::loadPreviousA(source, values, *sink);
            } else {
                sink = std::make_unique<RowSink>(0, false);
                result = core::loadPreviousB(source, today, values, *sink);
            }
        } catch (const std::system_error& error) {
            result.status = core::LoadStatus::ReadError;
            result.message = error.what();
        }
    }
    if (!result.ok()) raiseLoadFailure(result, path);
    // The previous version placed its samples at their own date and time: elapsed counts
    // from the segment's start, the header's date and time.
    for (auto& row : *sink->rows) {
        row.elapsed -= result.segmentStart;
        row.segment = 0;
    }
    sink->headers = {core::SegmentHeader{result.segmentStart, {}}};
    return loaded(*sink);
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

    core::ValuesStore store;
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
            store.appendLine(
                core::formatSegmentHeader(std::floor(start), named ? headers[index].second : ""));
        }
        double recordingTime = 0;
        if (elapsed)
            recordingTime = elapsed->at(i);
        else if (hasTime)
            recordingTime = base + (time - startTime);
        else
            recordingTime = base;
        core::Measurement sample;
        for (std::size_t c = 0; c < 4; ++c) sample[c] = core::toSingle(values[c].at(i));
        store.appendSample(recordingTime, sample);
        largest = std::max(largest, recordingTime);
    }
    core::WriteResult written;
    {
        py::gil_scoped_release released;
        written = core::saveValues(store, path);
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
