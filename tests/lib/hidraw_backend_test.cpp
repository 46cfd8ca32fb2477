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
using hid::Read_status;
using qev_test::Bytes;
using qev_test::Hidraw_testbed;
using qev_test::keyboard;
using Clock = std::chrono::steady_clock;

constexpr std::size_t report_length = 65;

// One output report as the library lays it out: id 0, payload length, two zero bytes, payload.
Bytes output_report(std::string_view payload)
{
    Bytes report(report_length, 0);
    report[1] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), report.begin() + 5);
    return report;
}

qev_test::Hid_device_spec bluetooth_remote()
{
    qev_test::Hid_device_spec spec;
    spec.on_usb = false;
    spec.vendor_id = 0x054c;
    spec.product_id = 0x0306;
    return spec;
}

class Hidraw_backend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = Hidraw_testbed::unavailable_reason()) GTEST_SKIP() << *why;
        bed = std::make_unique<Hidraw_testbed>();
        backend = hid::make_hidraw_backend();
    }

    void TearDown() override
    {
        backend.reset();
        bed.reset();
    }

    std::vector<hid::Interface_info> list() { return backend->list_interfaces(); }

    std::uint64_t identity_of(const std::string& node)
    {
        for (const auto& i : list())
            if (i.path == node) return i.identity;
        throw std::runtime_error(node + " is not listed");
    }

    // Reads reports until one ends the message with 0x04; the payloads without that byte.
    std::string read_message(hid::Node& node, std::size_t* reports = nullptr)
    {
        std::string message;
        for (std::size_t count = 1;; ++count) {
            Bytes report(report_length);
            std::size_t got = 0;
            if (node.read_report(report, 2000, got) != Read_status::ok) {
                ADD_FAILURE() << "report " << count << " did not arrive";
                return message;
            }
            EXPECT_EQ(got, report_length);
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

    std::unique_ptr<Hidraw_testbed> bed;
    std::unique_ptr<hid::Backend> backend;
};

TEST_F(Hidraw_backend, ListsNodesInNumberOrderWithIdentitiesThatChangeOnlyOnReplug)
{
    for (int i = 0; i < 11; ++i) bed->plug_thermometer("T" + std::to_string(i));  // hidraw0..10
    bed->plug("keyboard", keyboard());                                            // hidraw11
    bed->plug("remote", bluetooth_remote());                                      // hidraw12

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

    const std::uint64_t old_t2 = identity_of("/dev/hidraw2");
    bed->unplug("T2");
    const auto without = list();
    EXPECT_EQ(without.size(), 12u);
    EXPECT_TRUE(std::none_of(without.begin(), without.end(),
                             [](const auto& i) { return i.path == "/dev/hidraw2"; }));
    EXPECT_EQ(identity_of("/dev/hidraw3"), first[3].identity);

    // Replugged, it gets the same node and port back, but it is a new connection.
    EXPECT_EQ(bed->plug_thermometer("T2"), "/dev/hidraw2");
    const std::uint64_t new_t2 = identity_of("/dev/hidraw2");
    EXPECT_NE(new_t2, old_t2);
    EXPECT_EQ(identities.count(new_t2), 0u);
    EXPECT_EQ(identity_of("/dev/hidraw12"), first[12].identity);

    // An opened node tells the identity of the device it reaches, as the listing gives it: the
    // replugged thermometer's, not the one listed before at that path.
    for (const auto access : {Access::read_write, Access::query_only}) {
        const auto t2 = backend->open("/dev/hidraw2", access);
        ASSERT_NE(t2, nullptr);
        EXPECT_EQ(t2->identity(), new_t2);
        const auto remote = backend->open("/dev/hidraw12", access);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->identity(), first[12].identity);
    }
}

TEST_F(Hidraw_backend, ThermometerShowsItsStringsAttributesAndReportLengths)
{
    const std::string path = bed->plug_thermometer("QT-0042");
    for (const Access access : {Access::read_write, Access::query_only}) {
        SCOPED_TRACE(access == Access::read_write ? "read_write" : "query_only");
        const auto node = backend->open(path, access);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->string(hid::String_kind::manufacturer), L"solvek");
        EXPECT_EQ(node->string(hid::String_kind::product), L"qev thermometer");
        EXPECT_EQ(node->string(hid::String_kind::serial_number), L"QT-0042");
        EXPECT_EQ(node->indexed_string(0), std::nullopt);
        hid::Attributes attributes;
        ASSERT_TRUE(node->attributes(attributes));
        EXPECT_EQ(attributes.vendor_id, 0x16c0);
        EXPECT_EQ(attributes.product_id, 0x05df);
        EXPECT_EQ(attributes.version, 0x0100);
        const auto lengths = node->report_lengths();
        EXPECT_EQ(lengths.input, 65);
        EXPECT_EQ(lengths.output, 65);
    }
}

TEST_F(Hidraw_backend, OtherDevicesShowWhatTheyHave)
{
    auto no_serial = qev_test::Hid_device_spec{};
    auto bad_utf8 = qev_test::Hid_device_spec{};
    bad_utf8.manufacturer = "Caf\xC3\xA9 \xFF\xC3 \xE2\x82";  // valid é, stray bytes, cut sequences
    bad_utf8.serial = "\xED\xA0\x80";                         // an encoded surrogate
    struct Case
    {
        std::string name;
        qev_test::Hid_device_spec spec;
        std::optional<std::wstring> manufacturer, serial;
        hid::Report_lengths lengths;
    };
    const std::vector<Case> cases = {
        {"keyboard", keyboard(), L"Logitech", std::nullopt, {9, 2}},
        {"no serial", no_serial, L"solvek", std::nullopt, {65, 65}},
        {"bad utf-8", bad_utf8, L"Caf\u00E9 \uFFFD\uFFFD \uFFFD", L"\uFFFD\uFFFD\uFFFD", {65, 65}},
        {"bluetooth", bluetooth_remote(), std::nullopt, std::nullopt, {65, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = bed->plug(c.name, c.spec);
        for (const Access access : {Access::read_write, Access::query_only}) {
            const auto node = backend->open(path, access);
            ASSERT_TRUE(node);
            EXPECT_EQ(node->string(hid::String_kind::manufacturer), c.manufacturer);
            EXPECT_EQ(node->string(hid::String_kind::serial_number), c.serial);
            hid::Attributes attributes;
            ASSERT_TRUE(node->attributes(attributes));
            EXPECT_EQ(attributes.vendor_id, c.spec.vendor_id);
            EXPECT_EQ(attributes.product_id, c.spec.product_id);
            const auto lengths = node->report_lengths();
            EXPECT_EQ(lengths.input, c.lengths.input);
            EXPECT_EQ(lengths.output, c.lengths.output);
        }
    }
}

TEST_F(Hidraw_backend, WritesAndReadsOneReportPerCall)
{
    const std::string answer(150, 'x');  // with 0x04: three reports of 60, 60 and 31 bytes
    const std::string path = bed->plug_thermometer("A");
    bed->set_chat("A", {{"tr", answer}});
    const auto node = backend->open(path, Access::read_write);
    ASSERT_TRUE(node);

    const Bytes tr = output_report("tr\n");
    ASSERT_TRUE(node->write_report(tr));
    EXPECT_EQ(bed->written_reports("A"), std::vector<Bytes>{tr});
    EXPECT_EQ(bed->written_lines("A"), std::vector<std::string>{"tr"});

    std::size_t reports = 0;
    EXPECT_EQ(read_message(*node, &reports), answer);
    EXPECT_EQ(reports, 3u);

    // Nothing more: the read waits its time-out and no less.
    Bytes report(report_length);
    std::size_t got = 1;
    const auto start = Clock::now();
    EXPECT_EQ(node->read_report(report, 60, got), Read_status::timeout);
    EXPECT_GE(Clock::now() - start, 60ms);
    EXPECT_EQ(got, 0u);
}

TEST_F(Hidraw_backend, NumberedReportsKeepTheirIdByte)
{
    qev_test::Hid_device_spec spec;
    spec.report_descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x07, 0x15,
                              0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                              0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
    const std::string path = bed->plug("numbered", spec);
    const auto node = backend->open(path, Access::read_write);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->report_lengths().input, 65);

    Bytes sent(report_length, 0x5A);
    sent[0] = 7;  // hidraw hands over numbered reports with their id
    bed->send_report("numbered", sent);
    Bytes report(report_length);
    std::size_t got = 0;
    ASSERT_EQ(node->read_report(report, 2000, got), Read_status::ok);
    EXPECT_EQ(got, report_length);
    EXPECT_EQ(report, sent);
}

TEST_F(Hidraw_backend, FlushDiscardsWhatIsQueuedAndNothingAfter)
{
    const std::string path = bed->plug_thermometer("A");
    const auto node = backend->open(path, Access::read_write);
    ASSERT_TRUE(node);
    bed->send_answer("A", "late answer");
    bed->send_answer("A", std::string(100, 'y'));
    EXPECT_TRUE(node->flush_input());

    Bytes report(report_length);
    std::size_t got = 0;
    EXPECT_EQ(node->read_report(report, 30, got), Read_status::timeout);
    bed->send_answer("A", "ok");
    EXPECT_EQ(read_message(*node), "ok");
}

TEST_F(Hidraw_backend, QueryOnlyNodesAnswerFromSysfsAndRefuseTransfers)
{
    const std::string path = bed->plug_thermometer("A");
    const auto node = backend->open(path, Access::query_only);
    ASSERT_TRUE(node);
    Bytes report(report_length);
    std::size_t got = 1;
    EXPECT_FALSE(node->write_report(output_report("tr\n")));
    EXPECT_EQ(node->read_report(report, 10, got), Read_status::error);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(node->flush_input());
    EXPECT_TRUE(bed->written_reports("A").empty());

    // Beyond the kernel's 64 hidraw minors, so that no real node answers either.
    EXPECT_FALSE(backend->open("/dev/hidraw999", Access::read_write));
    EXPECT_FALSE(backend->open("/dev/hidraw999", Access::query_only));
}

TEST_F(Hidraw_backend, NodeRefusingReadWriteOpensQueryOnly)
{
    if (!Hidraw_testbed::can_refuse_access())
        GTEST_SKIP() << "this process can open any file (CAP_DAC_OVERRIDE cannot be dropped)";
    const std::string path = bed->plug_thermometer("A");
    bed->refuse_access("A");
    EXPECT_FALSE(backend->open(path, Access::read_write));
    const auto node = backend->open(path, Access::query_only);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->string(hid::String_kind::serial_number), L"A");
    EXPECT_EQ(node->report_lengths().output, 65);
    EXPECT_FALSE(node->write_report(output_report("tr\n")));

    bed->refuse_access("A", false);
    EXPECT_TRUE(backend->open(path, Access::read_write));
}

TEST_F(Hidraw_backend, NodeRemovedDuringAReadFailsItWithoutHanging)
{
    const std::string path = bed->plug_thermometer("A");
    const auto node = backend->open(path, Access::read_write);
    ASSERT_TRUE(node);

    std::atomic<bool> reading{false};
    Read_status status = Read_status::ok;
    std::thread reader([&] {
        Bytes report(report_length);
        std::size_t got = 0;
        reading = true;
        status = node->read_report(report, 10000, got);
    });
    while (!reading) std::this_thread::yield();
    bed->unplug("A");
    reader.join();
    EXPECT_EQ(status, Read_status::error);  // a hang would end as a time-out after 10 s

    Bytes report(report_length);
    std::size_t got = 0;
    EXPECT_EQ(node->read_report(report, 10, got), Read_status::error);
    EXPECT_FALSE(node->write_report(output_report("tr\n")));
    EXPECT_FALSE(node->flush_input());
    hid::Attributes attributes;
    EXPECT_FALSE(node->attributes(attributes));
    EXPECT_EQ(node->string(hid::String_kind::serial_number), std::nullopt);
    EXPECT_TRUE(list().empty());
}

TEST_F(Hidraw_backend, NodeRemovedInTheMiddleOfAnAnswer)
{
    const std::string path = bed->plug_thermometer("A");
    bed->set_chat("A", {{"log", std::string(200, 'l')}});
    bed->unplug_after_reports("A", 2);
    const auto node = backend->open(path, Access::read_write);
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->write_report(output_report("log\n")));

    Bytes report(report_length);
    std::size_t got = 0;
    EXPECT_EQ(node->read_report(report, 2000, got), Read_status::ok);
    EXPECT_EQ(node->read_report(report, 2000, got), Read_status::ok);
    EXPECT_EQ(node->read_report(report, 2000, got), Read_status::error);
    EXPECT_FALSE(bed->plugged("A"));
}

// Records, at every change, how many nodes the backend lists at that moment: what a rescan
// on the monitor's thread would find.
class Change_recorder
{
public:
    explicit Change_recorder(hid::Backend& backend) : backend_(backend) {}

    std::function<void()> handler()
    {
        return [this] {
            const std::size_t listed = backend_.list_interfaces().size();
            std::lock_guard lock(mutex_);
            seen_.push_back(listed);
            changed_.notify_all();
            if (throw_once_.exchange(false)) throw std::runtime_error("handler failure");
        };
    }

    // Waits for a change after which `listed` nodes were found, among the changes since the
    // last successful wait.
    bool wait_for(std::size_t listed)
    {
        std::unique_lock lock(mutex_);
        const bool found = changed_.wait_for(lock, 10s, [&] {
            return std::find(seen_.begin() + static_cast<long>(checked_), seen_.end(), listed) !=
                   seen_.end();
        });
        if (found) checked_ = seen_.size();
        return found;
    }

    void throw_next() { throw_once_ = true; }

private:
    hid::Backend& backend_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> seen_;
    std::size_t checked_ = 0;
    std::atomic<bool> throw_once_{false};
};

TEST_F(Hidraw_backend, MonitorReportsPlugAndUnplugAndStopsPromptly)
{
    Change_recorder changes(*backend);
    backend->start_monitor(changes.handler());
    changes.throw_next();  // a failing handler does not end the monitor
    bed->plug_thermometer("A");
    EXPECT_TRUE(changes.wait_for(1));
    bed->unplug("A");
    EXPECT_TRUE(changes.wait_for(0));  // the node is gone by the time the change is reported

    const auto start = Clock::now();
    backend->stop_monitor();
    EXPECT_LT(Clock::now() - start, 2s);

    // Started again, it works again.
    backend->start_monitor(changes.handler());
    bed->plug_thermometer("B");
    EXPECT_TRUE(changes.wait_for(1));
}

}  // namespace
