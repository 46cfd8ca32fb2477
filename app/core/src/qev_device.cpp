/*
 * Runs device commands one at a time on a worker thread. A request method stores its input or
 * resets the old result under state_mutex_, queues a cmd_ method and returns; the worker sends the
 * text lines, reads the answers, stores the result and reports through the sink, after which the
 * last_ methods hand out copies. exchange_mutex_ is held while a command runs; state_mutex_ guards
 * the queue, the shared values and the stop flags, and where both are needed it is taken second.
 * set_handle and terminate end a multi-step command between two exchanges.
 */
#include "core/qev_device.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/helper.h"

namespace core {

namespace {

// Position i here must match position i in fields_of, because reading and writing the options pair
// the two by index.
constexpr std::array<const char*, 7> setting_words = {
    "time sample", "time log", "time shutdown", "tunit", "decimal", "script autostart", "filter",
};

// The pointers lead into o, so they are valid only as long as that object lives.
std::array<std::string*, 7> fields_of(Qev_device::Qev_options& o)
{
    return {&o.sample_time, &o.log_time,         &o.shutdown_time, &o.temperature_unit,
            &o.decimals,    &o.script_autostart, &o.filter};
}

// A whole text that is a decimal integer without sign; false for anything else.
template <typename Int>
bool parse_unsigned(const std::string& text, Int& value)
{
    // Trailing text fails the end test, and the empty test comes before *first so that no
    // character is read from an empty text.
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last && *first != '-';
}

// A whole text that is a decimal integer, with an optional minus sign.
bool parse_integer(const std::string& text, long long& value)
{
    // On "12x" value already holds 12 when the end test returns false, so it may be used only
    // after true.
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

// A fixed ASCII list that does not depend on the locale and, unlike std::isspace, is well defined
// for negative char values.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Progress as the device pages post it: minus the integer part, counting up to about 101.
int progress_value(float progress)
{
    // The cast cuts off the fraction: 34.3 becomes -34.
    return -static_cast<int>(progress);
}

}  // namespace

// The thread starts inside the initializer list and may enter Execute at once, so the members
// Execute uses must be declared before worker_. A null trace turns tracing off; otherwise the
// stream must outlive the worker.
Qev_device::Qev_device(std::ostream* trace, Completion_sink sink)
    : trace_(trace), sink_(std::move(sink)), worker_([this] { Execute(); })
{
}

// Joining here keeps the worker from running on into members that are being destroyed.
Qev_device::~Qev_device()
{
    terminate();
    wait();
}

// Commands still in the queue are dropped without a completion. The notification wakes an idle
// worker as well as one waiting in pause, and a multi-step command ends before its next line.
void Qev_device::terminate()
{
    {
        Locker state(state_mutex_);
        terminating_ = true;
    }
    queue_changed_.notify_all();
}

// Blocks until the worker has left Execute, which needs terminate first. It must not be called
// from the completion sink, since that runs on the worker and a thread cannot join itself.
void Qev_device::wait()
{
    if (worker_.joinable()) worker_.join();
}

// The worker waits on a condition variable instead of sleeping 25 ms per idle pass: a queued
// command starts at once, and nothing else about the order or the completions changes.
void Qev_device::Execute()
{
    for (;;) {
        {
            // A pending set_handle goes first: the worker takes no further command until it
            // has emptied the queue.
            Locker state(state_mutex_);
            queue_changed_.wait(state.lock(), [this] {
                return terminating_ || (!queue_.empty() && handle_changes_ == 0);
            });
            if (terminating_) return;
        }
        // The command is taken from the queue only under the exchange lock, so set_handle
        // either drops it or waits until it has completed: no command runs against a handle
        // it was not queued for.
        Locker exchange(exchange_mutex_);
        Cmd_closure command{};
        {
            Locker state(state_mutex_);
            // Tested again because the state lock was released while waiting for the exchange
            // lock: set_handle may have emptied the queue meanwhile, and front() needs an element.
            if (terminating_) return;
            if (queue_.empty() || handle_changes_ != 0) continue;
            command = queue_.front();
            queue_.pop_front();
        }
        // The body runs with exchange_mutex_ held but state_mutex_ free, so requests can still be
        // queued and results fetched during a long transfer.
        try {
            (this->*command.body)(command.argument);
        } catch (...) {
            // A failure the body did not foresee (memory exhausted, ...) must not end the
            // worker, or every later request would go unanswered: report it for this command.
            post(command.completion_id, QevApiError);
        }
    }
}

// The caller must hold state_mutex_, so that the input it stored and the queue entry appear to the
// worker together. Waking one thread is enough: only the worker waits on queue_changed_, in
// Execute or in pause.
void Qev_device::enqueue(void (Qev_device::*body)(int), int argument, int completion_id)
{
    queue_.push_back({body, argument, completion_id});
    queue_changed_.notify_one();
}

// Runs the sink on the worker thread with state_mutex_ released, so the sink may fetch results or
// queue requests. exchange_mutex_ is still held, so the sink must not call set_handle, which waits
// for that lock.
void Qev_device::post(int id, int result)
{
    if (sink_) sink_(id, result);
}

// Works in two steps: raising handle_changes_ stops the worker from taking commands and makes a
// running sequence give up, then the exchange lock waits for the current command to end before the
// handle is swapped. It is a counter, not a flag, so that with overlapping calls the first to
// finish does not release the worker while another still waits.
void Qev_device::set_handle(QevHandle handle)
{
    {
        Locker state(state_mutex_);
        ++handle_changes_;
    }
    queue_changed_.notify_all();  // a command pausing between exchanges ends
    {
        Locker exchange(exchange_mutex_);
        // Same order as in Execute, exchange lock first; the reverse order could deadlock with the
        // worker.
        Locker state(state_mutex_);
        handle_ = handle;
        // Also drops what was queued while this call waited. Dropped commands get no completion,
        // so a caller must not wait for one.
        queue_.clear();
        --handle_changes_;
    }
    queue_changed_.notify_all();
}

// --- request operations ---

void Qev_device::measure()
{
    Locker state(state_mutex_);
    measurement_.values.fill(std::numeric_limits<float>::quiet_NaN());
    enqueue(&Qev_device::cmd_measure, 0, cmpl_measure);
}

void Qev_device::read_tcoef(int channel)
{
    // A wrong channel is ignored without a completion. The test also protects the index channel -
    // 1 here and in the command.
    if (channel != 1 && channel != 2) return;
    Locker state(state_mutex_);
    tcoef_read_[channel - 1] = TCoef{};
    enqueue(&Qev_device::cmd_read_tcoef, channel,
            channel == 1 ? cmpl_read_tcoef1 : cmpl_read_tcoef2);
}

// A queue entry carries only an int, so the coefficients wait in tcoef_write_. A second write for
// the same channel before the first has run replaces them, and both commands then send the newer
// set.
void Qev_device::write_tcoef(int channel, const TCoef& coef)
{
    if (channel != 1 && channel != 2) return;
    Locker state(state_mutex_);
    tcoef_write_[channel - 1] = coef;
    enqueue(&Qev_device::cmd_write_tcoef, channel, cmpl_write_tcoef);
}

// One command covers both channels and ends with one completion, unlike read_tcoef, which has an
// id for each channel.
void Qev_device::read_fparam()
{
    Locker state(state_mutex_);
    fparam_read_ = FParam{};
    enqueue(&Qev_device::cmd_read_fparam, 0, cmpl_read_fparam);
}

void Qev_device::write_fparam(const FParam& param)
{
    Locker state(state_mutex_);
    fparam_write_ = param;
    enqueue(&Qev_device::cmd_write_fparam, 0, cmpl_write_fparam);
}

void Qev_device::read_options()
{
    Locker state(state_mutex_);
    options_read_ = Qev_options{};
    enqueue(&Qev_device::cmd_read_options, 0, cmpl_read_options);
}

void Qev_device::write_options(const Qev_options& options)
{
    Locker state(state_mutex_);
    options_write_ = options;
    enqueue(&Qev_device::cmd_write_options, 0, cmpl_write_options);
}

// cmd_read_log appends range by range, so the text has to start empty here.
void Qev_device::read_log()
{
    Locker state(state_mutex_);
    log_.clear();
    enqueue(&Qev_device::cmd_read_log, 0, cmpl_read_log);
}

void Qev_device::clear_log()
{
    Locker state(state_mutex_);
    enqueue(&Qev_device::cmd_clear_log, 0, cmpl_clear_log);
}

// Unlike most reads this keeps the old result: after a failure last_script_info still returns the
// previous answer.
void Qev_device::read_script_info()
{
    Locker state(state_mutex_);
    enqueue(&Qev_device::cmd_script_info, 0, cmpl_script_info);
}

// Any start other than 0 starts the script, 0 stops it.
void Qev_device::run_script(int start)
{
    Locker state(state_mutex_);
    enqueue(&Qev_device::cmd_run_script, start, cmpl_run_script);
}

void Qev_device::pass_to_script(const std::string& command)
{
    Locker state(state_mutex_);
    script_command_ = command;
    script_reply_.clear();
    enqueue(&Qev_device::cmd_pass_to_script, 0, cmpl_pass_to_script);
}

void Qev_device::read_script()
{
    Locker state(state_mutex_);
    script_read_.clear();
    enqueue(&Qev_device::cmd_read_script, 0, cmpl_read_script);
}

// Taken by value so that a caller can move a large script in. An empty vector is valid and makes
// the command erase the script.
void Qev_device::write_script(std::vector<std::uint8_t> bytes)
{
    Locker state(state_mutex_);
    script_write_ = std::move(bytes);
    enqueue(&Qev_device::cmd_write_script, 0, cmpl_write_script);
}

void Qev_device::erase_script()
{
    Locker state(state_mutex_);
    enqueue(&Qev_device::cmd_erase_script, 0, cmpl_erase_script);
}

void Qev_device::read_rcoef()
{
    Locker state(state_mutex_);
    rcoef_read_ = RCoef{};
    enqueue(&Qev_device::cmd_read_rcoef, 0, cmpl_read_rcoef);
}

// Queues a read behind the write so that last_rcoef ends up with what the device reports. Both go
// in under one lock, so no other request can slip between them. The read runs even if the write
// fails, and each posts its own completion.
void Qev_device::write_rcoef(const RCoef& coef)
{
    Locker state(state_mutex_);
    rcoef_write_ = coef;
    enqueue(&Qev_device::cmd_write_rcoef, 0, cmpl_write_rcoef);
    enqueue(&Qev_device::cmd_read_rcoef, 0, cmpl_read_rcoef);
}

// As in write_rcoef, a read follows to fetch the coefficients after the correction; a point other
// than 1 or 2 queues neither.
void Qev_device::correct_rref(int point, const std::string& resistance)
{
    if (point != 1 && point != 2) return;
    Locker state(state_mutex_);
    rref_[point - 1] = resistance;
    enqueue(&Qev_device::cmd_correct_rref, point, cmpl_correct_rref);
    enqueue(&Qev_device::cmd_read_rcoef, 0, cmpl_read_rcoef);
}

// --- result operations ---

Measurement Qev_device::last_measurement() const
{
    Locker state(state_mutex_);
    return measurement_;
}

// With a wrong channel coef is left as the caller passed it.
void Qev_device::last_tcoef(int channel, TCoef& coef) const
{
    if (channel != 1 && channel != 2) return;
    Locker state(state_mutex_);
    coef = tcoef_read_[channel - 1];
}

Qev_device::FParam Qev_device::last_fparam() const
{
    Locker state(state_mutex_);
    return fparam_read_;
}

Qev_device::Qev_options Qev_device::last_options() const
{
    Locker state(state_mutex_);
    return options_read_;
}

// The log grows while it is being read, so a call before the final completion returns the part
// received so far.
std::string Qev_device::last_log() const
{
    Locker state(state_mutex_);
    return log_;
}

Qev_device::Script_info Qev_device::last_script_info() const
{
    Locker state(state_mutex_);
    return script_info_;
}

std::string Qev_device::last_script_reply() const
{
    Locker state(state_mutex_);
    return script_reply_;
}

std::vector<std::uint8_t> Qev_device::last_script() const
{
    Locker state(state_mutex_);
    return script_read_;
}

Qev_device::RCoef Qev_device::last_rcoef() const
{
    Locker state(state_mutex_);
    return rcoef_read_;
}

// --- answer handling ---

std::vector<std::string> Qev_device::split_fields(const std::string& text)
{
    // Starting with one empty field means the result is never empty, which parse_script_size
    // relies on for [0]. Neighbouring separators give empty fields: "a", two blanks and "b" make
    // three. Line ends do not separate and stay in their field.
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ' ' || c == '\t')
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

void Qev_device::trim(std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), is_space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), is_space).base();
    // In a text of blanks only, first reaches the end and last the beginning, so the range is
    // reversed and must not be passed to assign.
    if (first >= last) {
        text.clear();
        return;
    }
    text.assign(first, last);
}

// Changes A to Z only; other bytes, such as those of UTF-8 letters, stay as they are.
void Qev_device::lower_case(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Works on its own copy, so the caller keeps the raw text. The whole answer must match: "OK\r\n"
// passes, "ok 1" does not.
bool Qev_device::acknowledged(std::string answer)
{
    trim(answer);
    lower_case(answer);
    return answer == "ok";
}

// The upper limit bounds the number of ranges cmd_read_log will request; 0 is valid and means an
// empty log.
std::optional<long long> Qev_device::parse_log_count(std::string answer)
{
    trim(answer);
    long long count = 0;
    if (!parse_integer(answer, count) || count < 0 || count > max_log_records) return std::nullopt;
    return count;
}

// The range test comes first because a negative records would become a huge unsigned limit after
// the cast.
bool Qev_device::log_range_fits(const std::string& answer, long long records)
{
    return records >= 0 && records <= max_log_records &&
           answer.size() <= static_cast<std::size_t>(records) * max_log_record_text;
}

// Only the first field is read, so the whole "script info" answer can be passed in. An empty
// answer gives one empty field, which fails to parse.
std::optional<long long> Qev_device::parse_script_size(std::string answer)
{
    trim(answer);
    long long size = 0;
    if (!parse_integer(split_fields(answer)[0], size) || size < 0 || size > max_script_size)
        return std::nullopt;
    return size;
}

std::size_t Qev_device::append_script_chunk(const std::string& answer, std::size_t wanted,
                                            std::vector<std::uint8_t>& bytes)
{
    const char* p = answer.data();
    const char* const end = p + answer.size();
    std::size_t added = 0;
    while (added < wanted) {
        while (p != end && is_space(*p)) ++p;
        // A fresh value for each number, read as hex. No readable number, the end of the text or
        // one beyond 32 bits ends the loop, and the bytes already added stay.
        std::uint32_t value = 0;
        const auto [next, ec] = std::from_chars(p, end, value, 16);
        if (ec != std::errc()) break;
        // Only the low eight bits are kept: "1ff" is stored as 0xff.
        bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
        ++added;
        p = next;
    }
    return added;
}

// Because the answer is not trimmed, a blank before or after it adds a fourth field and makes the
// result false, while a final newline merely stays in the last field.
bool Qev_device::answer_says_running(const std::string& answer)
{
    const auto fields = split_fields(answer);
    long long running = 0;
    return fields.size() == 3 && parse_integer(fields[1], running) && running != 0;
}

// Zero passes here; cmd_write_script rules it out through its capacity check.
std::optional<std::uint32_t> Qev_device::parse_flash_parameter(std::string answer)
{
    trim(answer);
    std::uint32_t value = 0;
    if (!parse_unsigned(answer, value)) return std::nullopt;
    return value;
}

// --- exchange routines ---

void Qev_device::flush()
{
    QevFlushInputQueue(handle_);
}

// Returns 0 on success and the error code otherwise, as the callers' tests expect.
int Qev_device::send_line(const std::string& line)
{
    return QevSend(handle_, line.data(), static_cast<int>(line.size()));
}

// Every step of a sequence starts here: a long transfer ends between two exchanges once
// set_handle or terminate waits for it.
void Qev_device::send_line_or_throw(const std::string& line)
{
    if (interrupted()) throw xfer_error{QevInvalidHandle};
    if (const int code = send_line(line)) throw xfer_error{code};
}

// Takes state_mutex_ itself, so it must be called with that lock released.
bool Qev_device::interrupted() const
{
    Locker state(state_mutex_);
    return terminating_ || handle_changes_ != 0;
}

// Returns true when the full time has passed and false when terminate or set_handle cut it short.
// wait_for yields the predicate's value, hence the negation; a newly queued command wakes it but
// does not end the pause.
bool Qev_device::pause(std::chrono::milliseconds time)
{
    Locker state(state_mutex_);
    return !queue_changed_.wait_for(state.lock(), time,
                                    [this] { return terminating_ || handle_changes_ != 0; });
}

// Reads until a line comes that does not start with "@", at most max_unsolicited times. If that
// limit or an interruption ends the loop, the last "@" line is what the caller gets.
int Qev_device::receive_answer(std::string& answer)
{
    int code = 0;
    for (int attempt = 0; attempt < max_unsolicited; ++attempt) {
        // Waiting for one more answer after "@" lines is no exchange worth finishing.
        if (attempt > 0 && interrupted()) break;
        int received = 0;
        code =
            QevReceive(handle_, receive_buffer_.data(), max_answer, receive_timeout_ms, &received);
        // The count is used as an index next, so it is forced into 0 to max_answer; the buffer
        // therefore needs max_answer + 1 bytes.
        received = std::clamp(received, 0, max_answer);
        // With nothing received this overwrites position 0, so an "@" left from the previous line
        // cannot keep the loop going.
        receive_buffer_[static_cast<std::size_t>(received)] = '\0';
        // strnlen ends the text at the first zero byte, even if more bytes were received.
        answer.assign(receive_buffer_.data(),
                      strnlen(receive_buffer_.data(), static_cast<std::size_t>(received)));
        write_trace(code, answer);
        // A line that starts with "@" is the device speaking on its own, not the answer.
        if (receive_buffer_[0] != '@') break;
    }
    return code;
}

// Posts the error itself: after false the caller just returns, after true it owes the one
// completion. It does not test for an interruption before sending, so a command already taken
// still gets its exchange.
bool Qev_device::single_exchange(const std::string& line, std::string& answer, int id)
{
    flush();
    int code = send_line(line);
    if (code == 0) code = receive_answer(answer);
    if (code != 0) post(id, code);
    return code == 0;
}

// For use inside a sequence's try block, where the thrown code becomes the result of the
// completion.
void Qev_device::expect_answer(std::string& answer, bool acknowledge)
{
    if (const int code = receive_answer(answer)) throw xfer_error{code};
    if (acknowledge && !acknowledged(answer)) throw xfer_error{xfer_bad_answer};
}

// Line ends are written as "/n" to keep an answer on one trace line; "ok\r\n" shows as 'ok/n/n'.
void Qev_device::write_trace(int code, const std::string& answer)
{
    if (!trace_) return;
    std::ostream& out = *trace_;
    if (code == 0)
        out << "\nrecv: '";
    else
        out << "\nrecv with err " << code << ": '";
    for (char c : answer) {
        if (c == '\r' || c == '\n')
            out << "/n";
        else
            out << c;
    }
    out << '\'';
}

// --- measurement ---

void Qev_device::cmd_measure(int)
{
    std::string answer;
    if (!single_exchange("tr\n", answer, cmpl_measure)) return;
    trim(answer);
    lower_case(answer);
    auto fields = split_fields(answer);
    // Fields past the fourth are ignored, and positions without a field keep the NaN set by
    // measure. The completion still reports 0 then.
    const std::size_t n = std::min<std::size_t>(4, fields.size());
    {
        Locker state(state_mutex_);
        if (trace_) *trace_ << "\ttokens: ";
        for (std::size_t i = 0; i < n; ++i) {
            if (trace_) *trace_ << '\'' << fields[i] << "' ";
            trim(fields[i]);
            measurement_[i] = ToSingle(ParseValue(fields[i]));
            if (trace_) *trace_ << '[' << measurement_[i] << "] ";
        }
    }
    post(cmpl_measure, 0);
}

// --- configuration ---

void Qev_device::cmd_read_tcoef(int channel)
{
    const int id = channel == 1 ? cmpl_read_tcoef1 : cmpl_read_tcoef2;
    std::string answer;
    if (!single_exchange("get_tcoef " + std::to_string(channel) + "\n", answer, id)) return;
    trim(answer);
    auto fields = split_fields(answer);
    {
        Locker state(state_mutex_);
        TCoef& coef = tcoef_read_[static_cast<std::size_t>(channel - 1)];
        // The order is that of the fields in the answer. A short answer leaves the rest empty, as
        // read_tcoef set them, and is not reported as an error.
        std::array<std::string*, 4> targets = {&coef.R0, &coef.A, &coef.B, &coef.C};
        for (std::size_t i = 0; i < std::min<std::size_t>(4, fields.size()); ++i) {
            trim(fields[i]);
            *targets[i] = fields[i];
        }
    }
    post(id, 0);
}

void Qev_device::cmd_write_tcoef(int channel)
{
    TCoef coef;
    {
        // The values are copied under the lock and sent after its release, so no request has to
        // wait for the device.
        Locker state(state_mutex_);
        coef = tcoef_write_[static_cast<std::size_t>(channel - 1)];
    }
    const std::string line = "set_tcoef " + std::to_string(channel) + " " + coef.R0 + " " + coef.A +
                             " " + coef.B + " " + coef.C + "\n";
    std::string answer;
    if (!single_exchange(line, answer, cmpl_write_tcoef)) return;
    post(cmpl_write_tcoef, acknowledged(answer) ? 0 : xfer_bad_answer);
}

void Qev_device::cmd_read_fparam(int)
{
    int result = 0;
    flush();
    try {
        for (int channel = 1; channel <= 2; ++channel) {
            send_line_or_throw("get_fparam " + std::to_string(channel) + "\n");
            std::string answer;
            expect_answer(answer, false);
            trim(answer);
            auto fields = split_fields(answer);
            // A short answer skips this channel and leaves its fields empty, without turning the
            // result into an error.
            if (fields.size() < 2) continue;
            trim(fields[0]);
            trim(fields[1]);
            // Locked only to store one channel. If channel 2 then fails, the values of channel 1
            // stay readable.
            Locker state(state_mutex_);
            (channel == 1 ? fparam_read_.length1 : fparam_read_.length2) = fields[0];
            (channel == 1 ? fparam_read_.threshold1 : fparam_read_.threshold2) = fields[1];
        }
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_read_fparam, result);
}

void Qev_device::cmd_write_fparam(int)
{
    FParam param;
    {
        Locker state(state_mutex_);
        param = fparam_write_;
    }
    int result = 0;
    flush();
    try {
        // The channels are written one after the other, so an error on the second comes after the
        // first was already acknowledged.
        for (int channel = 1; channel <= 2; ++channel) {
            const std::string& length = channel == 1 ? param.length1 : param.length2;
            const std::string& threshold = channel == 1 ? param.threshold1 : param.threshold2;
            send_line_or_throw("set_fparam " + std::to_string(channel) + " " + length + " " +
                               threshold + "\n");
            std::string answer;
            expect_answer(answer, true);
        }
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_write_fparam, result);
}

void Qev_device::cmd_read_options(int)
{
    int result = 0;
    flush();
    try {
        for (std::size_t i = 0; i < setting_words.size(); ++i) {
            send_line_or_throw(std::string(setting_words[i]) + "\n");
            std::string answer;
            expect_answer(answer, false);
            trim(answer);
            // Taken after the exchange, since holding it across send_line_or_throw would clash
            // with the lock inside interrupted.
            Locker state(state_mutex_);
            *fields_of(options_read_)[i] = answer;
        }
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_read_options, result);
}

void Qev_device::cmd_write_options(int)
{
    Qev_options options;
    {
        Locker state(state_mutex_);
        options = options_write_;
    }
    int result = 0;
    flush();
    try {
        // These point into the local copy, so a write_options call during the transfer cannot mix
        // old and new values.
        const auto values = fields_of(options);
        for (std::size_t i = 0; i < setting_words.size(); ++i) {
            send_line_or_throw(std::string(setting_words[i]) + " " + *values[i] + "\n");
            std::string answer;
            expect_answer(answer, true);
        }
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_write_options, result);
}

void Qev_device::cmd_read_rcoef(int)
{
    std::string answer;
    if (!single_exchange("get_rcoef\n", answer, cmpl_read_rcoef)) return;
    trim(answer);
    auto fields = split_fields(answer);
    {
        Locker state(state_mutex_);
        std::array<std::string*, 2> targets = {&rcoef_read_.k, &rcoef_read_.b};
        for (std::size_t i = 0; i < std::min<std::size_t>(2, fields.size()); ++i) {
            trim(fields[i]);
            *targets[i] = fields[i];
        }
    }
    post(cmpl_read_rcoef, 0);
}

void Qev_device::cmd_write_rcoef(int)
{
    RCoef coef;
    {
        Locker state(state_mutex_);
        coef = rcoef_write_;
    }
    int result = 0;
    flush();
    try {
        // Goes through the throwing path although it is a single line, so a pending set_handle
        // stops it before anything is sent.
        send_line_or_throw("set_rcoef " + coef.k + " " + coef.b + "\n");
        std::string answer;
        expect_answer(answer, true);
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_write_rcoef, result);
}

void Qev_device::cmd_correct_rref(int point)
{
    std::string resistance;
    {
        Locker state(state_mutex_);
        resistance = rref_[static_cast<std::size_t>(point - 1)];
    }
    int result = 0;
    flush();
    try {
        // Point 1 is sent as 0 and point 2 as 1.
        send_line_or_throw("rclb " + std::to_string(point - 1) + " " + resistance + "\n");
        std::string answer;
        expect_answer(answer, true);
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_correct_rref, result);
}

// --- device log ---

void Qev_device::cmd_read_log(int)
{
    int result = 0;
    flush();
    try {
        send_line_or_throw("log count\n");
        std::string answer;
        expect_answer(answer, false);
        const auto parsed = parse_log_count(answer);
        if (!parsed) throw xfer_error{xfer_bad_answer};
        const long long count = *parsed;

        // Rounds up so that a partial last range is fetched too: if log_range were 100, a count of
        // 250 would give 3 chunks of 100, 100 and 50.
        const long long chunks = (count + log_range - 1) / log_range;
        const float step = chunks > 0 ? 100.0f / static_cast<float>(chunks) : 0.0f;
        // Starting at 1 keeps each progress value at -1 or lower, distinct from the 0 that reports
        // success under the same id. Four chunks post -26, -51, -76 and -101.
        float progress = 1.0f;
        long long start = 0;
        long long remaining = count;
        for (long long chunk = 0; chunk < chunks; ++chunk) {
            const long long n = std::min<long long>(log_range, remaining);
            // Records count from 1 and the range includes its end: start 100 with n 50 asks for
            // 101 to 150.
            send_line_or_throw("log range " + std::to_string(start + 1) + " " +
                               std::to_string(start + n) + "\n");
            expect_answer(answer, false);
            // Checked before the text is appended, so an oversized answer never enters log_.
            if (!log_range_fits(answer, n)) throw xfer_error{xfer_bad_answer};
            // Drops the extra newline at the end of a range, which would show as a blank line
            // inside the joined log.
            if (answer.size() > 1 && answer.ends_with("\n\n")) answer.pop_back();
            {
                Locker state(state_mutex_);
                log_ += answer;
            }
            remaining -= n;
            start += n;
            progress += step;
            post(cmpl_read_log, progress_value(progress));
        }
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_read_log, result);
}

void Qev_device::cmd_clear_log(int)
{
    std::string answer;
    if (!single_exchange("log clr\n", answer, cmpl_clear_log)) return;
    post(cmpl_clear_log, acknowledged(answer) ? 0 : xfer_bad_answer);
}

// --- script ---

void Qev_device::cmd_script_info(int)
{
    std::string answer;
    if (!single_exchange("script info\n", answer, cmpl_script_info)) return;
    trim(answer);
    const auto fields = split_fields(answer);
    // Tested before the lock and the store, so a short answer leaves the previous script_info_ in
    // place.
    if (fields.size() < 3) return post(cmpl_script_info, xfer_bad_answer);
    {
        Locker state(state_mutex_);
        script_info_ = {fields[0], fields[1], fields[2]};
    }
    post(cmpl_script_info, 0);
}

void Qev_device::cmd_run_script(int start)
{
    std::string answer;
    if (!single_exchange(start ? "script start\n" : "script stop\n", answer, cmpl_run_script))
        return;
    trim(answer);
    lower_case(answer);
    // Finding "ok" anywhere is enough here, whereas acknowledged wants the whole answer to match.
    post(cmpl_run_script, answer.find("ok") != std::string::npos ? 0 : xfer_bad_answer);
}

void Qev_device::cmd_pass_to_script(int)
{
    std::string command;
    {
        Locker state(state_mutex_);
        command = script_command_;
    }
    flush();
    // This first error is posted directly, because send_line returns its code instead of throwing.
    if (const int code = send_line("script pass " + command + "\n"))
        return post(cmpl_pass_to_script, code);
    int result = 0;
    try {
        std::string answer;
        expect_answer(answer, true);
        std::string reply;
        // Two answers belong to this command: the acknowledgement, then the script's own reply,
        // which is stored untrimmed.
        if (const int code = receive_answer(reply)) throw xfer_error{code};
        Locker state(state_mutex_);
        script_reply_ = reply;
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_pass_to_script, result);
}

// The running test: the untrimmed state answer must have exactly three fields, the second an
// integer other than 0; anything else counts as stopped.
bool Qev_device::script_running()
{
    send_line_or_throw("script info\n");
    std::string answer;
    expect_answer(answer, false);
    return answer_says_running(answer);
}

// Must run inside a try block, since it reports failure by throwing. An acknowledged stop does not
// yet mean that the script has ended, so the state is polled up to stop_polls times, with a pause
// before each query.
void Qev_device::stop_and_wait()
{
    send_line_or_throw("script stop\n");
    std::string answer;
    expect_answer(answer, true);
    for (int poll = 0; poll < stop_polls; ++poll) {
        // The pause ends early for set_handle or terminate, and the command then finishes with the
        // same code as an interrupted send.
        if (!pause(std::chrono::milliseconds(stop_poll_ms))) throw xfer_error{QevInvalidHandle};
        if (!script_running()) return;
    }
    throw xfer_error{xfer_cannot_stop_script};
}

void Qev_device::cmd_read_script(int)
{
    int result = 0;
    flush();
    try {
        send_line_or_throw("script info\n");
        std::string answer;
        expect_answer(answer, false);
        const auto parsed = parse_script_size(answer);
        if (!parsed) throw xfer_error{xfer_bad_answer};
        const long long size = *parsed;

        // Rounded up as for the log. A size of 0 gives no chunks, so the command posts 0 at once
        // with an empty script.
        const long long chunks = (size + script_chunk - 1) / script_chunk;
        const float step = chunks > 0 ? 100.0f / static_cast<float>(chunks) : 0.0f;
        float progress = 1.0f;
        long long offset = 0;
        long long remaining = size;
        for (long long chunk = 0; chunk < chunks; ++chunk) {
            const long long n = std::min<long long>(script_chunk, remaining);
            // Offsets count from 0, and the second number is where the next request begins: were
            // script_chunk 64, a size of 100 would ask for 0 64 and then 64 100.
            send_line_or_throw("script data " + std::to_string(offset) + " " +
                               std::to_string(offset + n) + "\n");
            expect_answer(answer, false);
            {
                Locker state(state_mutex_);
                append_script_chunk(answer, static_cast<std::size_t>(n), script_read_);
            }
            remaining -= n;
            offset += n;
            progress += step;
            post(cmpl_read_script, progress_value(progress));
        }
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_read_script, result);
}

void Qev_device::cmd_write_script(int)
{
    std::vector<std::uint8_t> bytes;
    {
        Locker state(state_mutex_);
        bytes = script_write_;
    }
    int result = 0;
    flush();
    try {
        // The script must have stopped before its memory is erased or written; if it does not, the
        // exception skips everything below.
        stop_and_wait();
        std::string answer;
        // Handled apart because an empty script has no pages, and the step below would divide by
        // 0.
        if (bytes.empty()) {
            send_line_or_throw("script erase\n");
            expect_answer(answer, true);
            return post(cmpl_write_script, 0);
        }

        send_line_or_throw("script pcount\n");
        expect_answer(answer, false);
        const auto page_count = parse_flash_parameter(answer);
        send_line_or_throw("script psize\n");
        expect_answer(answer, false);
        const auto page_size = parse_flash_parameter(answer);
        if (!page_count || !page_size) throw xfer_error{xfer_flash_params_unknown};

        // The capacity is computed in 64 bits: a 32-bit product can wrap around and let a
        // script that does not fit pass the check.
        const std::uint64_t size = bytes.size();
        // Also guards the divisions below: a page size of 0 gives a capacity of 0, which the
        // non-empty script exceeds.
        if (size > std::uint64_t{*page_count} * *page_size) throw xfer_error{xfer_script_too_large};

        // Rounds up for a partly filled last page: 1000 bytes in pages of 256 need 4 pages, the
        // last holding 232 bytes.
        const std::uint64_t pages = (size + *page_size - 1) / *page_size;
        const float step = 100.0f / static_cast<float>(pages);
        float progress = 1.0f;
        std::size_t position = 0;
        std::uint64_t remaining = size;
        static constexpr char hex[] = "0123456789abcdef";
        for (std::uint64_t page = 0; page < pages; ++page) {
            send_line_or_throw("script pbegin\n");
            expect_answer(answer, true);
            std::uint64_t left = std::min<std::uint64_t>(*page_size, remaining);
            remaining -= left;
            // A page is sent in lines of at most script_line bytes, each acknowledged before the
            // next. position runs on across pages, so the bytes go out in one unbroken sequence.
            while (left > 0) {
                const std::uint64_t k = std::min<std::uint64_t>(script_line, left);
                std::string line = "script pdata";
                for (std::uint64_t i = 0; i < k; ++i) {
                    const std::uint8_t byte = bytes[position++];
                    line += ' ';
                    line += hex[byte >> 4];
                    line += hex[byte & 0x0f];
                }
                line += '\n';
                left -= k;
                send_line_or_throw(line);
                expect_answer(answer, true);
            }
            // Page numbers start at 0, and a page is stored only after all its data lines were
            // acknowledged.
            send_line_or_throw("script pstore " + std::to_string(page) + "\n");
            expect_answer(answer, true);
            progress += step;
            post(cmpl_write_script, progress_value(progress));
        }
        // Sent last, with the exact byte count rather than the page total. An error in any earlier
        // step leaves this line unsent.
        send_line_or_throw("script pfix " + std::to_string(size) + "\n");
        expect_answer(answer, true);
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_write_script, result);
}

void Qev_device::cmd_erase_script(int)
{
    int result = 0;
    flush();
    try {
        // As for writing, the script has to be stopped first; a failure to stop is posted and
        // nothing is erased.
        stop_and_wait();
        send_line_or_throw("script erase\n");
        std::string answer;
        expect_answer(answer, true);
    } catch (const xfer_error& e) {
        result = e.code;
    }
    post(cmpl_erase_script, result);
}

}  // namespace core
