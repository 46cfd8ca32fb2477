// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary output reports and command lines into the virtual thermometer: it must neither
// crash nor grow without bound. The input is a sequence of operations, each chosen by one
// byte: a raw output report, a command line (a known command word and fuzzed arguments), or
// a step of the thermometer's clock.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "sim/thermometer.h"

namespace {

constexpr const char* commands[] = {
    "tr",
    "get_tcoef ",
    "set_tcoef ",
    "get_fparam ",
    "set_fparam ",
    "time sample ",
    "time log ",
    "time shutdown ",
    "tunit ",
    "decimal ",
    "script autostart ",
    "filter ",
    "get_rcoef",
    "set_rcoef ",
    "rclb ",
    "log count",
    "log range ",
    "log clr",
    "script info",
    "script start",
    "script stop",
    "script pass ",
    "script data ",
    "script pcount",
    "script psize",
    "script pbegin",
    "script pdata ",
    "script pstore ",
    "script pfix ",
    "script erase",
};
constexpr std::size_t commandCount = sizeof commands / sizeof commands[0];

void writeLine(sim::ThermometerPeer& peer, sim::Device& device, const std::string& line)
{
    for (std::size_t at = 0; at < line.size(); at += 60) {
        const std::size_t n = std::min<std::size_t>(60, line.size() - at);
        sim::Bytes report(65, 0);
        report[1] = static_cast<std::uint8_t>(n);
        std::copy_n(line.begin() + static_cast<std::ptrdiff_t>(at), n, report.begin() + 5);
        peer.onOutputReport(device, report);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto clock = sim::ManualClock::create();
    sim::ThermometerOptions options;
    options.clock = clock->source();
    options.unsolicitedPeriod = 30;
    options.logCapacity = 2000;
    auto model = std::make_shared<sim::Thermometer>(options);
    sim::ThermometerPeer peer(model);
    sim::DeviceConfig config;
    config.serialNumber = L"FUZZ";
    sim::Device device(1, config);  // not on the bus: answers are read straight from it

    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t op = data[i++];
        if (op < 0x80) {
            sim::Bytes report(65, 0);
            const std::size_t n = std::min<std::size_t>(64, size - i);
            std::copy_n(data + i, n, report.begin() + 1);
            i += n;
            // Now and then a report of another length than the device's.
            if (op < 0x08) report.resize(op);
            peer.onOutputReport(device, report);
        } else if (op < 0xc0) {
            std::string line = commands[op % commandCount];
            while (i < size && data[i] != '\n' && line.size() < 200)
                line.push_back(static_cast<char>(data[i++]));
            if (i < size) ++i;
            writeLine(peer, device, line + "\n");
        } else {
            const double step = (op & 0x3f);
            clock->advance(step * step * 10);
            peer.onInputWanted(device);
        }
        device.hostFlush();
        if (device.pendingInput() != 0) std::abort();  // every answer was ready at once
    }
    if (model->log().size() > options.logCapacity) std::abort();
    return 0;
}
