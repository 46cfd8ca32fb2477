#include "core/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace core {

namespace {

constexpr const char* recovery_name = "recovery";
constexpr std::string_view journal_prefix = "journal-";
constexpr std::string_view journal_suffix = ".qev";
// Lines of a journal started from a long recording go out in blocks of about this size.
constexpr std::size_t block_limit = 1 << 20;
constexpr int most_attempts = 1000;

std::atomic<unsigned> temporary_counter{0};

std::string describe(const std::string& what, int error_number)
{
    return what + ": " + std::strerror(error_number);
}

void set_error(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

void close_fd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The recovery folder of `data_folder`, opened; never a symbolic link. With `create` it is
// made (mode 0700) when missing; without, a missing folder gives -1 and no error.
int open_recovery_folder(const std::filesystem::path& data_folder, bool create, std::string* error)
{
    const auto folder = RecoveryFolder(data_folder);
    const int data = ::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0) {
        if (create || errno != ENOENT)
            set_error(error, describe("Cannot open " + data_folder.string(), errno));
        return -1;
    }
    if (create && ::mkdirat(data, recovery_name, 0700) != 0 && errno != EEXIST) {
        set_error(error, describe("Cannot create " + folder.string(), errno));
        ::close(data);
        return -1;
    }
    const int fd = ::openat(data, recovery_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int open_error = errno;
    ::close(data);
    if (fd < 0) {
        if (create || open_error != ENOENT) {
            // O_NOFOLLOW on a link gives ELOOP, O_DIRECTORY on a file ENOTDIR.
            const bool not_folder = open_error == ELOOP || open_error == ENOTDIR;
            set_error(error, not_folder ? "Cannot use " + folder.string() + " (not a folder)"
                                        : describe("Cannot open " + folder.string(), open_error));
        }
        return -1;
    }
    return fd;
}

std::string journal_name(Plain_time now, int attempt)
{
    std::string name(journal_prefix);
    name += FormatPlainTime(now, "yyyymmdd-hhnnss");
    name += "-" + std::to_string(::getpid());
    if (attempt > 1) name += "-" + std::to_string(attempt);
    name += journal_suffix;
    return name;
}

bool is_journal_name(std::string_view name)
{
    return name.size() > journal_prefix.size() + journal_suffix.size() &&
           name.starts_with(journal_prefix) && name.ends_with(journal_suffix);
}

// Gives `from` the name `to` in `folder` unless `to` exists (as anything, a dangling link
// included). Returns 0 or an errno value.
int rename_without_replacing(int folder, const std::string& from, const std::string& to)
{
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without RENAME_NOREPLACE: a hard link never replaces either.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

// Deletes `name` in `folder` if it is still the file open as `fd` (locked by the caller, so
// that no other instance takes it up meanwhile), then closes `fd`.
bool remove_journal_file(int folder, int& fd, const std::filesystem::path& path, std::string* error)
{
    const std::string name = path.filename().string();
    struct stat mine
    {
    };
    struct stat there
    {
    };
    bool done = false;
    if (::fstat(fd, &mine) != 0) {
        set_error(error, describe("Cannot delete " + path.string(), errno));
    } else if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        done = errno == ENOENT;
        if (!done) set_error(error, describe("Cannot delete " + path.string(), errno));
    } else if (there.st_dev != mine.st_dev || there.st_ino != mine.st_ino) {
        set_error(error, "Cannot delete " + path.string() + " (another file took its place)");
    } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
        set_error(error, describe("Cannot delete " + path.string(), errno));
    } else {
        done = true;
    }
    close_fd(fd);
    return done;
}

// The first `size` bytes of an open file.
class Fd_source final : public Byte_source
{
public:
    Fd_source(int fd, std::uint64_t size, const std::filesystem::path& path)
        : fd_(fd), size_(size), path_(path)
    {
    }
    std::size_t read(char* buffer, std::size_t capacity) override
    {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - position_));
        if (wanted == 0) return 0;
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer, wanted, static_cast<off_t>(position_));
            if (n >= 0) {
                position_ += static_cast<std::uint64_t>(n);
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR)
                throw std::system_error(errno, std::generic_category(),
                                        "Cannot read " + path_.string());
        }
    }
    std::uint64_t size() const override { return size_; }
    void rewind() override { position_ = 0; }

private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    // A reference, so the path must outlive the source; OrphanJournal::load passes its own member.
    const std::filesystem::path& path_;
};

}  // namespace

std::filesystem::path RecoveryFolder(const std::filesystem::path& data_folder)
{
    return data_folder / recovery_name;
}

// Journal

std::unique_ptr<Journal> Journal::Start(const std::filesystem::path& data_folder,
                                        const Values_store& values, std::string* error,
                                        const Journal_options& options)
{
    int folder = open_recovery_folder(data_folder, true, error);
    if (folder < 0) return nullptr;
    const auto folder_path = RecoveryFolder(data_folder);

    // The file is made and locked under a temporary name and only then given its name, so
    // that no other instance ever finds it unlocked.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < most_attempts && fd < 0; ++attempt) {
        temporary = ".journal-" + std::to_string(::getpid()) + "-" +
                    std::to_string(temporary_counter++) + ".part";
        fd = ::openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        set_error(error, describe("Cannot create a journal in " + folder_path.string(), errno));
        close_fd(folder);
        return nullptr;
    }
    std::string name = temporary;
    const auto give_up = [&](const std::string& text) {
        ::unlinkat(folder, name.c_str(), 0);
        close_fd(fd);
        close_fd(folder);
        set_error(error, text);
        return nullptr;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return give_up(describe("Cannot lock a journal in " + folder_path.string(), errno));

    const Plain_time now = (options.clock ? *options.clock : SystemClock()).wall_now();
    int result = EEXIST;
    for (int attempt = 1; attempt <= most_attempts && result == EEXIST; ++attempt) {
        const std::string candidate = journal_name(now, attempt);
        result = rename_without_replacing(folder, temporary, candidate);
        if (result == 0) name = candidate;
    }
    if (result != 0)
        return give_up(describe("Cannot create a journal in " + folder_path.string(), result));

    std::unique_ptr<Journal> journal;
    try {
        journal.reset(new Journal(folder, fd, folder_path / name, options.sync_period));
    } catch (const std::system_error& e) {
        return give_up("Cannot start a journal: " + std::string(e.what()));
    }
    if (!journal->append_new_lines(values)) {
        const std::string text = journal->take_failure().value_or("Cannot write a journal");
        journal->remove();
        set_error(error, text);
        return nullptr;
    }
    // A long recording needed a large block once; appends need little.
    if (journal->block_.capacity() > 65536) std::string().swap(journal->block_);
    return journal;
}

Journal::Journal(int folder_fd, int fd, std::filesystem::path path,
                 std::chrono::milliseconds sync_period)
    : folder_fd_(folder_fd),
      fd_(fd),
      path_(std::move(path)),
      sync_period_(std::max(sync_period, std::chrono::milliseconds(1)))
{
    sync_thread_ = std::thread([this] { sync_loop(); });
}

Journal::~Journal()
{
    stop_sync_thread();
    if (fd_ >= 0) {
        if (bytes_.load() != synced_.load() && ::fdatasync(fd_) == 0) synced_.store(bytes_.load());
        close_fd(fd_);
    }
    ::close(folder_fd_);
}

void Journal::stop_sync_thread()
{
    if (!sync_thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    sync_thread_.join();
}

bool Journal::append_new_lines(const Values_store& values)
{
    if (removed_ || failed_.load(std::memory_order_acquire)) return false;
    const std::size_t count = values.line_count();
    if (count < lines_) return false;
    block_.clear();
    for (std::size_t i = lines_; i < count; ++i) {
        values.line_to(i, line_);
        block_.append(line_);
        block_.append("\r\n");
        if (block_.size() >= block_limit) {
            if (!write_block(block_)) return false;
            lines_ = i + 1;
            block_.clear();
        }
    }
    if (!block_.empty() && !write_block(block_)) return false;
    lines_ = count;
    return true;
}

// One write() for the block; only a short write (a full disk, a signal) makes another.
bool Journal::write_block(std::string_view block)
{
    const char* p = block.data();
    std::size_t left = block.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int error_number = n < 0 ? errno : EIO;
        // A cut line would end up in the middle of the file if anything followed it. Should the
        // trim fail as well, recovery still drops everything after the last complete line.
        [[maybe_unused]] const int trimmed =
            ::ftruncate(fd_, static_cast<off_t>(bytes_.load(std::memory_order_relaxed)));
        fail("Cannot write " + path_.string(), error_number);
        return false;
    }
    bytes_.fetch_add(block.size(), std::memory_order_release);
    return true;
}

void Journal::fail(const std::string& what, int error_number)
{
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = describe(what, error_number);
    failed_.store(true, std::memory_order_release);
}

std::optional<std::string> Journal::take_failure()
{
    if (!failed_.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (failure_taken_) return std::nullopt;
    failure_taken_ = true;
    return failure_;
}

void Journal::sync_loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, sync_period_, [this] { return stopping_; });
        if (stopping_) return;
        const std::uint64_t written = bytes_.load(std::memory_order_acquire);
        if (written == synced_.load(std::memory_order_relaxed) || !failure_.empty()) continue;
        // The caller's appends never wait for this lock, nor for the flush.
        lock.unlock();
        const int result = ::fdatasync(fd_);
        const int error_number = errno;
        lock.lock();
        if (result == 0) {
            synced_.store(written, std::memory_order_release);
        } else if (failure_.empty()) {
            failure_ = describe("Cannot write " + path_.string(), error_number);
            failed_.store(true, std::memory_order_release);
        }
    }
}

bool Journal::remove(std::string* error)
{
    if (removed_) return true;
    stop_sync_thread();
    removed_ = true;
    return remove_journal_file(folder_fd_, fd_, path_, error);
}

// Orphan_journal

Orphan_journal::Orphan_journal(int folder_fd, int fd, std::filesystem::path path)
    : folder_fd_(folder_fd), fd_(fd), path_(std::move(path))
{
}

Orphan_journal::~Orphan_journal()
{
    close_fd(fd_);
    close_fd(folder_fd_);
}

// Counts the complete sample lines, finds the first header and where the last complete line
// ends. A line is complete once its line break (CR, LF or CR LF, as the reader takes them)
// is there; whatever follows the last line break was cut (after a power cut possibly zeros).
void Orphan_journal::scan(std::uint64_t size, Plain_time modified)
{
    started_ = modified;
    std::vector<char> buffer(block_limit);
    std::uint64_t offset = 0;
    std::uint64_t line_length = 0;
    char first = 0;
    bool header_seen = false;
    std::string header;  // the first header line, as far as it matters
    while (offset < size) {
        const ssize_t n =
            ::pread(fd_, buffer.data(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset)),
                    static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // load() reports a read error
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (c == '\r' || c == '\n') {
                if (line_length > 0) {
                    if (first != '>') {
                        ++samples_;
                    } else if (!header_seen) {
                        header_seen = true;
                        if (const auto time = ParseDateTime(std::string_view(header).substr(1))) {
                            started_ = *time;
                            from_header_ = true;
                        }
                    }
                }
                line_length = 0;
                complete_bytes_ = offset + static_cast<std::uint64_t>(i) + 1;
                continue;
            }
            if (line_length == 0) {
                first = c;
                header.clear();
            }
            if (first == '>' && !header_seen && header.size() < 64) header += c;
            ++line_length;
        }
        offset += static_cast<std::uint64_t>(n);
    }
    cut_bytes_ = size > complete_bytes_ ? size - complete_bytes_ : 0;
}

Load_result Orphan_journal::load(Plain_time time_origin, Values_store& values, Point_sink& sink,
                                 const Progress& progress) const
{
    Fd_source source(fd_, complete_bytes_, path_);
    return LoadQev(source, time_origin, values, sink, progress);
}

bool Orphan_journal::remove(std::string* error)
{
    if (removed_) return true;
    removed_ = true;
    return remove_journal_file(folder_fd_, fd_, path_, error);
}

std::vector<std::unique_ptr<Orphan_journal>> FindOrphanJournals(
    const std::filesystem::path& data_folder, std::string* error)
{
    std::vector<std::unique_ptr<Orphan_journal>> found;
    const int folder = open_recovery_folder(data_folder, false, error);
    if (folder < 0) return found;
    const auto folder_path = RecoveryFolder(data_folder);

    std::vector<std::string> names;
    const int listing = ::dup(folder);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        set_error(error, describe("Cannot read " + folder_path.string(), errno));
        if (listing >= 0) ::close(listing);
        ::close(folder);
        return found;
    }
    while (const dirent* entry = ::readdir(dir))
        if (is_journal_name(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        // Not through a link, and without waiting should a FIFO sit there.
        int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info
        {
        };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const int own_folder = ::dup(folder);
        if (own_folder < 0) {
            ::close(fd);
            continue;
        }
        std::unique_ptr<Orphan_journal> orphan(
            new Orphan_journal(own_folder, fd, folder_path / name));
        // An unreadable journal is offered too: the user may delete it.
        orphan->scan(static_cast<std::uint64_t>(info.st_size),
                     LocalPlainTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec));
        found.push_back(std::move(orphan));
    }
    ::close(folder);
    return found;
}

}  // namespace core
