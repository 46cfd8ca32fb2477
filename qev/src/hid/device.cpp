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

ReadStatus ReadChannel::read(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got)
{
    std::lock_guard lock(mutex_);
    got = 0;
    const auto status = node_->readReport(buffer, timeoutMs, got);
    got = std::min(got, buffer.size());
    return status;
}

bool ReadChannel::flush()
{
    std::lock_guard lock(mutex_);
    return node_->flushInput();
}

}  // namespace detail

Device::Device(std::shared_ptr<Backend> backend, InterfaceInfo info)
    : backend_(std::move(backend)), info_(std::move(info))
{
    if ((readWriteChannel_ = backend_->open(info_.path, Access::ReadWrite)))
        readWriteAccess_ = true;
    else if (!(readWriteChannel_ = backend_->open(info_.path, Access::QueryOnly)))
        throw DeviceCannotBeOpened("cannot open " + info_.path);
    // The node changed hands between the listing and this open; the next rescan lists it anew.
    if (readWriteChannel_->identity() != info_.identity)
        throw DeviceCannotBeOpened(info_.path + " belongs to another device now");
    Attributes attributes;
    if (!readWriteChannel_->attributes(attributes))
        throw DeviceCannotBeIdentified("cannot identify " + info_.path);
    releaseNumber_ = attributes.version;
    readWriteChannel_.reset();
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

bool Device::stale() const
{
    std::lock_guard lock(mutex_);
    return stale_;
}

void Device::setInCallback(bool inCallback)
{
    std::lock_guard lock(mutex_);
    inCallback_ = inCallback;
}

// Linux gives a newly plugged device the lowest free node name: until the monitor has seen an
// unplug, the path may already lead to another device. Nothing may reach that one; the device
// behaves as unplugged instead (the rescan that follows drops it as usual).
std::unique_ptr<Node> Device::openNode(Access access)
{
    auto node = backend_->open(info_.path, access);
    if (node && node->identity() != info_.identity) {
        node.reset();
        stale_ = true;
        connected_ = false;
        closeChannels();
    }
    return node;
}

bool Device::openReadWriteChannel()
{
    if (!channelsAllowed()) return false;
    if (readWriteChannel_) return true;
    if ((readWriteChannel_ = openNode(Access::ReadWrite))) {
        readWriteAccess_ = true;
    } else if (connected_) {
        readWriteChannel_ = openNode(Access::QueryOnly);
        readWriteAccess_ = false;
    }
    return readWriteChannel_ != nullptr;
}

std::shared_ptr<detail::ReadChannel> Device::readChannel()
{
    if (!channelsAllowed()) return nullptr;
    if (!readChannel_) {
        if (auto node = openNode(Access::ReadWrite))
            readChannel_ = std::make_shared<detail::ReadChannel>(std::move(node));
    }
    return readChannel_;
}

std::wstring Device::cachedString(std::wstring& cache, StringKind kind)
{
    std::lock_guard lock(mutex_);
    if (cache.empty() && openReadWriteChannel()) {
        if (auto text = readWriteChannel_->string(kind)) cache = upToNul(std::move(*text));
        readWriteChannel_.reset();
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
    if (serialNumber_.empty() && openReadWriteChannel()) {
        if (auto serial = readWriteChannel_->string(StringKind::SerialNumber)) {
            // A device without a serial number may answer with its language list instead.
            const auto languages = readWriteChannel_->indexedString(0);
            auto text = upToNul(std::move(*serial));
            if (text != upToNul(languages.value_or(std::wstring())))
                serialNumber_ = std::move(text);
        }
        readWriteChannel_.reset();
    }
    return serialNumber_;
}

ReportLengths Device::reportLengths()
{
    std::lock_guard lock(mutex_);
    if (reportLengths_.input == 0 && reportLengths_.output == 0 && openReadWriteChannel()) {
        reportLengths_ = readWriteChannel_->reportLengths();
        readWriteChannel_.reset();
    }
    return reportLengths_;
}

bool Device::writeReport(std::span<const std::uint8_t> report)
{
    std::lock_guard lock(mutex_);
    if (!openReadWriteChannel()) return false;
    // Input is queued per open channel: listen before asking, so that a quick answer is
    // not lost before the first read opens the read channel.
    if (readWriteAccess_) readChannel();
    return readWriteChannel_->writeReport(report);
}

ReadStatus Device::readReport(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got)
{
    got = 0;
    std::shared_ptr<detail::ReadChannel> channel;
    {
        std::lock_guard lock(mutex_);
        channel = readChannel();
    }
    if (!channel) return ReadStatus::Error;
    return channel->read(buffer, timeoutMs, got);
}

bool Device::flush()
{
    std::shared_ptr<detail::ReadChannel> channel;
    bool ok = false;
    {
        std::lock_guard lock(mutex_);
        if (!openReadWriteChannel()) return false;
        ok = readWriteChannel_->flushInput();
        channel = readChannel_;
    }
    // Without the device lock: a read on another thread holds the channel up to its time-out,
    // and the device lock must stay free for enumeration and the monitor meanwhile.
    if (channel) ok = channel->flush() && ok;
    return ok;
}

void Device::setDataHandler(DataHandler handler)
{
    std::lock_guard lock(mutex_);
    readThread_.stop();
    dataHandler_ = std::move(handler);
    startReadingIfArmed();
}

void Device::startReadingIfArmed()
{
    if (!dataHandler_ || !connected_ || !opened_ || !readWriteAccess_ || readThread_.running())
        return;
    // With no room for a payload there is nothing a read thread could ever deliver.
    const std::size_t length = reportLengths().input;
    if (length <= 5) return;
    readThread_.start(dataHandler_, length);
}

bool Device::open()
{
    std::lock_guard lock(mutex_);
    if (!connected_ || opened_) return false;
    opened_ = true;
    try {
        startReadingIfArmed();
    } catch (...) {
        // No thread to read with: the device is announced all the same, without data path.
    }
    return true;
}

void Device::close()
{
    std::lock_guard lock(mutex_);
    if (!opened_) return;
    readThread_.stop();
    closeChannels();
    opened_ = false;
}

void Device::disconnect()
{
    std::lock_guard lock(mutex_);
    closeChannels();
    connected_ = false;
}

void Device::closeChannels()
{
    std::lock_guard lock(mutex_);
    readWriteChannel_.reset();
    readChannel_.reset();
}

}  // namespace hid
