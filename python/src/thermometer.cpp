// SPDX-License-Identifier: GPL-3.0-or-later
#include "thermometer.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "core/base/numbers.h"
#include "core/device/protocol.h"
#include "core/device/validation.h"
#include "core/files/journal.h"
#include "core/files/log_conversion.h"
#include "core/files/recording_document.h"
#include "core/recording/recording.h"
#include "errors.h"
#include "library.h"
#include "types.h"

namespace qevpy {

namespace {

using core::CompletionId;

template <typename T>
T recordOf(const core::Completion& completion)
{
    if (const T* record = completion.record<T>()) return *record;
    return T{};
}

std::string checkedChannel(const py::handle& channel, const char* name)
{
    const std::string text = py::str(channel);
    throwIfInvalid(core::checkChannel(text, name));
    return text;
}

// A text the device wrote, for Python: bytes that are not UTF-8 (a device's own code page)
// are kept as they are by the surrogate escape, as file names are.
py::str deviceString(const std::string& text)
{
    PyObject* value =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    if (!value) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(value);
}

// A number the device wrote as text (a threshold, a factor): a float, or its own words.
py::object floatOrText(const std::string& text)
{
    const double value = core::parseValue(text);
    if (!text.empty() && std::isfinite(value)) return py::float_(value);
    return deviceString(text);
}

// "0" and "1" as booleans (a switch), anything else as the device's words.
py::object switchOrText(const std::string& text)
{
    if (const auto value = core::wholeNumber(text); value && (*value == 0 || *value == 1))
        return py::bool_(*value == 1);
    return deviceString(text);
}

// The changes a caller gives (keyword arguments) as texts in a record of `keys`; keys not
// among them are refused.
template <std::size_t n>
std::vector<std::pair<std::size_t, std::string>> changesOf(
    const py::kwargs& changes, const std::array<std::string_view, n>& keys, const char* what)
{
    std::vector<std::pair<std::size_t, std::string>> result;
    for (const auto& [key, value] : changes) {
        const std::string name = py::str(key);
        const auto found = std::find(keys.begin(), keys.end(), name);
        if (found == keys.end()) {
            std::string list;
            for (const auto k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
            throw py::type_error(std::string(what) + " has no setting " + name + " (it has " +
                                 list + ")");
        }
        result.emplace_back(static_cast<std::size_t>(found - keys.begin()), deviceText(value));
    }
    return result;
}

std::string* filterField(core::FilterSettings& filters, std::size_t i)
{
    std::string* fields[4] = {&filters.length1, &filters.length2, &filters.threshold1,
                              &filters.threshold2};
    return fields[i];
}

py::object settingsObject(const core::DeviceSettings& settings)
{
    return recordTypes().settings(
        wholeOrText(settings.sampleTime), wholeOrText(settings.logTime),
        wholeOrText(settings.shutdownTime), deviceString(settings.temperatureUnit),
        wholeOrText(settings.decimals), switchOrText(settings.scriptAutostart),
        switchOrText(settings.filter));
}

py::object filtersObject(const core::FilterSettings& filters)
{
    return recordTypes().filters(wholeOrText(filters.length1), wholeOrText(filters.length2),
                                 floatOrText(filters.threshold1), floatOrText(filters.threshold2));
}

py::object factorsObject(const core::ChannelFactors& factors)
{
    return recordTypes().factors(floatOrText(factors.r0), floatOrText(factors.a),
                                 floatOrText(factors.b), floatOrText(factors.c));
}

py::object correctionObject(const core::RrefCorrection& correction)
{
    return recordTypes().referenceCorrection(floatOrText(correction.k), floatOrText(correction.b));
}

core::ChannelFactors factorsFrom(const py::handle& value)
{
    const auto items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != 4)
        throw py::value_error("factors are four values: R0, A, B, C (qev.cvd.Factors)");
    core::ChannelFactors factors{deviceText(items[0]), deviceText(items[1]), deviceText(items[2]),
                                 deviceText(items[3])};
    throwIfInvalid(core::checkFactors(factors));
    return factors;
}

[[noreturn]] void raiseOSError(const std::string& message)
{
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// Hears of the journal's failure (a full disk): the recording then ends with it.
struct JournalWatch final : core::RecordingObserver
{
    std::string failure;
    void onJournalFailed(const std::string& error) override { failure = error; }
};

// Whether a thermometer that failed is gone (unplugged), so that a recording ends.
bool gone(QevHandle handle)
{
    return !QevIsHandleValid(handle);
}

}  // namespace

// --- SessionRunner ---

SessionRunner::SessionRunner(QevHandle handle)
    : session_(nullptr, [this](core::Completion completion) { receive(std::move(completion)); })
{
    session_.setHandle(handle);
}

SessionRunner::~SessionRunner()
{
    session_.terminate();
    session_.wait();
}

void SessionRunner::receive(core::Completion completion)
{
    {
        std::lock_guard lock(mutex_);
        completions_.push_back(std::move(completion));
    }
    arrivals_.fetch_add(1, std::memory_order_release);
    arrived_.notify_one();
}

core::Completion SessionRunner::run(CompletionId id, const Request& request,
                                    const py::object& progress)
{
    std::unique_lock call(callMutex_, std::defer_lock);
    if (!call.try_lock()) {
        py::gil_scoped_release released;
        call.lock();
    }
    std::size_t seen = arrivals_.load(std::memory_order_acquire);
    if (request) request(session_);
    // An exception raised meanwhile (KeyboardInterrupt, the progress callback's): the request
    // is let go where that is safe and the exception raised once it has completed.
    std::optional<py::error_already_set> raised;
    const auto letGo = [&] {
        raised.emplace();
        session_.endSoon(core::DeviceSession::EndSoon::FinishWrites);
    };
    for (;;) {
        std::optional<core::Completion> completion;
        {
            py::gil_scoped_release released;
            // A quick answer (a measurement of a thermometer at hand takes some ten
            // microseconds) is awaited without going to sleep: a sleeping thread's wake-up
            // would cost as much again on a busy machine.
            const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (arrivals_.load(std::memory_order_acquire) == seen &&
                   std::chrono::steady_clock::now() < spinUntil) {
            }
            std::unique_lock lock(mutex_);
            arrived_.wait_for(lock, std::chrono::milliseconds(100),
                              [this] { return !completions_.empty(); });
            if (!completions_.empty()) {
                completion = std::move(completions_.front());
                completions_.pop_front();
                ++seen;
            }
        }
        if (!completion) {
            if (!raised && PyErr_CheckSignals() != 0) letGo();
            continue;
        }
        if (completion->result < 0) {
            if (completion->id == id && !progress.is_none() && !raised) {
                try {
                    progress(-completion->result);
                } catch (py::error_already_set& error) {
                    error.restore();
                    letGo();
                }
            }
            continue;
        }
        if (completion->id == id || completion->result > 0) {
            if (raised) throw *raised;
            return std::move(*completion);
        }
    }
}

// --- Thermometer ---

Thermometer::Thermometer(const std::string& serial, const py::object& simulate,
                         std::shared_ptr<PaceClock> clock)
    : clock_(clock ? std::move(clock) : systemPaceClock())
{
    auto& library = Library::instance();
    library.require(simulate);
    const auto chosen = library.open(serial);
    serial_ = chosen.serial;
    handle_ = chosen.handle;
    try {
        runner_ = std::make_unique<SessionRunner>(handle_);
    } catch (...) {
        library.close(handle_);
        throw;
    }
}

Thermometer::~Thermometer()
{
    try {
        close();
    } catch (...) {
        // A destructor lets nothing out; close() itself fails only without an interpreter.
    }
}

void Thermometer::close()
{
    if (!runner_) return;
    {
        py::gil_scoped_release released;
        runner_.reset();
    }
    Library::instance().close(handle_);
}

SessionRunner& Thermometer::runner()
{
    if (!runner_) throw py::value_error("the thermometer " + serial_ + " is closed");
    return *runner_;
}

core::Completion Thermometer::run(const char* operation, CompletionId id,
                                  const SessionRunner::Request& request, const py::object& progress)
{
    auto completion = runner().run(id, request, progress);
    if (completion.result > 0)
        throw DeviceFailure{completion.result, operation, completion.deviceError};
    return completion;
}

int Thermometer::measureValues(core::Measurement& values)
{
    const auto completion =
        runner().run(CompletionId::Measure, [](core::DeviceSession& s) { s.measure(); });
    if (completion.result == 0) values = recordOf<core::Measurement>(completion);
    return completion.result;
}

py::object Thermometer::measure()
{
    core::Measurement values;
    if (const int failure = measureValues(values)) throw DeviceFailure{failure, "measure", {}};
    return recordTypes().measurement(toDatetime(clock_->wallNow()), deviceValue(values[0], 4),
                                     deviceValue(values[1], 5), deviceValue(values[2], 4),
                                     deviceValue(values[3], 5));
}

py::dict Thermometer::record(const std::string& path, double duration, double interval,
                             const py::object& onSample)
{
    core::MeasureOptions run;
    core::MeasureOptionTexts texts;
    texts.interval = deviceText(py::float_(interval));
    texts.duration = deviceText(py::float_(duration));
    throwIfInvalid(core::checkMeasureOptions(texts, run));
    runner();  // closed?

    // A file reaching the size limit fails with EFBIG, which the journal reports, instead of
    // ending the interpreter.
    ::signal(SIGXFSZ, SIG_IGN);
    // The recording as the window's and qevctl's, written by the same code: the document's
    // journal is the recording's own file, every line one write as it comes, flushed to disk
    // every few seconds; an existing file is never replaced.
    core::DocumentOptions options;
    options.clock = clock_.get();
    core::RecordingDocument document(options);
    JournalWatch journal;
    document.addObserver(journal);
    std::string error;
    if (!document.journalTo(path, &error)) raiseOSError(error);
    document.setLive(true);
    document.addSegmentHeader(serial_);
    const auto written = [&] {
        if (!journal.failure.empty()) raiseOSError(journal.failure);
    };
    written();
    std::size_t samples = 0;
    const double start = clock_->monotonicNow();
    const double end = run.duration > 0 ? start + run.duration : HUGE_VAL;
    // The first sample at once, the others on the interval's ticks; a late sample moves on to
    // the next tick still ahead instead of taking the missed ones in a burst.
    for (long long tick = 0;; ++tick) {
        if (tick > 0) {
            const double now = clock_->monotonicNow();
            if (run.interval > 0)
                tick = std::max(tick, static_cast<long long>((now - start) / run.interval) + 1);
            const double due = start + static_cast<double>(tick) * run.interval;
            if (due >= end) break;
            clock_->sleepUntil(due);
        }
        if (clock_->monotonicNow() >= end && tick > 0) break;
        core::Measurement values;
        if (const int failure = measureValues(values)) {
            // What was recorded stays in the file; the caller learns why it ended.
            throw DeviceFailure{
                failure, gone(handle_) ? "record (the thermometer is gone)" : "record", {}};
        }
        document.recordSample(values);
        written();
        ++samples;
        if (!onSample.is_none())
            onSample(recordTypes().measurement(toDatetime(clock_->wallNow()),
                                               deviceValue(values[0]), deviceValue(values[1]),
                                               deviceValue(values[2]), deviceValue(values[3])));
    }
    py::dict summary;
    summary["path"] = path;
    summary["samples"] = samples;
    return summary;
}

// Writes the reference correction and returns what the thermometer holds afterwards.
py::object writeCorrection(Thermometer& self, const core::RrefCorrection& correction)
{
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& text = i == 0 ? correction.k : correction.b;
        if (!core::singleNumber(text))
            throw InvalidValue{{i, std::string(core::rrefNames[i]), "a number (single precision)"}};
    }
    self.run("set reference correction", CompletionId::WriteRrefCorrection,
             [&](auto& s) { s.writeRrefCorrection(correction); });
    // The session reads the correction back after the write.
    const auto read = self.run("reference correction", CompletionId::ReadRrefCorrection, nullptr);
    return correctionObject(recordOf<core::RrefCorrection>(read));
}

// --- the script ---

// thermometer.script: the compiled script in the thermometer's flash.
struct Script
{
    std::shared_ptr<Thermometer> thermometer;
};

core::ScriptBytes bytesOf(const py::handle& data)
{
    const std::string bytes = py::bytes(py::reinterpret_borrow<py::object>(data));
    if (static_cast<long long>(bytes.size()) > core::protocol::maxScriptSize)
        throw py::value_error("a script holds at most " +
                              std::to_string(core::protocol::maxScriptSize) +
                              " bytes, no thermometer has more flash");
    return core::ScriptBytes(bytes.begin(), bytes.end());
}

core::ScriptBytes readScript(Thermometer& thermometer, const py::object& progress)
{
    const auto read = thermometer.run(
        "script read", CompletionId::ReadScript, [](auto& s) { s.readScript(); }, progress);
    return recordOf<core::ScriptBytes>(read);
}

void registerScript(py::module_& module)
{
    py::class_<Script>(module, "Script",
                       "The compiled script in a thermometer's flash (Thermometer.script).")
        .def(
            "info",
            [](Script& script) {
                const auto read =
                    script.thermometer->run("script info", CompletionId::ReadScriptInfo,
                                            [](auto& s) { s.readScriptInfo(); });
                const auto info = recordOf<core::ScriptInfo>(read);
                return recordTypes().scriptInfo(wholeOrText(info.size), switchOrText(info.running),
                                                wholeOrText(info.errorCode));
            },
            "The stored script's size, whether it runs and its error code (ScriptInfo).")
        .def(
            "start",
            [](Script& script) {
                script.thermometer->run("script start", CompletionId::RunScript,
                                        [](auto& s) { s.runScript(true); });
            },
            "Starts the script (DeviceRefused, 'error: no script', without one).")
        .def(
            "stop",
            [](Script& script) {
                script.thermometer->run("script stop", CompletionId::RunScript,
                                        [](auto& s) { s.runScript(false); });
            },
            "Stops the script.")
        .def(
            "send",
            [](Script& script, const std::string& line) {
                throwIfInvalid(core::checkLineText(line, "line"));
                const auto done = script.thermometer->run("script send", CompletionId::PassToScript,
                                                          [&](auto& s) { s.passToScript(line); });
                return deviceString(recordOf<core::ScriptReply>(done).text);
            },
            py::arg("line"), "Passes a line to the running script; returns its reply.")
        .def(
            "read",
            [](Script& script, const py::object& progress) {
                const auto bytes = readScript(*script.thermometer, progress);
                return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            },
            py::arg("progress") = py::none(),
            "The stored script's bytes; progress(percent) after each chunk.")
        .def(
            "write",
            [](Script& script, const py::object& data, const py::object& progress) {
                auto bytes = bytesOf(data);
                script.thermometer->run(
                    "script write", CompletionId::WriteScript,
                    [&](auto& s) { s.writeScript(std::move(bytes)); }, progress);
            },
            py::arg("data"), py::arg("progress") = py::none(),
            "Writes a script (an .amx file's bytes; empty bytes erase it): stops the running "
            "one, then stores it page by page, progress(percent) after each. Once begun it "
            "runs to its end, so that no half-written script is left.")
        .def(
            "verify",
            [](Script& script, const py::object& data, const py::object& progress) {
                const auto expected = bytesOf(data);
                return readScript(*script.thermometer, progress) == expected;
            },
            py::arg("data"), py::arg("progress") = py::none(),
            "Whether the stored script is `data`, byte for byte.")
        .def(
            "erase",
            [](Script& script) {
                script.thermometer->run("script erase", CompletionId::EraseScript,
                                        [](auto& s) { s.eraseScript(); });
            },
            "Stops the script and erases it.");
}

// --- registration ---

void registerThermometer(py::module_& module)
{
    registerScript(module);
    using Self = Thermometer;
    using Ptr = std::shared_ptr<Thermometer>;
    py::class_<Self, Ptr>(module, "Thermometer", py::dynamic_attr())
        .def(py::init([](const py::object& serial, const py::object& simulate,
                         std::shared_ptr<PaceClock> clock) {
                 return std::make_shared<Thermometer>(
                     serial.is_none() ? std::string() : serial.cast<std::string>(), simulate,
                     std::move(clock));
             }),
             py::arg("serial") = py::none(), py::arg("simulate") = py::none(),
             py::arg("clock") = nullptr)
        .def_property_readonly("serial", &Self::serial, "The thermometer's serial number.")
        .def_property_readonly("closed", &Self::closed, "Whether close() was called.")
        .def_property_readonly("clock", &Self::clock,
                               "The clock that times and paces the measurements.")
        .def("close", &Self::close,
             "Ends the session (a running request completes first) and lets the thermometer "
             "go.")
        .def("measure", &Self::measure,
             "One measurement: Measurement(time, T1, R1, T2, R2), NaN where the thermometer "
             "gave no value; a DeviceError on a failure.")
        .def("record", &Self::record, py::arg("path"), py::arg("duration") = 0.0,
             py::arg("interval") = 1.0, py::arg("on_sample") = py::none(),
             "Records into a new .qev file (see qev.Thermometer.record).")
        .def_property_readonly(
            "settings",
            [](Self& self) {
                const auto read = self.run("settings", CompletionId::ReadSettings,
                                           [](auto& s) { s.readSettings(); });
                return settingsObject(recordOf<core::DeviceSettings>(read));
            },
            "The general settings (Settings), read from the thermometer.")
        .def(
            "set_settings",
            [](Self& self, const py::kwargs& changes) {
                const auto updates = changesOf(changes, core::settingNames, "the thermometer");
                if (updates.empty()) return;
                core::DeviceSettings settings;
                if (updates.size() < core::protocol::settingCount)
                    settings = recordOf<core::DeviceSettings>(self.run(
                        "settings", CompletionId::ReadSettings, [](auto& s) { s.readSettings(); }));
                for (const auto& [field, text] : updates)
                    core::protocol::settingValue(settings, field) = text;
                throwIfInvalid(core::checkSettings(settings));
                self.run("set settings", CompletionId::WriteSettings,
                         [&](auto& s) { s.writeSettings(settings); });
            },
            "Changes the settings named (sample_time=2, unit='F', filter=True, ...); the others "
            "are read first and written back as they are. InvalidValue, before anything is "
            "sent, for a value the thermometer does not take.")
        .def_property_readonly(
            "filters",
            [](Self& self) {
                const auto read = self.run("filters", CompletionId::ReadFilters,
                                           [](auto& s) { s.readFilters(); });
                return filtersObject(recordOf<core::FilterSettings>(read));
            },
            "The input filters of both channels (Filters).")
        .def(
            "set_filters",
            [](Self& self, const py::kwargs& changes) {
                const auto updates = changesOf(changes, core::filterNames, "the filters");
                if (updates.empty()) return;
                core::FilterSettings filters;
                if (updates.size() < core::filterNames.size())
                    filters = recordOf<core::FilterSettings>(self.run(
                        "filters", CompletionId::ReadFilters, [](auto& s) { s.readFilters(); }));
                for (const auto& [field, text] : updates) *filterField(filters, field) = text;
                throwIfInvalid(core::checkFilters(filters));
                self.run("set filters", CompletionId::WriteFilters,
                         [&](auto& s) { s.writeFilters(filters); });
            },
            "Changes the filter values named (length1=20, threshold2=0.25, ...) as "
            "set_settings does.")
        .def(
            "factors",
            [](Self& self, const py::object& channel) {
                const int c = std::stoi(checkedChannel(channel, "channel"));
                const auto read = self.run(
                    "factors",
                    c == 1 ? CompletionId::ReadChannelFactors1 : CompletionId::ReadChannelFactors2,
                    [c](auto& s) { s.readChannelFactors(c); });
                return factorsObject(recordOf<core::ChannelFactors>(read));
            },
            py::arg("channel"), "The Callendar-van Dusen factors of channel 1 or 2 (Factors).")
        .def(
            "set_factors",
            [](Self& self, const py::object& channel, const py::object& factors) {
                const int c = std::stoi(checkedChannel(channel, "channel"));
                const auto texts = factorsFrom(factors);
                self.run("set factors", CompletionId::WriteChannelFactors,
                         [&](auto& s) { s.writeChannelFactors(c, texts); });
            },
            py::arg("channel"), py::arg("factors"),
            "Writes the factors of channel 1 or 2: R0, A, B, C as numbers (or texts, sent as "
            "they are).")
        .def_property_readonly(
            "reference_correction",
            [](Self& self) {
                const auto read = self.run("reference correction", CompletionId::ReadRrefCorrection,
                                           [](auto& s) { s.readRrefCorrection(); });
                return correctionObject(recordOf<core::RrefCorrection>(read));
            },
            "The reference resistor's correction (ReferenceCorrection).")
        .def(
            "set_reference_correction",
            [](Self& self, const py::object& k, const py::object& b) {
                return writeCorrection(self, {deviceText(k), deviceText(b)});
            },
            py::arg("k"), py::arg("b"),
            "Writes the correction R = k * raw + b; returns the correction read back.")
        .def(
            "reset_reference_correction",
            [](Self& self) {
                // The Calibration page's reset: the factory correction.
                return writeCorrection(self, {"1.0", "0.0"});
            },
            "Writes the factory correction (k 1, b 0); returns it as read back.")
        .def(
            "correct_reference",
            [](Self& self, const py::object& point, const py::object& ohms) {
                const int p = std::stoi(checkedChannel(point, "point"));
                const std::string resistance = deviceText(ohms);
                throwIfInvalid(core::checkReferenceResistance(resistance));
                self.run("correct reference", CompletionId::CorrectRref,
                         [&](auto& s) { s.correctRref(p, resistance); });
                const auto read =
                    self.run("reference correction", CompletionId::ReadRrefCorrection, nullptr);
                return correctionObject(recordOf<core::RrefCorrection>(read));
            },
            py::arg("point"), py::arg("ohms"),
            "Corrects the reference at point 1 or 2 against a known resistance (ohms) on "
            "channel 1; returns the correction then.")
        .def(
            "read_log_text",
            [](Self& self, const py::object& progress) {
                const auto read = self.run(
                    "read log", CompletionId::ReadLog, [](auto& s) { s.readLog(); }, progress);
                return deviceString(recordOf<core::LogText>(read).text);
            },
            py::arg("progress") = py::none(), "The measurement log as the thermometer sends it.")
        .def(
            "read_log",
            [](Self& self, const py::object& progress, const py::object& step) {
                const auto read = self.run(
                    "read log", CompletionId::ReadLog, [](auto& s) { s.readLog(); }, progress);
                const auto log = recordOf<core::LogText>(read);
                int seconds = core::defaultLogStep;
                if (!step.is_none()) {
                    const std::string text = deviceText(step);
                    throwIfInvalid(core::checkLogStep(text));
                    seconds = core::logStep(text);
                } else if (const auto deviceStep = core::deviceLogStep(log.period)) {
                    seconds = *deviceStep;
                }
                struct Row
                {
                    double elapsed, t1, t2;
                };
                auto rows = std::make_unique<std::vector<Row>>();
                core::Recording recording(*self.clock());
                const core::PlainTime origin = recording.timeOrigin();
                // An empty log holds no record (the conversion would give one empty sample).
                if (log.text.find_first_not_of(" \t\r\n") != std::string::npos)
                    core::putLogOnRecording(
                        recording, log.text, seconds,
                        [&](core::PlainTime x, const core::Measurement& sample) {
                            rows->push_back(
                                {x - origin, deviceValue(sample[0]), deviceValue(sample[2])});
                        });
                const auto numpy = py::module_::import("numpy");
                py::dict layout;
                layout["names"] = py::make_tuple("elapsed", "T1", "T2");
                layout["formats"] = py::make_tuple("<f8", "<f8", "<f8");
                layout["offsets"] = py::make_tuple(0, 8, 16);
                layout["itemsize"] = sizeof(Row);
                const py::dtype dtype = py::dtype::from_args(layout);
                const std::size_t count = rows->size();
                Row* data = rows->data();
                py::capsule owner(rows.release(),
                                  [](void* kept) { delete static_cast<std::vector<Row>*>(kept); });
                return py::array(dtype, {count}, {sizeof(Row)}, data, owner);
            },
            py::arg("progress") = py::none(), py::arg("step") = py::none(),
            "The measurement log (see qev.Thermometer.read_log).")
        .def_property_readonly(
            "script", [](const Ptr& self) { return Script{self}; },
            "The compiled script in the thermometer's flash (Script).")
        .def(
            "clear_log",
            [](Self& self) {
                self.run("clear log", CompletionId::ClearLog, [](auto& s) { s.clearLog(); });
            },
            "Empties the measurement log.");
}

}  // namespace qevpy
