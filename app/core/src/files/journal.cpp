// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/platform.h"
#include "core/base/atomic_file.h"
#include "core/base/file_names.h"
#include "core/recording/recording.h"

namespace core {

namespace {

constexpr const char* recoveryName = "recovery";
constexpr std::string_view journalPrefix = "journal-";
constexpr std::string_view journalSuffix = ".qev";
// The longest name a side file may hold (PATH_MAX).
constexpr std::size_t longestFileName = 4096;
// Lines of a journal started from a long recording go out in blocks of about this size.
constexpr std::size_t blockLimit = 1 << 20;
constexpr int mostAttempts = 1000;

std::string describe(const std::string& what, int errorNumber)
{
    return what + ": " + std::strerror(errorNumber);
}

void setError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

void closeFd(int& fd)
{
    if (fd >= 0) platform::close(fd);
    fd = -1;
}

// The recovery folder of `dataFolder`, opened; never a symbolic link. With `create` it is
// made (mode 0700) when missing; without, a missing folder gives -1 and no error.
int openRecoveryFolder(const std::filesystem::path& dataFolder, bool create, std::string* error)
{
    const auto folder = recoveryFolder(dataFolder);
    const int data = platform::openFolder(currentFolder, dataFolder);
    if (data < 0) {
        if (create || errno != ENOENT)
            setError(error, describe("Cannot open " + pathText(dataFolder), errno));
        return -1;
    }
    if (create && platform::makeFolderAt(data, recoveryName, 0700) != 0 && errno != EEXIST) {
        setError(error, describe("Cannot create " + pathText(folder), errno));
        platform::close(data);
        return -1;
    }
    const int fd = platform::openFolder(data, recoveryName, true);
    const int openError = errno;
    platform::close(data);
    if (fd < 0) {
        if (create || openError != ENOENT) {
            // A link gives ELOOP, a file ENOTDIR.
            const bool notFolder = openError == ELOOP || openError == ENOTDIR;
            setError(error, notFolder ? "Cannot use " + pathText(folder) + " (not a folder)"
                                      : describe("Cannot open " + pathText(folder), openError));
        }
        return -1;
    }
    return fd;
}

std::string journalName(PlainTime now, int attempt)
{
    std::string name(journalPrefix);
    name += formatPlainTime(now, "yyyymmdd-hhnnss");
    name += "-" + std::to_string(platform::processId());
    if (attempt > 1) name += "-" + std::to_string(attempt);
    name += journalSuffix;
    return name;
}

bool isJournalName(std::string_view name)
{
    return name.size() > journalPrefix.size() + journalSuffix.size() &&
           name.starts_with(journalPrefix) && name.ends_with(journalSuffix);
}

std::string sideName(const std::filesystem::path& journal)
{
    return pathText(journal.filename()) + std::string(journalNameSuffix);
}

// Deletes `name` in `folder` if it is still the file open as `fd` (locked by the caller, so
// that no other instance takes it up meanwhile), then closes `fd`. Its side file goes first:
// a journal left without one only loses the name a recovery would offer.
bool removeJournalFile(int folder, int& fd, const std::filesystem::path& path, std::string* error)
{
    const auto name = path.filename();
    platform::removeAt(folder, pathFromUtf8(sideName(path)));
    platform::removeAt(folder, pathFromUtf8(pathText(name) + std::string(journalPublishedSuffix)));
    bool done = false;
    const auto mine = platform::statusOf(fd);
    const auto there = mine ? platform::statusAt(folder, name, false) : std::nullopt;
    if (!mine) {
        setError(error, describe("Cannot delete " + pathText(path), errno));
    } else if (!there) {
        done = errno == ENOENT;
        if (!done) setError(error, describe("Cannot delete " + pathText(path), errno));
    } else if (!platform::sameFile(there->identity, mine->identity)) {
        setError(error, "Cannot delete " + pathText(path) + " (another file took its place)");
    } else if (platform::removeAt(folder, name) != 0) {
        setError(error, describe("Cannot delete " + pathText(path), errno));
    } else {
        done = true;
    }
    closeFd(fd);
    return done;
}

// The first `size` bytes of an open file; with `owned` the source closes it.
class FdSource final : public ByteSource
{
public:
    FdSource(int fd, std::uint64_t size, std::filesystem::path path, bool owned = false)
        : fd_(fd), size_(size), path_(std::move(path)), owned_(owned)
    {
    }
    ~FdSource() override
    {
        if (owned_) platform::close(fd_);
    }
    FdSource(const FdSource&) = delete;
    FdSource& operator=(const FdSource&) = delete;
    std::size_t read(char* buffer, std::size_t capacity) override
    {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - position_));
        if (wanted == 0) return 0;
        const long long n = platform::readAt(fd_, buffer, wanted, position_);
        if (n < 0)
            throw std::system_error(errno, std::generic_category(),
                                    "Cannot read " + pathText(path_));
        position_ += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    }
    std::uint64_t size() const override { return size_; }
    void rewind() override { position_ = 0; }

private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::filesystem::path path_;
    bool owned_;
};

}  // namespace

std::filesystem::path recoveryFolder(const std::filesystem::path& dataFolder)
{
    return dataFolder / recoveryName;
}

// Journal

std::unique_ptr<Journal> Journal::start(const std::filesystem::path& dataFolder,
                                        const RecordingLines& lines, std::string* error,
                                        const JournalOptions& options)
{
    int folder = openRecoveryFolder(dataFolder, true, error);
    if (folder < 0) return nullptr;
    const auto folderPath = recoveryFolder(dataFolder);
    // What processes killed while starting a journal here left behind.
    removeStaleTemporaries(folder);

    // The file is made, locked and filled under a temporary name and only then given its
    // name: no other instance ever finds it unlocked, and nobody finds it incomplete.
    std::filesystem::path temporary;
    int fd = openNewFile(
        folder, [](int) { return temporaryName("journal"); }, mostAttempts, 0600, temporary);
    if (fd < 0) {
        setError(error, describe("Cannot create a journal in " + pathText(folderPath), errno));
        closeFd(folder);
        return nullptr;
    }
    const auto giveUp = [&](const std::string& text) {
        platform::removeAt(folder, temporary);
        closeFd(fd);
        closeFd(folder);
        setError(error, text);
        return nullptr;
    };
    if (platform::tryLockExclusive(fd) != 0)
        return giveUp(describe("Cannot lock a journal in " + pathText(folderPath), errno));

    std::unique_ptr<Journal> journal(
        new Journal(folder, fd, folderPath / temporary, options.syncPeriod));
    const auto abandon = [&](int errorNumber) {
        const std::string text =
            describe("Cannot write a journal in " + pathText(folderPath), errorNumber);
        platform::removeAt(folder, temporary);
        journal.reset();  // closes the file and the folder
        setError(error, text);
        return nullptr;
    };
    if (!journal->appendNewLines(lines)) return abandon(journal->failureErrno_);
    if (platform::syncFile(fd) != 0) return abandon(errno);
    journal->synced_.store(journal->bytes_.load());

    const PlainTime now = (options.clock ? *options.clock : systemClock()).wallNow();
    std::filesystem::path name;
    const int renamed = renameToNewName(
        folder, temporary, [&](int attempt) { return journalName(now, attempt); }, mostAttempts,
        name);
    if (renamed != 0) return abandon(renamed);
    // The name itself reaches the disk, or a power cut could leave only the temporary file.
    platform::syncFolder(folder);
    journal->path_ = folderPath / name;
    // A long recording needed a large block once; appends need little.
    if (journal->block_.capacity() > 65536) std::string().swap(journal->block_);
    try {
        journal->startSyncThread();
    } catch (const std::system_error& e) {
        journal->remove();
        setError(error, "Cannot start a journal: " + std::string(e.what()));
        return nullptr;
    }
    return journal;
}

std::unique_ptr<Journal> Journal::adopt(OrphanJournal& orphan, const RecordingLines& lines,
                                        std::string* error, const JournalOptions& options)
{
    if (orphan.removed_ || orphan.fd_ < 0) {
        setError(error, "Cannot continue " + pathText(orphan.path()) + " (no longer held)");
        return nullptr;
    }
    if (!orphan.continuable()) {
        setError(error, "Cannot continue " + pathText(orphan.path()) +
                            (orphan.writable_ ? " (not in the form the program writes)"
                                              : " (not writable)"));
        return nullptr;
    }
    if (lines.lineCount() != orphan.lines()) {
        setError(error, "Cannot continue " + pathText(orphan.path()) + " (other lines)");
        return nullptr;
    }
    const int fd = orphan.fd_;
    const std::uint64_t size = orphan.completeBytes();
    // The cut last line (or the zeros a power cut left) would end up inside the file.
    if ((orphan.cutBytes() > 0 && platform::truncate(fd, size) != 0) ||
        platform::seek(fd, size) != 0) {
        setError(error, describe("Cannot continue " + pathText(orphan.path()), errno));
        return nullptr;
    }
    std::unique_ptr<Journal> journal(
        new Journal(orphan.folderFd_, fd, orphan.path(), options.syncPeriod));
    journal->lines_ = lines.lineCount();
    journal->bytes_.store(orphan.completeBytes());
    journal->fileName_ = orphan.fileName();
    // The journal owns the descriptors (and the lock) now.
    orphan.fd_ = -1;
    orphan.folderFd_ = -1;
    orphan.removed_ = true;
    try {
        journal->startSyncThread();
    } catch (const std::system_error& e) {
        setError(error, "Cannot continue " + pathText(journal->path()) + ": " + e.what());
        return nullptr;  // the file stays, an orphan again
    }
    return journal;
}

std::unique_ptr<Journal> Journal::create(const std::filesystem::path& path,
                                         const RecordingLines& lines, std::string* error,
                                         const JournalOptions& options)
{
    const std::filesystem::path parent =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    int folder = platform::openFolder(currentFolder, parent);
    if (folder < 0) {
        setError(error, describe("Cannot open " + pathText(parent), errno));
        return nullptr;
    }
    const auto name = path.filename();
    using platform::CreateNew, platform::NoFollow, platform::WriteOnly;
    int fd = platform::openAt(folder, name, WriteOnly | CreateNew | NoFollow, 0666);
    if (fd < 0) {
        setError(error, describe("Cannot create " + pathText(path), errno));
        closeFd(folder);
        return nullptr;
    }
    std::unique_ptr<Journal> journal(new Journal(folder, fd, path, options.syncPeriod));
    try {
        journal->startSyncThread();
    } catch (const std::system_error& e) {
        platform::removeAt(folder, name);
        journal.reset();
        setError(error, "Cannot start writing " + pathText(path) + ": " + e.what());
        return nullptr;
    }
    if (!journal->appendNewLines(lines)) {
        const std::string text = journal->takeFailure().value_or("Cannot write " + pathText(path));
        journal->remove();
        setError(error, text);
        return nullptr;
    }
    return journal;
}

Journal::Journal(int folderFd, int fd, std::filesystem::path path,
                 std::chrono::milliseconds syncPeriod)
    : folderFd_(folderFd),
      fd_(fd),
      path_(std::move(path)),
      syncPeriod_(std::max(syncPeriod, std::chrono::milliseconds(1)))
{
}

// Once the journal stands under its name: the thread's messages name it.
void Journal::startSyncThread()
{
    syncThread_ = std::thread([this] { syncLoop(); });
}

Journal::~Journal()
{
    stopSyncThread();
    if (fd_ >= 0) {
        if (bytes_.load() != synced_.load() && platform::syncFile(fd_) == 0)
            synced_.store(bytes_.load());
        closeFd(fd_);
    }
    if (folderFd_ >= 0) platform::close(folderFd_);
}

void Journal::stopSyncThread()
{
    if (!syncThread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    syncThread_.join();
}

bool Journal::appendNewLines(const RecordingLines& lines)
{
    if (removed_ || failed_.load(std::memory_order_acquire)) return false;
    const std::size_t count = lines.lineCount();
    if (count < lines_) return false;
    block_.clear();
    for (std::size_t i = lines_; i < count; ++i) {
        lines.lineTo(i, line_);
        block_.append(line_);
        block_.append("\r\n");
        if (block_.size() >= blockLimit) {
            if (!writeBlock(block_)) return false;
            lines_ = i + 1;
            block_.clear();
        }
    }
    if (!block_.empty() && !writeBlock(block_)) return false;
    lines_ = count;
    return true;
}

// One write() for the block; only a short write (a full disk, a signal) makes another.
bool Journal::writeBlock(std::string_view block)
{
    const char* p = block.data();
    std::size_t left = block.size();
    while (left > 0) {
        const long long n = platform::write(fd_, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        const int errorNumber = n < 0 ? errno : EIO;
        // A cut line would end up in the middle of the file if anything followed it. Should the
        // trim fail as well, recovery still drops everything after the last complete line.
        [[maybe_unused]] const int trimmed =
            platform::truncate(fd_, bytes_.load(std::memory_order_relaxed));
        fail("Cannot write " + pathText(path_), errorNumber);
        return false;
    }
    bytes_.fetch_add(block.size(), std::memory_order_release);
    return true;
}

void Journal::fail(const std::string& what, int errorNumber)
{
    std::lock_guard lock(mutex_);
    if (failure_.empty()) {
        failure_ = describe(what, errorNumber);
        failureErrno_ = errorNumber;
    }
    failed_.store(true, std::memory_order_release);
}

std::optional<std::string> Journal::takeFailure()
{
    if (!failed_.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (failureTaken_) return std::nullopt;
    failureTaken_ = true;
    return failure_;
}

void Journal::syncLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, syncPeriod_, [this] { return stopping_; });
        if (stopping_) return;
        const std::uint64_t written = bytes_.load(std::memory_order_acquire);
        if (written == synced_.load(std::memory_order_relaxed) || !failure_.empty()) continue;
        // The caller's appends never wait for this lock, nor for the flush.
        lock.unlock();
        const int result = platform::syncFile(fd_);
        const int errorNumber = errno;
        lock.lock();
        if (result == 0) {
            synced_.store(written, std::memory_order_release);
        } else if (failure_.empty()) {
            failure_ = describe("Cannot write " + pathText(path_), errorNumber);
            failed_.store(true, std::memory_order_release);
        }
    }
}

std::unique_ptr<ByteSource> Journal::openCompleteLines(std::string* error) const
{
    const int fd =
        platform::openAt(folderFd_, path_.filename(), platform::ReadOnly | platform::NoFollow);
    if (fd < 0) {
        setError(error, describe("Cannot read " + pathText(path_), errno));
        return nullptr;
    }
    return std::make_unique<FdSource>(fd, bytes(), path_, true);
}

std::filesystem::path journalSideFile(const std::filesystem::path& journal, std::string_view suffix)
{
    std::filesystem::path side = journal;
    side += std::string(suffix);
    return side;
}

bool Journal::remove(std::string* error)
{
    if (removed_) return true;
    stopSyncThread();
    removed_ = true;
    return removeJournalFile(folderFd_, fd_, path_, error);
}

bool Journal::setFileName(const std::string& name, std::string* error)
{
    if (removed_ || name == fileName_) return true;
    const std::string side = sideName(path_);
    if (name.empty()) {
        if (platform::removeAt(folderFd_, pathFromUtf8(side)) != 0 && errno != ENOENT) {
            setError(error, describe("Cannot remove " + side, errno));
            return false;
        }
        fileName_.clear();
        return true;
    }
    // Replaced as a whole: a crash leaves the old name or the new one, never a part.
    std::filesystem::path temporary;
    const int fd = openNewFile(
        folderFd_, [&](int) { return temporaryName(side); }, mostAttempts, 0600, temporary);
    if (fd < 0) {
        setError(error, describe("Cannot write " + side, errno));
        return false;
    }
    (void)platform::tryLockExclusive(fd);
    const std::string content = name + "\n";
    const bool written = platform::write(fd, content.data(), content.size()) ==
                             static_cast<long long>(content.size()) &&
                         platform::syncFile(fd) == 0;
    const int writeError = errno;
    platform::close(fd);
    if (!written || platform::renameAt(folderFd_, temporary, pathFromUtf8(side)) != 0) {
        const int failure = written ? errno : writeError;
        platform::removeAt(folderFd_, temporary);
        setError(error, describe("Cannot write " + side, failure));
        return false;
    }
    fileName_ = name;
    return true;
}

// OrphanJournal

OrphanJournal::OrphanJournal(int folderFd, int fd, std::filesystem::path path, bool writable)
    : folderFd_(folderFd), fd_(fd), path_(std::move(path)), writable_(writable)
{
}

OrphanJournal::~OrphanJournal()
{
    closeFd(fd_);
    closeFd(folderFd_);
}

// Counts the complete sample lines, finds the first header and where the last complete line
// ends. A line is complete once its line break (CR, LF or CR LF, as the reader takes them)
// is there; whatever follows the last line break was cut (after a power cut possibly zeros).
// Also finds whether the complete lines are exactly what the program writes (CR LF only, no
// byte-order mark), and counts them, for Journal::adopt.
void OrphanJournal::scan(std::uint64_t size, PlainTime modified)
{
    started_ = modified;
    std::vector<char> buffer(blockLimit);
    std::uint64_t offset = 0;
    std::uint64_t lineLength = 0;
    char first = 0;
    char previous = 0;
    bool headerSeen = false;
    std::string header;  // the first header line, as far as it matters
    while (offset < size) {
        const long long n = platform::readAt(
            fd_, buffer.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset)),
            offset);
        if (n <= 0) break;  // load() reports a read error
        if (offset == 0 && n >= 2) {
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer[i]); };
            // UTF-8, UTF-16 LE and BE marks: the reader drops or converts them.
            if ((byte(0) == 0xEF && byte(1) == 0xBB) || (byte(0) == 0xFF && byte(1) == 0xFE) ||
                (byte(0) == 0xFE && byte(1) == 0xFF))
                plain_ = false;
        }
        for (long long i = 0; i < n; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            // A lone LF, or a CR not followed by its LF.
            if ((c == '\n') != (previous == '\r')) plain_ = false;
            previous = c;
            if (c == '\n') ++lines_;
            if (c == '\r' || c == '\n') {
                if (lineLength > 0) {
                    if (first != '>') {
                        ++samples_;
                    } else if (!headerSeen) {
                        headerSeen = true;
                        if (const auto time = parseSegmentHeader(header)) {
                            started_ = time->start;
                            fromHeader_ = true;
                        }
                    }
                }
                lineLength = 0;
                completeBytes_ = offset + static_cast<std::uint64_t>(i) + 1;
                continue;
            }
            if (lineLength == 0) {
                first = c;
                header.clear();
            }
            if (first == '>' && !headerSeen && header.size() < 64) header += c;
            ++lineLength;
        }
        offset += static_cast<std::uint64_t>(n);
    }
    cutBytes_ = size > completeBytes_ ? size - completeBytes_ : 0;
    // A CR as the last complete byte: its LF never came.
    if (previous == '\r' && cutBytes_ == 0) plain_ = false;
}

// The side file: one line, the name. A file of another kind, too long, or without its line
// break (cut) gives no name.
void OrphanJournal::readFileName()
{
    using platform::NoFollow, platform::NonBlock, platform::ReadOnly;
    const int fd =
        platform::openAt(folderFd_, pathFromUtf8(sideName(path_)), ReadOnly | NoFollow | NonBlock);
    if (fd < 0) return;
    std::string text(longestFileName + 2, '\0');
    long long n = -1;
    if (const auto info = platform::statusOf(fd);
        info && info->isRegular() &&
        static_cast<std::uint64_t>(info->identity.size) <= longestFileName + 1)
        n = platform::readAt(fd, text.data(), text.size(), 0);
    platform::close(fd);
    if (n < 2) return;
    text.resize(static_cast<std::size_t>(n));
    if (text.back() != '\n') return;
    text.pop_back();
    if (text.find_first_of(std::string_view("\0\n", 2)) != std::string::npos) return;
    fileName_ = std::move(text);
}

LoadResult OrphanJournal::load(Recording& recording, const Progress& progress) const
{
    FdSource source(fd_, completeBytes_, path_);
    return loadQev(source, recording, progress);
}

bool OrphanJournal::remove(std::string* error)
{
    if (removed_) return true;
    removed_ = true;
    return removeJournalFile(folderFd_, fd_, path_, error);
}

std::vector<std::unique_ptr<OrphanJournal>> findOrphanJournals(
    const std::filesystem::path& dataFolder, std::string* error)
{
    std::vector<std::unique_ptr<OrphanJournal>> found;
    const int folder = openRecoveryFolder(dataFolder, false, error);
    if (folder < 0) return found;
    const auto folderPath = recoveryFolder(dataFolder);

    std::vector<std::string> names;
    const auto listed = platform::listFolder(folder);
    if (!listed) {
        setError(error, describe("Cannot read " + pathText(folderPath), errno));
        platform::close(folder);
        return found;
    }
    for (const auto& name : *listed)
        if (isJournalName(name)) names.push_back(name);
    std::sort(names.begin(), names.end());
    // Journals a killed process was starting (complete journals have their names).
    removeStaleTemporaries(folder);

    for (const auto& name : names) {
        // Not through a link, and without waiting should a FIFO sit there; for writing too
        // when it may be written, so that a recovered journal can be continued.
        using namespace platform;
        const auto file = pathFromUtf8(name);
        bool writable = true;
        int fd = openAt(folder, file, ReadWrite | NoFollow | NonBlock);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            writable = false;
            fd = openAt(folder, file, ReadOnly | NoFollow | NonBlock);
        }
        if (fd < 0) continue;
        const auto info = statusOf(fd);
        if (!info || !info->isRegular() || tryLockExclusive(fd) != 0) {
            platform::close(fd);
            continue;
        }
        const int ownFolder = duplicate(folder);
        if (ownFolder < 0) {
            platform::close(fd);
            continue;
        }
        std::unique_ptr<OrphanJournal> orphan(
            new OrphanJournal(ownFolder, fd, folderPath / file, writable));
        // An unreadable journal is offered too: the user may delete it.
        orphan->scan(static_cast<std::uint64_t>(info->identity.size),
                     localPlainTime(info->modifiedSeconds, info->modifiedNanoseconds));
        orphan->readFileName();
        found.push_back(std::move(orphan));
    }
    platform::close(folder);
    // The most samples first: after kills while a recording went on, that one holds the most.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a->samples() > b->samples(); });
    return found;
}

}  // namespace core
