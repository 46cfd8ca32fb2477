// SPDX-License-Identifier: GPL-3.0-or-later
// core's system calls on Windows (platform.h): CreateFileW under C runtime descriptors,
// LockFileEx, ReplaceFileW and MoveFileExW.
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <shlobj.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "base/platform.h"

namespace core::platform {

namespace {

// The byte a lock covers: far past anything a file of the program holds, so that a locked file
// stays readable for others (a Windows lock keeps everyone else from the bytes it covers).
constexpr std::uint64_t lockOffset = std::uint64_t{1} << 62;
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t unixEpochTicks = 116444736000000000LL;

int errnoOf(DWORD error)
{
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
            return EBUSY;
        case ERROR_LOCK_VIOLATION:
            return EWOULDBLOCK;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

int failed(DWORD error = ::GetLastError())
{
    errno = errnoOf(error);
    return -1;
}

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The paths of the folders open as descriptors.
std::mutex foldersMutex;
std::map<int, std::filesystem::path> openFolders;

std::filesystem::path resolve(int folder, const std::filesystem::path& name)
{
    if (folder == currentFolder || name.is_absolute()) return name;
    std::lock_guard lock(foldersMutex);
    const auto found = openFolders.find(folder);
    return found == openFolders.end() ? name : found->second / name;
}

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// A handle for looking at a file (no access needed), or at a link itself.
HANDLE openForStatus(const std::filesystem::path& path, bool follow)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
}

std::optional<FileStatus> statusOfHandle(HANDLE handle)
{
    FileStatus status;
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
            failed();
            return std::nullopt;
        }
        status.kind = FileStatus::Kind::Other;  // a console, a pipe, a device such as NUL
        status.mode = 0666;
        return status;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        failed();
        return std::nullopt;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        status.kind = FileStatus::Kind::Link;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        status.kind = FileStatus::Kind::Directory;
    else
        status.kind = FileStatus::Kind::Regular;
    status.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    const std::int64_t ticks =
        (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
         info.ftLastWriteTime.dwLowDateTime) -
        unixEpochTicks;
    status.modifiedSeconds = ticks / 10000000;
    status.modifiedNanoseconds = ticks % 10000000 * 100;
    status.identity = {info.dwVolumeSerialNumber,
                       static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
                       static_cast<std::int64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow,
                       static_cast<long long>(ticks) * 100};
    return status;
}

// Whether the file may be opened with that access now (a sharing violation means it may).
bool mayOpen(const std::filesystem::path& path, DWORD access)
{
    const HANDLE probe =
        ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(probe);
    return true;
}

}  // namespace

int openAt(int folder, const std::filesystem::path& name, unsigned flags, unsigned mode)
{
    const auto path = resolve(folder, name);
    // Every file can tell what it is (statusOf), also one opened for writing only.
    DWORD access = GENERIC_READ;
    int crt = _O_RDONLY;
    if ((flags & 3) == WriteOnly) {
        // Appending: the right to append without the right to write anywhere else, which
        // makes every WriteFile go to the end.
        access = (flags & Append) != 0 ? (FILE_GENERIC_WRITE & ~FILE_WRITE_DATA)
                                       : GENERIC_WRITE | FILE_READ_ATTRIBUTES;
        crt = _O_WRONLY;
    } else if ((flags & 3) == ReadWrite) {
        access = GENERIC_READ | GENERIC_WRITE;
        crt = _O_RDWR;
    }
    const bool createNew = (flags & CreateNew) != 0;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (createNew && (mode & 0222) == 0) attributes = FILE_ATTRIBUTE_READONLY;
    // A link itself is opened, and refused, rather than followed.
    if ((flags & NoFollow) != 0) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE file =
        ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, createNew ? CREATE_NEW : OPEN_EXISTING, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed();
    if ((flags & NoFollow) != 0 && !createNew) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(file, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            ::CloseHandle(file);
            errno = ELOOP;
            return -1;
        }
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), crt | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        errno = EMFILE;
    }
    return fd;
}

int openFolder(int folder, const std::filesystem::path& name, bool noFollow)
{
    const auto path = resolve(folder, name);
    // Without sharing deletion: the folder stays where it is while it is open.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failed();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (noFollow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        ::CloseHandle(handle);
        errno = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ELOOP : ENOTDIR;
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
        return -1;
    }
    std::error_code ignored;
    const auto absolute = std::filesystem::absolute(path, ignored);
    std::lock_guard lock(foldersMutex);
    openFolders[fd] = ignored ? path : absolute;
    return fd;
}

int makeFolderAt(int folder, const std::filesystem::path& name, unsigned /*mode*/)
{
    // The new folder inherits the permissions of its parent, as Windows does.
    return ::CreateDirectoryW(resolve(folder, name).c_str(), nullptr) ? 0 : failed();
}

int close(int fd)
{
    {
        std::lock_guard lock(foldersMutex);
        openFolders.erase(fd);
    }
    return ::_close(fd);
}

int duplicate(int fd)
{
    const int copy = ::_dup(fd);
    if (copy < 0) return -1;
    std::lock_guard lock(foldersMutex);
    if (const auto found = openFolders.find(fd); found != openFolders.end())
        openFolders[copy] = found->second;
    return copy;
}

long long write(int fd, const void* data, std::size_t size)
{
    DWORD written = 0;
    const auto part =
        static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    if (!::WriteFile(handleOf(fd), data, part, &written, nullptr)) return failed();
    return written;
}

long long read(int fd, void* data, std::size_t size)
{
    DWORD got = 0;
    const auto part =
        static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    if (!::ReadFile(handleOf(fd), data, part, &got, nullptr)) {
        if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF) return 0;
        return failed();
    }
    return got;
}

long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED position = at(offset);
    DWORD got = 0;
    const auto part =
        static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    if (!::ReadFile(handleOf(fd), data, part, &got, &position)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        return failed();
    }
    return got;
}

int seek(int fd, std::uint64_t offset)
{
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handleOf(fd), to, nullptr, FILE_BEGIN) ? 0 : failed();
}

int truncate(int fd, std::uint64_t size)
{
    const HANDLE file = handleOf(fd);
    LARGE_INTEGER current{};
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // The position stays where it was, as ftruncate leaves it.
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &current, FILE_CURRENT) ||
        !::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file))
        return failed();
    ::SetFilePointerEx(file, current, nullptr, FILE_BEGIN);
    return 0;
}

int syncFile(int fd)
{
    return ::FlushFileBuffers(handleOf(fd)) ? 0 : failed();
}

void syncFolder(int /*folder*/) {}

void syncFolder(const std::filesystem::path& /*folder*/) {}

void clearNonBlock(int /*fd*/) {}

void copyMode(int fd, unsigned mode)
{
    FILE_BASIC_INFO info{};
    const HANDLE file = handleOf(fd);
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) return;
    if ((mode & 0222) == 0)
        info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    else
        info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
}

std::optional<FileStatus> statusAt(int folder, const std::filesystem::path& name, bool follow)
{
    const HANDLE handle = openForStatus(resolve(folder, name), follow);
    if (handle == INVALID_HANDLE_VALUE) {
        failed();
        return std::nullopt;
    }
    auto status = statusOfHandle(handle);
    ::CloseHandle(handle);
    return status;
}

std::optional<FileStatus> statusOf(int fd)
{
    return statusOfHandle(handleOf(fd));
}

// A volume of 0 is one the handle did not tell: wine answers so for a file renamed while open.
bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.inode == b.inode && (a.device == b.device || a.device == 0 || b.device == 0);
}

bool mayWrite(const std::filesystem::path& path)
{
    return mayOpen(path, GENERIC_WRITE);
}

bool deniesReadWrite(const std::filesystem::path& path)
{
    const HANDLE probe = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_ACCESS_DENIED;
    ::CloseHandle(probe);
    return false;
}

int removeAt(int folder, const std::filesystem::path& name)
{
    return ::DeleteFileW(resolve(folder, name).c_str()) ? 0 : failed();
}

int renameAt(int folder, const std::filesystem::path& from, const std::filesystem::path& to)
{
    return replaceFile(resolve(folder, from), resolve(folder, to));
}

int renameWithoutReplacingAt(int folder, const std::filesystem::path& from,
                             const std::filesystem::path& to)
{
    return ::MoveFileExW(resolve(folder, from).c_str(), resolve(folder, to).c_str(),
                         MOVEFILE_WRITE_THROUGH)
               ? 0
               : failed();
}

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& target)
{
    // ReplaceFileW keeps the replaced file's attributes and security; with nothing to replace
    // the file is moved into place.
    if (::ReplaceFileW(target.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr))
        return 0;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_REMOVE_REPLACED)
        return failed(error);
    return ::MoveFileExW(from.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : failed();
}

std::optional<std::vector<std::string>> listFolder(int folder)
{
    std::filesystem::path path;
    {
        std::lock_guard lock(foldersMutex);
        const auto found = openFolders.find(folder);
        if (found == openFolders.end()) {
            errno = EBADF;
            return std::nullopt;
        }
        path = found->second;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    if (error) {
        errno = error.value() != 0 ? EIO : 0;
        return std::nullopt;
    }
    return names;
}

int tryLockExclusive(int fd)
{
    OVERLAPPED position = at(lockOffset);
    if (::LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &position))
        return 0;
    return failed();
}

int processId()
{
    return static_cast<int>(::GetCurrentProcessId());
}

bool processRuns(int pid)
{
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;  // another user's
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

bool localTime(std::time_t seconds, std::tm& local)
{
    return ::localtime_s(&local, &seconds) == 0;
}

double parseCNumber(const std::string& text)
{
    static const _locale_t cLocale = ::_create_locale(LC_ALL, "C");
    if (!cLocale) return std::numeric_limits<double>::quiet_NaN();
    return ::_strtod_l(text.c_str(), nullptr, cLocale);
}

std::filesystem::path homeFolder()
{
    if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile && *profile) return profile;
    return {};
}

}  // namespace core::platform
