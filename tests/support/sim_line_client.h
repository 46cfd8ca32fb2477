// SPDX-License-Identifier: GPL-3.0-or-later
// A line client for a device on the simulated HID bus, working at the report level as the
// device link library does: a line and its LF cut into output reports, input reports
// collected until the payload bytes end with 0x04. Tests of the virtual thermometer talk
// through it; it can later be switched to the library's exports (QevSend / QevReceive).
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "sim/bus.h"
#include "sim_reports.h"

namespace qev_test {

enum class ReceiveStatus {
    Ok,           // an answer ended by 0x04 (not part of the text)
    Timeout,      // no report within the time-out; text holds what came before
    FormatError,  // a report declared more payload than a report carries; text empty
    Gone,         // the device was unplugged
    TooLong,      // no 0x04 within the size bound; text holds what came
};

struct Received
{
    ReceiveStatus status = ReceiveStatus::Ok;
    std::string text;
};

inline std::ostream& operator<<(std::ostream& out, ReceiveStatus status)
{
    constexpr const char* names[] = {"ok", "timeout", "format_error", "gone", "too_long"};
    return out << names[static_cast<int>(status)];
}

inline std::ostream& operator<<(std::ostream& out, const Received& received)
{
    return out << received.status << " '" << received.text << "'";
}

class SimLineClient
{
public:
    static constexpr std::size_t maxAnswer = 1 << 20;

    explicit SimLineClient(std::shared_ptr<sim::Device> device, int timeoutMs = 2000)
        : device_(std::move(device)), timeoutMs_(timeoutMs)
    {
    }

    const std::shared_ptr<sim::Device>& device() const { return device_; }
    void setTimeout(int timeoutMs) { timeoutMs_ = timeoutMs; }

    // Sends the bytes unchanged, cut into output reports. False when a write failed.
    bool sendBytes(std::string_view bytes)
    {
        const std::size_t length = device_->config().outputReportLength;
        if (length <= 5) return false;
        for (const auto& report : reports(std::string(bytes), length))
            if (!device_->hostWrite(report)) return false;
        return true;
    }

    bool sendLine(std::string_view line) { return sendBytes(std::string(line) + "\n"); }

    // One answer; the time-out applies to each report.
    Received receiveAnswer()
    {
        Received received;
        sim::Bytes report;
        for (;;) {
            switch (device_->hostRead(report, timeoutMs_)) {
                case sim::ReadStatus::Timeout:
                    received.status = ReceiveStatus::Timeout;
                    return received;
                case sim::ReadStatus::Gone:
                    received.status = ReceiveStatus::Gone;
                    return received;
                case sim::ReadStatus::Ok:
                    break;
            }
            if (report.size() < 5) continue;
            const std::size_t n = report[1] | static_cast<std::size_t>(report[2]) << 8;
            if (n > report.size() - 5) return {ReceiveStatus::FormatError, {}};
            received.text.append(report.begin() + 5,
                                 report.begin() + 5 + static_cast<std::ptrdiff_t>(n));
            if (!received.text.empty() && received.text.back() == '\x04') {
                received.text.pop_back();
                return received;
            }
            if (received.text.size() > maxAnswer) {
                received.status = ReceiveStatus::TooLong;
                return received;
            }
        }
    }

    void flush() { device_->hostFlush(); }

    // Flush, send the line, receive its answer.
    Received ask(std::string_view line)
    {
        flush();
        if (!sendLine(line)) return {ReceiveStatus::Gone, {}};
        return receiveAnswer();
    }

private:
    std::shared_ptr<sim::Device> device_;
    int timeoutMs_;
};

}  // namespace qev_test
