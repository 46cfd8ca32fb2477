// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/base/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "base/platform.h"
#include "core/base/file_names.h"

namespace core {

namespace {

constexpr std::size_t bufferLimit = 1 << 20;
constexpr int mostCandidates = 1000;

std::atomic<unsigned> temporaryCounter{0};

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string describe(const std::string& what, int errorNumber)
{
    return what + ": " + std::strerror(errorNumber);
}

bool writeProtected(const platform::FileStatus& info, const std::filesystem::path& path)
{
    if ((info.mode & 0222) == 0) return true;
    return !platform::mayWrite(path);
}

constexpr std::string_view temporarySuffix = ".tmp";

// A decimal number of `text` from `position` up to `end` (exclusive), all digits.
bool readNumber(std::string_view text, std::size_t position, std::size_t end, long long& value)
{
    if (position >= end || end > text.size()) return false;
    const char* first = text.data() + position;
    const char* last = text.data() + end;
    const auto [stop, error] = std::from_chars(first, last, value);
    return error == std::errc() && stop == last && *first != '-' && *first != '+';
}

// The PID of a temporary file's name (temporaryName's form), or 0 when it is not one.
int temporaryOwner(std::string_view name)
{
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(temporarySuffix)) return 0;
    const std::string_view core = name.substr(0, name.size() - temporarySuffix.size());
    const std::size_t dot = core.rfind('.');
    if (dot == std::string_view::npos || dot < 2) return 0;  // ".NAME." with NAME not empty
    const std::size_t first = core.find('-', dot + 1);
    const std::size_t second = first == std::string_view::npos ? first : core.find('-', first + 1);
    long long pid = 0;
    long long stamp = 0;
    long long count = 0;
    if (second == std::string_view::npos || !readNumber(core, dot + 1, first, pid) ||
        !readNumber(core, first + 1, second, stamp) ||
        !readNumber(core, second + 1, core.size(), count) || pid <= 0 ||
        pid > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(pid);
}

// Removes `name` in `folder` when it is a regular file nobody holds locked, still the file
// checked when it goes.
bool removeUnlockedFile(int folder, const std::filesystem::path& name)
{
    using namespace platform;
    const int fd = openAt(folder, name, ReadOnly | NoFollow | NonBlock);
    if (fd < 0) return false;
    bool removed = false;
    const auto mine = statusOf(fd);
    if (mine && mine->isRegular() && tryLockExclusive(fd) == 0) {
        const auto there = statusAt(folder, name, false);
        if (there && sameFile(there->identity, mine->identity))
            removed = removeAt(folder, name) == 0;
    }
    platform::close(fd);
    return removed;
}

}  // namespace

std::string temporaryName(std::string_view name)
{
    static const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
    std::string temporary = ".";
    temporary += name;
    temporary += "." + std::to_string(platform::processId()) + "-" + std::to_string(stamp) + "-" +
                 std::to_string(temporaryCounter++);
    temporary += temporarySuffix;
    return temporary;
}

std::size_t removeStaleTemporaries(int folder)
{
    // The listing of a folder given as a path (currentFolder) needs it open.
    const int listed = folder == currentFolder ? platform::openFolder(folder, ".") : folder;
    if (listed < 0) return 0;
    std::size_t removed = 0;
    if (const auto names = platform::listFolder(listed)) {
        for (const auto& name : *names) {
            const int owner = temporaryOwner(name);
            if (owner != 0 && owner != platform::processId() && !platform::processRuns(owner) &&
                removeUnlockedFile(listed, pathFromUtf8(name)))
                ++removed;
        }
    }
    if (listed != folder) platform::close(listed);
    return removed;
}

std::size_t removeStaleTemporaries(const std::filesystem::path& folder)
{
    const int fd = platform::openFolder(currentFolder, folder);
    if (fd < 0) return 0;
    const std::size_t removed = removeStaleTemporaries(fd);
    platform::close(fd);
    return removed;
}

int renameWithoutReplacing(int folder, const std::filesystem::path& from,
                           const std::filesystem::path& to)
{
    return platform::renameWithoutReplacingAt(folder, from, to) == 0 ? 0 : errno;
}

int renameToNewName(int folder, const std::filesystem::path& from, const NameCandidates& candidates,
                    int attempts, std::filesystem::path& given)
{
    int error = EEXIST;
    for (int attempt = 1; attempt <= attempts && error == EEXIST; ++attempt) {
        given = pathFromUtf8(candidates(attempt));
        error = renameWithoutReplacing(folder, from, given);
    }
    return error;
}

int openNewFile(int folder, const NameCandidates& candidates, int attempts, unsigned mode,
                std::filesystem::path& created)
{
    using namespace platform;
    errno = EEXIST;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        created = pathFromUtf8(candidates(attempt));
        const int fd = openAt(folder, created, WriteOnly | CreateNew | NoFollow, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool isWriteProtected(const std::filesystem::path& path)
{
    const auto info = platform::statusAt(currentFolder, path, true);
    return info && !info->isDirectory() && writeProtected(*info, path);
}

AtomicFile::AtomicFile(const std::filesystem::path& target, NameOrigin origin,
                       std::optional<FileIdentity> owned)
    : target_(target), origin_(origin), owned_(owned)
{
    std::error_code ec;
    if (origin_ == NameOrigin::User && std::filesystem::is_symlink(target_, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    if (checkTarget()) createTemporary();
}

AtomicFile::AtomicFile(const NewFile& newFile)
    : target_(newFile.folder / "new"), origin_(NameOrigin::Program), newFile_(true)
{
    createTemporary();
}

void AtomicFile::createTemporary()
{
    const auto directory = folderOf(target_);
    // Writing this folder: what killed processes left here goes first.
    removeStaleTemporaries(directory);
    const std::string name = pathText(target_.filename());
    fd_ = openNewFile(
        currentFolder, [&](int) { return pathText(directory / pathFromUtf8(temporaryName(name))); },
        100, 0666, temporary_);
    if (fd_ < 0) {
        fail("Cannot create a file in " + pathText(directory), errno);
        temporary_.clear();
        return;
    }
    // Held until the file is closed: nobody takes it for a killed process's file meanwhile.
    (void)platform::tryLockExclusive(fd_);
    if (!newFile_) {
        if (const auto existing = platform::statusAt(currentFolder, target_, true))
            platform::copyMode(fd_, existing->mode);
    }
    buffer_.reserve(bufferLimit);
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0) platform::close(fd_);
    if (!committed_ && !temporary_.empty()) platform::removeAt(currentFolder, temporary_);
}

void AtomicFile::fail(const std::string& what, int errorNumber)
{
    if (error_.empty()) error_ = describe(what, errorNumber);
}

// What may be replaced at the target's name (see the constructor).
bool AtomicFile::checkTarget()
{
    const bool follow = origin_ == NameOrigin::User;
    const std::string name = pathText(target_);
    targetExists_ = false;
    const auto info = platform::statusAt(currentFolder, target_, follow);
    if (!info) {
        if (errno == ENOENT) return true;
        fail("Cannot write " + name, errno);
        return false;
    }
    targetExists_ = true;
    if (info->isDirectory()) {
        fail("Cannot write " + name, EISDIR);
        return false;
    }
    if (!follow && info->kind == platform::FileStatus::Kind::Link) {
        fail("Cannot write " + name + " (a symbolic link)", ELOOP);
        return false;
    }
    // A device node, a FIFO or a socket is never replaced by a renamed file: /dev/null would
    // become a regular file for every program.
    if (!info->isRegular()) {
        fail("Cannot write " + name + " (not a regular file)", EEXIST);
        return false;
    }
    if (!follow && owned_ && !(*owned_ == info->identity)) {
        fail("Cannot write " + name + " (another file took its place)", EEXIST);
        return false;
    }
    if (writeProtected(*info, target_)) {
        fail("Cannot write " + name, EACCES);
        return false;
    }
    return true;
}

bool AtomicFile::write(std::string_view bytes)
{
    if (!ok() || committed_) return false;
    while (!bytes.empty()) {
        const std::size_t room = bufferLimit - buffer_.size();
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        buffer_.insert(buffer_.end(), bytes.data(), bytes.data() + n);
        bytes.remove_prefix(n);
        if (buffer_.size() == bufferLimit && !finishWriting()) return false;
    }
    return true;
}

// Writes the buffer to the temporary file. Returns ok().
bool AtomicFile::finishWriting()
{
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && ok()) {
        const long long n = platform::write(fd_, p, left);
        if (n < 0) {
            fail("Cannot write " + pathText(target_), errno);
        } else if (n == 0) {
            fail("Cannot write " + pathText(target_), EIO);
        } else {
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    buffer_.clear();
    return ok();
}

// Writes out the buffer, flushes the file to disk and closes it. Returns ok().
bool AtomicFile::seal()
{
    if (!finishWriting()) return false;
    const auto written = platform::syncFile(fd_) == 0 ? platform::statusOf(fd_) : std::nullopt;
    if (!written) {
        fail("Cannot write " + pathText(target_), errno);
        return false;
    }
    identity_ = written->identity;
    const int fd = fd_;
    fd_ = -1;
    if (platform::close(fd) != 0) fail("Cannot write " + pathText(target_), errno);
    return ok();
}

bool AtomicFile::commit()
{
    if (newFile_) fail("Cannot write " + pathText(folderOf(target_)) + " (no name)", EINVAL);
    if (!ok() || committed_) return ok() && committed_;
    if (!seal() || !checkTarget()) return false;
    // A program's name that is free now is taken without replacing: another process may
    // create it meanwhile.
    if (!targetExists_ && origin_ == NameOrigin::Program) {
        if (const int error = renameWithoutReplacing(currentFolder, temporary_, target_)) {
            fail("Cannot create " + pathText(target_), error);
            return false;
        }
    } else if (platform::replaceFile(temporary_, target_) != 0) {
        fail("Cannot replace " + pathText(target_), errno);
        return false;
    }
    committed_ = true;
    syncFolder();
    return true;
}

std::optional<std::filesystem::path> AtomicFile::commitNew(const NameCandidates& candidates)
{
    if (!ok() || committed_ || !seal()) return std::nullopt;
    const auto directory = folderOf(target_);
    std::filesystem::path name;
    const int error = renameToNewName(
        currentFolder, temporary_,
        [&](int attempt) { return pathText(directory / pathFromUtf8(candidates(attempt))); },
        mostCandidates, name);
    if (error != 0) {
        fail(error == EEXIST ? "Cannot create a new file in " + pathText(directory)
                             : "Cannot create " + pathText(name),
             error);
        return std::nullopt;
    }
    committed_ = true;
    target_ = name;
    syncFolder();
    return name;
}

// Makes the rename itself durable; a failure here loses nothing already written.
void AtomicFile::syncFolder() const
{
    platform::syncFolder(folderOf(target_));
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                         std::string* error, NameOrigin origin)
{
    AtomicFile file(target, origin);
    file.write(content);
    const bool done = file.commit();
    if (!done && error) *error = file.error();
    return done;
}

int createNewFile(const std::filesystem::path& folder, const NameCandidates& candidates,
                  std::filesystem::path& created, std::string* error)
{
    const int fd = openNewFile(
        currentFolder,
        [&](int attempt) { return pathText(folder / pathFromUtf8(candidates(attempt))); },
        mostCandidates, 0666, created);
    if (fd < 0 && error)
        *error = errno == EEXIST
                     ? describe("Cannot create a new file in " + pathText(folder), EEXIST)
                     : describe("Cannot create " + pathText(created), errno);
    return fd;
}

}  // namespace core
