#include "transport.h"

#include <algorithm>

namespace qev {

Input_payload input_payload(std::span<const std::uint8_t> report, std::size_t report_length)
{
    if (report.size() < report_header_size || report_length < report_header_size)
        return {Input_payload::no_header, {}};
    const std::size_t declared = report[1] | (std::size_t{report[2]} << 8);
    if (declared > report_length - report_header_size) return {Input_payload::too_long, {}};
    const std::size_t held = std::min(declared, report.size() - report_header_size);
    return {Input_payload::ok, report.subspan(report_header_size, held)};
}

QevResult send_message(hid::Device& device, std::span<const std::uint8_t> message)
{
    if (message.empty()) return QevOk;
    const std::size_t length = device.report_lengths().output;
    if (length <= report_header_size) return QevApiError;
    const std::size_t capacity = length - report_header_size;
    std::vector<std::uint8_t> report(length);
    for (std::size_t offset = 0; offset < message.size();) {
        const std::size_t count = std::min(capacity, message.size() - offset);
        std::fill(report.begin(), report.end(), 0);
        report[1] = static_cast<std::uint8_t>(count & 0xff);
        report[2] = static_cast<std::uint8_t>(count >> 8);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(offset), count,
                    report.begin() + report_header_size);
        if (!device.write_report(report)) return QevApiError;
        offset += count;
    }
    return QevOk;
}

QevResult receive_message(hid::Device& device, std::vector<std::uint8_t>& collected,
                          std::span<std::uint8_t> out, int timeout_ms, int& received)
{
    collected.clear();
    received = 0;
    if (out.empty()) return QevOk;
    const std::size_t length = device.report_lengths().input;
    if (length <= report_header_size) return QevApiError;
    // A device that keeps sending without ever ending its message must not make the receive
    // grow or wait without end: give up after this many bytes, or this many reports.
    const std::size_t bound = std::max(out.size(), longest_message) + length - report_header_size;

    std::vector<std::uint8_t> report(length);
    QevResult result = QevOk;
    for (std::size_t reports = 1;; ++reports) {
        std::fill(report.begin(), report.end(), 0);
        std::size_t got = 0;
        const auto status = device.read_report(report, timeout_ms, got);
        if (status == hid::Read_status::error) return QevApiError;
        if (status == hid::Read_status::timeout) {
            result = QevTimeout;
            break;
        }
        // A read shorter than the header neither ends nor extends the message.
        const auto payload = input_payload(std::span(report.data(), got), length);
        if (payload.status == Input_payload::too_long) return QevFormatError;
        collected.insert(collected.end(), payload.bytes.begin(), payload.bytes.end());
        if (!collected.empty() && collected.back() == end_of_message) {
            collected.pop_back();
            break;
        }
        if (collected.size() >= bound || reports >= bound) return QevFormatError;
    }
    const std::size_t copied = std::min(out.size(), collected.size());
    std::copy_n(collected.begin(), copied, out.begin());
    received = static_cast<int>(copied);
    if (collected.size() > out.size()) result = QevReceiveOverflow;
    return result;
}

}  // namespace qev
