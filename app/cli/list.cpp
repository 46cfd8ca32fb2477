// SPDX-License-Identifier: GPL-3.0-or-later
// list: the thermometers, and whether this user may use each one now.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "core/device/device_access.h"
#include "core/device/thermometer_access.h"
#include "device.h"
#include "output.h"

namespace cli {

namespace {

struct Row
{
    std::string serial, manufacturer, product, node;
    core::ThermometerAccess access;
};

std::string statusText(const core::ThermometerAccess& access)
{
    switch (access.state) {
        case core::ThermometerAccess::Usable:
            return "ok";
        case core::ThermometerAccess::Busy: {
            const std::string holder = core::describeHolder(access);
            return holder.empty() ? "busy" : "busy (" + holder + ")";
        }
        case core::ThermometerAccess::NoAccess:
            return "no access";
        case core::ThermometerAccess::Gone:
            break;
    }
    return "gone";
}

}  // namespace

int listCommand(const GlobalOptions& global)
{
    const auto found = enumerateThermometers();
    const auto nodes = core::thermometerNodes();
    std::vector<Row> rows;
    std::vector<bool> nodeUsed(nodes.size(), false);
    for (const auto& thermometer : found) {
        // Every thermometer the library announces has these strings (qev_thermometer.h). Its
        // access is the library's answer for the node it opened.
        Row row{thermometer.serial, "solvek", "qev thermometer", "-",
                core::thermometerAccess(thermometer.handle)};
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodeUsed[i] || nodes[i].serial != thermometer.serial) continue;
            nodeUsed[i] = true;
            row.manufacturer = nodes[i].manufacturer;
            row.product = nodes[i].product;
            row.node = nodes[i].node.string();
            break;
        }
        rows.push_back(std::move(row));
    }
    // Thermometers the library did not announce (another backend chosen): their nodes' modes.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodeUsed[i]) continue;
        core::ThermometerAccess access;
        access.state = core::mayOpen(nodes[i].node) ? core::ThermometerAccess::Usable
                                                    : core::ThermometerAccess::NoAccess;
        rows.push_back({nodes[i].serial, nodes[i].manufacturer, nodes[i].product,
                        nodes[i].node.string(), access});
    }

    bool refused = false;
    std::string out;
    if (global.json) out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const auto state = row.access.state;
        refused = refused || state == core::ThermometerAccess::NoAccess;
        if (global.json) {
            out += (i ? ",\n " : "") + std::string("{\"serial\":") + jsonString(row.serial) +
                   ",\"manufacturer\":" + jsonString(row.manufacturer) +
                   ",\"product\":" + jsonString(row.product) + ",\"node\":" + jsonString(row.node) +
                   ",\"accessible\":" +
                   (state == core::ThermometerAccess::NoAccess ? "false" : "true") +
                   ",\"busy\":" + (state == core::ThermometerAccess::Busy ? "true" : "false") +
                   ",\"pid\":" +
                   (state == core::ThermometerAccess::Busy && row.access.holder != 0
                        ? std::to_string(row.access.holder)
                        : std::string("null")) +
                   "}";
        } else {
            out += row.serial + "\t" + row.manufacturer + "\t" + row.product + "\t" + row.node +
                   "\t" + statusText(row.access) + "\n";
        }
    }
    if (global.json) out += "]\n";
    if (!writeOut(out)) return ExitFailure;
    if (refused)
        std::fprintf(stderr, "qevctl: this user may not open every thermometer; %s\n",
                     udevFix().c_str());
    return finishOutput(ExitOk);
}

}  // namespace cli
