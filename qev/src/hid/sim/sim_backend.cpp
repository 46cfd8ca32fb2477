#include "hid/sim/sim_backend.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "sim/bus.h"

namespace hid {

namespace {

class Sim_node final : public Node
{
public:
    Sim_node(std::shared_ptr<sim::Device> device, Access access)
        : device_(std::move(device)), access_(access)
    {
    }

    std::uint64_t identity() const override { return device_->identity(); }

    bool attributes(Attributes& out) override
    {
        const auto& config = device_->config();
        if (!device_->plugged() || !config.identifiable) return false;
        out = {config.vendor_id, config.product_id, config.version};
        return true;
    }

    std::optional<std::wstring> string(String_kind kind) override
    {
        if (kind == String_kind::serial_number) return device_->host_serial_number();
        if (!device_->plugged()) return std::nullopt;
        const auto& config = device_->config();
        return kind == String_kind::manufacturer ? config.manufacturer : config.product;
    }

    std::optional<std::wstring> indexed_string(int index) override
    {
        if (index != 0 || !device_->plugged()) return std::nullopt;
        return device_->config().string0;
    }

    Report_lengths report_lengths() override
    {
        const auto& config = device_->config();
        return {config.input_report_length, config.output_report_length};
    }

    bool write_report(std::span<const std::uint8_t> report) override
    {
        return access_ == Access::read_write && device_->host_write(report);
    }

    Read_status read_report(std::span<std::uint8_t> buffer, int timeout_ms,
                            std::size_t& got) override
    {
        got = 0;
        if (access_ != Access::read_write) return Read_status::error;
        sim::Bytes report;
        switch (device_->host_read(report, timeout_ms)) {
            case sim::Read_status::ok:
                got = std::min(report.size(), buffer.size());
                std::copy_n(report.begin(), got, buffer.begin());
                return Read_status::ok;
            case sim::Read_status::timeout:
                return Read_status::timeout;
            case sim::Read_status::gone:
                break;
        }
        return Read_status::error;
    }

    bool flush_input() override
    {
        if (access_ != Access::read_write || !device_->plugged()) return false;
        device_->host_flush();
        return true;
    }

private:
    const std::shared_ptr<sim::Device> device_;
    const Access access_;
};

// The monitor hands the bus's notifications, which arrive on the plugging thread, to a thread
// of its own, as the operating system's notifications would arrive.
class Sim_backend final : public Backend
{
public:
    Sim_backend() { sim::Bus::instance().populate_from_environment(); }
    ~Sim_backend() override { stop_monitor(); }
    Sim_backend(const Sim_backend&) = delete;
    Sim_backend& operator=(const Sim_backend&) = delete;

    std::vector<Interface_info> list_interfaces() override
    {
        std::vector<Interface_info> interfaces;
        for (const auto& device : sim::Bus::instance().devices())
            interfaces.push_back({device->path(), device->identity()});
        return interfaces;
    }

    std::unique_ptr<Node> open(const std::string& path, Access access) override
    {
        auto device = sim::Bus::instance().find(path);
        if (!device || !device->config().openable) return nullptr;
        if (access == Access::read_write && !device->config().read_write) return nullptr;
        return std::make_unique<Sim_node>(std::move(device), access);
    }

    void start_monitor(std::function<void()> on_change) override
    {
        stop_monitor();
        {
            std::lock_guard lock(mutex_);
            stop_ = false;
            pending_ = false;
        }
        thread_ = std::thread([this, on_change = std::move(on_change)] { run(on_change); });
        token_ = sim::Bus::instance().subscribe([this] {
            {
                std::lock_guard lock(mutex_);
                pending_ = true;
            }
            wake_.notify_one();
        });
    }

    void stop_monitor() override
    {
        if (!thread_.joinable()) return;
        sim::Bus::instance().unsubscribe(token_);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    void run(const std::function<void()>& on_change)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_) return;
            // Changes that come while a rescan runs are merged into the next one.
            pending_ = false;
            lock.unlock();
            on_change();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool pending_ = false;
    int token_ = 0;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<Backend> make_sim_backend()
{
    return std::make_unique<Sim_backend>();
}

}  // namespace hid
