// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows backend against a fake of the system: SetupAPI's device sets, Hid.dll's queries,
// the device files (with Windows' sharing rules and overlapped reads that complete, time out or
// are cancelled) and the device notification of the hidden window. Everything else (events,
// the window itself, its messages) is the system's own, under wine here.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hid/windows/system_api.h"
#include "hid/windows/windows_backend.h"

namespace {

using namespace std::chrono_literals;

constexpr GUID hidClass{
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr NTSTATUS statusCancelled = static_cast<NTSTATUS>(0xC0000120);
constexpr NTSTATUS statusNotConnected = static_cast<NTSTATUS>(0xC000009D);

struct FakeDevice
{
    std::wstring path;
    DWORD devInst = 0;
    ULONGLONG arrival = 1;  // the node's last arrival time
    USHORT vendor = 0, product = 0, version = 0;
    std::optional<std::wstring> manufacturer, productName, serial, string0;
    USHORT inputLength = 65, outputLength = 65;
    bool present = true;
    DWORD failure = 0;          // its files' queries fail so (ERROR_DEVICE_NOT_CONNECTED: removed)
    bool accessDenied = false;  // this user may not read and write it
    std::deque<std::vector<std::uint8_t>> input;
    std::vector<std::vector<std::uint8_t>> written;
};

// One open file of a device.
struct FakeFile
{
    std::size_t device;
    bool readWrite;
    bool shared;  // opened with read and write sharing
};

struct PendingRead
{
    HANDLE file;
    LPOVERLAPPED request;
    std::uint8_t* buffer;
    DWORD size;
};

// The fake system: one per test, reached by the fake functions through `fake`.
struct FakeSystem
{
    std::mutex mutex;
    std::vector<FakeDevice> devices;
    std::map<HANDLE, FakeFile> files;
    std::uintptr_t nextHandle = 0x1000;
    std::optional<PendingRead> pending;
    int cancels = 0;
    bool completeOnCancel = false;  // a report arrives just as the read is cancelled
    std::map<HDEVINFO, std::vector<std::size_t>> sets;
    HWND notifiedWindow = nullptr;
    std::optional<GUID> notifiedClass;
    bool notificationRemoved = false;

    std::size_t add(FakeDevice device)
    {
        std::lock_guard lock(mutex);
        devices.push_back(std::move(device));
        return devices.size() - 1;
    }

    // A report arrives: it completes the pending read, or waits in the device's queue.
    void arrive(std::size_t device, std::vector<std::uint8_t> report)
    {
        std::lock_guard lock(mutex);
        if (pending && files.at(pending->file).device == device) {
            complete(*pending, report);
            pending.reset();
        } else {
            devices[device].input.push_back(std::move(report));
        }
    }

    static void complete(const PendingRead& read, const std::vector<std::uint8_t>& report)
    {
        const auto n = static_cast<DWORD>(std::min<std::size_t>(report.size(), read.size));
        std::memcpy(read.buffer, report.data(), n);
        read.request->Internal = 0;
        read.request->InternalHigh = n;
        ::SetEvent(read.request->hEvent);
    }

    HANDLE newHandle(std::size_t device, bool readWrite, bool shared)
    {
        const auto handle = reinterpret_cast<HANDLE>(nextHandle++);
        files[handle] = {device, readWrite, shared};
        return handle;
    }
};

FakeSystem* fake = nullptr;

FakeDevice* deviceOf(HANDLE file)
{
    const auto found = fake->files.find(file);
    return found == fake->files.end() ? nullptr : &fake->devices[found->second.device];
}

// A query on a device file: nullptr with the device's failure, if it has one.
FakeDevice* queried(HANDLE file)
{
    FakeDevice* device = deviceOf(file);
    if (!device || device->failure != 0) {
        ::SetLastError(device ? device->failure : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return device;
}

HDEVINFO WINAPI fakeGetClassDevs(const GUID*, PCWSTR, HWND, DWORD flags)
{
    EXPECT_EQ(flags, static_cast<DWORD>(DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    std::lock_guard lock(fake->mutex);
    std::vector<std::size_t> present;
    for (std::size_t i = 0; i < fake->devices.size(); ++i)
        if (fake->devices[i].present) present.push_back(i);
    const auto set = reinterpret_cast<HDEVINFO>(fake->nextHandle++);
    fake->sets[set] = present;
    return set;
}

HDEVINFO WINAPI fakeCreateInfoList(const GUID*, HWND)
{
    std::lock_guard lock(fake->mutex);
    const auto set = reinterpret_cast<HDEVINFO>(fake->nextHandle++);
    fake->sets[set] = {};
    return set;
}

BOOL WINAPI fakeEnumInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                               PSP_DEVICE_INTERFACE_DATA entry)
{
    std::lock_guard lock(fake->mutex);
    const auto& members = fake->sets.at(set);
    if (index >= members.size()) {
        ::SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    entry->Flags = SPINT_ACTIVE;
    entry->Reserved = members[index];
    return TRUE;
}

BOOL WINAPI fakeOpenInterface(HDEVINFO set, PCWSTR path, DWORD, PSP_DEVICE_INTERFACE_DATA entry)
{
    std::lock_guard lock(fake->mutex);
    for (std::size_t i = 0; i < fake->devices.size(); ++i) {
        if (fake->devices[i].present && fake->devices[i].path == path) {
            fake->sets.at(set).push_back(i);
            entry->Flags = SPINT_ACTIVE;
            entry->Reserved = i;
            return TRUE;
        }
    }
    ::SetLastError(ERROR_NO_SUCH_DEVICE_INTERFACE);
    return FALSE;
}

BOOL WINAPI fakeInterfaceDetail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA entry,
                                PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size,
                                PDWORD required, PSP_DEVINFO_DATA node)
{
    std::lock_guard lock(fake->mutex);
    const FakeDevice& device = fake->devices.at(entry->Reserved);
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                           (device.path.size() + 1) * sizeof(wchar_t));
    if (required) *required = needed;
    if (!detail || size < needed) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    EXPECT_EQ(detail->cbSize, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W));
    std::memcpy(detail->DevicePath, device.path.c_str(),
                (device.path.size() + 1) * sizeof(wchar_t));
    if (node) {
        node->DevInst = device.devInst;
        node->Reserved = entry->Reserved;
    }
    return TRUE;
}

BOOL WINAPI fakeDeviceProperty(HDEVINFO, PSP_DEVINFO_DATA node, const DEVPROPKEY* key,
                               DEVPROPTYPE* type, PBYTE buffer, DWORD size, PDWORD, DWORD)
{
    std::lock_guard lock(fake->mutex);
    if (key->pid != 102 || size < sizeof(FILETIME)) return FALSE;
    const ULONGLONG arrival = fake->devices.at(node->Reserved).arrival;
    *type = DEVPROP_TYPE_FILETIME;
    std::memcpy(buffer, &arrival, sizeof arrival);
    return TRUE;
}

BOOL WINAPI fakeDestroyInfoList(HDEVINFO set)
{
    std::lock_guard lock(fake->mutex);
    return fake->sets.erase(set) == 1;
}

void WINAPI fakeHidGuid(LPGUID guid)
{
    *guid = hidClass;
}

BOOLEAN WINAPI fakeAttributes(HANDLE file, PHIDD_ATTRIBUTES attributes)
{
    std::lock_guard lock(fake->mutex);
    const FakeDevice* device = queried(file);
    if (!device) return FALSE;
    attributes->VendorID = device->vendor;
    attributes->ProductID = device->product;
    attributes->VersionNumber = device->version;
    return TRUE;
}

BOOLEAN answerString(const std::optional<std::wstring>& text, PVOID buffer, ULONG size)
{
    if (!text) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::size_t bytes = std::min<std::size_t>(size, text->size() * sizeof(wchar_t));
    std::memcpy(buffer, text->data(), bytes);
    return TRUE;
}

BOOLEAN WINAPI fakeManufacturer(HANDLE file, PVOID buffer, ULONG size)
{
    std::lock_guard lock(fake->mutex);
    const FakeDevice* device = queried(file);
    return device && answerString(device->manufacturer, buffer, size);
}

BOOLEAN WINAPI fakeProduct(HANDLE file, PVOID buffer, ULONG size)
{
    std::lock_guard lock(fake->mutex);
    const FakeDevice* device = queried(file);
    return device && answerString(device->productName, buffer, size);
}

BOOLEAN WINAPI fakeSerial(HANDLE file, PVOID buffer, ULONG size)
{
    std::lock_guard lock(fake->mutex);
    const FakeDevice* device = queried(file);
    return device && answerString(device->serial, buffer, size);
}

BOOLEAN WINAPI fakeIndexed(HANDLE file, ULONG index, PVOID buffer, ULONG size)
{
    std::lock_guard lock(fake->mutex);
    const FakeDevice* device = queried(file);
    return device && index == 0 && answerString(device->string0, buffer, size);
}

BOOLEAN WINAPI fakePreparsed(HANDLE file, PHIDP_PREPARSED_DATA* parsed)
{
    std::lock_guard lock(fake->mutex);
    if (!queried(file)) return FALSE;
    *parsed = reinterpret_cast<PHIDP_PREPARSED_DATA>(new std::size_t(fake->files.at(file).device));
    return TRUE;
}

BOOLEAN WINAPI fakeFreePreparsed(PHIDP_PREPARSED_DATA parsed)
{
    delete reinterpret_cast<std::size_t*>(parsed);
    return TRUE;
}

NTSTATUS WINAPI fakeCaps(PHIDP_PREPARSED_DATA parsed, PHIDP_CAPS caps)
{
    std::lock_guard lock(fake->mutex);
    const FakeDevice& device = fake->devices.at(*reinterpret_cast<std::size_t*>(parsed));
    caps->InputReportByteLength = device.inputLength;
    caps->OutputReportByteLength = device.outputLength;
    return HIDP_STATUS_SUCCESS;
}

BOOLEAN WINAPI fakeFlush(HANDLE file)
{
    std::lock_guard lock(fake->mutex);
    FakeDevice* device = queried(file);
    if (device) device->input.clear();
    return device != nullptr;
}

// Windows' sharing rules for the access the backend asks for: an open with read or write
// access fails while another such handle does not share, or when it shares nothing itself and
// another such handle exists; an open with no access is never refused for sharing.
HANDLE WINAPI fakeCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD,
                             DWORD, HANDLE)
{
    std::lock_guard lock(fake->mutex);
    for (std::size_t i = 0; i < fake->devices.size(); ++i) {
        const FakeDevice& device = fake->devices[i];
        if (!device.present || device.path != path) continue;
        const bool readWrite = (access & (GENERIC_READ | GENERIC_WRITE)) != 0;
        const bool shares = share == (FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (readWrite) {
            if (device.accessDenied) {
                ::SetLastError(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
            for (const auto& [handle, file] : fake->files) {
                if (file.device == i && file.readWrite && (!file.shared || !shares)) {
                    ::SetLastError(ERROR_SHARING_VIOLATION);
                    return INVALID_HANDLE_VALUE;
                }
            }
        }
        return fake->newHandle(i, readWrite, shares);
    }
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI fakeCloseHandle(HANDLE file)
{
    std::lock_guard lock(fake->mutex);
    EXPECT_FALSE(fake->pending && fake->pending->file == file) << "closed with a read pending";
    return fake->files.erase(file) == 1;
}

BOOL WINAPI fakeReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD, LPOVERLAPPED request)
{
    std::lock_guard lock(fake->mutex);
    FakeDevice* device = queried(file);
    if (!device) return FALSE;
    EXPECT_TRUE(request && request->hEvent) << "reads are overlapped";
    EXPECT_FALSE(fake->pending) << "one read at a time";
    const PendingRead read{file, request, static_cast<std::uint8_t*>(buffer), size};
    if (!device->input.empty()) {
        FakeSystem::complete(read, device->input.front());
        device->input.pop_front();
        return TRUE;
    }
    fake->pending = read;
    ::SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WINAPI fakeWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD, LPOVERLAPPED request)
{
    std::lock_guard lock(fake->mutex);
    FakeDevice* device = queried(file);
    if (!device) return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    device->written.emplace_back(bytes, bytes + size);
    request->Internal = 0;
    request->InternalHigh = size;
    ::SetEvent(request->hEvent);
    return TRUE;
}

BOOL WINAPI fakeOverlappedResult(HANDLE, LPOVERLAPPED request, LPDWORD transferred, BOOL wait)
{
    if (wait) ::WaitForSingleObject(request->hEvent, INFINITE);
    if (request->Internal == static_cast<ULONG_PTR>(statusCancelled)) {
        ::SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    if (request->Internal == static_cast<ULONG_PTR>(statusNotConnected)) {
        ::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    *transferred = static_cast<DWORD>(request->InternalHigh);
    return TRUE;
}

BOOL WINAPI fakeCancelIo(HANDLE file, LPOVERLAPPED request)
{
    std::lock_guard lock(fake->mutex);
    ++fake->cancels;
    if (!fake->pending || fake->pending->file != file || fake->pending->request != request) {
        ::SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    if (fake->completeOnCancel) {
        FakeSystem::complete(*fake->pending, {0, 1, 0, 0, 0, 'x'});
    } else {
        request->Internal = static_cast<ULONG_PTR>(statusCancelled);
        request->InternalHigh = 0;
        ::SetEvent(request->hEvent);
    }
    fake->pending.reset();
    return TRUE;
}

HDEVNOTIFY WINAPI fakeRegisterNotification(HANDLE recipient, LPVOID filter, DWORD flags)
{
    std::lock_guard lock(fake->mutex);
    EXPECT_EQ(flags, static_cast<DWORD>(DEVICE_NOTIFY_WINDOW_HANDLE));
    const auto* wanted = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
    EXPECT_EQ(wanted->dbcc_devicetype, static_cast<DWORD>(DBT_DEVTYP_DEVICEINTERFACE));
    fake->notifiedWindow = static_cast<HWND>(recipient);
    fake->notifiedClass = wanted->dbcc_classguid;
    return reinterpret_cast<HDEVNOTIFY>(fake->nextHandle++);
}

BOOL WINAPI fakeUnregisterNotification(HDEVNOTIFY)
{
    std::lock_guard lock(fake->mutex);
    fake->notificationRemoved = true;
    return TRUE;
}

class WindowsBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake = &system_;
        auto api = std::make_shared<hid::windows::SystemApi>(*hid::windows::loadSystemApi());
        api->SetupDiGetClassDevsW = fakeGetClassDevs;
        api->SetupDiCreateDeviceInfoList = fakeCreateInfoList;
        api->SetupDiEnumDeviceInterfaces = fakeEnumInterfaces;
        api->SetupDiOpenDeviceInterfaceW = fakeOpenInterface;
        api->SetupDiGetDeviceInterfaceDetailW = fakeInterfaceDetail;
        api->SetupDiGetDevicePropertyW = fakeDeviceProperty;
        api->SetupDiDestroyDeviceInfoList = fakeDestroyInfoList;
        api->HidD_GetHidGuid = fakeHidGuid;
        api->HidD_GetAttributes = fakeAttributes;
        api->HidD_GetManufacturerString = fakeManufacturer;
        api->HidD_GetProductString = fakeProduct;
        api->HidD_GetSerialNumberString = fakeSerial;
        api->HidD_GetIndexedString = fakeIndexed;
        api->HidD_GetPreparsedData = fakePreparsed;
        api->HidD_FreePreparsedData = fakeFreePreparsed;
        api->HidP_GetCaps = fakeCaps;
        api->HidD_FlushQueue = fakeFlush;
        api->CreateFileW = fakeCreateFile;
        api->CloseHandle = fakeCloseHandle;
        api->ReadFile = fakeReadFile;
        api->WriteFile = fakeWriteFile;
        api->GetOverlappedResult = fakeOverlappedResult;
        api->CancelIoEx = fakeCancelIo;
        api->RegisterDeviceNotificationW = fakeRegisterNotification;
        api->UnregisterDeviceNotification = fakeUnregisterNotification;
        backend_ = hid::makeWindowsBackend(std::move(api));
    }

    void TearDown() override
    {
        backend_.reset();
        EXPECT_TRUE(system_.files.empty()) << "every device file is closed";
        EXPECT_TRUE(system_.sets.empty()) << "every device information set is destroyed";
        fake = nullptr;
    }

    static FakeDevice thermometer(std::wstring path, std::wstring serial)
    {
        FakeDevice device;
        device.path = std::move(path);
        device.vendor = 0x1209;
        device.product = 0x0e71;
        device.version = 0x0102;
        device.manufacturer = L"solvek";
        device.productName = L"qev thermometer";
        device.serial = std::move(serial);
        device.string0 = std::wstring(1, wchar_t{0x0409});
        return device;
    }

    // A node taken for exclusive use, ready for transfers.
    std::unique_ptr<hid::Node> take(std::size_t device)
    {
        auto node = backend_->open(utf8Path(device), hid::Access::ReadWrite);
        if (!node || !node->tryLock()) ADD_FAILURE() << "the device cannot be taken";
        return node;
    }

    std::string utf8Path(std::size_t device)
    {
        std::string path;
        for (const wchar_t c : system_.devices.at(device).path) path += static_cast<char>(c);
        return path;
    }

    FakeSystem system_;
    std::unique_ptr<hid::Backend> backend_;
};

TEST_F(WindowsBackendTest, ListsEveryHidInterfaceWithItsStringsAndReportLengths)
{
    system_.add(thermometer(L"\\\\?\\hid#vid_1209&pid_0e71#7&1a&0&0000#{4d1e55b2}", L"QEV00417"));
    FakeDevice keyboard;
    keyboard.path = L"\\\\?\\hid#vid_046d&pid_c31c&mi_00#8&2b&0&0000#{4d1e55b2}";
    keyboard.vendor = 0x046d;
    keyboard.manufacturer = L"Logitech";
    keyboard.productName = L"USB Keyboard";
    keyboard.inputLength = 9;
    keyboard.outputLength = 2;
    system_.add(keyboard);

    const auto interfaces = backend_->listInterfaces();
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_EQ(interfaces[0].path, utf8Path(0));
    EXPECT_EQ(interfaces[1].path, utf8Path(1));
    EXPECT_NE(interfaces[0].identity, interfaces[1].identity);
    EXPECT_EQ(backend_->listInterfaces()[0].identity, interfaces[0].identity)
        << "one connection keeps its identity";

    // Strings and report lengths come through a file opened with no access at all.
    auto node = backend_->open(interfaces[0].path, hid::Access::QueryOnly);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->identity(), interfaces[0].identity);
    EXPECT_FALSE(system_.files.begin()->second.readWrite);
    hid::Attributes attributes;
    ASSERT_TRUE(node->attributes(attributes));
    EXPECT_EQ(attributes.vendorId, 0x1209);
    EXPECT_EQ(attributes.productId, 0x0e71);
    EXPECT_EQ(attributes.version, 0x0102);
    EXPECT_EQ(node->string(hid::StringKind::Manufacturer), L"solvek");
    EXPECT_EQ(node->string(hid::StringKind::Product), L"qev thermometer");
    EXPECT_EQ(node->string(hid::StringKind::SerialNumber), L"QEV00417");
    EXPECT_EQ(node->indexedString(0), std::wstring(1, wchar_t{0x0409}));
    EXPECT_EQ(node->reportLengths().input, 65);
    EXPECT_EQ(node->reportLengths().output, 65);

    auto other = backend_->open(interfaces[1].path, hid::Access::QueryOnly);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->string(hid::StringKind::SerialNumber), std::nullopt) << "none reported";
    EXPECT_EQ(other->reportLengths().input, 9);

    // Plugged in again: the same path, a new connection.
    system_.devices[0].arrival = 2;
    EXPECT_NE(backend_->listInterfaces()[0].identity, interfaces[0].identity);
    EXPECT_NE(node->identity(), backend_->listInterfaces()[0].identity);
}

TEST_F(WindowsBackendTest, TakesAThermometerWithAHandleThatRefusesASecondOpener)
{
    const std::size_t device = system_.add(thermometer(L"\\\\?\\hid#qev#1", L"QEV00417"));
    auto ours = backend_->open(utf8Path(device), hid::Access::ReadWrite);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->lockHolder(), std::nullopt) << "nobody holds it yet";
    EXPECT_TRUE(ours->tryLock());

    // Another program (another backend) still reads the strings, but cannot take it.
    auto theirs = backend_->open(utf8Path(device), hid::Access::ReadWrite);
    ASSERT_TRUE(theirs) << "busy, not refused";
    EXPECT_EQ(theirs->string(hid::StringKind::SerialNumber), L"QEV00417");
    EXPECT_FALSE(theirs->tryLock());
    EXPECT_EQ(theirs->lockHolder(), 0) << "held, by a process Windows does not name";

    ours.reset();
    EXPECT_EQ(theirs->lockHolder(), std::nullopt);
    EXPECT_TRUE(theirs->tryLock());
}

TEST_F(WindowsBackendTest, AUserWithoutReadAndWriteAccessGetsAQueryOnlyNode)
{
    FakeDevice refused = thermometer(L"\\\\?\\hid#qev#2", L"QEV00532");
    refused.accessDenied = true;
    const std::size_t device = system_.add(refused);
    EXPECT_FALSE(backend_->open(utf8Path(device), hid::Access::ReadWrite));
    auto node = backend_->open(utf8Path(device), hid::Access::QueryOnly);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->string(hid::StringKind::SerialNumber), L"QEV00532");
    std::vector<std::uint8_t> report(65);
    std::size_t got = 0;
    EXPECT_EQ(node->readReport(report, 10, got), hid::ReadStatus::Error);
    EXPECT_FALSE(node->writeReport(report));
}

TEST_F(WindowsBackendTest, AReadThatRunsOutIsCancelledAndWaitedFor)
{
    const std::size_t device = system_.add(thermometer(L"\\\\?\\hid#qev#3", L"QEV00417"));
    auto node = take(device);
    ASSERT_TRUE(node);
    const struct
    {
        const char* what;
        bool completeOnCancel;
        hid::ReadStatus status;
        std::size_t got;
    } cases[] = {
        {"nothing arrives: the read is cancelled", false, hid::ReadStatus::Timeout, 0},
        {"a report completes as it is cancelled: it is kept", true, hid::ReadStatus::Ok, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        system_.completeOnCancel = c.completeOnCancel;
        const int cancels = system_.cancels;
        std::vector<std::uint8_t> report(65, 0xee);
        std::size_t got = 99;
        EXPECT_EQ(node->readReport(report, 20, got), c.status);
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(system_.cancels, cancels + 1);
        EXPECT_FALSE(system_.pending) << "no read outlives the call";
        if (c.got > 0) {
            EXPECT_EQ(report[5], 'x');
        }
    }

    // A report that arrives during the wait completes it; one already queued at once.
    system_.completeOnCancel = false;
    std::thread late([&] {
        for (;;) {
            {
                std::lock_guard lock(system_.mutex);
                if (system_.pending) break;
            }
            std::this_thread::yield();
        }
        system_.arrive(device, {0, 2, 0, 0, 0, 'o', 'k'});
    });
    std::vector<std::uint8_t> report(65);
    std::size_t got = 0;
    EXPECT_EQ(node->readReport(report, 10000, got), hid::ReadStatus::Ok);
    late.join();
    EXPECT_EQ(got, 7u);
    EXPECT_EQ(report[5], 'o');
    system_.arrive(device, {0, 1, 0, 0, 0, '!'});
    EXPECT_EQ(node->readReport(report, 20, got), hid::ReadStatus::Ok);
    EXPECT_EQ(report[5], '!');

    // Writes go out whole; a flush empties the queue.
    EXPECT_TRUE(node->writeReport(report));
    EXPECT_EQ(system_.devices[device].written.size(), 1u);
    system_.arrive(device, {0, 1, 0, 0, 0, '?'});
    EXPECT_TRUE(node->flushInput());
    EXPECT_EQ(node->readReport(report, 20, got), hid::ReadStatus::Timeout);
}

TEST_F(WindowsBackendTest, ADeviceRemovedUnderItsHandleIsGone)
{
    const std::size_t device = system_.add(thermometer(L"\\\\?\\hid#qev#4", L"QEV00417"));
    const struct
    {
        const char* what;
        bool (*fails)(hid::Node&);
    } cases[] = {
        {"a read",
         [](hid::Node& node) {
             std::vector<std::uint8_t> report(65);
             std::size_t got = 0;
             return node.readReport(report, 20, got) == hid::ReadStatus::Error;
         }},
        {"a write",
         [](hid::Node& node) {
             const std::vector<std::uint8_t> report(65);
             return !node.writeReport(report);
         }},
        {"a flush", [](hid::Node& node) { return !node.flushInput(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        system_.devices[device].failure = 0;
        auto node = take(device);
        ASSERT_TRUE(node);
        EXPECT_FALSE(node->gone());
        system_.devices[device].failure = ERROR_DEVICE_NOT_CONNECTED;
        EXPECT_TRUE(c.fails(*node));
        EXPECT_TRUE(node->gone());
    }

    // A query that fails otherwise: gone only once its interface has left the machine.
    system_.devices[device].failure = 0;
    auto node = take(device);
    ASSERT_TRUE(node);
    system_.devices[device].failure = ERROR_GEN_FAILURE;
    EXPECT_FALSE(node->gone());
    system_.devices[device].present = false;
    EXPECT_TRUE(node->gone());
}

TEST_F(WindowsBackendTest, TheHiddenWindowHearsHidInterfacesComeAndGo)
{
    std::mutex mutex;
    std::condition_variable changed;
    int changes = 0;
    backend_->startMonitor([&] {
        std::lock_guard lock(mutex);
        ++changes;
        changed.notify_all();
    });
    HWND window = nullptr;
    {
        std::lock_guard lock(system_.mutex);
        window = system_.notifiedWindow;
        ASSERT_TRUE(system_.notifiedClass);
        EXPECT_EQ(std::memcmp(&*system_.notifiedClass, &hidClass, sizeof hidClass), 0)
            << "registered for the HID interface class";
    }
    ASSERT_TRUE(window);
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_EQ(::GetParent(window), nullptr);

    const auto waitFor = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return changes >= count; });
    };
    DEV_BROADCAST_DEVICEINTERFACE_W broadcast{};
    broadcast.dbcc_size = sizeof broadcast;
    broadcast.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast.dbcc_classguid = hidClass;
    const struct
    {
        const char* what;
        WPARAM event;
    } notifications[] = {{"plugged", DBT_DEVICEARRIVAL}, {"unplugged", DBT_DEVICEREMOVECOMPLETE}};
    int expected = 0;
    for (const auto& n : notifications) {
        SCOPED_TRACE(n.what);
        DWORD_PTR answer = 0;
        ASSERT_TRUE(::SendMessageTimeoutW(window, WM_DEVICECHANGE, n.event,
                                          reinterpret_cast<LPARAM>(&broadcast), SMTO_BLOCK, 10000,
                                          &answer));
        EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
        EXPECT_TRUE(waitFor(++expected));
    }
    // The library's own wake (a removal noticed on a handle) rescans as well.
    backend_->wakeMonitor();
    EXPECT_TRUE(waitFor(++expected));

    backend_->stopMonitor();
    EXPECT_FALSE(::IsWindow(window));
    std::lock_guard lock(system_.mutex);
    EXPECT_TRUE(system_.notificationRemoved);
}

}  // namespace
