// SPDX-License-Identifier: GPL-3.0-or-later
// libqev through its exports on a real Linux kernel, inside the test VM (run_in_vm.sh): the
// thermometer is a USB gadget (usb_gadget.h), so the kernel's usbhid, hid-generic and hidraw
// drivers, its per-reader report queues, its blocking USB writes, POLLHUP on a node whose
// device went, and udevd's events are all real; what umockdev cannot show.
//
// KernelUsb runs while udevd runs (the library's monitor hears every change); WithoutUdevd
// runs after udevd was stopped and its run folder removed, as in a container or a minimal
// system, where only the node itself tells that a device went.
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib_handlers.h"
#include "usb_gadget.h"

namespace qev_test {
namespace {

using Clock = std::chrono::steady_clock;
using Handles = std::vector<QevHandle>;

// What hidraw keeps for one open file that does not read: a ring of 64 slots, one of which
// always stays free (drivers/hid/hidraw.c).
constexpr std::size_t kernelQueueReports = 63;
// Payload bytes of one input report of the thermometer.
constexpr std::size_t reportPayload = 60;
// A call that does not wait for a stalled device returns well within this.
constexpr auto prompt = 1s;
// What "at once" means for noticing a removal: the kernel tells it when it happens.
constexpr std::chrono::milliseconds noticed = 3s;

pid_t currentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Whether a thread of this process waits in the kernel in a function whose name contains
// `what` (the caller's own, or one the library writes or reads on).
bool someThreadWaitsIn(std::string_view what)
{
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        const auto thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
        if (kernelWaitOf(thread).find(what) != std::string::npos) return true;
    }
    return false;
}

bool udevdRuns()
{
    return std::filesystem::exists("/run/udev/control");
}

QevResult send(QevHandle handle, std::string_view text)
{
    return QevSend(handle, text.data(), static_cast<int>(text.size()));
}

struct Received
{
    QevResult result;
    std::string bytes;  // what the receive copied, as far as its count says
};

Received receive(QevHandle handle, int timeoutMs)
{
    std::string buffer(65536, '\0');
    int count = 0;
    const QevResult result =
        QevReceive(handle, buffer.data(), static_cast<int>(buffer.size()), timeoutMs, &count);
    buffer.resize(static_cast<std::size_t>(std::clamp(count, 0, 65536)));
    return {result, buffer};
}

Received ask(QevHandle handle, std::string_view line, int timeoutMs = 10000)
{
    const QevResult sent = send(handle, std::string(line) + "\n");
    if (sent != QevOk) return {sent, {}};
    return receive(handle, timeoutMs);
}

// The answer the thermometer gives to a line that does not change its state, as the library
// must deliver it: the answer lines, without the end byte.
std::string answerOf(sim::Thermometer& model, std::string_view line)
{
    std::string answer;
    for (const auto& part : model.execute(line)) answer += part;
    return answer;
}

// Input reports an answer takes on the wire, its end byte included.
std::size_t reportsOf(const std::string& answer)
{
    return (answer.size() + 1 + reportPayload - 1) / reportPayload;
}

// A thermometer whose log is full, so that "log range 1 1000" answers about 15 kB.
sim::ThermometerOptions withFullLog()
{
    sim::ThermometerOptions options;
    for (int i = 0; i < 1000; ++i)
        options.initialLog.push_back({20.0 + i * 0.001, 30.0 - i * 0.001, 3});
    return options;
}

// Runs a call on a thread of its own, so that the test can look at it while it waits.
template <class Result>
class Background
{
public:
    explicit Background(std::function<Result()> call)
        : thread_([this, call = std::move(call)] {
              threadId_ = currentThreadId();
              result_ = call();
              finished_ = Clock::now();
          })
    {
    }
    ~Background()
    {
        if (thread_.joinable()) thread_.join();
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Waits until the call waits for input: in poll() on the node, or on a futex where a
    // read thread of the library hands it the input.
    bool waitsForInput()
    {
        return eventually([&] {
            if (threadId_ == 0) return false;
            const std::string where = kernelWaitOf(threadId_);
            return where.find("poll") != std::string::npos ||
                   where.find("futex") != std::string::npos;
        });
    }
    // The call's result, once it has returned.
    Result get()
    {
        thread_.join();
        return result_;
    }
    // When the call returned; valid after get().
    Clock::time_point finished() const { return finished_; }

private:
    std::atomic<pid_t> threadId_{0};
    Result result_{};
    Clock::time_point finished_;
    std::thread thread_;  // last: started once the rest exists
};

struct ProgramRun
{
    int exitCode;
    std::string output;  // standard output and standard error
};

ProgramRun runQevctl(const std::string& arguments)
{
    const char* qevctl = std::getenv("QEVCTL");
    const std::string command = std::string(qevctl ? qevctl : "qevctl") + " " + arguments + " 2>&1";
    ProgramRun run{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        run.output.append(chunk, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string lineWith(const std::string& text, const std::string& word)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find(word) != std::string::npos) return line;
        start = end + 1;
    }
    return {};
}

class KernelUsbBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = gadgetsUnavailable())
            GTEST_SKIP() << "runs inside the test VM of tests/kernel/run_in_vm.sh: " << *why;
        ::unsetenv("QEV_BACKEND");  // hidraw
        installRecorders();
    }

    void TearDown() override
    {
        QevDeinit();  // closes every node before the gadgets go
        gadgets_.clear();
        removeRecorders();
    }

    UsbGadget& gadget(const std::string& serial, int udc, sim::ThermometerOptions options = {})
    {
        gadgets_.push_back(
            std::make_unique<UsbGadget>(GadgetStrings{.serial = serial}, udc, std::move(options)));
        return *gadgets_.back();
    }

    // Waits until QevEnumerate has announced the thermometer with this serial number.
    static QevHandle announced(const std::wstring& serial)
    {
        QevHandle handle = 0;
        eventually([&] {
            QevEnumerate();
            handle = QevCheckoutBySerialNumber(serial.c_str());
            return handle != 0;
        });
        return handle;
    }

    // Plugs the gadget and waits until the library announces it; a first exchange has the
    // library open its node for use. 0 when either fails.
    static QevHandle connect(UsbGadget& thermometer)
    {
        thermometer.plug();
        const std::string& serial = thermometer.strings().serial;
        const QevHandle handle = announced(std::wstring(serial.begin(), serial.end()));
        if (handle == 0) {
            ADD_FAILURE() << "the gadget " << serial << " at " << thermometer.hostNode()
                          << " was not announced";
            return 0;
        }
        const auto first = ask(handle, "time sample");
        if (first.result != QevOk) {
            ADD_FAILURE() << "the first exchange with " << serial << " gave " << first.result;
            return 0;
        }
        return handle;
    }

    // Pulls the gadget while a receive waits on it for its 20 s: the receive must end at once
    // with QevApiError, nothing copied.
    static void expectUnplugEndsAWaitingReceive(UsbGadget& thermometer, QevHandle handle)
    {
        Background<Received> waiting([&] { return receive(handle, 20000); });
        ASSERT_TRUE(waiting.waitsForInput());
        const auto pulled = Clock::now();
        thermometer.unplug();
        const auto got = waiting.get();
        EXPECT_EQ(got.result, QevApiError);
        EXPECT_TRUE(got.bytes.empty());
        EXPECT_LT(waiting.finished() - pulled, 3s) << "the receive waited on after the device went";
    }

    std::vector<std::unique_ptr<UsbGadget>> gadgets_;
};

class KernelUsb : public KernelUsbBase
{
protected:
    void SetUp() override
    {
        KernelUsbBase::SetUp();
        if (IsSkipped()) return;
        if (!udevdRuns()) GTEST_SKIP() << "needs udevd (the VM's first phase)";
        ASSERT_TRUE(QevInit());
    }
};

class WithoutUdevd : public KernelUsbBase
{
protected:
    void SetUp() override
    {
        KernelUsbBase::SetUp();
        if (IsSkipped()) return;
        if (udevdRuns()) GTEST_SKIP() << "needs a system without udevd (the VM's second phase)";
    }
};

TEST_F(KernelUsb, FindsTheThermometerAmongUsbHidDevices)
{
    UsbGadget& thermometer = gadget("K1", 0);
    UsbGadget other(GadgetStrings{.manufacturer = "acme", .serial = "X1"}, 1);
    thermometer.plug();
    other.plug();

    const QevHandle handle = announced(L"K1");
    ASSERT_NE(handle, 0) << "the gadget at " << thermometer.hostNode() << " was not announced";
    EXPECT_TRUE(QevIsHandleValid(handle));
    EXPECT_EQ(serialOf(handle), L"K1");
    EXPECT_EQ(QevCheckoutBySerialNumber(L"X1"), 0) << "another maker's device is no thermometer";
    const auto again = enumerate();
    EXPECT_TRUE(again.plugged.empty());
    EXPECT_EQ(again.enumerated, (Handles{handle})) << "one thermometer, announced once";
}

TEST_F(KernelUsb, ExchangesAnswersOfOneToManyReports)
{
    UsbGadget& thermometer = gadget("K1", 0);
    const QevHandle handle = connect(thermometer);
    ASSERT_NE(handle, 0);

    struct Case
    {
        std::string line;
        std::size_t reports;  // input reports of the answer
    };
    const std::vector<Case> cases = {
        {"time sample", 1},
        {"script data 0 20", 2},     // 61 bytes and the end byte
        {"script data 0 1024", 52},  // 3 kB: hex bytes of the flash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string expected = answerOf(thermometer.model(), c.line);
        EXPECT_EQ(reportsOf(expected), c.reports);
        const auto got = ask(handle, c.line);
        EXPECT_EQ(got.result, QevOk);
        EXPECT_EQ(got.bytes, expected);
    }
    const auto measured = ask(handle, "tr");
    EXPECT_EQ(measured.result, QevOk);
    EXPECT_TRUE(std::regex_match(measured.bytes, std::regex(R"((-?\d+\.\d+ ){3}-?\d+\.\d+\r\n)")))
        << measured.bytes;
}

TEST_F(KernelUsb, UnplugEndsAWaitingReceiveAtOnceAndReplugGetsANewHandle)
{
    UsbGadget& thermometer = gadget("K1", 0);
    const QevHandle first = connect(thermometer);
    ASSERT_NE(first, 0);

    const int changes = Events::get().changes();
    expectUnplugEndsAWaitingReceive(thermometer, first);

    EXPECT_TRUE(eventually([&] { return Events::get().changes() > changes; }))
        << "udevd's event reached the device-change handler";
    EXPECT_FALSE(QevIsHandleValid(first));
    EXPECT_EQ(send(first, "tr\n"), QevInvalidHandle);
    EXPECT_EQ(enumerate().unplugged, (Handles{first}));

    thermometer.plug();
    const QevHandle second = announced(L"K1");
    EXPECT_GT(second, first) << "a replug is a new connection";
    EXPECT_TRUE(QevIsHandleValid(second));
    const auto answer = ask(second, "get_tcoef 1");
    EXPECT_EQ(answer.result, QevOk);
    EXPECT_EQ(answer.bytes, answerOf(thermometer.model(), "get_tcoef 1"));
}

// The kernel hands every input report to every open file of a hidraw node: a second program
// on a thermometer would read the first one's answers and have its own read there. While this
// process holds the thermometer, qevctl must find it busy and send nothing.
TEST_F(KernelUsb, SecondProgramFindsTheThermometerBusyAndTakesNoAnswer)
{
    UsbGadget& thermometer = gadget("K1", 0);
    const QevHandle handle = connect(thermometer);
    ASSERT_NE(handle, 0);
    const std::size_t reportsBefore = thermometer.outputReports();

    const auto listed = runQevctl("list");
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    const std::string row = lineWith(listed.output, "K1");
    EXPECT_NE(row.find("busy"), std::string::npos) << listed.output;
    EXPECT_NE(row.find(std::to_string(::getpid())), std::string::npos)
        << "the holder's pid: " << listed.output;

    const auto measured = runQevctl("-d K1 measure -n 1");
    EXPECT_EQ(measured.exitCode, 2) << measured.output;
    EXPECT_NE(measured.output.find("busy"), std::string::npos) << measured.output;
    EXPECT_EQ(thermometer.outputReports(), reportsBefore) << "qevctl wrote to the thermometer";

    // Whatever the other program made the thermometer say would be queued here too.
    const auto stray = receive(handle, 300);
    EXPECT_EQ(stray.result, QevTimeout);
    EXPECT_EQ(stray.bytes, "") << "another program's answer reached this one";
    const auto answer = ask(handle, "get_tcoef 1");
    EXPECT_EQ(answer.bytes, answerOf(thermometer.model(), "get_tcoef 1"));
}

// A second reader of a hidraw node, beside the library: the kernel hands it a copy of every
// input report. Counting, it reads them as they come on a thread of its own, and once it has
// one, the library's open file has been offered it too; idle, it reads nothing until asked.
class RawReader
{
public:
    RawReader(const std::string& node, bool counting)
        : fd_(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (counting && fd_ >= 0) thread_ = std::thread([this] { count(); });
    }
    ~RawReader()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    bool opened() const { return fd_ >= 0; }
    bool waitForReports(std::size_t total)
    {
        return eventually([&] { return reports_ >= total; }, 30s);
    }
    // Reads what the kernel has queued for this reader.
    std::size_t takeQueued()
    {
        std::size_t queued = 0;
        std::uint8_t report[64];
        while (::read(fd_, report, sizeof report) > 0) ++queued;
        return queued;
    }

private:
    void count()
    {
        while (!stop_) {
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0) continue;
            if ((readable.revents & (POLLERR | POLLHUP)) != 0) return;
            reports_ += takeQueued();
        }
    }

    const int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> reports_{0};
    std::thread thread_;
};

// hidraw keeps 63 reports per open file. A receive that reads as the reports come gets an
// answer of any length; input nobody reads meanwhile is cut at the queue's limit, so what is
// left of it must never pass for an answer, and a flush clears it for the next exchange.
TEST_F(KernelUsb, KernelQueueLimitCutsOnlyWhatNobodyReads)
{
    UsbGadget& thermometer = gadget("K1", 0, withFullLog());
    const QevHandle handle = connect(thermometer);
    ASSERT_NE(handle, 0);
    const std::string line = "log range 1 1000";
    const std::string log = answerOf(thermometer.model(), line);
    const std::size_t reports = reportsOf(log);
    ASSERT_GT(reports, 3 * kernelQueueReports);

    const auto whole = ask(handle, line);
    EXPECT_EQ(whole.result, QevOk);
    EXPECT_EQ(whole.bytes.size(), log.size());
    EXPECT_TRUE(whole.bytes == log) << "the answer read as it came is whole";

    RawReader counter(thermometer.hostNode(), true);
    RawReader idle(thermometer.hostNode(), false);
    ASSERT_TRUE(counter.opened() && idle.opened());
    ASSERT_EQ(send(handle, line + "\n"), QevOk);
    ASSERT_TRUE(counter.waitForReports(reports)) << "the answer did not reach the host";
    EXPECT_EQ(idle.takeQueued(), kernelQueueReports) << "hidraw's queue per open file";

    const auto cut = receive(handle, 300);
    EXPECT_EQ(cut.result, QevTimeout) << "the end of the answer was lost: it never ends";
    EXPECT_EQ(cut.bytes, log.substr(0, kernelQueueReports * reportPayload));

    ASSERT_EQ(send(handle, line + "\n"), QevOk);
    ASSERT_TRUE(counter.waitForReports(2 * reports));
    EXPECT_EQ(QevFlushInputQueue(handle), QevOk);
    const auto next = ask(handle, "get_tcoef 1");
    EXPECT_EQ(next.result, QevOk);
    EXPECT_EQ(next.bytes, answerOf(thermometer.model(), "get_tcoef 1"))
        << "nothing of the cut answer is left before the next one";
}

// On real USB a write to a device that takes no output waits in the kernel for the USB
// transfer until usbhid's 5 s time-out; O_NONBLOCK does not apply. Only calls on that device
// may wait for it. Meanwhile the kernel also holds up every open() of any hidraw node (hidraw's
// table lock, which the write holds shared and open takes exclusively): a call that opened a
// node, of this device or another, would wait the 5 s too, so none of these may open one.
TEST_F(KernelUsb, DeviceThatStopsTakingOutputHoldsUpNoOtherCall)
{
    UsbGadget& stalled = gadget("K1", 0);
    UsbGadget& other = gadget("K2", 1);
    const QevHandle hung = connect(stalled);
    const QevHandle fine = connect(other);
    ASSERT_NE(hung, 0);
    ASSERT_NE(fine, 0);

    stalled.setTakingOutput(false);
    // Ten reports: f_hid's queued requests take the first few, the next one waits on the wire.
    Background<QevResult> writing([&] { return send(hung, std::string(600, 'x')); });
    ASSERT_TRUE(eventually([] { return someThreadWaitsIn("usb_start_wait_urb"); }))
        << "the write never waited on USB";

    const std::string factors = answerOf(other.model(), "get_tcoef 1");
    struct Call
    {
        std::string name;
        std::function<void()> run;
    };
    const std::vector<Call> calls = {
        {"QevIsHandleValid on the stalled device", [&] { EXPECT_TRUE(QevIsHandleValid(hung)); }},
        {"QevEnumerate", [] { QevEnumerate(); }},
        {"QevCheckoutBySerialNumber", [&] { EXPECT_EQ(QevCheckoutBySerialNumber(L"K2"), fine); }},
        {"QevGetSerialNumber on the other device", [&] { EXPECT_EQ(serialOf(fine), L"K2"); }},
        {"an exchange with the other device",
         [&] { EXPECT_EQ(ask(fine, "get_tcoef 1").bytes, factors); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        const auto start = Clock::now();
        call.run();
        EXPECT_LT(Clock::now() - start, prompt) << "waited on the stalled write";
    }
    EXPECT_TRUE(someThreadWaitsIn("usb_start_wait_urb"))
        << "the stall ended before the calls could show anything";

    EXPECT_NE(writing.get(), QevOk) << "the device never took the message";
    EXPECT_TRUE(QevIsHandleValid(hung)) << "a write that timed out is no unplug";
    stalled.setTakingOutput(true);
    EXPECT_TRUE(eventually([] { return !someThreadWaitsIn("usb_start_wait_urb"); }))
        << "the write still waits on USB although the device takes output again";
    // The device got the first reports of the line: the line feed ends it (and its error).
    const auto ended = ask(hung, "");
    EXPECT_EQ(ended.result, QevOk);
    EXPECT_EQ(ended.bytes, "error: unknown command\r\n");
    const auto next = ask(hung, "get_tcoef 1");
    EXPECT_EQ(next.result, QevOk);
    EXPECT_EQ(next.bytes, answerOf(stalled.model(), "get_tcoef 1"));
}

// Without udevd no event tells the library of an unplug: a read that finds POLLHUP or EIO, or
// a write that finds ENODEV, must count as one.
TEST_F(WithoutUdevd, RemovalIsNoticedFromTheNodeItself)
{
    UsbGadget& reading = gadget("K1", 0);
    UsbGadget& idle = gadget("K2", 1);
    reading.plug();
    idle.plug();
    const std::string idleNode = idle.hostNode();
    ASSERT_TRUE(QevInit());
    const auto first = enumerate();
    ASSERT_EQ(first.plugged.size(), 2u);
    const QevHandle k1 = QevCheckoutBySerialNumber(L"K1");
    const QevHandle k2 = QevCheckoutBySerialNumber(L"K2");
    ASSERT_EQ(ask(k1, "time sample").result, QevOk);
    ASSERT_EQ(ask(k2, "time sample").result, QevOk);

    {
        SCOPED_TRACE("a write finds the device gone");
        const int changes = Events::get().changes();
        idle.unplug();
        EXPECT_NE(send(k2, "tr\n"), QevOk);
        EXPECT_TRUE(eventually([&] { return !QevIsHandleValid(k2); }, noticed))
            << "the failed write did not count as an unplug";
        EXPECT_TRUE(eventually([&] { return Events::get().changes() > changes; }, noticed))
            << "no device-change handler: the program is never told";
        EXPECT_EQ(enumerate().unplugged, (Handles{k2}));

        // Another thermometer takes the node the gone one had.
        UsbGadget& newcomer = gadget("K3", 1);
        newcomer.plug();
        EXPECT_EQ(newcomer.hostNode(), idleNode)
            << "the kernel frees a node's number once its last open file is closed: the "
               "library still holds the gone device's node";
        EXPECT_EQ(send(k2, "tr\n"), QevInvalidHandle);
        EXPECT_EQ(newcomer.outputReports(), 0u) << "the old handle reached the new thermometer";
    }
    {
        SCOPED_TRACE("a waiting read finds the device gone");
        const int changes = Events::get().changes();
        expectUnplugEndsAWaitingReceive(reading, k1);
        EXPECT_TRUE(eventually([&] { return !QevIsHandleValid(k1); }, noticed))
            << "the hang-up did not count as an unplug";
        EXPECT_TRUE(eventually([&] { return Events::get().changes() > changes; }, noticed));
        EXPECT_EQ(enumerate().unplugged, (Handles{k1}));
    }
}

}  // namespace
}  // namespace qev_test
