// SPDX-License-Identifier: GPL-3.0-or-later
// Exclusive use of a thermometer among processes, and an unplug that no notification reports,
// over the sim bus. A virtual thermometer that keeps its flash in a file is held by whoever
// holds that file's lock, as a real one by its node's: the test takes the lock itself where
// another program would.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <functional>

#include "lib_fixture.h"
#include "sim/thermometer.h"
#include "test_files.h"

namespace qev_test {
namespace {

// What another program holding the thermometer looks like from here: an open file of its own
// on the shared flash file, locked (flock; on Windows LockFileEx on the simulator's lock byte).
class OtherProgram
{
public:
#ifdef _WIN32
    explicit OtherProgram(const std::filesystem::path& file)
        : file_(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~OtherProgram()
    {
        ::CloseHandle(file_);
    }
    bool take()
    {
        return ::LockFileEx(file_, flags, 0, 1, 0, &lockByte_);
    }
    void letGo()
    {
        ::UnlockFileEx(file_, 0, 1, 0, &lockByte_);
    }
    // Windows does not tell who holds a lock.
    static int expectedHolder()
    {
        return 0;
    }

private:
    static constexpr DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    static OVERLAPPED lockByte()
    {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(sim::windowsLockOffset);
        at.OffsetHigh = static_cast<DWORD>(sim::windowsLockOffset >> 32);
        return at;
    }
    HANDLE file_;
    OVERLAPPED lockByte_ = lockByte();
#else
    explicit OtherProgram(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
    }
    ~OtherProgram()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool take()
    {
        return ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    void letGo()
    {
        ::flock(fd_, LOCK_UN);
    }
    // As /proc/locks tells it.
    static int expectedHolder()
    {
        return ::getpid();
    }

private:
    int fd_;
#endif

public:
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
};

class Exclusive : public LibTest
{
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        ASSERT_FALSE(dir_.path().empty());
        flash_ = dir_.path() / "T.flash";
        sim::ThermometerOptions options;
        options.flashFile = flash_.string();
        thermometer_ = sim::plugThermometer(L"T", options);
        start();
        handle_ = enumerate().plugged.at(0);
    }

    // The probe: QevReceive with size 0.
    QevResult probe(int& holder) const
    {
        char buffer[1];
        holder = -1;
        return QevReceive(handle_, buffer, 0, 100, &holder);
    }

    std::string exchange(const std::string& line) const
    {
        if (QevSend(handle_, line.data(), static_cast<int>(line.size())) != QevOk) return "<send>";
        char buffer[256];
        int count = 0;
        if (QevReceive(handle_, buffer, sizeof buffer, 2000, &count) != QevOk) return "<receive>";
        return std::string(buffer, static_cast<std::size_t>(count));
    }

    TempDir dir_;
    std::filesystem::path flash_;
    std::shared_ptr<sim::PluggedThermometer> thermometer_;
    QevHandle handle_ = 0;
};

TEST_F(Exclusive, ThermometerHeldElsewhereIsBusyAndTouchedByNothing)
{
    OtherProgram other(flash_);
    ASSERT_TRUE(other.take());

    int holder = 0;
    EXPECT_EQ(probe(holder), QevDeviceBusy);
    EXPECT_EQ(holder, OtherProgram::expectedHolder());
    EXPECT_EQ(QevSend(handle_, "time sample 9\n", 14), QevDeviceBusy);
    char buffer[16];
    int count = 5;
    EXPECT_EQ(QevReceive(handle_, buffer, sizeof buffer, 100, &count), QevDeviceBusy);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(QevFlushInputQueue(handle_), QevDeviceBusy);
    QevSetDataHandler(handle_, onData<0>);
    thermometer_->sendText("@ unsolicited\r\n");
    EXPECT_TRUE(QevIsHandleValid(handle_)) << "busy is no unplug";
    EXPECT_EQ(serialOf(handle_), L"T");
    QevSetDataHandler(handle_, nullptr);
    EXPECT_EQ(dataLog<0>().count(), 0u);

    // Let go: the next call takes it, and nothing of the refused send reached the device.
    other.letGo();
    EXPECT_EQ(probe(holder), QevOk);
    EXPECT_EQ(holder, 0);
    EXPECT_EQ(exchange("time sample\n"), "1\r\n");
    EXPECT_FALSE(other.take()) << "this process holds it now";
    int stillHeld = 0;
    EXPECT_EQ(probe(stillHeld), QevOk) << "its own holder may use it";

    // Withdrawn (or the instance ended), it is free again.
    QevDeinit();
    EXPECT_TRUE(other.take());
}

// A data handler set while another program holds the thermometer waits; the first call that
// takes it starts the data path.
TEST_F(Exclusive, DataPathWaitsUntilTheThermometerIsTaken)
{
    OtherProgram other(flash_);
    ASSERT_TRUE(other.take());
    QevSetDataHandler(handle_, onData<0>);
    EXPECT_EQ(QevFlushInputQueue(handle_), QevDeviceBusy);
    other.letGo();
    EXPECT_EQ(QevFlushInputQueue(handle_), QevOk);
    thermometer_->sendText("@ now\r\n");
    ASSERT_TRUE(eventually([] { return dataLog<0>().count() == 1; }));
    EXPECT_EQ(dataLog<0>().payloads(), std::vector<std::string>{"@ now\r\n\x04"});
    QevSetDataHandler(handle_, nullptr);
}

// Without a notification (no udevd), the library notices an unplug from the device itself: the
// handle turns invalid at once, and its own rescan calls the device-change handler, so that
// QevEnumerate withdraws the handle as after an event.
using Unplugs = LibTest;

TEST_F(Unplugs, WithoutNotificationTheyAreNoticedFromTheDevice)
{
    using Unplug = std::function<void()>;
    struct Case
    {
        const char* name;
        // Unplugs the device silently and makes the call that notices it; returns its result.
        std::function<QevResult(QevHandle, const Unplug&)> notice;
        QevResult result;
    };
    const Case cases[] = {
        {"send",
         [](QevHandle h, const Unplug& unplug) {
             unplug();
             return QevSend(h, "tr\n", 3);
         },
         QevInvalidHandle},
        {"receive waiting",
         [](QevHandle h, const Unplug& unplug) {
             std::thread unplugger([&] {
                 std::this_thread::sleep_for(20ms);
                 unplug();
             });
             char buffer[16];
             int count = 0;
             const auto result = QevReceive(h, buffer, sizeof buffer, 5000, &count);
             unplugger.join();
             return result;
         },
         QevApiError},
        {"flush",
         [](QevHandle h, const Unplug& unplug) {
             unplug();
             return QevFlushInputQueue(h);
         },
         QevInvalidHandle},
        {"data path",
         [](QevHandle h, const Unplug& unplug) {
             QevSetDataHandler(h, onData<0>);
             unplug();
             return QevOk;
         },
         QevOk},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<sim::Device> device;
        const QevHandle handle = announce(device, thermometer(L"S"));
        ASSERT_EQ(QevFlushInputQueue(handle), QevOk);
        const int changes = Events::get().changes();
        EXPECT_EQ(c.notice(handle, [&] { bus_.unplugSilently(device); }), c.result);
        ASSERT_TRUE(eventually([&] { return !QevIsHandleValid(handle); }));
        ASSERT_TRUE(eventually([&] { return Events::get().changes() > changes; }))
            << "the library rescanned on its own";
        EXPECT_EQ(enumerate().unplugged, (std::vector<QevHandle>{handle}));
    }
}

}  // namespace
}  // namespace qev_test
