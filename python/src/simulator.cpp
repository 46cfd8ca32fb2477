// SPDX-License-Identifier: GPL-3.0-or-later
// qev.sim: virtual thermometers on the library's simulated bus (sim/thermometer.h), for
// scripts and tests without an instrument: a bath program, a manual clock, faults.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "clock.h"
#include "library.h"
#include "sim/bus.h"
#include "sim/thermometer.h"

namespace qevpy {

namespace {

namespace py = pybind11;

sim::Fault faultNamed(const std::string& name)
{
    static const std::pair<const char*, sim::Fault> faults[] = {
        {"none", sim::Fault::None},
        {"no_answer", sim::Fault::NoAnswer},
        {"no_end_byte", sim::Fault::NoEndByte},
        {"oversized_report", sim::Fault::OversizedReport},
        {"unplug_mid_answer", sim::Fault::UnplugMidAnswer},
        {"garbage", sim::Fault::Garbage},
        {"trickle", sim::Fault::Trickle},
    };
    for (const auto& [text, fault] : faults)
        if (name == text) return fault;
    throw py::value_error("no fault " + name +
                          " (none, no_answer, no_end_byte, oversized_report, "
                          "unplug_mid_answer, garbage, trickle)");
}

sim::BathProgram bathOf(const py::object& setPoints, double hold, double timeConstant, double start,
                        double initial, double noise)
{
    sim::BathProgram bath;
    bath.steps = setPoints.cast<std::vector<double>>();
    if (bath.steps.size() > 1000) throw py::value_error("a bath holds at most 1000 set points");
    for (const double t : bath.steps)
        if (!(t >= -200 && t <= 850))
            throw py::value_error("a bath's set points lie within -200..850 °C");
    if (!(hold >= 1)) throw py::value_error("a set point is held at least 1 s");
    if (!(timeConstant >= 0)) throw py::value_error("the time constant is not negative");
    bath.hold = hold;
    bath.timeConstant = timeConstant;
    bath.start = start;
    bath.initial = initial;
    bath.noise = noise;
    return bath;
}

}  // namespace

void registerSimulator(py::module_& sim)
{
    using Plugged = sim::PluggedThermometer;
    py::class_<Plugged, std::shared_ptr<Plugged>>(sim, "VirtualThermometer")
        .def_property_readonly(
            "seconds", [](const Plugged& t) { return t.model().seconds(); },
            "Device time: seconds since the thermometer was made.")
        .def("unplug", &Plugged::unplug, py::call_guard<py::gil_scoped_release>(),
             "Pulls the USB plug: the thermometer powers off (its flash stays).")
        .def("replug", &Plugged::replug, py::call_guard<py::gil_scoped_release>(),
             "Plugs it in again: a new connection with the same serial number and flash.")
        .def(
            "set_fault",
            [](Plugged& t, const std::string& fault, int answers) {
                const auto kind = faultNamed(fault);
                t.updateOptions([&](sim::ThermometerOptions& options) {
                    options.fault = kind;
                    options.faultAnswers = answers;
                });
            },
            py::arg("fault"), py::arg("answers") = -1,
            "Spoils the next `answers` answers (-1: all until set_fault('none')).")
        .def(
            "set_latency",
            [](Plugged& t, double seconds) {
                t.updateOptions([&](sim::ThermometerOptions& options) {
                    options.latency = std::chrono::microseconds(
                        static_cast<long long>(std::max(0.0, seconds) * 1e6));
                });
            },
            py::arg("seconds"), "Time from a command to its answer.")
        .def(
            "set_script_refuses_stop",
            [](Plugged& t, bool refuses) {
                t.updateOptions(
                    [&](sim::ThermometerOptions& options) { options.scriptRefusesStop = refuses; });
            },
            py::arg("refuses"), "A running script that answers 'script stop' but keeps running.")
        .def(
            "set_flash",
            [](Plugged& t, std::size_t pageCount, std::size_t pageSize) {
                if (pageCount < 1 || pageCount > 1024 || pageSize < 16 || pageSize > 4096)
                    throw py::value_error("pages: 1..1024 of 16..4096 bytes");
                t.updateOptions([&](sim::ThermometerOptions& options) {
                    options.pageCount = pageCount;
                    options.pageSize = pageSize;
                });
            },
            py::arg("page_count"), py::arg("page_size"),
            "The script flash's geometry (a change erases the script).")
        .def(
            "set_log",
            [](Plugged& t, const std::vector<std::pair<double, double>>& records, int decimals) {
                std::vector<sim::LogRecord> log;
                for (const auto& [t1, t2] : records) log.push_back({t1, t2, decimals});
                t.model().setLog(std::move(log));
            },
            py::arg("records"), py::arg("decimals") = 3,
            "Replaces the measurement log with (T1, T2) records.")
        .def_property_readonly(
            "script",
            [](const Plugged& t) {
                const auto bytes = t.model().script();
                return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            },
            "The script the thermometer's flash holds now (empty when none is valid).");

    sim.def(
        "plug",
        [](const std::string& serial, const py::object& bath, double hold, double timeConstant,
           double bathStart, double initial, double bathNoise,
           const std::shared_ptr<ManualClock>& clock, double latency, bool usbTiming,
           std::uint64_t seed, const std::string& flashFile) {
            // The bus belongs to the simulated backend; start the library on it first, so that
            // the bus does not then add QEV_SIM_DEVICES' thermometers beside this one.
            auto options = sim::ThermometerOptions();
            if (!bath.is_none())
                options.bath = bathOf(bath, hold, timeConstant, bathStart, initial, bathNoise);
            if (clock) options.clock = clock->source();
            options.latency =
                std::chrono::microseconds(static_cast<long long>(std::max(0.0, latency) * 1e6));
            options.usbTiming = usbTiming;
            options.seed = seed;
            options.flashFile = flashFile;
            const std::wstring wide(serial.begin(), serial.end());
            auto plugged = sim::plugThermometer(wide, options);
            Library::instance().require(py::bool_(true));
            // The library hears of the plug on its monitor thread: wait until it lists the
            // thermometer, so that it can be opened at once (a few milliseconds; with the GIL
            // held, so that no other thread ends the library meanwhile).
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                for (;;) {
                    QevEnumerate();
                    const QevHandle handle = QevCheckoutBySerialNumber(wide.c_str());
                    if ((handle != 0 && QevIsHandleValid(handle)) ||
                        std::chrono::steady_clock::now() > deadline)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            return plugged;
        },
        py::arg("serial") = "SIM00001", py::arg("bath") = py::none(), py::arg("hold") = 1800.0,
        py::arg("time_constant") = 90.0, py::arg("bath_start") = 0.0, py::arg("initial") = 22.5,
        py::arg("bath_noise") = 0.0005, py::arg("clock") = nullptr, py::arg("latency") = 0.0,
        py::arg("usb_timing") = false, py::arg("seed") = 1u, py::arg("flash_file") = "");
    sim.def(
        "unplug_all", [] { sim::Bus::instance().unplugAll(); },
        py::call_guard<py::gil_scoped_release>(),
        "Unplugs every virtual thermometer (a test's clean slate).");
}

}  // namespace qevpy
