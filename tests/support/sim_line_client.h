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

enum class Receive_status {
    ok,            // an answer ended by 0x04 (not part of the text)
    timeout,       // no report within the time-out; text holds what came before
    format_error,  // a report declared more payload than a report carries; text empty
    gone,          // the device was unplugged
    too_long,      // no 0x04 within the size bound; text holds what came
};

struct Received
{
    Receive_status status = Receive_status::ok;
    std::string text;
};

inline std::ostream& operator<<(std::ostream& out, Receive_status status)
{
    constexpr const char* names[] = {"ok", "timeout", "format_error", "gone", "too_long"};
    return out << names[static_cast<int>(status)];
}

inline std::ostream& operator<<(std::ostream& out, const Received& received)
{
    return out << received.status << " '" << received.text << "'";
}

class Sim_line_client
{
public:
    static constexpr std::size_t max_answer = 1 << 20;

    explicit Sim_line_client(std::shared_ptr<sim::Device> device, int timeout_ms = 2000)
        : device_(std::move(device)), timeout_ms_(timeout_ms)
    {
    }

    const std::shared_ptr<sim::Device>& device() const { return device_; }
    void set_timeout(int timeout_ms) { timeout_ms_ = timeout_ms; }

    // Sends the bytes unchanged, cut into output reports. False when a write failed.
    bool send_bytes(std::string_view bytes)
    {
        const std::size_t length = device_->config().output_report_length;
        if (length <= 5) return false;
        for (const auto& report : reports(std::string(bytes), length))
            if (!device_->host_write(report)) return false;
        return true;
    }

    bool send_line(std::string_view line) { return send_bytes(std::string(line) + "\n"); }

    // One answer; the time-out applies to each report.
    Received receive_answer()
    {
        Received received;
        sim::Bytes report;
        for (;;) {
            switch (device_->host_read(report, timeout_ms_)) {
                case sim::Read_status::timeout:
                    received.status = Receive_status::timeout;
                    return received;
                case sim::Read_status::gone:
                    received.status = Receive_status::gone;
                    return received;
                case sim::Read_status::ok:
                    break;
            }
            if (report.size() < 5) continue;
            const std::size_t n = report[1] | static_cast<std::size_t>(report[2]) << 8;
            if (n > report.size() - 5) return {Receive_status::format_error, {}};
            received.text.append(report.begin() + 5,
                                 report.begin() + 5 + static_cast<std::ptrdiff_t>(n));
            if (!received.text.empty() && received.text.back() == '\x04') {
                received.text.pop_back();
                return received;
            }
            if (received.text.size() > max_answer) {
                received.status = Receive_status::too_long;
                return received;
            }
        }
    }

    void flush() { device_->host_flush(); }

    // Flush, send the line, receive its answer.
    Received ask(std::string_view line)
    {
        flush();
        if (!send_line(line)) return {Receive_status::gone, {}};
        return receive_answer();
    }

private:
    std::shared_ptr<sim::Device> device_;
    int timeout_ms_;
};

}  // namespace qev_test
