// SPDX-License-Identifier: GPL-3.0-or-later
// Report framing, QevReceive's outcomes, flushing and the data path, over the sim bus.
#include "lib_fixture.h"

namespace qev_test {
namespace {

class Transport : public LibTest
{
protected:
    // Plugs one thermometer with the given report lengths and announces it.
    void open(std::uint16_t inputLength = 65, std::uint16_t outputLength = 65)
    {
        auto config = thermometer(L"T");
        config.inputReportLength = inputLength;
        config.outputReportLength = outputLength;
        device_ = bus_.plug(config);
        start();
        handle_ = enumerate().plugged.at(0);
        // Takes the thermometer, as a program does with its first exchange: the input the
        // tests queue from now on is its own.
        QevFlushInputQueue(handle_);
    }

    struct Received
    {
        QevResult result;
        std::string bytes;
        int count;
    };
    // The buffer gets one spare byte, so even size 0 has storage behind its pointer. Bytes are cut
    // to the reported count, and a count claiming more than was written would expose the '#'
    // filler. Starting at -1 shows whether the call set the count at all.
    Received receive(int size, int timeoutMs = 2000)
    {
        std::string buffer(static_cast<std::size_t>(std::max(size, 0)) + 1, '#');
        int count = -1;
        const auto result = QevReceive(handle_, buffer.data(), size, timeoutMs, &count);
        return {result, buffer.substr(0, static_cast<std::size_t>(std::max(count, 0))), count};
    }

    std::shared_ptr<sim::Device> device_;
    QevHandle handle_ = 0;
};

// A report spends 5 bytes on its id and header, so length 65 carries 60 payload bytes: 60 fit in
// one report and 61 need two. Length 6 carries a single byte, and 2000 bytes at length 1029 split
// into 1024 and 976.
TEST_F(Transport, OutputReportsCarryHeaderPayloadAndPadding)
{
    struct Case
    {
        std::uint16_t length;
        std::size_t size;
        std::size_t reports;
    };
    for (const Case c : {Case{65, 60, 1}, Case{65, 61, 2}, Case{65, 0, 0}, Case{65, 3, 1},
                         Case{65, 121, 3}, Case{6, 3, 3}, Case{1029, 2000, 2}}) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", size " << c.size);
        QevDeinit();
        bus_.unplugAll();
        open(65, c.length);
        std::string message(c.size, '\0');
        // The alphabet repeats every 26 bytes, which does not divide 60 or 1024, so swapped or
        // repeated chunks change the joined text.
        for (std::size_t i = 0; i < c.size; ++i) message[i] = static_cast<char>('a' + i % 26);
        ASSERT_EQ(QevSend(handle_, message.data(), static_cast<int>(c.size)), QevOk);
        const auto written = device_->takeOutput();
        ASSERT_EQ(written.size(), c.reports);
        EXPECT_EQ(payloads(written), message);
        const std::size_t capacity = c.length - 5u;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const auto& r = written[i];
            ASSERT_EQ(r.size(), c.length);
            // Every report but the last is full. For 61 bytes this gives min(60, 61) = 60, then
            // min(60, 1) = 1. The subtraction cannot wrap, because the report count was asserted
            // above.
            const std::size_t n = std::min(capacity, c.size - i * capacity);
            EXPECT_EQ(r[0], 0);
            // The payload length is little-endian; 1024 bytes, for instance, are sent as 0x00,
            // 0x04, so the long case needs the second byte too.
            EXPECT_EQ(r[1] | (r[2] << 8), static_cast<int>(n));
            EXPECT_EQ(r[3], 0);
            EXPECT_EQ(r[4], 0);
            // Reports always go out at full length, so the space after a short payload must be
            // zeros.
            EXPECT_TRUE(std::all_of(r.begin() + 5 + static_cast<std::ptrdiff_t>(n), r.end(),
                                    [](std::uint8_t b) { return b == 0; }));
        }
    }
}

TEST_F(Transport, SixtyByteMessageHeader)
{
    open();
    const std::string message(60, 'z');
    ASSERT_EQ(QevSend(handle_, message.data(), 60), QevOk);
    const auto written = device_->takeOutput();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(sim::Bytes(written[0].begin(), written[0].begin() + 5),
              (sim::Bytes{0x00, 0x3C, 0x00, 0x00, 0x00}));
}

// Lengths up to 5 leave no room for payload after the header; 6, used above, is the smallest that
// works.
TEST_F(Transport, UnusableReportLengthsAreApiErrors)
{
    for (std::uint16_t length : {0, 1, 5}) {
        SCOPED_TRACE(length);
        QevDeinit();
        bus_.unplugAll();
        open(length, length);
        // A complete answer is waiting, so the error from the receive cannot be put down to
        // silence.
        device_->pushInput(report("x\x04"));
        EXPECT_EQ(QevSend(handle_, "ab", 2), QevApiError);
        EXPECT_TRUE(device_->takeOutput().empty());
        const auto got = receive(10, 50);
        EXPECT_EQ(got.result, QevApiError);
        EXPECT_EQ(got.count, 0);
        EXPECT_EQ(QevSend(handle_, "ab", 0), QevOk) << "nothing to send needs no report";
    }
}

TEST_F(Transport, InputFraming)
{
    const std::size_t tooLong = 61;  // one more than a 65-byte report carries
    struct Case
    {
        const char* name;
        std::vector<sim::Bytes> input;
        int size;
        QevResult result;
        std::string bytes;
    };
    // The byte 0x04 ends a message only as the last byte of a payload, and it is neither copied
    // nor counted: a 51200-byte answer therefore fits a 51200-byte buffer. Overflow takes
    // precedence over time-out when silence follows too much data. Literals are split after \x04
    // because a following B or C would be read as part of the hex escape.
    const Case cases[] = {
        {"three reports", {report("ab"), report("cd"), report("e\x04")}, 100, QevOk, "abcde"},
        {"lone end byte", {report("\x04")}, 100, QevOk, ""},
        {"empty report neither ends nor extends", {report(""), report("A\x04")}, 100, QevOk, "A"},
        {"end byte inside a payload",
         {report("A\x04"
                 "B"),
          report("C\x04")},
         100,
         QevOk,
         std::string("A\x04"
                     "BC")},
        {"payload above capacity", {rawReport("xy", tooLong)}, 100, QevFormatError, ""},
        {"longer than the buffer", {report("0123456789\x04")}, 4, QevReceiveOverflow, "0123"},
        {"two reports then silence", {report("ab"), report("cd")}, 100, QevTimeout, "abcd"},
        {"silence", {}, 100, QevTimeout, ""},
        {"silence after too much", {report("0123456789")}, 4, QevReceiveOverflow, "0123"},
        {"short read gives what it holds",
         {sim::Bytes{0, 10, 0, 0, 0, 'a', 'b'}, report("\x04")},
         100,
         QevOk,
         "ab"},
        {"read shorter than the header", {sim::Bytes{0, 2}, report("A\x04")}, 100, QevOk, "A"},
        {"whole 51200-byte answer", reports(std::string(51200, 'q') + "\x04"), 51200, QevOk,
         std::string(51200, 'q')},
    };
    open();
    // All cases share one open handle, so a failed receive must also leave the next one
    // unaffected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        push(*device_, c.input);
        // Cases that end in silence have to sit out the time-out, so it is kept short for them;
        // the others get ample time and return as soon as they finish.
        const auto got = receive(c.size, c.result == QevTimeout || c.size == 4 ? 100 : 2000);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.bytes, c.bytes);
        EXPECT_EQ(got.count, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(device_->pendingInput(), 0u);
        QevFlushInputQueue(handle_);
    }
}

// A message longer than the buffer is read to its end: the caller gets its beginning, and the
// answer after it arrives whole.
TEST_F(Transport, LongMessageIsReadToItsEndAndTheNextStaysIntact)
{
    const std::string message = std::string(60 * 1000, 'L') + "E";  // 1,000 full reports, then "E"
    struct Case
    {
        int size;
        QevResult result;
        std::size_t copied;
    };
    open();
    // The boundary lies between 60000 and 60001: one byte short is an overflow, while an exact fit
    // succeeds because the end byte needs no room.
    for (const Case c : {Case{10, QevReceiveOverflow, 10}, Case{51200, QevReceiveOverflow, 51200},
                         Case{60000, QevReceiveOverflow, 60000}, Case{60001, QevOk, 60001},
                         Case{70000, QevOk, 60001}}) {
        SCOPED_TRACE(c.size);
        push(*device_, reports(message + "\x04"));
        // Queued before the first receive, so reading too little or too far would spoil this
        // second answer.
        push(*device_, reports("next\x04"));
        const auto got = receive(c.size);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.bytes, message.substr(0, c.copied));
        EXPECT_EQ(receive(100).bytes, "next");
        EXPECT_EQ(device_->pendingInput(), 0u);
    }
}

// A message that never ends is bounded by the receive's total deadline, twice its per-report
// time-out, however the device spaces its reports.
TEST_F(Transport, ReceiveEndsAtItsTotalDeadline)
{
    open();
    // Every report well within the per-report time-out, for far longer than the deadline.
    for (int i = 0; i < 200; ++i) device_->pushInput(report("t"), 20ms);
    // The time-out of 100 ms gives a total deadline of 200 ms, room for about 10 of the 200
    // reports. The trickle lasts about 4 s, so well over 100 are still queued on return.
    auto got = receive(1000, 100);
    EXPECT_EQ(got.result, QevTimeout);
    EXPECT_GT(got.count, 0);
    // How many reports arrive depends on timing, so the expected text is built from the count.
    EXPECT_EQ(got.bytes, std::string(static_cast<std::size_t>(got.count), 't'));
    EXPECT_GT(device_->pendingInput(), 100u) << "returned while the trickle went on";

    // All at once and no end: kept up to the buffer, the rest read and dropped.
    QevDeinit();
    // The old device still has queued reports; a new one starts with an empty queue.
    bus_.unplugAll();
    open();
    // 54000 bytes in 900 reports with no end byte. The result is overflow, not time-out, since the
    // buffer holds only 10.
    push(*device_, reports(std::string(60 * 900, 'n')));
    got = receive(10, 100);
    EXPECT_EQ(got.result, QevReceiveOverflow);
    EXPECT_EQ(got.bytes, std::string(10, 'n'));
    EXPECT_EQ(device_->pendingInput(), 0u);
}

TEST_F(Transport, FlushDropsALateAnswer)
{
    open();
    for (int round = 0; round < 2; ++round) {  // before and after the read channel exists
        // This is a complete answer with its end byte, so without the flush the next receive would
        // return it in place of "fresh".
        push(*device_, {report("late \x04")});
        ASSERT_EQ(QevFlushInputQueue(handle_), QevOk);
        EXPECT_EQ(device_->pendingInput(), 0u);
        push(*device_, {report("fresh\x04")});
        EXPECT_EQ(receive(100).bytes, "fresh");
    }
}

TEST_F(Transport, UnplugDuringReceiveIsAnApiError)
{
    open();
    std::thread unplugger([&] {
        // Gives the receive time to start waiting; its 5 s time-out is far longer, so the unplug
        // is what ends it.
        std::this_thread::sleep_for(20ms);
        bus_.unplug(device_);
    });
    const auto got = receive(100, 5000);
    unplugger.join();
    EXPECT_EQ(got.result, QevApiError);
    EXPECT_EQ(got.count, 0);
}

TEST_F(Transport, DataPathHandsOverEveryPayloadUnchanged)
{
    open();
    QevSetDataHandler(handle_, onData<0>);
    // On the data path each report is one call and 0x04 is ordinary data. The report claiming 61
    // bytes and the 2-byte read are dropped, the empty payload is still delivered, and the short
    // read yields the two bytes it holds: seven reads, five calls.
    push(*device_, {report("ab"), rawReport("dropped", 61), report(""), report("x\x04"),
                    sim::Bytes{0, 10, 0, 0, 0, 'c', 'd'}, sim::Bytes{0, 2}, report("end")});
    auto& log = dataLog<0>();
    ASSERT_TRUE(eventually([&] { return log.count() >= 4; }));
    ASSERT_TRUE(eventually([&] { return device_->pendingInput() == 0; }));
    // The read of "end" was handed over before the queue was seen empty; allow it to land.
    ASSERT_TRUE(eventually([&] { return log.count() >= 5; }));
    // Stopping the data path first keeps the read thread from appending while the log is read.
    QevSetDataHandler(handle_, nullptr);
    EXPECT_EQ(log.payloads(), (std::vector<std::string>{"ab", "", "x\x04", "cd", "end"}));
    for (const auto& call : log.calls) EXPECT_EQ(call.first, handle_);
}

// A data handler may not switch its own data path or tear the library down: it cannot wait for
// its own thread. Those calls do nothing.
void selfSwitching(QevHandle handle, const void* payload, int length)
{
    // Recorded before the calls below, so the log counts every report that reaches the handler.
    onData<0>(handle, payload, length);
    QevSetDataHandler(handle, nullptr);
    QevEnumerate();
    QevDeinit();
}

TEST_F(Transport, DataHandlerCannotSwitchItsOwnDataPath)
{
    open();
    QevSetDataHandler(handle_, selfSwitching);
    push(*device_, {report("1"), report("2")});
    // The second report arrives only if the calls made during the first left the data path
    // running; otherwise the count would stay at 1.
    ASSERT_TRUE(eventually([&] { return dataLog<0>().count() == 2; }));
    EXPECT_TRUE(QevIsHandleValid(handle_));
    QevSetDataHandler(handle_, nullptr);
}

TEST_F(Transport, ReplacingRestartsAndRemovingStopsTheDataPath)
{
    open();
    QevSetDataHandler(handle_, onData<0>);
    device_->pushInput(report("1"));
    // Waiting here ensures that "1" has reached the first handler before the switch, so each log
    // can be checked for exactly its own report.
    ASSERT_TRUE(eventually([&] { return dataLog<0>().count() == 1; }));

    QevSetDataHandler(handle_, onData<1>);
    device_->pushInput(report("2"));
    ASSERT_TRUE(eventually([&] { return dataLog<1>().count() == 1; }));
    EXPECT_EQ(dataLog<0>().count(), 1u);

    QevSetDataHandler(handle_, nullptr);
    device_->pushInput(report("3"));
    std::this_thread::sleep_for(100ms);  // room for a reader that should not exist
    // The report still sits in the device's queue, which shows that nothing is reading, not merely
    // that no handler was called.
    EXPECT_EQ(device_->pendingInput(), 1u);
    EXPECT_EQ(dataLog<1>().payloads(), (std::vector<std::string>{"2"}));
}

TEST_F(Transport, WithdrawingStopsTheDataPathAndForgetsTheHandler)
{
    open();
    QevSetDataHandler(handle_, onData<0>);
    hotUnplug(device_);
    EXPECT_EQ(enumerate().unplugged, (std::vector<QevHandle>{handle_}));

    // The same thermometer again: new handle, no data path until one is set for it.
    std::shared_ptr<sim::Device> again;
    const QevHandle replugged = announce(again, thermometer(L"T"));
    again->pushInput(report("new"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(again->pendingInput(), 1u);
    EXPECT_EQ(dataLog<0>().count(), 0u);
    QevSetDataHandler(replugged, onData<0>);
    // The data path takes the thermometer, dropping what came before; what comes now arrives.
    again->pushInput(report("now"));
    ASSERT_TRUE(eventually([&] { return dataLog<0>().count() == 1; }));
    EXPECT_EQ(dataLog<0>().payloads(), std::vector<std::string>{"now"});
}

TEST_F(Transport, HandlerSetBeforeTheHandleIsAnnouncedTakesEffectWithIt)
{
    open();
    // The rescan after the next plug draws the next handle for the new thermometer (the one
    // present is not looked at again).
    const QevHandle next = handle_ + 1;
    QevSetDataHandler(next, onData<0>);
    auto second = hotPlug(thermometer(L"U"));
    ASSERT_EQ(enumerate().plugged, (std::vector<QevHandle>{next}));
    second->pushInput(report("hi"));
    ASSERT_TRUE(eventually([&] { return dataLog<0>().count() == 1; }));
    EXPECT_EQ(dataLog<0>().calls[0], std::make_pair(next, std::string("hi")));
}

}  // namespace
}  // namespace qev_test
