// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/device.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "hid/errors.h"

namespace hid {

namespace {

// Process-wide and never reset: a handle is never reused, not even by a later instance.
std::atomic<QevHandle> lastHandle{0};

std::wstring upToNul(std::wstring text)
{
    if (const auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return text;
}

}  // namespace

namespace detail {

ReadStatus OpenNode::read(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got)
{
    std::lock_guard lock(readMutex_);
    got = 0;
    const auto status = node_->readReport(buffer, timeoutMs, got);
    got = std::min(got, buffer.size());
    return status;
}

bool OpenNode::flush()
{
    std::lock_guard lock(readMutex_);
    return node_->flushInput();
}

}  // namespace detail

Device::Device(std::shared_ptr<Backend> backend, InterfaceInfo info)
    : backend_(std::move(backend)), info_(std::move(info))
{
    auto node = backend_->open(info_.path, Access::QueryOnly);
    if (!node) throw DeviceCannotBeOpened("cannot open " + info_.path);
    // The node changed hands between the listing and this open; the next rescan lists it anew.
    if (node->identity() != info_.identity)
        throw DeviceCannotBeOpened(info_.path + " belongs to another device now");
    Attributes attributes;
    if (!node->attributes(attributes))
        throw DeviceCannotBeIdentified("cannot identify " + info_.path);
    // Kept for the strings the first visit reads; that visit closes it again.
    node_ = std::make_shared<detail::OpenNode>(std::move(node));
    handle_ = lastHandle.fetch_add(1) + 1;
}

Device::~Device()
{
    readThread_.stop();
}

bool Device::connected() const
{
    std::lock_guard lock(mutex_);
    return connected_;
}

bool Device::opened() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}

void Device::setInCallback(bool inCallback)
{
    std::lock_guard lock(mutex_);
    inCallback_ = inCallback;
}

// Linux gives a newly plugged device the lowest free node name: until the monitor has seen an
// unplug, the path may already lead to another device. Nothing may reach that one.
std::unique_ptr<Node> Device::openOwnNode(Access access, bool& taken) const
{
    taken = false;
    auto node = backend_->open(info_.path, access);
    if (node && node->identity() != info_.identity) {
        node.reset();
        taken = true;
    }
    return node;
}

std::shared_ptr<detail::OpenNode> Device::queryNode()
{
    if (!channelsAllowed()) return nullptr;
    if (!node_) {
        bool taken = false;
        if (auto node = openOwnNode(Access::QueryOnly, taken))
            node_ = std::make_shared<detail::OpenNode>(std::move(node));
        else if (taken)
            markGone();
    }
    return node_;
}

std::shared_ptr<detail::OpenNode> Device::transferNode()
{
    std::lock_guard lock(mutex_);
    if (!channelsAllowed() || !claimed_ || !readWriteAccess_) return nullptr;
    return node_;
}

bool Device::checkGone(const std::shared_ptr<detail::OpenNode>& node)
{
    if (!node->node().gone()) return false;
    markGone();
    return true;
}

void Device::markGone()
{
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return;
        connected_ = false;
        node_.reset();
        claimed_ = false;
    }
    // The rescan drops the device and tells the program, as after the monitor's own event.
    backend_->wakeMonitor();
}

std::wstring Device::cachedString(std::wstring& cache, StringKind kind)
{
    std::lock_guard lock(mutex_);
    if (!cache.empty()) return cache;
    if (const auto node = queryNode()) {
        auto text = node->node().string(kind);
        if (!checkGone(node) && text) cache = upToNul(std::move(*text));
    }
    return cache;
}

std::wstring Device::manufacturer()
{
    return cachedString(manufacturer_, StringKind::Manufacturer);
}

std::wstring Device::product()
{
    return cachedString(product_, StringKind::Product);
}

std::wstring Device::serialNumber()
{
    std::lock_guard lock(mutex_);
    if (!serialNumber_.empty()) return serialNumber_;
    if (const auto node = queryNode()) {
        auto serial = node->node().string(StringKind::SerialNumber);
        // A device without a serial number may answer with its language list instead.
        const auto languages = serial ? node->node().indexedString(0) : std::nullopt;
        if (!checkGone(node) && serial) {
            auto text = upToNul(std::move(*serial));
            if (text != upToNul(languages.value_or(std::wstring())))
                serialNumber_ = std::move(text);
        }
    }
    return serialNumber_;
}

ReportLengths Device::reportLengths()
{
    std::lock_guard lock(mutex_);
    if (reportLengths_.input == 0 && reportLengths_.output == 0) {
        if (const auto node = queryNode()) reportLengths_ = node->node().reportLengths();
    }
    return reportLengths_;
}

Device::Use Device::claim()
{
    std::lock_guard claiming(claimMutex_);
    std::shared_ptr<detail::OpenNode> node;
    {
        std::lock_guard lock(mutex_);
        if (!connected_ || !opened_) return Use::Gone;
        if (claimed_) return Use::Ready;
        if (!readWriteAccess_ || !node_) return Use::NoAccess;
        node = node_;
    }
    if (!node->node().tryLock()) return checkGone(node) ? Use::Gone : Use::Busy;
    // What came in before is not ours to read: another program's answers, or late ones.
    if (!node->flush() && checkGone(node)) return Use::Gone;
    std::lock_guard lock(mutex_);
    if (node_ != node) return Use::Gone;
    claimed_ = true;
    startReadingIfArmed();
    return Use::Ready;
}

Device::Availability Device::availability()
{
    std::shared_ptr<detail::OpenNode> node;
    {
        std::lock_guard lock(mutex_);
        if (!connected_ || !opened_) return {Use::Gone};
        if (claimed_) return {Use::Ready};
        if (!readWriteAccess_ || !node_) return {Use::NoAccess};
        node = node_;
    }
    if (const auto holder = node->node().lockHolder()) return {Use::Busy, *holder};
    return {Use::Ready};
}

Device::WriteOutcome Device::writeReports(std::vector<std::uint8_t> reports,
                                          std::size_t reportLength)
{
    const auto node = transferNode();
    if (!node) return {connected() ? WriteStatus::Failed : WriteStatus::Gone, 0};
    // hidraw writes to whichever device holds the node's minor number now, not to the one the
    // file was opened on: look before writing.
    if (checkGone(node)) return {WriteStatus::Gone, 0};
    const auto outcome = writer_.write(std::shared_ptr<Node>(node, &node->node()),
                                       std::move(reports), reportLength, writeLimit);
    switch (outcome.status) {
        case detail::ReportWriter::Status::Written:
            return {WriteStatus::Written, outcome.written};
        case detail::ReportWriter::Status::TimedOut:
            return {WriteStatus::TimedOut, outcome.written};
        case detail::ReportWriter::Status::Failed:
            break;
    }
    return {checkGone(node) ? WriteStatus::Gone : WriteStatus::Failed, outcome.written};
}

bool Device::present()
{
    std::shared_ptr<detail::OpenNode> node;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return false;
        node = node_;
    }
    return !node || !checkGone(node);
}

ReadStatus Device::readReport(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got)
{
    got = 0;
    const auto node = transferNode();
    if (!node) return ReadStatus::Error;
    const auto status = node->read(buffer, timeoutMs, got);
    if (status == ReadStatus::Error) checkGone(node);
    return status;
}

bool Device::flush()
{
    // Without the device lock: a read on another thread holds the node up to its time-out,
    // and the device lock must stay free for enumeration and the monitor meanwhile.
    const auto node = transferNode();
    if (!node) return false;
    if (node->flush()) return true;
    checkGone(node);
    return false;
}

void Device::setDataHandler(DataHandler handler)
{
    // Switching a data path on is a use of the device.
    bool opened = false;
    {
        std::lock_guard lock(mutex_);
        opened = opened_;
    }
    if (handler && opened) claim();
    std::lock_guard lock(mutex_);
    readThread_.stop();
    dataHandler_ = std::move(handler);
    startReadingIfArmed();
}

void Device::startReadingIfArmed()
{
    if (!dataHandler_ || !connected_ || !opened_ || !readWriteAccess_ || !claimed_ ||
        readThread_.running())
        return;
    // With no room for a payload there is nothing a read thread could ever deliver.
    const std::size_t length = reportLengths().input;
    if (length <= 5) return;
    readThread_.start(dataHandler_, length);
}

bool Device::open()
{
    {
        std::lock_guard lock(mutex_);
        if (!connected_ || opened_) return false;
    }
    // Outside the device lock: the first open of a USB device's node costs the kernel tens of
    // milliseconds, and the monitor's rescan reads this device's flags meanwhile.
    bool taken = false;
    auto node = openOwnNode(Access::ReadWrite, taken);
    const bool readWrite = node != nullptr;
    if (!node && !taken) node = openOwnNode(Access::QueryOnly, taken);
    bool armed = false;
    {
        std::lock_guard lock(mutex_);
        if (!connected_ || opened_) return false;
        opened_ = true;
        if (!node) {
            // Gone, or its node belongs to another device now: announced all the same, as a
            // device already gone (the next enumeration withdraws it).
            connected_ = false;
            node_.reset();
        } else {
            readWriteAccess_ = readWrite;
            node_ = std::make_shared<detail::OpenNode>(std::move(node));
        }
        armed = static_cast<bool>(dataHandler_);
    }
    if (armed) {
        try {
            claim();
        } catch (...) {
            // No thread to read with: the device is announced all the same, without data path.
        }
    }
    return true;
}

void Device::close()
{
    std::lock_guard lock(mutex_);
    if (!opened_) return;
    readThread_.stop();
    node_.reset();
    claimed_ = false;
    opened_ = false;
}

void Device::disconnect()
{
    std::lock_guard lock(mutex_);
    node_.reset();
    claimed_ = false;
    connected_ = false;
}

void Device::closeChannels()
{
    std::lock_guard lock(mutex_);
    if (opened_) return;
    node_.reset();
}

}  // namespace hid
