// SPDX-License-Identifier: LGPL-2.1-or-later
// Every system call the Windows backend makes, as a table of function pointers: SetupApi.dll,
// Hid.dll and user32.dll are loaded at run time (nothing of them is linked), kernel32's calls
// are the process's own. A test hands the backend a table of its own (a copy of the system's
// with some entries replaced), so that enumeration, strings, notifications, reads and their
// cancellation can be tried without a device.
#pragma once

#include <windows.h>
// After windows.h:
#include <dbt.h>
#include <hidsdi.h>
#include <setupapi.h>

#include <memory>

namespace hid::windows {

struct SystemApi
{
    // SetupApi.dll: the HID interfaces present, each one's path and device node.
    HDEVINFO(WINAPI* SetupDiGetClassDevsW)(const GUID*, PCWSTR, HWND, DWORD) = nullptr;
    HDEVINFO(WINAPI* SetupDiCreateDeviceInfoList)(const GUID*, HWND) = nullptr;
    BOOL(WINAPI* SetupDiEnumDeviceInterfaces)
    (HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA) = nullptr;
    BOOL(WINAPI* SetupDiOpenDeviceInterfaceW)
    (HDEVINFO, PCWSTR, DWORD, PSP_DEVICE_INTERFACE_DATA) = nullptr;
    BOOL(WINAPI* SetupDiGetDeviceInterfaceDetailW)
    (HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD, PDWORD,
     PSP_DEVINFO_DATA) = nullptr;
    BOOL(WINAPI* SetupDiGetDevicePropertyW)
    (HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, DWORD, PDWORD,
     DWORD) = nullptr;
    BOOL(WINAPI* SetupDiDestroyDeviceInfoList)(HDEVINFO) = nullptr;

    // Hid.dll: attributes, USB strings, report lengths, the input queue.
    void(WINAPI* HidD_GetHidGuid)(LPGUID) = nullptr;
    BOOLEAN(WINAPI* HidD_GetAttributes)(HANDLE, PHIDD_ATTRIBUTES) = nullptr;
    BOOLEAN(WINAPI* HidD_GetManufacturerString)(HANDLE, PVOID, ULONG) = nullptr;
    BOOLEAN(WINAPI* HidD_GetProductString)(HANDLE, PVOID, ULONG) = nullptr;
    BOOLEAN(WINAPI* HidD_GetSerialNumberString)(HANDLE, PVOID, ULONG) = nullptr;
    BOOLEAN(WINAPI* HidD_GetIndexedString)(HANDLE, ULONG, PVOID, ULONG) = nullptr;
    BOOLEAN(WINAPI* HidD_GetPreparsedData)(HANDLE, PHIDP_PREPARSED_DATA*) = nullptr;
    BOOLEAN(WINAPI* HidD_FreePreparsedData)(PHIDP_PREPARSED_DATA) = nullptr;
    NTSTATUS(WINAPI* HidP_GetCaps)(PHIDP_PREPARSED_DATA, PHIDP_CAPS) = nullptr;
    BOOLEAN(WINAPI* HidD_FlushQueue)(HANDLE) = nullptr;

    // kernel32: the device's files. Reads and writes are overlapped; their events are real
    // events, which a fake sets itself.
    HANDLE(WINAPI* CreateFileW)
    (LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) = nullptr;
    BOOL(WINAPI* CloseHandle)(HANDLE) = nullptr;
    BOOL(WINAPI* ReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) = nullptr;
    BOOL(WINAPI* WriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = nullptr;
    BOOL(WINAPI* GetOverlappedResult)(HANDLE, LPOVERLAPPED, LPDWORD, BOOL) = nullptr;
    BOOL(WINAPI* CancelIoEx)(HANDLE, LPOVERLAPPED) = nullptr;

    // user32: the hidden message-only window that hears of devices coming and going.
    ATOM(WINAPI* RegisterClassExW)(const WNDCLASSEXW*) = nullptr;
    BOOL(WINAPI* UnregisterClassW)(LPCWSTR, HINSTANCE) = nullptr;
    HWND(WINAPI* CreateWindowExW)
    (DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) = nullptr;
    BOOL(WINAPI* DestroyWindow)(HWND) = nullptr;
    LRESULT(WINAPI* DefWindowProcW)(HWND, UINT, WPARAM, LPARAM) = nullptr;
    BOOL(WINAPI* GetMessageW)(LPMSG, HWND, UINT, UINT) = nullptr;
    LRESULT(WINAPI* DispatchMessageW)(const MSG*) = nullptr;
    BOOL(WINAPI* PostMessageW)(HWND, UINT, WPARAM, LPARAM) = nullptr;
    void(WINAPI* PostQuitMessage)(int) = nullptr;
    HDEVNOTIFY(WINAPI* RegisterDeviceNotificationW)(HANDLE, LPVOID, DWORD) = nullptr;
    BOOL(WINAPI* UnregisterDeviceNotification)(HDEVNOTIFY) = nullptr;
};

// The system's table: loads SetupApi.dll, Hid.dll and user32.dll from the system folder alone
// (never a DLL of that name beside the program or in the current folder), without the system's
// error box, and keeps them loaded as long as the table lives. Throws hid::BackendError when a
// DLL or one of its functions is missing.
std::shared_ptr<const SystemApi> loadSystemApi();

}  // namespace hid::windows
