// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/sim/sim_backend.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "hid/file_lock.h"
#include "sim/bus.h"

namespace hid {

namespace {

class SimNode final : public Node
{
public:
    SimNode(std::shared_ptr<sim::Device> device, Access access)
        : device_(std::move(device)), access_(access)
    {
    }
    ~SimNode() override
    {
        if (claimed_) device_->hostRelease();
    }
    SimNode(const SimNode&) = delete;
    SimNode& operator=(const SimNode&) = delete;

    std::uint64_t identity() const override { return device_->identity(); }

    bool attributes(Attributes& out) override
    {
        const auto& config = device_->config();
        if (!device_->plugged() || !config.identifiable) return false;
        out = {config.vendorId, config.productId, config.version};
        return true;
    }

    std::optional<std::wstring> string(StringKind kind) override
    {
        if (kind == StringKind::SerialNumber) return device_->hostSerialNumber();
        if (!device_->plugged()) return std::nullopt;
        const auto& config = device_->config();
        return kind == StringKind::Manufacturer ? config.manufacturer : config.product;
    }

    std::optional<std::wstring> indexedString(int index) override
    {
        if (index != 0 || !device_->plugged()) return std::nullopt;
        return device_->config().string0;
    }

    ReportLengths reportLengths() override
    {
        const auto& config = device_->config();
        return {config.inputReportLength, config.outputReportLength};
    }

    bool writeReport(std::span<const std::uint8_t> report) override
    {
        return access_ == Access::ReadWrite && device_->hostWrite(report);
    }

    ReadStatus readReport(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got) override
    {
        got = 0;
        if (access_ != Access::ReadWrite) return ReadStatus::Error;
        sim::Bytes report;
        switch (device_->hostRead(report, timeoutMs)) {
            case sim::ReadStatus::Ok:
                got = std::min(report.size(), buffer.size());
                std::copy_n(report.begin(), got, buffer.begin());
                return ReadStatus::Ok;
            case sim::ReadStatus::Timeout:
                return ReadStatus::Timeout;
            case sim::ReadStatus::Gone:
                break;
        }
        return ReadStatus::Error;
    }

    bool flushInput() override
    {
        if (access_ != Access::ReadWrite || !device_->plugged()) return false;
        device_->hostFlush();
        return true;
    }

    bool gone() override { return !device_->plugged(); }

    // The library takes a node's lock once, from one thread at a time.
    bool tryLock() override
    {
        if (!claimed_) claimed_ = device_->hostClaim();
        return claimed_;
    }

    // A virtual thermometer that keeps its flash in a file is held by whoever holds that
    // file's lock, in this process or another one.
    std::optional<int> lockHolder() override { return fileLockHolder(device_->lockFile()); }

private:
    const std::shared_ptr<sim::Device> device_;
    const Access access_;
    bool claimed_ = false;
};

// The monitor hands the bus's notifications, which arrive on the plugging thread, to a thread
// of its own, as the operating system's notifications would arrive.
class SimBackend final : public Backend
{
public:
    SimBackend() { sim::Bus::instance().populateFromEnvironment(); }
    ~SimBackend() override { stopMonitor(); }
    SimBackend(const SimBackend&) = delete;
    SimBackend& operator=(const SimBackend&) = delete;

    std::vector<InterfaceInfo> listInterfaces() override
    {
        std::vector<InterfaceInfo> interfaces;
        for (const auto& device : sim::Bus::instance().devices())
            interfaces.push_back({device->path(), device->identity()});
        return interfaces;
    }

    std::unique_ptr<Node> open(const std::string& path, Access access) override
    {
        auto device = sim::Bus::instance().find(path);
        if (!device || !device->config().openable) return nullptr;
        if (access == Access::ReadWrite && !device->config().readWrite) return nullptr;
        return std::make_unique<SimNode>(std::move(device), access);
    }

    void startMonitor(std::function<void()> onChange) override
    {
        stopMonitor();
        {
            std::lock_guard lock(mutex_);
            stop_ = false;
            pending_ = false;
        }
        thread_ = std::thread([this, onChange = std::move(onChange)] { run(onChange); });
        token_ = sim::Bus::instance().subscribe([this] {
            {
                std::lock_guard lock(mutex_);
                pending_ = true;
            }
            wake_.notify_one();
        });
    }

    void wakeMonitor() override
    {
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        wake_.notify_one();
    }

    void stopMonitor() override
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
    void run(const std::function<void()>& onChange)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_) return;
            // Changes that come while a rescan runs are merged into the next one.
            pending_ = false;
            lock.unlock();
            onChange();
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

std::unique_ptr<Backend> makeSimBackend()
{
    return std::make_unique<SimBackend>();
}

}  // namespace hid
