// The device session: one worker thread that runs every command exchange with the selected
// thermometer. The user interface queues requests and returns at once; the worker runs them in
// queue order and reports each through the completion sink as (completion id, result), where
// result is 0 for success, a positive result code for a failure, or minus a percentage while a
// long command is still running.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/measurement.h"
#include "qev.h"

namespace core {

// Completion ids: which request a completion reports.
enum Completion_id : int {
    cmpl_measure = 0,
    cmpl_read_tcoef1 = 1,
    cmpl_read_tcoef2 = 2,
    cmpl_write_tcoef = 3,
    cmpl_read_fparam = 4,
    cmpl_write_fparam = 5,
    cmpl_read_options = 6,
    cmpl_write_options = 7,
    cmpl_read_log = 8,
    cmpl_clear_log = 9,
    cmpl_script_info = 10,
    cmpl_run_script = 11,
    cmpl_pass_to_script = 12,
    cmpl_read_script = 13,
    cmpl_write_script = 14,
    cmpl_erase_script = 15,
    cmpl_read_rcoef = 16,
    cmpl_write_rcoef = 17,
    cmpl_correct_rref = 18,
};
inline constexpr int completion_id_count = 19;

// Result codes of the session: the library's QevResult values 1 to 6 (3 is also "the device's
// answer was not acceptable") and the session's own.
enum Xfer_code : int {
    xfer_ok = 0,
    xfer_bad_answer = 3,
    xfer_cannot_stop_script = 7,
    xfer_flash_params_unknown = 8,
    xfer_script_too_large = 9,
};

// Thrown by a command body to end its exchange early; caught by the body itself.
struct xfer_error
{
    int code;
};

class Qev_device
{
public:
    // Factors of one channel, as the device writes them.
    struct TCoef
    {
        std::string R0, A, B, C;
        bool operator==(const TCoef&) const = default;
    };
    // Filters of both channels.
    struct FParam
    {
        std::string length1, length2, threshold1, threshold2;
        bool operator==(const FParam&) const = default;
    };
    // The seven general settings, each the value of one setting command.
    struct Qev_options
    {
        std::string sample_time, log_time, shutdown_time, temperature_unit, decimals,
            script_autostart, filter;
        bool operator==(const Qev_options&) const = default;
    };
    // Correction of the internal reference resistor.
    struct RCoef
    {
        std::string k, b;
        bool operator==(const RCoef&) const = default;
    };
    struct Script_info
    {
        std::string size, running, error_code;
        bool operator==(const Script_info&) const = default;
    };

    // One queued command: the body, its argument, and the completion id that reports it.
    struct Cmd_closure
    {
        void (Qev_device::*body)(int);
        int argument;
        int completion_id;
    };

    // Holds a mutex for its lifetime; every lock of the session goes through it.
    class Locker
    {
    public:
        explicit Locker(std::mutex& mutex) : lock_(mutex) {}
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;
        std::unique_lock<std::mutex>& lock() { return lock_; }

    private:
        std::unique_lock<std::mutex> lock_;
    };

    // Receives (completion id, result) on the worker thread, in posting order. It must not call
    // back into the session's request operations or set_handle.
    using Completion_sink = std::function<void(int id, int result)>;

    static constexpr int max_answer = 51200;
    static constexpr int receive_timeout_ms = 2000;
    static constexpr int max_unsolicited = 10;
    static constexpr int log_range = 32;
    static constexpr int script_chunk = 128;
    static constexpr int script_line = 16;
    static constexpr int stop_polls = 20;
    static constexpr int stop_poll_ms = 250;

    // What a thermometer can hold. A count or size beyond it is no device's answer (a fault or
    // a hostile device) and is refused with xfer_bad_answer, before anything is asked for it:
    // believed, it would cost hours of exchanges and gigabytes of text.
    //  - Log: records live in the thermometer's own flash, two temperatures each. 1,000,000
    //    records are several megabytes, more than the memory of such an instrument holds (the
    //    virtual thermometer keeps 10,000 by default, 1,000,000 at most). A record's line in a
    //    range answer holds a few numbers: 128 bytes is several times the longest, so a range
    //    answer longer than 128 bytes per record is refused too. The log text thus stays below
    //    128 MB even when a device lies within these bounds.
    //  - Script: it lives in the script flash, page count x page size. No thermometer has more
    //    than 1024 pages of 4096 bytes (4 MiB; the factory geometry is 8 x 256), so a larger
    //    script size is refused, and a chunk answer adds at most the bytes it was asked for.
    static constexpr long long max_log_records = 1'000'000;
    static constexpr std::size_t max_log_record_text = 128;
    static constexpr long long max_script_pages = 1024;
    static constexpr long long max_script_page_size = 4096;
    static constexpr long long max_script_size = max_script_pages * max_script_page_size;

    // trace receives the trace text of every answer (may be null; a stream that is not open
    // simply ignores it). The worker starts at once.
    Qev_device(std::ostream* trace, Completion_sink sink);
    // Asks the worker to terminate and joins it (the running command completes first).
    ~Qev_device();
    Qev_device(const Qev_device&) = delete;
    Qev_device& operator=(const Qev_device&) = delete;

    // Asks the worker to stop after the running command, or within a long one between two
    // exchanges; wait() joins it.
    void terminate();
    void wait();

    // Selects the thermometer (0 = none): drops every queued command and waits for a running
    // one, which a long transfer (log, script) ends between two exchanges, posting
    // QevInvalidHandle.
    void set_handle(QevHandle handle);

    // Request operations: store the request, queue the command, return at once.
    void measure();
    void read_tcoef(int channel);
    void write_tcoef(int channel, const TCoef& coef);
    void read_fparam();
    void write_fparam(const FParam& param);
    void read_options();
    void write_options(const Qev_options& options);
    void read_log();
    void clear_log();
    void read_script_info();
    void run_script(int start);
    void pass_to_script(const std::string& command);
    void read_script();
    void write_script(std::vector<std::uint8_t> bytes);
    void erase_script();
    void read_rcoef();
    void write_rcoef(const RCoef& coef);
    void correct_rref(int point, const std::string& resistance);

    // Result operations: copies of the last results.
    Measurement last_measurement() const;
    void last_tcoef(int channel, TCoef& coef) const;
    FParam last_fparam() const;
    Qev_options last_options() const;
    std::string last_log() const;
    Script_info last_script_info() const;
    std::string last_script_reply() const;
    std::vector<std::uint8_t> last_script() const;
    RCoef last_rcoef() const;

    // Answer handling shared by the command bodies: pure functions of the device's answers
    // (public for the tests and the fuzz target).
    static std::vector<std::string> split_fields(const std::string& text);
    static void trim(std::string& text);
    static void lower_case(std::string& text);
    // Trimmed and lower-cased, exactly "ok".
    static bool acknowledged(std::string answer);
    // The record count of a "log count" answer: a decimal integer from 0 to max_log_records.
    static std::optional<long long> parse_log_count(std::string answer);
    // Whether a range answer is no longer than `records` records can be.
    static bool log_range_fits(const std::string& answer, long long records);
    // The size field of a "script info" answer: a decimal integer from 0 to max_script_size.
    static std::optional<long long> parse_script_size(std::string answer);
    // Appends the low 8 bits of each hexadecimal number at the start of a "script data" answer,
    // up to the first word that is not one, and at most `wanted` bytes; returns how many.
    static std::size_t append_script_chunk(const std::string& answer, std::size_t wanted,
                                           std::vector<std::uint8_t>& bytes);
    // The running test: exactly three fields, the second an integer other than 0.
    static bool answer_says_running(const std::string& answer);
    // A "script pcount" or "script psize" answer: an unsigned 32-bit decimal number.
    static std::optional<std::uint32_t> parse_flash_parameter(std::string answer);

private:
    void Execute();
    void enqueue(void (Qev_device::*body)(int), int argument, int completion_id);
    void post(int id, int result);

    // Exchange routines (worker thread, exchange lock held).
    void flush();
    int send_line(const std::string& line);
    void send_line_or_throw(const std::string& line);
    int receive_answer(std::string& answer);
    void expect_answer(std::string& answer, bool acknowledge);
    // The single-exchange form: flush, send the line, receive its answer. A failure is posted
    // under id and gives false.
    bool single_exchange(const std::string& line, std::string& answer, int id);
    void write_trace(int code, const std::string& answer);
    bool script_running();
    void stop_and_wait();
    // Whether set_handle or terminate waits for the running command.
    bool interrupted() const;
    // Sleeps, or less when interrupted; false when interrupted.
    bool pause(std::chrono::milliseconds time);

    // Command bodies.
    void cmd_measure(int);
    void cmd_read_tcoef(int channel);
    void cmd_write_tcoef(int channel);
    void cmd_read_fparam(int);
    void cmd_write_fparam(int);
    void cmd_read_options(int);
    void cmd_write_options(int);
    void cmd_read_log(int);
    void cmd_clear_log(int);
    void cmd_script_info(int);
    void cmd_run_script(int start);
    void cmd_pass_to_script(int);
    void cmd_read_script(int);
    void cmd_write_script(int);
    void cmd_erase_script(int);
    void cmd_read_rcoef(int);
    void cmd_write_rcoef(int);
    void cmd_correct_rref(int point);

    std::ostream* const trace_;
    const Completion_sink sink_;
    mutable std::mutex state_mutex_;
    std::mutex exchange_mutex_;
    std::condition_variable queue_changed_;
    std::atomic<bool> terminating_{false};
    int handle_changes_ = 0;  // set_handle calls waiting for the exchange lock (state lock)

    QevHandle handle_ = 0;  // guarded by the exchange lock
    std::deque<Cmd_closure> queue_;

    // Request and result records, guarded by the state lock.
    Measurement measurement_{};
    std::array<TCoef, 2> tcoef_read_;
    std::array<TCoef, 2> tcoef_write_;
    FParam fparam_read_;
    FParam fparam_write_;
    Qev_options options_read_;
    Qev_options options_write_;
    std::string log_;
    Script_info script_info_;
    std::string script_command_;
    std::string script_reply_;
    std::vector<std::uint8_t> script_read_;
    std::vector<std::uint8_t> script_write_;
    RCoef rcoef_read_;
    RCoef rcoef_write_;
    std::array<std::string, 2> rref_;

    // One answer of the device and a terminating zero; the worker's alone.
    std::array<char, max_answer + 1> receive_buffer_{};

    std::thread worker_;  // last: starts after every member above exists
};

}  // namespace core
