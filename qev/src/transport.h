// SPDX-License-Identifier: LGPL-2.1-or-later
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

inline constexpr std::size_t reportHeaderSize = 5;
inline constexpr std::uint8_t endOfMessage = 0x04;
// A receive ends at the latest this many times its per-report time-out after it started.
inline constexpr int receiveDeadlineFactor = 2;

struct InputPayload
{
    enum Status {
        Ok,
        TooLong,   // the header declares more than a report can carry
        NoHeader,  // the read was shorter than the header
    } status = Ok;
    std::span<const std::uint8_t> bytes;
};

// The payload of one input report as read (report.size() bytes) from a device whose input
// reports are reportLength bytes long. A read shorter than the header declares carries only
// the bytes it holds: what the device did not send is not made up.
InputPayload inputPayload(std::span<const std::uint8_t> report, std::size_t reportLength);

// Sends message cut into output reports, padded with zeros: QevOk, QevApiError (a write
// failed, or no report length), QevTimeout (the device did not take a report within the write
// limit), QevInvalidHandle (the device was found gone before anything went out).
QevResult sendMessage(hid::Device& device, std::span<const std::uint8_t> message);

// Reads input reports until a message ends (or time runs out), then copies what fits into out
// and sets received to the number of bytes copied (0 on the paths that copy nothing). A
// message longer than out is read to its end all the same, so that its tail cannot be taken
// for the next message; only its beginning is kept.
QevResult receiveMessage(hid::Device& device, std::span<std::uint8_t> out, int timeoutMs,
                         int& received);

}  // namespace qev
