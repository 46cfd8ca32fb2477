// SPDX-License-Identifier: LGPL-2.1-or-later
#include <windows.h>

#include "hid/file_lock.h"
#include "sim/bus.h"

namespace hid {

std::optional<int> fileLockHolder(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    const int size = static_cast<int>(path.size());
    std::wstring name(
        static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0)),
        L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.data(), size, name.data(),
                          static_cast<int>(name.size()));
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(sim::windowsLockOffset);
    at.OffsetHigh = static_cast<DWORD>(sim::windowsLockOffset >> 32);
    std::optional<int> holder;
    // A lock taken and let go at once; Windows does not tell who holds one.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        ::UnlockFileEx(file, 0, 1, 0, &at);
    else if (::GetLastError() == ERROR_LOCK_VIOLATION)
        holder = 0;
    ::CloseHandle(file);
    return holder;
}

}  // namespace hid
