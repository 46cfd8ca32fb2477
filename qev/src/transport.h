// Byte messages as HID reports. Every report starts with a five-byte header: report id,
// payload length (little-endian), two unused bytes; the payload follows. An incoming message
// ends with the byte 0x04, which is not part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hid/device.h"
#include "qev.h"

namespace qev {

inline constexpr std::size_t report_header_size = 5;
inline constexpr std::uint8_t end_of_message = 0x04;
// A receive ends at the latest this many times its per-report time-out after it started.
inline constexpr int receive_deadline_factor = 2;

struct Input_payload
{
    enum Status {
        ok,
        too_long,   // the header declares more than a report can carry
        no_header,  // the read was shorter than the header
    } status = ok;
    std::span<const std::uint8_t> bytes;
};

// The payload of one input report as read (report.size() bytes) from a device whose input
// reports are report_length bytes long. A read shorter than the header declares carries only
// the bytes it holds: what the device did not send is not made up.
Input_payload input_payload(std::span<const std::uint8_t> report, std::size_t report_length);

// Sends message cut into output reports, padded with zeros.
QevResult send_message(hid::Device& device, std::span<const std::uint8_t> message);

// Reads input reports until a message ends (or time runs out), then copies what fits into out
// and sets received to the number of bytes copied (0 on the paths that copy nothing). A
// message longer than out is read to its end all the same, so that its tail cannot be taken
// for the next message; only its beginning is kept.
QevResult receive_message(hid::Device& device, std::span<std::uint8_t> out, int timeout_ms,
                          int& received);

}  // namespace qev
