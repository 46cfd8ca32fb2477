// SPDX-License-Identifier: GPL-3.0-or-later
// The hidraw backend against emulated hidraw devices (umockdev): enumeration and identities,
// strings and report lengths, report transfers, query-only nodes, unplugging and the monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hid/hidraw/hidraw_backend.h"
#include "hidraw_testbed.h"

namespace {

using namespace std::chrono_literals;
using hid::Access;
using hid::ReadStatus;
using qev_test::Bytes;
using qev_test::HidrawTestbed;
using qev_test::keyboard;
using Clock = std::chrono::steady_clock;

constexpr std::size_t reportLength = 65;

// One output report as the library lays it out: id 0, payload length, two zero bytes, payload.
Bytes outputReport(std::string_view payload)
{
    Bytes report(reportLength, 0);
    report[1] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), report.begin() + 5);
    return report;
}

qev_test::HidDeviceSpec bluetoothRemote()
{
    qev_test::HidDeviceSpec spec;
    spec.onUsb = false;
    spec.vendorId = 0x054c;
    spec.productId = 0x0306;
    return spec;
}

class HidrawBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = HidrawTestbed::unavailableReason()) GTEST_SKIP() << *why;
        bed_ = std::make_unique<HidrawTestbed>();
        backend_ = hid::makeHidrawBackend();
    }

    void TearDown() override
    {
        backend_.reset();
        bed_.reset();
    }

    std::vector<hid::InterfaceInfo> list() { return backend_->listInterfaces(); }

    std::uint64_t identityOf(const std::string& node)
    {
        for (const auto& i : list())
            if (i.path == node) return i.identity;
        throw std::runtime_error(node + " is not listed");
    }

    // Reads reports until one ends the message with 0x04; the payloads without that byte.
    std::string readMessage(hid::Node& node, std::size_t* reports = nullptr)
    {
        std::string message;
        for (std::size_t count = 1;; ++count) {
            Bytes report(reportLength);
            std::size_t got = 0;
            if (node.readReport(report, 2000, got) != ReadStatus::Ok) {
                ADD_FAILURE() << "report " << count << " did not arrive";
                return message;
            }
            EXPECT_EQ(got, reportLength);
            EXPECT_EQ(report[0], 0) << "byte 0 is the report id";
            const std::size_t n = report[1] | (report[2] << 8);
            message.append(report.begin() + 5, report.begin() + 5 + std::min<std::size_t>(n, 60));
            if (!message.empty() && message.back() == '\x04') {
                message.pop_back();
                if (reports != nullptr) *reports = count;
                return message;
            }
        }
    }

    std::unique_ptr<HidrawTestbed> bed_;
    std::unique_ptr<hid::Backend> backend_;
};

TEST_F(HidrawBackend, ListsNodesInNumberOrderWithIdentitiesThatChangeOnlyOnReplug)
{
    for (int i = 0; i < 11; ++i) bed_->plugThermometer("T" + std::to_string(i));  // hidraw0..10
    bed_->plug("keyboard", keyboard());                                           // hidraw11
    bed_->plug("remote", bluetoothRemote());                                      // hidraw12

    const auto first = list();
    ASSERT_EQ(first.size(), 13u);
    std::set<std::uint64_t> identities;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].path, "/dev/hidraw" + std::to_string(i));  // hidraw2 before hidraw10
        identities.insert(first[i].identity);
    }
    EXPECT_EQ(identities.size(), first.size());

    const auto again = list();
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].identity, first[i].identity);

    const std::uint64_t oldT2 = identityOf("/dev/hidraw2");
    bed_->unplug("T2");
    const auto without = list();
    EXPECT_EQ(without.size(), 12u);
    EXPECT_TRUE(std::none_of(without.begin(), without.end(),
                             [](const auto& i) { return i.path == "/dev/hidraw2"; }));
    EXPECT_EQ(identityOf("/dev/hidraw3"), first[3].identity);

    // Replugged, it gets the same node and port back, but it is a new connection.
    EXPECT_EQ(bed_->plugThermometer("T2"), "/dev/hidraw2");
    const std::uint64_t newT2 = identityOf("/dev/hidraw2");
    EXPECT_NE(newT2, oldT2);
    EXPECT_EQ(identities.count(newT2), 0u);
    EXPECT_EQ(identityOf("/dev/hidraw12"), first[12].identity);

    // An opened node tells the identity of the device it reaches, as the listing gives it: the
    // replugged thermometer's, not the one listed before at that path.
    for (const auto access : {Access::ReadWrite, Access::QueryOnly}) {
        const auto t2 = backend_->open("/dev/hidraw2", access);
        ASSERT_NE(t2, nullptr);
        EXPECT_EQ(t2->identity(), newT2);
        const auto remote = backend_->open("/dev/hidraw12", access);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->identity(), first[12].identity);
    }
}

TEST_F(HidrawBackend, ThermometerShowsItsStringsAttributesAndReportLengths)
{
    const std::string path = bed_->plugThermometer("QT-0042");
    for (const Access access : {Access::ReadWrite, Access::QueryOnly}) {
        SCOPED_TRACE(access == Access::ReadWrite ? "read_write" : "query_only");
        const auto node = backend_->open(path, access);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->string(hid::StringKind::Manufacturer), L"solvek");
        EXPECT_EQ(node->string(hid::StringKind::Product), L"qev thermometer");
        EXPECT_EQ(node->string(hid::StringKind::SerialNumber), L"QT-0042");
        EXPECT_EQ(node->indexedString(0), std::nullopt);
        hid::Attributes attributes;
        ASSERT_TRUE(node->attributes(attributes));
        EXPECT_EQ(attributes.vendorId, 0x16c0);
        EXPECT_EQ(attributes.productId, 0x05df);
        EXPECT_EQ(attributes.version, 0x0100);
        const auto lengths = node->reportLengths();
        EXPECT_EQ(lengths.input, 65);
        EXPECT_EQ(lengths.output, 65);
    }
}

TEST_F(HidrawBackend, OtherDevicesShowWhatTheyHave)
{
    auto noSerial = qev_test::HidDeviceSpec{};
    auto badUtf8 = qev_test::HidDeviceSpec{};
    badUtf8.manufacturer = "Caf\xC3\xA9 \xFF\xC3 \xE2\x82";  // valid é, stray bytes, cut sequences
    badUtf8.serial = "\xED\xA0\x80";                         // an encoded surrogate
    struct Case
    {
        std::string name;
        qev_test::HidDeviceSpec spec;
        std::optional<std::wstring> manufacturer, serial;
        hid::ReportLengths lengths;
    };
    const std::vector<Case> cases = {
        {"keyboard", keyboard(), L"Logitech", std::nullopt, {9, 2}},
        {"no serial", noSerial, L"solvek", std::nullopt, {65, 65}},
        {"bad utf-8", badUtf8, L"Caf\u00E9 \uFFFD\uFFFD \uFFFD", L"\uFFFD\uFFFD\uFFFD", {65, 65}},
        {"bluetooth", bluetoothRemote(), std::nullopt, std::nullopt, {65, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = bed_->plug(c.name, c.spec);
        for (const Access access : {Access::ReadWrite, Access::QueryOnly}) {
            const auto node = backend_->open(path, access);
            ASSERT_TRUE(node);
            EXPECT_EQ(node->string(hid::StringKind::Manufacturer), c.manufacturer);
            EXPECT_EQ(node->string(hid::StringKind::SerialNumber), c.serial);
            hid::Attributes attributes;
            ASSERT_TRUE(node->attributes(attributes));
            EXPECT_EQ(attributes.vendorId, c.spec.vendorId);
            EXPECT_EQ(attributes.productId, c.spec.productId);
            const auto lengths = node->reportLengths();
            EXPECT_EQ(lengths.input, c.lengths.input);
            EXPECT_EQ(lengths.output, c.lengths.output);
        }
    }
}

TEST_F(HidrawBackend, WritesAndReadsOneReportPerCall)
{
    const std::string answer(150, 'x');  // with 0x04: three reports of 60, 60 and 31 bytes
    const std::string path = bed_->plugThermometer("A");
    bed_->setChat("A", {{"tr", answer}});
    const auto node = backend_->open(path, Access::ReadWrite);
    ASSERT_TRUE(node);

    const Bytes tr = outputReport("tr\n");
    ASSERT_TRUE(node->writeReport(tr));
    EXPECT_EQ(bed_->writtenReports("A"), std::vector<Bytes>{tr});
    EXPECT_EQ(bed_->writtenLines("A"), std::vector<std::string>{"tr"});

    std::size_t reports = 0;
    EXPECT_EQ(readMessage(*node, &reports), answer);
    EXPECT_EQ(reports, 3u);

    // Nothing more: the read waits its time-out and no less.
    Bytes report(reportLength);
    std::size_t got = 1;
    const auto start = Clock::now();
    EXPECT_EQ(node->readReport(report, 60, got), ReadStatus::Timeout);
    EXPECT_GE(Clock::now() - start, 60ms);
    EXPECT_EQ(got, 0u);
}

TEST_F(HidrawBackend, NumberedReportsKeepTheirIdByte)
{
    qev_test::HidDeviceSpec spec;
    spec.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x07, 0x15,
                             0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                             0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
    const std::string path = bed_->plug("numbered", spec);
    const auto node = backend_->open(path, Access::ReadWrite);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->reportLengths().input, 65);

    Bytes sent(reportLength, 0x5A);
    sent[0] = 7;  // hidraw hands over numbered reports with their id
    bed_->sendReport("numbered", sent);
    Bytes report(reportLength);
    std::size_t got = 0;
    ASSERT_EQ(node->readReport(report, 2000, got), ReadStatus::Ok);
    EXPECT_EQ(got, reportLength);
    EXPECT_EQ(report, sent);
}

TEST_F(HidrawBackend, FlushDiscardsWhatIsQueuedAndNothingAfter)
{
    const std::string path = bed_->plugThermometer("A");
    const auto node = backend_->open(path, Access::ReadWrite);
    ASSERT_TRUE(node);
    bed_->sendAnswer("A", "late answer");
    bed_->sendAnswer("A", std::string(100, 'y'));
    EXPECT_TRUE(node->flushInput());

    Bytes report(reportLength);
    std::size_t got = 0;
    EXPECT_EQ(node->readReport(report, 30, got), ReadStatus::Timeout);
    bed_->sendAnswer("A", "ok");
    EXPECT_EQ(readMessage(*node), "ok");
}

TEST_F(HidrawBackend, QueryOnlyNodesAnswerFromSysfsAndRefuseTransfers)
{
    const std::string path = bed_->plugThermometer("A");
    const auto node = backend_->open(path, Access::QueryOnly);
    ASSERT_TRUE(node);
    Bytes report(reportLength);
    std::size_t got = 1;
    EXPECT_FALSE(node->writeReport(outputReport("tr\n")));
    EXPECT_EQ(node->readReport(report, 10, got), ReadStatus::Error);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(node->flushInput());
    EXPECT_TRUE(bed_->writtenReports("A").empty());

    // Beyond the kernel's 64 hidraw minors, so that no real node answers either.
    EXPECT_FALSE(backend_->open("/dev/hidraw999", Access::ReadWrite));
    EXPECT_FALSE(backend_->open("/dev/hidraw999", Access::QueryOnly));
}

TEST_F(HidrawBackend, NodeRefusingReadWriteOpensQueryOnly)
{
    if (!HidrawTestbed::canRefuseAccess())
        GTEST_SKIP() << "this process can open any file (CAP_DAC_OVERRIDE cannot be dropped)";
    const std::string path = bed_->plugThermometer("A");
    bed_->refuseAccess("A");
    EXPECT_FALSE(backend_->open(path, Access::ReadWrite));
    const auto node = backend_->open(path, Access::QueryOnly);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->string(hid::StringKind::SerialNumber), L"A");
    EXPECT_EQ(node->reportLengths().output, 65);
    EXPECT_FALSE(node->writeReport(outputReport("tr\n")));

    bed_->refuseAccess("A", false);
    EXPECT_TRUE(backend_->open(path, Access::ReadWrite));
}

TEST_F(HidrawBackend, NodeRemovedDuringAReadFailsItWithoutHanging)
{
    const std::string path = bed_->plugThermometer("A");
    const auto node = backend_->open(path, Access::ReadWrite);
    const auto queryOnly = backend_->open(path, Access::QueryOnly);
    ASSERT_TRUE(node && queryOnly);
    EXPECT_FALSE(node->gone());
    EXPECT_FALSE(queryOnly->gone());

    std::atomic<bool> reading{false};
    ReadStatus status = ReadStatus::Ok;
    std::thread reader([&] {
        Bytes report(reportLength);
        std::size_t got = 0;
        reading = true;
        status = node->readReport(report, 10000, got);
    });
    while (!reading) std::this_thread::yield();
    bed_->unplug("A");
    reader.join();
    EXPECT_EQ(status, ReadStatus::Error);  // a hang would end as a time-out after 10 s

    Bytes report(reportLength);
    std::size_t got = 0;
    EXPECT_EQ(node->readReport(report, 10, got), ReadStatus::Error);
    EXPECT_FALSE(node->writeReport(outputReport("tr\n")));
    EXPECT_FALSE(node->flushInput());
    hid::Attributes attributes;
    EXPECT_FALSE(node->attributes(attributes));
    EXPECT_EQ(node->string(hid::StringKind::SerialNumber), std::nullopt);
    EXPECT_TRUE(list().empty());
    EXPECT_TRUE(node->gone());
    EXPECT_TRUE(queryOnly->gone()) << "its entry left sysfs";

    // Its name taken by the next device: the old nodes still tell theirs is gone.
    EXPECT_EQ(bed_->plugThermometer("B"), path);
    EXPECT_TRUE(node->gone());
    EXPECT_TRUE(queryOnly->gone());
    EXPECT_FALSE(backend_->open(path, Access::ReadWrite)->gone());
}

TEST_F(HidrawBackend, NodeRemovedInTheMiddleOfAnAnswer)
{
    const std::string path = bed_->plugThermometer("A");
    bed_->setChat("A", {{"log", std::string(200, 'l')}});
    bed_->unplugAfterReports("A", 2);
    const auto node = backend_->open(path, Access::ReadWrite);
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->writeReport(outputReport("log\n")));

    Bytes report(reportLength);
    std::size_t got = 0;
    EXPECT_EQ(node->readReport(report, 2000, got), ReadStatus::Ok);
    EXPECT_EQ(node->readReport(report, 2000, got), ReadStatus::Ok);
    EXPECT_EQ(node->readReport(report, 2000, got), ReadStatus::Error);
    EXPECT_FALSE(bed_->plugged("A"));
}

// Records, at every change, how many nodes the backend lists at that moment: what a rescan
// on the monitor's thread would find.
class ChangeRecorder
{
public:
    explicit ChangeRecorder(hid::Backend& backend) : backend_(backend) {}

    std::function<void()> handler()
    {
        return [this] {
            const std::size_t listed = backend_.listInterfaces().size();
            std::lock_guard lock(mutex_);
            seen_.push_back(listed);
            changed_.notify_all();
            if (throwOnce_.exchange(false)) throw std::runtime_error("handler failure");
        };
    }

    // Waits for a change after which `listed` nodes were found, among the changes since the
    // last successful wait.
    bool waitFor(std::size_t listed)
    {
        std::unique_lock lock(mutex_);
        const bool found = changed_.wait_for(lock, 10s, [&] {
            return std::find(seen_.begin() + static_cast<long>(checked_), seen_.end(), listed) !=
                   seen_.end();
        });
        if (found) checked_ = seen_.size();
        return found;
    }

    void throwNext() { throwOnce_ = true; }

private:
    hid::Backend& backend_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> seen_;
    std::size_t checked_ = 0;
    std::atomic<bool> throwOnce_{false};
};

TEST_F(HidrawBackend, MonitorReportsPlugAndUnplugAndStopsPromptly)
{
    ChangeRecorder changes(*backend_);
    backend_->startMonitor(changes.handler());
    changes.throwNext();  // a failing handler does not end the monitor
    bed_->plugThermometer("A");
    EXPECT_TRUE(changes.waitFor(1));
    bed_->unplug("A");
    EXPECT_TRUE(changes.waitFor(0));  // the node is gone by the time the change is reported

    const auto start = Clock::now();
    backend_->stopMonitor();
    EXPECT_LT(Clock::now() - start, 2s);

    // Started again, it works again.
    backend_->startMonitor(changes.handler());
    bed_->plugThermometer("B");
    EXPECT_TRUE(changes.waitFor(1));
}

}  // namespace
