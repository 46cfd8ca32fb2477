// SPDX-License-Identifier: LGPL-2.1-or-later
#include "transport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace qev {

InputPayload inputPayload(std::span<const std::uint8_t> report, std::size_t reportLength)
{
    if (report.size() < reportHeaderSize || reportLength < reportHeaderSize)
        return {InputPayload::NoHeader, {}};
    // Low byte first: 0x2c, 0x01 gives 44 + 256 = 300, which is too long for 65-byte reports, as
    // they carry at most 60. The header check above keeps the subtraction below from wrapping.
    const std::size_t declared = report[1] | (std::size_t{report[2]} << 8);
    if (declared > reportLength - reportHeaderSize) return {InputPayload::TooLong, {}};
    // A report declaring 60 bytes of which only 25 were read yields 20.
    const std::size_t held = std::min(declared, report.size() - reportHeaderSize);
    return {InputPayload::Ok, report.subspan(reportHeaderSize, held)};
}

QevResult sendMessage(hid::Device& device, std::span<const std::uint8_t> message)
{
    if (message.empty()) return QevOk;
    const std::size_t length = device.reportLengths().output;
    if (length <= reportHeaderSize) return QevApiError;
    const std::size_t capacity = length - reportHeaderSize;
    const std::size_t count = (message.size() + capacity - 1) / capacity;
    // All reports at once: the device writes them as one message, never mixed with another's.
    std::vector<std::uint8_t> reports(count * length, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t offset = i * capacity;
        const std::size_t n = std::min(capacity, message.size() - offset);
        const auto report = reports.begin() + static_cast<std::ptrdiff_t>(i * length);
        report[1] = static_cast<std::uint8_t>(n & 0xff);
        report[2] = static_cast<std::uint8_t>(n >> 8);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(offset), n,
                    report + static_cast<std::ptrdiff_t>(reportHeaderSize));
    }
    const auto outcome = device.writeReports(std::move(reports), length);
    switch (outcome.status) {
        case hid::Device::WriteStatus::Written:
            return QevOk;
        case hid::Device::WriteStatus::TimedOut:
            return QevTimeout;
        case hid::Device::WriteStatus::Gone:
            // Gone before anything went out: the handle was no longer valid.
            if (outcome.written == 0) return QevInvalidHandle;
            break;
        case hid::Device::WriteStatus::Failed:
            break;
    }
    return QevApiError;
}

QevResult receiveMessage(hid::Device& device, std::span<std::uint8_t> out, int timeoutMs,
                         int& received)
{
    using Clock = std::chrono::steady_clock;
    received = 0;
    // Returns before any read, so a waiting message stays queued.
    if (out.empty()) return QevOk;
    const std::size_t length = device.reportLengths().input;
    if (length <= reportHeaderSize) return QevApiError;
    // The per-report time-out alone would let a device that trickles bytes without ever ending
    // its message hold the receive for as long as it likes.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(std::int64_t{timeoutMs} * receiveDeadlineFactor);

    // The beginning of the message, up to one byte more than out holds (its end byte, when
    // the message fits exactly), and how many bytes came in all.
    std::vector<std::uint8_t> kept;
    std::size_t total = 0;
    bool ended = false;
    std::vector<std::uint8_t> report(length);
    while (!ended) {
        // Rounding up makes a last fraction of a millisecond a 1 ms wait instead of an early end.
        // A timeoutMs of 0 ends the loop before the first read.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        std::fill(report.begin(), report.end(), 0);
        std::size_t got = 0;
        const int wait = static_cast<int>(std::min<std::int64_t>(timeoutMs, left.count()));
        const auto status = device.readReport(report, wait, got);
        if (status == hid::ReadStatus::Error) return QevApiError;
        if (status == hid::ReadStatus::Timeout) break;
        // A read shorter than the header neither ends nor extends the message.
        const auto payload = inputPayload(std::span(report.data(), got), length);
        if (payload.status == InputPayload::TooLong) return QevFormatError;
        // Also covers NoHeader, and guarantees that back() below has a byte to look at.
        if (payload.bytes.empty()) continue;
        // The inner min keeps this unsigned subtraction from wrapping.
        const std::size_t room = out.size() + 1 - std::min(kept.size(), out.size() + 1);
        const std::size_t keep = std::min(room, payload.bytes.size());
        kept.insert(kept.end(), payload.bytes.begin(),
                    payload.bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        total += payload.bytes.size();
        // Only a report's last payload byte can end the message; 0x04 elsewhere is data.
        ended = payload.bytes.back() == endOfMessage;
    }
    // For a 10-byte out and 10 bytes plus 0x04, kept and total reach 11, message is 10 and the
    // result is QevOk.
    const std::size_t message = ended ? total - 1 : total;
    const std::size_t copied = std::min(out.size(), message);
    std::copy_n(kept.begin(), copied, out.begin());
    received = static_cast<int>(copied);
    // Tested before the time-out, so an unfinished message that is already too long reports
    // overflow. With QevTimeout, the bytes that did arrive are still in out.
    if (message > out.size()) return QevReceiveOverflow;
    return ended ? QevOk : QevTimeout;
}

}  // namespace qev
