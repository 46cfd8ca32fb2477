// SPDX-License-Identifier: LGPL-2.1-or-later
#include <windows.h>

#include <limits>

#include "flash_file.h"
#include "sim/bus.h"

namespace sim::flash {

namespace {

HANDLE handleOf(File file)
{
    return reinterpret_cast<HANDLE>(file);
}

std::wstring wide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    return text;
}

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

}  // namespace

// Shared for reading, writing and deleting like a POSIX file: the lock, not the share mode,
// tells who holds it.
File open(const std::string& path, bool writable)
{
    const HANDLE file =
        ::CreateFileW(wide(path).c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      writable ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return invalidFile;
    return reinterpret_cast<File>(file);
}

void close(File file)
{
    if (file != invalidFile) ::CloseHandle(handleOf(file));
}

std::optional<std::string> readWhole(File file)
{
    std::string text;
    char chunk[65536];
    for (std::uint64_t offset = 0;;) {
        OVERLAPPED position = at(offset);
        DWORD n = 0;
        if (!::ReadFile(handleOf(file), chunk, sizeof chunk, &n, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) return text;
            return std::nullopt;
        }
        if (n == 0) return text;
        text.append(chunk, n);
        offset += n;
    }
}

bool writeWhole(File file, std::string_view text)
{
    for (std::size_t done = 0; done < text.size();) {
        OVERLAPPED position = at(done);
        const auto part = static_cast<DWORD>(
            std::min<std::size_t>(text.size() - done, std::numeric_limits<DWORD>::max()));
        DWORD n = 0;
        if (!::WriteFile(handleOf(file), text.data() + done, part, &n, &position) || n == 0)
            return false;
        done += n;
    }
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(text.size());
    return ::SetFilePointerEx(handleOf(file), end, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(handleOf(file));
}

bool tryLock(File file, Lock kind)
{
    OVERLAPPED position = at(windowsLockOffset);
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (kind == Lock::Exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    if (::LockFileEx(handleOf(file), flags, 0, 1, 0, &position)) return true;
    return ::GetLastError() != ERROR_LOCK_VIOLATION;
}

}  // namespace sim::flash
