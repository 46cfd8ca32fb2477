#include "hid/device.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "hid/errors.h"

namespace hid {

namespace {

// Process-wide and never reset: a handle is never reused, not even by a later instance.
std::atomic<QevHandle> last_handle{0};

std::wstring up_to_nul(std::wstring text)
{
    if (const auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return text;
}

}  // namespace

namespace detail {

Read_status Read_channel::read(std::span<std::uint8_t> buffer, int timeout_ms, std::size_t& got)
{
    std::lock_guard lock(mutex_);
    got = 0;
    const auto status = node_->read_report(buffer, timeout_ms, got);
    got = std::min(got, buffer.size());
    return status;
}

bool Read_channel::flush()
{
    std::lock_guard lock(mutex_);
    return node_->flush_input();
}

}  // namespace detail

Device::Device(std::shared_ptr<Backend> backend, Interface_info info)
    : backend_(std::move(backend)), info_(std::move(info))
{
    if ((read_write_channel_ = backend_->open(info_.path, Access::read_write)))
        read_write_access_ = true;
    else if (!(read_write_channel_ = backend_->open(info_.path, Access::query_only)))
        throw Device_cannot_be_opened("cannot open " + info_.path);
    // The node changed hands between the listing and this open; the next rescan lists it anew.
    if (read_write_channel_->identity() != info_.identity)
        throw Device_cannot_be_opened(info_.path + " belongs to another device now");
    Attributes attributes;
    if (!read_write_channel_->attributes(attributes))
        throw Device_cannot_be_identified("cannot identify " + info_.path);
    read_write_channel_.reset();
    handle_ = last_handle.fetch_add(1) + 1;
}

Device::~Device()
{
    read_thread_.stop();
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

void Device::set_in_callback(bool in_callback)
{
    std::lock_guard lock(mutex_);
    in_callback_ = in_callback;
}

// Linux gives a newly plugged device the lowest free node name: until the monitor has seen an
// unplug, the path may already lead to another device. Nothing may reach that one; the device
// behaves as unplugged instead (the rescan that follows drops it as usual).
std::unique_ptr<Node> Device::open_node(Access access)
{
    auto node = backend_->open(info_.path, access);
    if (node && node->identity() != info_.identity) {
        node.reset();
        stale_ = true;
        connected_ = false;
        close_channels();
    }
    return node;
}

bool Device::open_read_write_channel()
{
    if (!channels_allowed()) return false;
    if (read_write_channel_) return true;
    if ((read_write_channel_ = open_node(Access::read_write))) {
        read_write_access_ = true;
    } else if (connected_) {
        read_write_channel_ = open_node(Access::query_only);
        read_write_access_ = false;
    }
    return read_write_channel_ != nullptr;
}

std::shared_ptr<detail::Read_channel> Device::read_channel()
{
    if (!channels_allowed()) return nullptr;
    if (!read_channel_) {
        if (auto node = open_node(Access::read_write))
            read_channel_ = std::make_shared<detail::Read_channel>(std::move(node));
    }
    return read_channel_;
}

std::wstring Device::cached_string(std::wstring& cache, String_kind kind)
{
    std::lock_guard lock(mutex_);
    if (cache.empty() && open_read_write_channel()) {
        if (auto text = read_write_channel_->string(kind)) cache = up_to_nul(std::move(*text));
        read_write_channel_.reset();
    }
    return cache;
}

std::wstring Device::manufacturer()
{
    return cached_string(manufacturer_, String_kind::manufacturer);
}

std::wstring Device::product()
{
    return cached_string(product_, String_kind::product);
}

std::wstring Device::serial_number()
{
    std::lock_guard lock(mutex_);
    if (serial_number_.empty() && open_read_write_channel()) {
        if (auto serial = read_write_channel_->string(String_kind::serial_number)) {
            // A device without a serial number may answer with its language list instead.
            const auto languages = read_write_channel_->indexed_string(0);
            auto text = up_to_nul(std::move(*serial));
            if (text != up_to_nul(languages.value_or(std::wstring())))
                serial_number_ = std::move(text);
        }
        read_write_channel_.reset();
    }
    return serial_number_;
}

Report_lengths Device::report_lengths()
{
    std::lock_guard lock(mutex_);
    if (report_lengths_.input == 0 && report_lengths_.output == 0 && open_read_write_channel()) {
        report_lengths_ = read_write_channel_->report_lengths();
        read_write_channel_.reset();
    }
    return report_lengths_;
}

bool Device::write_report(std::span<const std::uint8_t> report)
{
    std::lock_guard lock(mutex_);
    if (!open_read_write_channel()) return false;
    // Input is queued per open channel: listen before asking, so that a quick answer is
    // not lost before the first read opens the read channel.
    if (read_write_access_) read_channel();
    return read_write_channel_->write_report(report);
}

Read_status Device::read_report(std::span<std::uint8_t> buffer, int timeout_ms, std::size_t& got)
{
    got = 0;
    std::shared_ptr<detail::Read_channel> channel;
    {
        std::lock_guard lock(mutex_);
        channel = read_channel();
    }
    if (!channel) return Read_status::error;
    return channel->read(buffer, timeout_ms, got);
}

bool Device::flush()
{
    std::shared_ptr<detail::Read_channel> channel;
    bool ok = false;
    {
        std::lock_guard lock(mutex_);
        if (!open_read_write_channel()) return false;
        ok = read_write_channel_->flush_input();
        channel = read_channel_;
    }
    // Without the device lock: a read on another thread holds the channel up to its time-out,
    // and the device lock must stay free for enumeration and the monitor meanwhile.
    if (channel) ok = channel->flush() && ok;
    return ok;
}

void Device::set_data_handler(Data_handler handler)
{
    std::lock_guard lock(mutex_);
    read_thread_.stop();
    data_handler_ = std::move(handler);
    start_reading_if_armed();
}

void Device::start_reading_if_armed()
{
    if (!data_handler_ || !connected_ || !opened_ || !read_write_access_ || read_thread_.running())
        return;
    // With no room for a payload there is nothing a read thread could ever deliver.
    const std::size_t length = report_lengths().input;
    if (length <= 5) return;
    read_thread_.start(data_handler_, length);
}

bool Device::open()
{
    std::lock_guard lock(mutex_);
    if (!connected_ || opened_) return false;
    opened_ = true;
    try {
        start_reading_if_armed();
    } catch (...) {
        // No thread to read with: the device is announced all the same, without data path.
    }
    return true;
}

void Device::close()
{
    std::lock_guard lock(mutex_);
    if (!opened_) return;
    read_thread_.stop();
    close_channels();
    opened_ = false;
}

void Device::disconnect()
{
    std::lock_guard lock(mutex_);
    close_channels();
    connected_ = false;
}

void Device::close_channels()
{
    std::lock_guard lock(mutex_);
    read_write_channel_.reset();
    read_channel_.reset();
}

}  // namespace hid
