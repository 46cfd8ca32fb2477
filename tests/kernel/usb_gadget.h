// SPDX-License-Identifier: GPL-3.0-or-later
// A thermometer on real USB, for tests that run inside the test VM (run_in_vm.sh): a configfs
// gadget with an f_hid function on one of dummy_hcd's device controllers, so that the kernel's
// own usbhid, hid-generic and hidraw drivers and its sysfs see a USB HID device with the
// thermometer's vendor and product IDs, strings and report descriptor. Behind the gadget's
// /dev/hidgN a bridge hands every output report to the virtual thermometer of sim/ (its USB
// side, ThermometerPeer, on a sim::Device of its own, off the simulated bus) and writes its
// answers back as input reports, so the device speaks the real firmware protocol.
//
// Needs root, configfs at /sys/kernel/config and the modules dummy_hcd, libcomposite and
// usb_f_hid. Every method may be called from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "sim/bus.h"
#include "sim/thermometer.h"

namespace qev_test {

struct GadgetStrings
{
    std::string manufacturer = "solvek";
    std::string product = "qev thermometer";
    std::string serial;
};

// Whether this process runs where gadgets can be made (inside the test VM); the reason when not.
std::optional<std::string> gadgetsUnavailable();

class UsbGadget
{
public:
    // Describes the gadget in configfs; plug() connects it to device controller dummy_udc.<udc>.
    UsbGadget(GadgetStrings strings, int udc, sim::ThermometerOptions options = {});
    // Unplugs it and removes it from configfs.
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    // Binds the gadget to its controller (the host sees a USB device arrive), waits for its
    // /dev/hidgN and for the host's hidraw node, and starts the bridge. A replug is a new USB
    // connection and a power cycle of the bus-powered thermometer: its flash (factors,
    // settings, log, script) stays, as the simulator's replug keeps it.
    void plug();
    // Stops the bridge, then unbinds the gadget: for the host, the cable is pulled.
    void unplug();
    bool plugged() const { return bridge_ != nullptr; }

    // The host's hidraw node of the gadget ("/dev/hidrawN"), found in sysfs by its serial
    // number; empty when it has none (not plugged, or the host has not bound it yet).
    std::string hostNode() const;

    // false: the device stops taking output reports, as a thermometer whose firmware hangs
    // does. The kernel's f_hid still takes the few its queued requests hold; then the host's
    // write waits for the USB transfer until its time-out.
    void setTakingOutput(bool taking);
    // Output reports the device took since it was plugged.
    std::size_t outputReports() const;

    sim::Thermometer& model() const { return *model_; }
    const GadgetStrings& strings() const { return strings_; }

private:
    class Bridge;

    const GadgetStrings strings_;
    const int udc_;
    const std::string directory_;  // the gadget's folder in configfs
    const std::shared_ptr<sim::Thermometer> model_;
    std::atomic<bool> takingOutput_{true};
    std::unique_ptr<Bridge> bridge_;
};

// What a thread of this process waits for in the kernel now: the function /proc names in its
// wchan ("0" or empty while it runs), for conditions such as "the write waits for the USB
// transfer".
std::string kernelWaitOf(pid_t thread);

}  // namespace qev_test
