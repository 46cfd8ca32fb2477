// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/windows/windows_backend.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hid/errors.h"
#include "hid/monitor_slot.h"
#include "hid/windows/system_api.h"

namespace hid {

namespace windows {

namespace {

// How long a write may wait for the device to take a report, as Linux's USB HID driver waits.
constexpr DWORD writeWaitMs = 5000;
// USB string descriptors hold at most 126 UTF-16 units; one more stays 0.
constexpr std::size_t stringUnits = 128;
// The window class of the monitor's hidden window.
constexpr const wchar_t* windowClass = L"SolvekUtilWindow";
constexpr UINT changeMessage = WM_APP + 1;

// DEVPKEY_Device_LastArrivalDate: when the device node last arrived (a FILETIME).
constexpr DEVPROPKEY lastArrivalDate{
    {0x83da6326, 0x97a6, 0x4088, {0x94, 0x53, 0xa1, 0x92, 0x3f, 0x57, 0x3b, 0x29}}, 102};

std::string utf8(std::wstring_view text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring wide(std::string_view text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

// FNV-1a, 64 bits, over bytes.
std::uint64_t hash(std::uint64_t h, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

// ERROR_NO_SUCH_DEVICE, which MinGW's headers lack.
constexpr DWORD errorNoSuchDevice = 433;

// The answers of a device that has left the machine, on its files and queries.
bool isRemovalError(DWORD error)
{
    switch (error) {
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
        case errorNoSuchDevice:
        case ERROR_DEVICE_REMOVED:
            return true;
        default:
            return false;
    }
}

// What the backend and its nodes share: the system's functions and the HID entry class.
struct Context
{
    std::shared_ptr<const SystemApi> api;
    GUID hidClass{};

    // An entry's path and device node from a device information set.
    bool interfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& entry, std::wstring& path,
                         SP_DEVINFO_DATA& node) const
    {
        DWORD required = 0;
        api->SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &required, nullptr);
        constexpr DWORD header = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || required <= header) return false;
        std::vector<DWORD> buffer((required + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        node = SP_DEVINFO_DATA{};
        node.cbSize = sizeof node;
        if (!api->SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, required, nullptr, &node))
            return false;
        const std::size_t units = (required - header) / sizeof(wchar_t);
        path.assign(detail->DevicePath, ::wcsnlen(detail->DevicePath, units));
        return !path.empty();
    }

    // The identity of the connection: the path (case does not matter to Windows), with the
    // device node's arrival time, which a replug renews.
    std::uint64_t identityOf(HDEVINFO set, SP_DEVINFO_DATA& node, const std::wstring& path) const
    {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const wchar_t c : path) {
            const wchar_t lower = c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
            h = hash(h, &lower, sizeof lower);
        }
        FILETIME arrival{};
        DEVPROPTYPE type = 0;
        if (api->SetupDiGetDevicePropertyW(set, &node, &lastArrivalDate, &type,
                                           reinterpret_cast<PBYTE>(&arrival), sizeof arrival,
                                           nullptr, 0) &&
            type == DEVPROP_TYPE_FILETIME)
            h = hash(h, &arrival, sizeof arrival);
        const DWORD instance = node.DevInst;
        return hash(h, &instance, sizeof instance);
    }

    // The identity of what the path reaches now; nullopt when its entry is not active.
    std::optional<std::uint64_t> presentIdentity(const std::wstring& path) const
    {
        const HDEVINFO set = api->SetupDiCreateDeviceInfoList(&hidClass, nullptr);
        if (set == INVALID_HANDLE_VALUE) return std::nullopt;
        std::optional<std::uint64_t> identity;
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof entry;
        std::wstring found;
        SP_DEVINFO_DATA node{};
        if (api->SetupDiOpenDeviceInterfaceW(set, path.c_str(), 0, &entry) &&
            (entry.Flags & SPINT_ACTIVE) != 0 && interfaceDetail(set, entry, found, node))
            identity = identityOf(set, node, found);
        api->SetupDiDestroyDeviceInfoList(set);
        return identity;
    }
};

class Event
{
public:
    Event() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        if (!event_) throw DeviceCannotBeOpened("no event for overlapped transfers");
    }
    ~Event() { ::CloseHandle(event_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return event_; }

private:
    HANDLE event_;
};

class WindowsNode final : public Node
{
public:
    WindowsNode(std::shared_ptr<const Context> context, std::wstring path, HANDLE query,
                bool readWrite, std::uint64_t identity)
        : context_(std::move(context)),
          api_(*context_->api),
          path_(std::move(path)),
          query_(query),
          readWrite_(readWrite),
          identity_(identity)
    {
    }
    ~WindowsNode() override
    {
        if (io_ != INVALID_HANDLE_VALUE) api_.CloseHandle(io_);
        api_.CloseHandle(query_);
    }
    WindowsNode(const WindowsNode&) = delete;
    WindowsNode& operator=(const WindowsNode&) = delete;

    std::uint64_t identity() const override { return identity_; }

    bool attributes(Attributes& out) override
    {
        HIDD_ATTRIBUTES found{};
        found.Size = sizeof found;
        if (!api_.HidD_GetAttributes(query_, &found)) return noteFailure(::GetLastError());
        out = {found.VendorID, found.ProductID, found.VersionNumber};
        return true;
    }

    std::optional<std::wstring> string(StringKind kind) override
    {
        const auto query = kind == StringKind::Manufacturer ? api_.HidD_GetManufacturerString
                           : kind == StringKind::Product    ? api_.HidD_GetProductString
                                                            : api_.HidD_GetSerialNumberString;
        wchar_t text[stringUnits] = {};
        if (!query(query_, text, sizeof text - sizeof text[0])) {
            noteFailure(::GetLastError());
            return std::nullopt;
        }
        return std::wstring(text, ::wcsnlen(text, stringUnits));
    }

    std::optional<std::wstring> indexedString(int index) override
    {
        wchar_t text[stringUnits] = {};
        if (index < 0 || !api_.HidD_GetIndexedString(query_, static_cast<ULONG>(index), text,
                                                     sizeof text - sizeof text[0])) {
            noteFailure(::GetLastError());
            return std::nullopt;
        }
        return std::wstring(text, ::wcsnlen(text, stringUnits));
    }

    ReportLengths reportLengths() override
    {
        PHIDP_PREPARSED_DATA parsed = nullptr;
        if (!api_.HidD_GetPreparsedData(query_, &parsed)) {
            noteFailure(::GetLastError());
            return {};
        }
        HIDP_CAPS caps{};
        const NTSTATUS status = api_.HidP_GetCaps(parsed, &caps);
        api_.HidD_FreePreparsedData(parsed);
        if (status != HIDP_STATUS_SUCCESS) return {};
        return {caps.InputReportByteLength, caps.OutputReportByteLength};
    }

    bool writeReport(std::span<const std::uint8_t> report) override
    {
        if (io_ == INVALID_HANDLE_VALUE || report.empty()) return false;
        const auto size = static_cast<DWORD>(report.size());
        ::ResetEvent(writeEvent_.get());
        OVERLAPPED request{};
        request.hEvent = writeEvent_.get();
        if (!api_.WriteFile(io_, report.data(), size, nullptr, &request)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) return noteFailure(error);
            // A device that stops taking output: the write is given up, and waited for.
            if (::WaitForSingleObject(writeEvent_.get(), writeWaitMs) != WAIT_OBJECT_0)
                api_.CancelIoEx(io_, &request);
        }
        DWORD written = 0;
        if (!api_.GetOverlappedResult(io_, &request, &written, TRUE))
            return noteFailure(::GetLastError());
        return written == size;
    }

    ReadStatus readReport(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got) override
    {
        got = 0;
        if (io_ == INVALID_HANDLE_VALUE || buffer.empty()) return ReadStatus::Error;
        ::ResetEvent(readEvent_.get());
        OVERLAPPED request{};
        request.hEvent = readEvent_.get();
        if (!api_.ReadFile(io_, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                           &request)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) {
                noteFailure(error);
                return ReadStatus::Error;
            }
            const DWORD wait = static_cast<DWORD>(std::max(timeoutMs, 1));
            if (::WaitForSingleObject(readEvent_.get(), wait) != WAIT_OBJECT_0) {
                // The read is cancelled and waited for: its buffer must not be written after
                // the call. A report that completed meanwhile is kept.
                api_.CancelIoEx(io_, &request);
                DWORD n = 0;
                if (api_.GetOverlappedResult(io_, &request, &n, TRUE) && n > 0) {
                    got = std::min<std::size_t>(n, buffer.size());
                    return ReadStatus::Ok;
                }
                const DWORD cancelled = ::GetLastError();
                if (cancelled == ERROR_OPERATION_ABORTED) return ReadStatus::Timeout;
                noteFailure(cancelled);
                return ReadStatus::Error;
            }
        }
        DWORD n = 0;
        if (!api_.GetOverlappedResult(io_, &request, &n, TRUE)) {
            noteFailure(::GetLastError());
            return ReadStatus::Error;
        }
        if (n == 0) return ReadStatus::Error;
        got = std::min<std::size_t>(n, buffer.size());
        return ReadStatus::Ok;
    }

    bool flushInput() override
    {
        if (io_ == INVALID_HANDLE_VALUE) return false;
        if (api_.HidD_FlushQueue(io_)) return true;
        return noteFailure(::GetLastError());
    }

    bool gone() override
    {
        if (vanished_.load()) return true;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        if (api_.HidD_GetAttributes(query_, &attributes)) return false;
        if (isRemovalError(::GetLastError())) {
            vanished_.store(true);
            return true;
        }
        // The query failed otherwise: ask whether the entry is still the one opened.
        return context_->presentIdentity(path_) != identity_;
    }

    bool tryLock() override
    {
        if (!readWrite_ || io_ != INVALID_HANDLE_VALUE) return true;
        // No sharing: a second program's open fails while this handle is open.
        const HANDLE io = api_.CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (io == INVALID_HANDLE_VALUE) {
            noteFailure(::GetLastError());
            return false;
        }
        io_ = io;
        return true;
    }

    std::optional<int> lockHolder() override
    {
        if (!readWrite_ || io_ != INVALID_HANDLE_VALUE) return std::nullopt;
        const HANDLE probe = api_.CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            api_.CloseHandle(probe);
            return std::nullopt;
        }
        // Windows does not tell which process holds a handle.
        if (::GetLastError() == ERROR_SHARING_VIOLATION) return 0;
        return std::nullopt;
    }

private:
    // Notes a removed device; always false, for the caller's failure result.
    bool noteFailure(DWORD error)
    {
        if (isRemovalError(error)) vanished_.store(true);
        return false;
    }

    const std::shared_ptr<const Context> context_;
    const SystemApi& api_;
    const std::wstring path_;
    const HANDLE query_;
    const bool readWrite_;
    const std::uint64_t identity_;
    // The exclusive handle, opened by tryLock() before any transfer (the library claims a
    // device before it reads or writes) and kept to the end.
    HANDLE io_ = INVALID_HANDLE_VALUE;
    Event readEvent_;
    Event writeEvent_;
    std::atomic<bool> vanished_{false};
};

// The hidden window's procedure finds its monitor through the thread it runs on.
class Monitor;
thread_local Monitor* currentMonitor = nullptr;

class Monitor
{
public:
    Monitor(std::shared_ptr<const Context> context, std::function<void()> onChange)
        : context_(std::move(context)), api_(*context_->api), onChange_(std::move(onChange))
    {
        stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        wake_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!stop_ || !wake_) {
            closeEvents();
            throw BackendError("the device monitor cannot run: no event");
        }
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            closeEvents();
            throw;
        }
        // Notifications must reach the window before the first inventory is taken.
        std::unique_lock lock(mutex_);
        started_.wait(lock, [this] { return ready_; });
    }

    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    ~Monitor()
    {
        HWND window = nullptr;
        {
            std::lock_guard lock(mutex_);
            window = window_;
        }
        ::SetEvent(stop_);
        if (window) api_.PostMessageW(window, WM_CLOSE, 0, 0);
        thread_.join();
        closeEvents();
    }

    // Changes are merged: one posted message stands for all that come before it is handled.
    void wake()
    {
        if (pending_.exchange(true)) return;
        std::lock_guard lock(mutex_);
        if (!window_ || !api_.PostMessageW(window_, changeMessage, 0, 0)) ::SetEvent(wake_);
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        Monitor* self = currentMonitor;
        switch (message) {
            case WM_DEVICECHANGE:
                if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE ||
                    wParam == DBT_DEVNODES_CHANGED)
                    self->wake();
                return TRUE;
            case changeMessage:
                self->changed();
                return 0;
            case WM_CLOSE:
                self->api_.DestroyWindow(window);
                return 0;
            case WM_DESTROY:
                self->api_.PostQuitMessage(0);
                return 0;
            default:
                return self->api_.DefWindowProcW(window, message, wParam, lParam);
        }
    }

    void run()
    {
        currentMonitor = this;
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClassInfo{};
        windowClassInfo.cbSize = sizeof windowClassInfo;
        windowClassInfo.lpfnWndProc = &Monitor::procedure;
        windowClassInfo.hInstance = instance;
        windowClassInfo.lpszClassName = windowClass;
        const bool registered = api_.RegisterClassExW(&windowClassInfo) != 0 ||
                                ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        HWND window = registered ? api_.CreateWindowExW(0, windowClass, L"", 0, 0, 0, 0, 0,
                                                        HWND_MESSAGE, nullptr, instance, nullptr)
                                 : nullptr;
        HDEVNOTIFY notification = nullptr;
        if (window) {
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = context_->hidClass;
            notification =
                api_.RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
        {
            std::lock_guard lock(mutex_);
            window_ = window;
            ready_ = true;
        }
        started_.notify_all();

        if (window && ::WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0) {
            MSG message;
            while (api_.GetMessageW(&message, nullptr, 0, 0) > 0) api_.DispatchMessageW(&message);
        } else if (!window) {
            // No window (no desktop for this process): the monitor still hears the library's
            // own wakes, and an unplug is noticed from the node.
            const HANDLE events[2] = {stop_, wake_};
            while (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
                changed();
        }
        if (notification) api_.UnregisterDeviceNotification(notification);
        {
            std::lock_guard lock(mutex_);
            window_ = nullptr;
        }
        if (window) api_.DestroyWindow(window);
        if (registered) api_.UnregisterClassW(windowClass, instance);
        currentMonitor = nullptr;
    }

    void changed()
    {
        pending_.store(false);
        try {
            onChange_();
        } catch (...) {
            // The handler's failure must not end the monitor.
        }
    }

    void closeEvents()
    {
        if (stop_) ::CloseHandle(stop_);
        if (wake_) ::CloseHandle(wake_);
    }

    const std::shared_ptr<const Context> context_;
    const SystemApi& api_;
    std::function<void()> onChange_;
    HANDLE stop_ = nullptr;
    HANDLE wake_ = nullptr;
    std::atomic<bool> pending_{false};
    std::mutex mutex_;
    std::condition_variable started_;
    bool ready_ = false;
    HWND window_ = nullptr;
    std::thread thread_;
};

class WindowsBackend final : public Backend
{
public:
    explicit WindowsBackend(std::shared_ptr<const SystemApi> api)
    {
        auto context = std::make_shared<Context>();
        context->api = std::move(api);
        context->api->HidD_GetHidGuid(&context->hidClass);
        context_ = std::move(context);
    }
    ~WindowsBackend() override { stopMonitor(); }
    WindowsBackend(const WindowsBackend&) = delete;
    WindowsBackend& operator=(const WindowsBackend&) = delete;

    std::vector<InterfaceInfo> listInterfaces() override
    {
        const SystemApi& api = *context_->api;
        const HDEVINFO set = api.SetupDiGetClassDevsW(&context_->hidClass, nullptr, nullptr,
                                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return {};
        std::vector<InterfaceInfo> interfaces;
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA entry{};
            entry.cbSize = sizeof entry;
            if (!api.SetupDiEnumDeviceInterfaces(set, nullptr, &context_->hidClass, index, &entry))
                break;
            std::wstring path;
            SP_DEVINFO_DATA node{};
            // An entry whose detail cannot be read is left out until the next rescan.
            if (!context_->interfaceDetail(set, entry, path, node)) continue;
            interfaces.push_back({utf8(path), context_->identityOf(set, node, path)});
        }
        api.SetupDiDestroyDeviceInfoList(set);
        return interfaces;
    }

    std::unique_ptr<Node> open(const std::string& path, Access access) override
    {
        const SystemApi& api = *context_->api;
        const std::wstring name = wide(path);
        const HANDLE query = api.CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr);
        if (query == INVALID_HANDLE_VALUE) return nullptr;
        bool readWrite = false;
        if (access == Access::ReadWrite) {
            // May this user read and write it? Taken only by tryLock().
            const HANDLE probe = api.CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
            if (probe != INVALID_HANDLE_VALUE) {
                api.CloseHandle(probe);
                readWrite = true;
            } else if (::GetLastError() == ERROR_SHARING_VIOLATION) {
                readWrite = true;  // another program holds it: busy, not refused
            } else {
                api.CloseHandle(query);
                return nullptr;
            }
        }
        const auto identity = context_->presentIdentity(name).value_or(0);
        try {
            return std::make_unique<WindowsNode>(context_, name, query, readWrite, identity);
        } catch (...) {
            api.CloseHandle(query);
            throw;
        }
    }

    void startMonitor(std::function<void()> onChange) override
    {
        monitor_.start(context_, std::move(onChange));
    }
    void stopMonitor() override { monitor_.stop(); }
    void wakeMonitor() override { monitor_.wake(); }

private:
    std::shared_ptr<const Context> context_;
    MonitorSlot<Monitor> monitor_;
};

}  // namespace

}  // namespace windows

std::unique_ptr<Backend> makeWindowsBackend(std::shared_ptr<const windows::SystemApi> api)
{
    return std::make_unique<windows::WindowsBackend>(std::move(api));
}

std::unique_ptr<Backend> makeWindowsBackend()
{
    return makeWindowsBackend(windows::loadSystemApi());
}

}  // namespace hid
