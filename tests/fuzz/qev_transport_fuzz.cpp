// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile device sends, into the library's receive path, and messages out through its
// send path. The device is a scripted node that hands out the fuzzed reads at once (or a
// time-out when none is left). A receive must agree with a plain model of the framing rules
// (and never keep more than the caller's buffer); a message sent must come out as reports of
// the device's length whose payloads put it back together unchanged.
//
// Input: byte 0 the input report length, byte 1 the output report length, bytes 2-3 the
// receive buffer size, then reads: each a length byte (bytes read, up to the report length)
// and that many bytes. What is left after the last read is also the message sent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/device.h"
#include "transport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Script
{
    std::uint16_t inputLength = 0;
    std::uint16_t outputLength = 0;
    std::deque<Bytes> reads;
    std::vector<Bytes> written;
};

class ScriptedNode final : public hid::Node
{
public:
    explicit ScriptedNode(Script& script) : script_(script) {}
    std::uint64_t identity() const override { return 1; }
    bool attributes(hid::Attributes& out) override
    {
        out = {};
        return true;
    }
    std::optional<std::wstring> string(hid::StringKind) override { return std::nullopt; }
    std::optional<std::wstring> indexedString(int) override { return std::nullopt; }
    hid::ReportLengths reportLengths() override
    {
        return {script_.inputLength, script_.outputLength};
    }
    bool writeReport(std::span<const std::uint8_t> report) override
    {
        script_.written.emplace_back(report.begin(), report.end());
        return true;
    }
    hid::ReadStatus readReport(std::span<std::uint8_t> buffer, int timeoutMs,
                               std::size_t& got) override
    {
        if (timeoutMs <= 0) std::abort();
        got = 0;
        if (script_.reads.empty()) return hid::ReadStatus::Timeout;
        const Bytes read = std::move(script_.reads.front());
        script_.reads.pop_front();
        got = std::min(read.size(), buffer.size());
        std::copy_n(read.begin(), got, buffer.begin());
        return hid::ReadStatus::Ok;
    }
    bool flushInput() override { return true; }

private:
    Script& script_;
};

class ScriptedBackend final : public hid::Backend
{
public:
    explicit ScriptedBackend(Script& script) : script_(script) {}
    std::vector<hid::InterfaceInfo> listInterfaces() override { return {{"fuzz", 1}}; }
    std::unique_ptr<hid::Node> open(const std::string&, hid::Access) override
    {
        return std::make_unique<ScriptedNode>(script_);
    }
    void startMonitor(std::function<void()>) override {}
    void stopMonitor() override {}
    void wakeMonitor() override {}

private:
    Script& script_;
};

struct Expected
{
    QevResult result = QevOk;
    Bytes copied;
    std::size_t consumed = 0;  // reads taken, up to the one that ended the message
};

// The framing rules, as plainly as they can be written.
Expected model(const Script& script, std::size_t size)
{
    const std::size_t length = script.inputLength;
    if (length <= qev::reportHeaderSize) return {QevApiError, {}};
    Bytes message;
    bool ended = false;
    std::size_t consumed = 0;
    for (const Bytes& read : script.reads) {
        ++consumed;
        if (read.size() < qev::reportHeaderSize) continue;
        const std::size_t declared = read[1] | read[2] << 8;
        if (declared > length - qev::reportHeaderSize) return {QevFormatError, {}, consumed};
        const std::size_t held = std::min(declared, read.size() - qev::reportHeaderSize);
        message.insert(message.end(), read.begin() + qev::reportHeaderSize,
                       read.begin() + static_cast<std::ptrdiff_t>(qev::reportHeaderSize + held));
        if (held > 0 && message.back() == qev::endOfMessage) {
            message.pop_back();
            ended = true;
            break;
        }
    }
    Expected expected;
    expected.result = message.size() > size ? QevReceiveOverflow : ended ? QevOk : QevTimeout;
    message.resize(std::min(message.size(), size));
    expected.copied = std::move(message);
    expected.consumed = consumed;
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    Script script;
    // Lengths of 0 to 5 (no room for a payload) now and then, else up to 133 bytes.
    script.inputLength = static_cast<std::uint16_t>(data[0] < 8 ? data[0] % 6 : 6 + data[0] % 128);
    script.outputLength = static_cast<std::uint16_t>(data[1] < 8 ? data[1] % 6 : 6 + data[1] % 128);
    const std::size_t bufferSize = (data[2] | data[3] << 8) % 2048;
    std::size_t at = 4;
    while (at < size && script.reads.size() < 4096) {
        const std::size_t n =
            std::min<std::size_t>(data[at] % (script.inputLength + 1u), size - at - 1);
        ++at;
        script.reads.emplace_back(data + at, data + at + n);
        at += n;
        if (n == 0 && data[at - 1] == 0xff) break;  // a way to end the reads early
    }
    const Bytes message(data + std::min(at, size), data + size);

    auto backend = std::make_shared<ScriptedBackend>(script);
    hid::Device device(backend, {"fuzz", 1});
    device.open();
    if (device.claim() != hid::Device::Use::Ready) std::abort();

    // Receive.
    const Expected expected = model(script, bufferSize);
    const std::size_t reads = script.reads.size();
    Bytes buffer(bufferSize + 1, 0xa5);
    int received = -1;
    const QevResult result =
        qev::receiveMessage(device, std::span(buffer.data(), bufferSize), 1000, received);
    if (bufferSize == 0) {
        if (result != QevOk || received != 0 || script.reads.size() != reads) std::abort();
    } else {
        if (result != expected.result) std::abort();
        if (received < 0 || static_cast<std::size_t>(received) != expected.copied.size())
            std::abort();
        if (!std::equal(expected.copied.begin(), expected.copied.end(), buffer.begin()))
            std::abort();
        // Read up to the end of the message and not beyond: the next answer is left intact.
        if (reads - script.reads.size() != expected.consumed) std::abort();
    }
    if (buffer[bufferSize] != 0xa5) std::abort();  // nothing beyond the caller's buffer

    // Send.
    const QevResult sent = qev::sendMessage(device, message);
    if (message.empty()) {
        if (sent != QevOk || !script.written.empty()) std::abort();
        return 0;
    }
    const std::size_t out = script.outputLength;
    if (out <= qev::reportHeaderSize) {
        if (sent != QevApiError || !script.written.empty()) std::abort();
        return 0;
    }
    if (sent != QevOk) std::abort();
    const std::size_t capacity = out - qev::reportHeaderSize;
    if (script.written.size() != (message.size() + capacity - 1) / capacity) std::abort();
    Bytes joined;
    for (const Bytes& report : script.written) {
        if (report.size() != out || report[0] != 0 || report[3] != 0 || report[4] != 0)
            std::abort();
        const std::size_t n = report[1] | report[2] << 8;
        if (n == 0 || n > capacity) std::abort();
        joined.insert(joined.end(), report.begin() + 5,
                      report.begin() + 5 + static_cast<std::ptrdiff_t>(n));
        if (!std::all_of(report.begin() + 5 + static_cast<std::ptrdiff_t>(n), report.end(),
                         [](std::uint8_t b) { return b == 0; }))
            std::abort();
    }
    if (joined != message) std::abort();
    return 0;
}
