// SPDX-License-Identifier: GPL-3.0-or-later
// libqev through its exports over the hidraw backend, against emulated hidraw thermometers
// (umockdev): discovery and report lengths, exchanges, flushing, the data path, hot-plug,
// nodes that refuse read/write and nodes that vanish during a receive.
//
// Reached here: the listing and identities, strings from the USB parent, attributes and
// report lengths from the open node (ioctls) and from sysfs (query-only), writes, reads of
// reports without id, flushing, the read thread's timed reads, the monitor's add and remove
// events, reads and writes failing once a node is gone.
// Out of the emulation's reach (see also hidraw_testbed.h): poll() (a node always polls
// readable, so waiting in poll, POLLHUP/POLLERR of a vanished node and the wait for room after
// EAGAIN on a write are never taken; a vanished node shows through read and write errors),
// separate input queues per descriptor (one queue per device here), a monitor socket that
// overruns or cannot be opened, EINTR, and the moment between a node's creation and udev's
// permission rule.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hidraw_testbed.h"
#include "lib_handlers.h"

namespace qev_test {
namespace {

using Handles = std::vector<QevHandle>;

// The thermometer's descriptor with 32-byte reports (33 bytes with the report id).
Bytes narrowReportDescriptor()
{
    Bytes descriptor = thermometerReportDescriptor();
    std::replace(descriptor.begin(), descriptor.end(), std::uint8_t{0x40}, std::uint8_t{0x20});
    return descriptor;
}

HidDeviceSpec thermometerSpec(std::optional<std::string> serial)
{
    HidDeviceSpec spec;
    spec.serial = std::move(serial);
    return spec;
}

// The output reports a message must become on a device with output reports of `length`
// bytes: id 0, payload length, two zero bytes, payload, zero padding.
std::vector<Bytes> outputReports(std::string_view message, std::size_t length)
{
    const std::size_t capacity = length - 5;
    std::vector<Bytes> reports;
    for (std::size_t offset = 0; offset < message.size(); offset += capacity) {
        const std::size_t n = std::min(capacity, message.size() - offset);
        Bytes report = {0, static_cast<std::uint8_t>(n & 0xff), static_cast<std::uint8_t>(n >> 8),
                        0, 0};
        report.insert(report.end(), message.begin() + static_cast<std::ptrdiff_t>(offset),
                      message.begin() + static_cast<std::ptrdiff_t>(offset + n));
        report.resize(length, 0);
        reports.push_back(std::move(report));
    }
    return reports;
}

// The ids of the process's threads now.
std::set<std::string> processThreads()
{
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename());
    return ids;
}

bool includes(const std::set<std::string>& outer, const std::set<std::string>& inner)
{
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

// Each test builds its own testbed before the library's instance and removes it after.
class HidrawExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = HidrawTestbed::unavailableReason()) GTEST_SKIP() << *why;
        ::setenv("QEV_BACKEND", "hidraw", 1);
        installRecorders();
        bed_ = std::make_unique<HidrawTestbed>();
    }

    void TearDown() override
    {
        QevDeinit();  // closes every node before the testbed goes
        bed_.reset();
        removeRecorders();
    }

    static void start() { ASSERT_TRUE(QevInit()); }

    // Plugs a thermometer while the library runs and announces it; returns its handle.
    QevHandle announce(const std::string& serial)
    {
        afterChange([&] { return bed_->plugThermometer(serial); });
        const auto result = enumerate();
        EXPECT_EQ(result.plugged.size(), 1u);
        return result.plugged.empty() ? 0 : result.plugged.front();
    }

    void hotUnplug(const std::string& name)
    {
        afterChange([&] {
            bed_->unplug(name);
            return 0;
        });
    }

    static QevResult send(QevHandle handle, std::string_view text)
    {
        return QevSend(handle, text.data(), static_cast<int>(text.size()));
    }

    struct Received
    {
        QevResult result;
        std::string bytes;  // what the receive copied, as far as `count` says
        int count;
        bool bufferUntouched;
    };
    static Received receive(QevHandle handle, int timeoutMs = 5000)
    {
        std::string buffer(4096, '#');
        int count = -1;
        const auto result =
            QevReceive(handle, buffer.data(), static_cast<int>(buffer.size()), timeoutMs, &count);
        const auto copied = static_cast<std::size_t>(std::clamp(count, 0, 4096));
        const bool untouched =
            std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == '#'; });
        return {result, buffer.substr(0, copied), count, untouched};
    }

    std::unique_ptr<HidrawTestbed> bed_;
};

TEST_F(HidrawExports, FindsExactlyTheThermometersWithSerialsAndReportLengths)
{
    HidDeviceSpec shouting = thermometerSpec("\xCE\xA9-7");  // "Ω-7" in UTF-8
    shouting.manufacturer = "SOLVEK";
    shouting.product = "QEV Thermometer";
    shouting.reportDescriptor = narrowReportDescriptor();
    HidDeviceSpec trailingSpace = thermometerSpec("TS");
    trailingSpace.manufacturer = "solvek ";
    HidDeviceSpec notOnUsb = thermometerSpec("BT");
    notOnUsb.onUsb = false;  // no USB strings at all

    struct Case
    {
        std::string name;
        HidDeviceSpec spec;
        bool thermometer;
        std::wstring serial;
        std::size_t outputLength;
    };
    const std::vector<Case> cases = {
        {"A1", thermometerSpec("A1"), true, L"A1", 65},
        {"keyboard", keyboard(), false, L"", 0},
        {"shouting", shouting, true, L"\u03A9-7", 33},
        {"trailing space", trailingSpace, false, L"", 0},
        {"no serial", thermometerSpec(std::nullopt), true, L"", 65},
        {"bluetooth", notOnUsb, false, L"", 0},
    };
    for (const auto& c : cases) bed_->plug(c.name, c.spec);  // hidraw0 to hidraw5, in this order
    start();
    EXPECT_TRUE(Events::get().take().empty()) << "QevInit calls no handler";

    const auto first = enumerate();
    ASSERT_EQ(first.plugged.size(), 3u);
    EXPECT_EQ(first.enumerated, first.plugged);
    // Every device drew a handle in node order: the others were opened and looked at too.
    const QevHandle base = first.plugged[0];
    EXPECT_EQ(first.plugged, (Handles{base, base + 2, base + 4}));
    EXPECT_TRUE(enumerate().plugged.empty()) << "announced once";

    const std::string message(61, 'm');  // one byte more than a 65-byte report carries
    std::size_t next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.thermometer) {
            EXPECT_TRUE(bed_->writtenReports(c.name).empty());
            continue;
        }
        const QevHandle handle = first.plugged[next++];
        EXPECT_EQ(serialOf(handle), c.serial);
        EXPECT_EQ(QevCheckoutBySerialNumber(c.serial.c_str()), handle);
        ASSERT_EQ(send(handle, message), QevOk);
        const auto written = bed_->writtenReports(c.name);
        EXPECT_EQ(written, outputReports(message, c.outputLength));
        EXPECT_EQ(written.size(), c.outputLength == 65 ? 2u : 3u);
    }
    EXPECT_EQ(QevCheckoutBySerialNumber(L"TS"), 0);
    EXPECT_EQ(QevCheckoutBySerialNumber(L"BT"), 0);
}

TEST_F(HidrawExports, ReceiveCollectsAWholeAnswerOverSeveralReports)
{
    bed_->plugThermometer("A");
    // Answer lengths around the 60-byte payload of a report: the end byte alone, sharing the
    // last report, and alone in a report of its own.
    struct Case
    {
        std::string line, answer;
    };
    std::vector<Case> cases;
    std::vector<ChatLine> chat;
    for (const std::size_t length : {0, 2, 59, 60, 150}) {
        std::string answer;
        for (std::size_t i = 0; i < length; ++i) answer.push_back(static_cast<char>('a' + i % 26));
        cases.push_back({"get " + std::to_string(length), answer});
        chat.push_back({cases.back().line, answer});
    }
    bed_->setChat("A", chat);
    start();
    const QevHandle handle = enumerate().plugged.at(0);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(send(handle, c.line + "\n"), QevOk);
        const auto got = receive(handle);
        EXPECT_EQ(got.result, QevOk);
        EXPECT_EQ(got.bytes, c.answer);
        EXPECT_EQ(got.count, static_cast<int>(c.answer.size()));
    }
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.push_back(c.line);
    EXPECT_EQ(bed_->writtenLines("A"), lines);

    // Nothing more is coming: the receive waits its time-out.
    const auto silent = receive(handle, 30);
    EXPECT_EQ(silent.result, QevTimeout);
    EXPECT_EQ(silent.count, 0);
}

TEST_F(HidrawExports, FlushDropsALateAnswer)
{
    bed_->plugThermometer("A");
    const std::string late(100, 'L');  // two reports
    bed_->setChat("A", {{"slow", late}, {"next", "fresh"}});
    start();
    const QevHandle handle = enumerate().plugged.at(0);

    // Unflushed, the late answer is taken for the next one.
    ASSERT_EQ(send(handle, "slow\n"), QevOk);
    ASSERT_EQ(send(handle, "next\n"), QevOk);
    EXPECT_EQ(receive(handle).bytes, late);
    EXPECT_EQ(receive(handle).bytes, "fresh");

    ASSERT_EQ(send(handle, "slow\n"), QevOk);  // the peer has queued the answer on return
    EXPECT_EQ(QevFlushInputQueue(handle), QevOk);
    ASSERT_EQ(send(handle, "next\n"), QevOk);
    const auto got = receive(handle);
    EXPECT_EQ(got.result, QevOk);
    EXPECT_EQ(got.bytes, "fresh");

    EXPECT_EQ(QevFlushInputQueue(handle), QevOk) << "nothing queued";
}

TEST_F(HidrawExports, DataPathDeliversOnItsReadThreadUntilRemoved)
{
    start();
    const QevHandle handle = announce("A");
    const std::string answer(150, 'd');  // with the end byte: payloads of 60, 60 and 31 bytes
    bed_->setChat("A", {{"tr", answer}});
    const std::vector<std::string> payloads = {answer.substr(0, 60), answer.substr(60, 60),
                                               answer.substr(120) + "\x04"};

    QevSetDataHandler(handle, onData<0>);
    ASSERT_EQ(send(handle, "tr\n"), QevOk);
    auto& log = dataLog<0>();
    ASSERT_TRUE(eventually([&] { return log.count() >= payloads.size(); }));
    EXPECT_EQ(log.payloads(), payloads) << "unchanged, the end byte included";
    {
        std::lock_guard lock(log.mutex);
        for (const auto& call : log.calls) EXPECT_EQ(call.first, handle);
        const std::set<std::thread::id> threads(log.threads.begin(), log.threads.end());
        EXPECT_EQ(threads.size(), 1u) << "one read thread";
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        EXPECT_EQ(threads.count(Events::get().changeThread), 0u) << "not the monitor thread";
    }

    // Replaced: the new handler gets what comes next.
    QevSetDataHandler(handle, onData<1>);
    ASSERT_EQ(send(handle, "tr\n"), QevOk);
    ASSERT_TRUE(eventually([&] { return dataLog<1>().count() >= payloads.size(); }));
    EXPECT_EQ(dataLog<1>().payloads(), payloads);

    // Removed: nothing reads any more, so the next answer waits for QevReceive, whole.
    QevSetDataHandler(handle, nullptr);
    ASSERT_EQ(send(handle, "tr\n"), QevOk);
    const auto got = receive(handle);
    EXPECT_EQ(got.result, QevOk);
    EXPECT_EQ(got.bytes, answer);
    EXPECT_EQ(log.count(), payloads.size());
    EXPECT_EQ(dataLog<1>().count(), payloads.size());
}

TEST_F(HidrawExports, UnplugInvalidatesAtOnceAndReplugGetsAHigherHandle)
{
    start();
    const QevHandle a = announce("A");
    const QevHandle b = announce("B");
    ASSERT_LT(a, b);
    bed_->setChat("B", {{"tr", "b answer"}});
    QevSetDataHandler(a, onData<0>);  // a read thread on the node that goes

    hotUnplug("A");
    EXPECT_FALSE(QevIsHandleValid(a)) << "invalid as soon as the device-change handler ran";
    EXPECT_TRUE(QevIsHandleValid(b));
    wchar_t serial[8];
    EXPECT_EQ(send(a, "tr\n"), QevInvalidHandle);
    EXPECT_EQ(receive(a, 10).result, QevInvalidHandle);
    EXPECT_EQ(QevGetSerialNumber(a, serial, 8), QevInvalidHandle);
    EXPECT_EQ(QevFlushInputQueue(a), QevInvalidHandle);
    EXPECT_TRUE(Events::get().take().empty()) << "no unplug handler before QevEnumerate";

    const auto after = enumerate();
    EXPECT_EQ(after.unplugged, (Handles{a}));
    EXPECT_EQ(after.enumerated, (Handles{b}));
    EXPECT_TRUE(enumerate().unplugged.empty());
    EXPECT_EQ(QevCheckoutBySerialNumber(L"A"), 0);

    // The same thermometer on the same node path: a new connection with a new handle.
    const QevHandle again = announce("A");
    EXPECT_EQ(bed_->node("A"), "/dev/hidraw0");
    EXPECT_GT(again, b);
    EXPECT_EQ(serialOf(again), L"A");
    EXPECT_EQ(QevCheckoutBySerialNumber(L"A"), again);
    bed_->setChat("A", {{"tr", "a answer"}});
    ASSERT_EQ(send(again, "tr\n"), QevOk);
    EXPECT_EQ(receive(again).bytes, "a answer");
    ASSERT_EQ(send(b, "tr\n"), QevOk);
    EXPECT_EQ(receive(b).bytes, "b answer");
    EXPECT_EQ(dataLog<0>().count(), 0u);
}

// Linux gives a newly plugged device the lowest free hidraw number. Between an unplug and the
// monitor's rescan, a call on the old handle that opens /dev/hidraw0 again finds the
// thermometer plugged since: it must not reach it, and the handle behaves as unplugged.
TEST_F(HidrawExports, StaleHandleNeverReachesTheThermometerNowAtItsNode)
{
    struct Case
    {
        std::string suffix;
        bool serialFirst;  // else the send is the first call to open the node again
    };
    QevSetDeviceChangeHandler(gatedDeviceChange);
    for (const Case& c : {Case{"1", true}, Case{"2", false}}) {
        SCOPED_TRACE(c.suffix);
        const std::string oldName = "D" + c.suffix, newName = "C" + c.suffix;
        start();
        const QevHandle d = announce(oldName);
        ASSERT_EQ(bed_->node(oldName), "/dev/hidraw0");
        int seen = 0;
        {
            ClosedMonitorGate gate;
            afterChange([&] { return bed_->plug("keyboard" + c.suffix, keyboard()); });
            seen = Events::get().changes();  // the monitor now waits in the handler
            bed_->unplug(oldName);
            bed_->plugThermometer(newName);
            ASSERT_EQ(bed_->node(newName), "/dev/hidraw0");
            bed_->setChat(newName, {{"tr", "C speaking"}});

            wchar_t serial[16] = L"?";
            if (c.serialFirst) {
                EXPECT_EQ(QevGetSerialNumber(d, serial, 16), QevInvalidHandle);
                EXPECT_EQ(std::wstring(serial), L"?");
            }
            EXPECT_EQ(send(d, "tr\n"), QevInvalidHandle);
            EXPECT_EQ(receive(d, 50).result, QevInvalidHandle);
            EXPECT_FALSE(QevIsHandleValid(d));
            EXPECT_TRUE(bed_->writtenReports(newName).empty()) << "nothing written to C";
        }
        ASSERT_TRUE(eventually([&] { return Events::get().changes() > seen; }));
        const auto after = enumerate();
        EXPECT_EQ(after.unplugged, (Handles{d}));
        ASSERT_EQ(after.plugged.size(), 1u);
        EXPECT_EQ(serialOf(after.plugged[0]), std::wstring(newName.begin(), newName.end()));
        QevDeinit();
        bed_->unplug(newName);
        bed_->unplug("keyboard" + c.suffix);
    }
}

TEST_F(HidrawExports, NodeRefusingReadWriteIsQueryOnly)
{
    if (!HidrawTestbed::canRefuseAccess())
        GTEST_SKIP() << "this process can open any file (CAP_DAC_OVERRIDE cannot be dropped)";
    bed_->plugThermometer("Q");
    bed_->refuseAccess("Q");
    bed_->plugThermometer("A");
    bed_->setChat("A", {{"tr", "a answer"}});
    start();
    const auto first = enumerate();
    ASSERT_EQ(first.plugged.size(), 2u);
    const QevHandle q = first.plugged[0];
    const QevHandle a = first.plugged[1];
    EXPECT_EQ(serialOf(q), L"Q");
    EXPECT_EQ(QevCheckoutBySerialNumber(L"Q"), q);
    EXPECT_TRUE(QevIsHandleValid(q));

    char probe[1];
    int holder = -1;
    EXPECT_EQ(QevReceive(q, probe, 0, 10, &holder), QevAccessDenied);
    EXPECT_EQ(QevReceive(a, probe, 0, 10, &holder), QevOk);
    EXPECT_EQ(send(q, "tr\n"), QevAccessDenied);
    EXPECT_TRUE(bed_->writtenReports("Q").empty());
    const auto got = receive(q, 50);
    EXPECT_EQ(got.result, QevAccessDenied);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(QevFlushInputQueue(q), QevAccessDenied);
    EXPECT_EQ(send(q, ""), QevOk) << "nothing to send needs no access";

    // A data handler starts a read thread for the read/write node, none for the other.
    auto before = processThreads();
    QevSetDataHandler(a, onData<0>);
    EXPECT_FALSE(includes(before, processThreads()));
    before = processThreads();
    QevSetDataHandler(q, onData<1>);
    EXPECT_TRUE(includes(before, processThreads()));

    ASSERT_EQ(send(a, "tr\n"), QevOk);
    ASSERT_TRUE(eventually([] { return dataLog<0>().count() >= 1; }));
    EXPECT_EQ(dataLog<0>().payloads(), (std::vector<std::string>{"a answer\x04"}));
    EXPECT_EQ(dataLog<1>().count(), 0u);
    QevSetDataHandler(a, nullptr);
    QevSetDataHandler(q, nullptr);
}

// A node that goes while a receive runs fails that receive with QevApiError (the handle was
// valid when it started), and the handle turns invalid once the monitor has seen it go.
TEST_F(HidrawExports, NodeVanishingDuringAReceiveFailsIt)
{
    start();
    const std::string answer(200, 'l');  // four reports
    struct Case
    {
        std::string name;
        std::size_t reportsBefore;  // read before the node goes
    };
    for (const Case& c : {Case{"before the first report", 0}, Case{"mid-answer", 2}}) {
        SCOPED_TRACE(c.name);
        const QevHandle handle = announce(c.name);
        bed_->setChat(c.name, {{"log", answer}});
        ASSERT_EQ(send(handle, "log\n"), QevOk);
        bed_->unplugAfterReports(c.name, c.reportsBefore);

        const int changes = Events::get().changes();
        const auto got = receive(handle, 10000);  // a hang would end as a time-out
        EXPECT_EQ(got.result, QevApiError);
        EXPECT_EQ(got.count, 0);
        EXPECT_TRUE(got.bufferUntouched) << "nothing copied";
        EXPECT_FALSE(bed_->plugged(c.name));

        ASSERT_TRUE(eventually([&] { return Events::get().changes() > changes; }));
        EXPECT_FALSE(QevIsHandleValid(handle));
        EXPECT_EQ(receive(handle, 10).result, QevInvalidHandle);
        EXPECT_EQ(enumerate().unplugged, (Handles{handle}));
    }
}

}  // namespace
}  // namespace qev_test

namespace qev_test {
namespace {

// A thermometer's node is opened once, when it is announced, and serves every call after
// that, across rescans; a HID device that is not a thermometer is never opened.
TEST_F(HidrawExports, ThermometerNodeIsOpenedOnceAndOtherDevicesNever)
{
    bed_->plugThermometer("A");
    bed_->plug("keyboard", keyboard());
    bed_->setChat("A", {{"tr", "measured"}});
    start();
    const QevHandle a = enumerate().plugged.at(0);
    EXPECT_EQ(serialOf(a), L"A");
    EXPECT_EQ(QevFlushInputQueue(a), QevOk);
    ASSERT_EQ(send(a, "tr\n"), QevOk);
    EXPECT_EQ(receive(a).bytes, "measured");
    QevSetDataHandler(a, onData<0>);
    ASSERT_EQ(send(a, "tr\n"), QevOk);
    ASSERT_TRUE(eventually([] { return dataLog<0>().count() >= 1; }));
    QevSetDataHandler(a, nullptr);
    // A rescan and an enumeration with A held. B's flush is served after umockdev has seen
    // its descriptor connect, so that the count below is complete.
    EXPECT_EQ(QevFlushInputQueue(announce("B")), QevOk);
    EXPECT_EQ(QevCheckoutBySerialNumber(L"A"), a);

    EXPECT_EQ(bed_->opens("A"), 1u);
    EXPECT_EQ(bed_->opens("keyboard"), 0u);
    EXPECT_EQ(bed_->opens("B"), 1u);
}

// The library holds an advisory flock(2) lock on the node of a thermometer it uses, the Linux
// convention: another holder makes it busy (with that holder's pid), and while the library
// holds it nobody else gets it.
TEST_F(HidrawExports, ExclusiveUseIsAFlockOnTheNode)
{
    bed_->plugThermometer("A");
    bed_->setChat("A", {{"tr", "measured"}});
    start();
    const QevHandle a = enumerate().plugged.at(0);

    const int other = ::open(bed_->node("A").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    char probe[1];
    int holder = 0;
    EXPECT_EQ(QevReceive(a, probe, 0, 10, &holder), QevDeviceBusy);
    EXPECT_EQ(holder, ::getpid());
    EXPECT_EQ(send(a, "tr\n"), QevDeviceBusy);
    EXPECT_EQ(QevFlushInputQueue(a), QevDeviceBusy);
    EXPECT_TRUE(bed_->writtenReports("A").empty());

    ::flock(other, LOCK_UN);
    ASSERT_EQ(send(a, "tr\n"), QevOk);
    EXPECT_EQ(receive(a).bytes, "measured");
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the library holds the node now";
    QevDeinit();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "and lets go with the instance";
    ::close(other);
}

// Without udevd no "remove" event comes: the node's failure is the unplug.
TEST_F(HidrawExports, UnplugWithoutUeventIsNoticedFromTheNode)
{
    struct Case
    {
        std::string name;
        bool dataPath;  // else a receive waits
    };
    start();
    for (const Case& c : {Case{"receive", false}, Case{"data path", true}}) {
        SCOPED_TRACE(c.name);
        const QevHandle handle = announce(c.name);
        ASSERT_EQ(QevFlushInputQueue(handle), QevOk);
        const int changes = Events::get().changes();
        if (c.dataPath) {
            QevSetDataHandler(handle, onData<0>);
            bed_->unplug(c.name, HidrawTestbed::Uevents::Withheld);
        } else {
            std::thread unplugger([&] {
                std::this_thread::sleep_for(20ms);
                bed_->unplug(c.name, HidrawTestbed::Uevents::Withheld);
            });
            EXPECT_EQ(receive(handle, 5000).result, QevApiError);
            unplugger.join();
        }
        ASSERT_TRUE(eventually([&] { return !QevIsHandleValid(handle); }));
        ASSERT_TRUE(eventually([&] { return Events::get().changes() > changes; }))
            << "the library rescanned on its own";
        EXPECT_EQ(enumerate().unplugged, (Handles{handle}));
        QevSetDataHandler(handle, nullptr);
    }
}

}  // namespace
}  // namespace qev_test
