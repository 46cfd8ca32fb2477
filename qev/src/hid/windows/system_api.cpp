// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/windows/system_api.h"

#include <string>
#include <vector>

#include "hid/errors.h"

namespace hid::windows {

namespace {

// A DLL loaded for the table's life.
class Module
{
public:
    explicit Module(const wchar_t* name)
    {
        // No "insert a disk" box for a missing DLL, and only the system's own copy: a DLL of
        // that name planted beside the program or in the current folder is never loaded.
        const UINT previous = ::SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
        module_ = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        ::SetErrorMode(previous);
        if (!module_) {
            std::string narrow;
            for (const wchar_t* c = name; *c; ++c) narrow += static_cast<char>(*c);
            throw BackendError(narrow + " cannot be loaded");
        }
    }
    ~Module() { ::FreeLibrary(module_); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    template <typename Function>
    void resolve(Function& function, const char* name) const
    {
        FARPROC found = ::GetProcAddress(module_, name);
        if (!found) throw BackendError(std::string("missing system function ") + name);
        function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
    }

private:
    HMODULE module_ = nullptr;
};

struct LoadedApi
{
    Module setupApi{L"setupapi.dll"};
    Module hid{L"hid.dll"};
    Module user32{L"user32.dll"};
    SystemApi api;
};

}  // namespace

std::shared_ptr<const SystemApi> loadSystemApi()
{
    auto loaded = std::make_shared<LoadedApi>();
    SystemApi& api = loaded->api;
#define QEV_RESOLVE(module, name) loaded->module.resolve(api.name, #name)
    QEV_RESOLVE(setupApi, SetupDiGetClassDevsW);
    QEV_RESOLVE(setupApi, SetupDiCreateDeviceInfoList);
    QEV_RESOLVE(setupApi, SetupDiEnumDeviceInterfaces);
    QEV_RESOLVE(setupApi, SetupDiOpenDeviceInterfaceW);
    QEV_RESOLVE(setupApi, SetupDiGetDeviceInterfaceDetailW);
    QEV_RESOLVE(setupApi, SetupDiGetDevicePropertyW);
    QEV_RESOLVE(setupApi, SetupDiDestroyDeviceInfoList);
    QEV_RESOLVE(hid, HidD_GetHidGuid);
    QEV_RESOLVE(hid, HidD_GetAttributes);
    QEV_RESOLVE(hid, HidD_GetManufacturerString);
    QEV_RESOLVE(hid, HidD_GetProductString);
    QEV_RESOLVE(hid, HidD_GetSerialNumberString);
    QEV_RESOLVE(hid, HidD_GetIndexedString);
    QEV_RESOLVE(hid, HidD_GetPreparsedData);
    QEV_RESOLVE(hid, HidD_FreePreparsedData);
    QEV_RESOLVE(hid, HidP_GetCaps);
    QEV_RESOLVE(hid, HidD_FlushQueue);
    QEV_RESOLVE(user32, RegisterClassExW);
    QEV_RESOLVE(user32, UnregisterClassW);
    QEV_RESOLVE(user32, CreateWindowExW);
    QEV_RESOLVE(user32, DestroyWindow);
    QEV_RESOLVE(user32, DefWindowProcW);
    QEV_RESOLVE(user32, GetMessageW);
    QEV_RESOLVE(user32, DispatchMessageW);
    QEV_RESOLVE(user32, PostMessageW);
    QEV_RESOLVE(user32, PostQuitMessage);
    QEV_RESOLVE(user32, RegisterDeviceNotificationW);
    QEV_RESOLVE(user32, UnregisterDeviceNotification);
#undef QEV_RESOLVE
    api.CreateFileW = &::CreateFileW;
    api.CloseHandle = &::CloseHandle;
    api.ReadFile = &::ReadFile;
    api.WriteFile = &::WriteFile;
    api.GetOverlappedResult = &::GetOverlappedResult;
    api.CancelIoEx = &::CancelIoEx;
    // The table keeps the modules loaded.
    return std::shared_ptr<const SystemApi>(loaded, &loaded->api);
}

}  // namespace hid::windows
