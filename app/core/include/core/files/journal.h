// SPDX-License-Identifier: GPL-3.0-or-later
// The recording journal: while recording, every line of the "Values" text also goes to a
// journal file in the data folder's recovery/ folder, so that a crash, a kill or a power cut
// loses nothing that reached the kernel (or, after a power cut, the disk).
//
// A journal is a .qev file that grows line by line: each line, CR LF included, goes out with
// one write(), and a background thread flushes it to disk (fdatasync) at most every few
// seconds, so an append costs the caller only that write. A journal holds the whole current
// recording: it starts with every line the "Values" text already holds (a loaded file, lines
// recorded before) and then follows the text line by line. The caller therefore
//   - starts a journal when recording starts and none is open, with the recording's lines;
//   - calls appendNewLines after every line the recording gains (header or sample), and
//     takeFailure after it;
//   - keeps the journal open while recording is stopped (a restart's header follows);
//   - after a Clear while recording, starts a new journal from the cleared text (its new
//     header) and removes the old one;
//   - keeps the journal when the recording is saved while recording goes on (it still holds
//     everything), and removes it when a save leaves nothing unsaved and recording is off,
//     after a Clear, when a file is opened, and when the program ends normally (the user
//     saved or gave up the recording);
//   - never removes it when the program dies: the journal is then orphaned.
// The program ignores SIGXFSZ, so that a journal reaching the file size limit fails with
// EFBIG instead of ending the process.
//
// A journal appears under its name only once it holds every line it starts with: they are
// written under a temporary name, flushed to disk, and only then renamed. A process killed
// while starting one leaves at most that hidden temporary file, which the next start removes
// (removeStaleTemporaries); the journals in the folder are always complete. A recovered
// journal is continued rather than copied (adopt): recording on after a crash writes no second
// copy of the recording.
//
// Beside a journal, a side file (the journal's name + ".name") may hold the name of the data
// file the recording was last saved to or opened from (setFileName), so that a recovery can
// offer it again; the journal itself stays a plain .qev file.
//
// Every journal is locked (flock) by the process that writes or has taken it over, so two
// program instances never take the same journal; one whose lock can be taken was left by a
// process that is no longer running. findOrphanJournals lists those and takes them over;
// the user decides whether each is recovered (loaded through the .qev reader), kept on disk
// (the default: a journal is never deleted without the user's word) or deleted.
//
// Names the program chooses here are never followed through a symbolic link: the recovery/
// folder must be a real folder; a journal is made under a temporary name (O_CREAT | O_EXCL |
// O_NOFOLLOW), locked, and then given its name without replacing anything there (a dangling
// link included), so no other instance ever finds it unlocked; journals are read without
// following links (O_NOFOLLOW) and only when they are regular files.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/plain_time.h"
#include "core/files/data_files.h"
#include "core/recording/recording.h"

namespace core {

// The folder of the journals: `dataFolder` / "recovery".
std::filesystem::path recoveryFolder(const std::filesystem::path& dataFolder);

// A side file of a journal: its name + `suffix`, beside it. Those named here go with the
// journal when it is removed (Journal::remove, OrphanJournal::remove): the journal's data
// file name (".name") and what a broker has acknowledged of it (".mqtt", the publisher's).
std::filesystem::path journalSideFile(const std::filesystem::path& journal,
                                      std::string_view suffix);
inline constexpr std::string_view journalNameSuffix = ".name";
inline constexpr std::string_view journalPublishedSuffix = ".mqtt";

class OrphanJournal;

struct JournalOptions
{
    // The longest a written line waits before the sync thread flushes it to disk.
    std::chrono::milliseconds syncPeriod{std::chrono::seconds(2)};
    // The clock whose wall time names the journal; null for systemClock(). Must outlive
    // Start.
    const Clock* clock = nullptr;
};

// The journal of the current recording. Every call comes from one thread (the caller's, the
// window's); the journal's own sync thread runs beside it. Not copyable, not movable.
class Journal
{
public:
    // Starts a new journal in recoveryFolder(dataFolder), created (mode 0700) when missing,
    // named "journal-yyyymmdd-hhnnss-<pid>.qev" after the wall time (with "-2", "-3", ...
    // before ".qev" when that name is taken), holding every line of `lines` (none for a new
    // recording). The lines are written under a temporary name in blocks of about
    // 1 MiB and flushed to disk; only then does the journal get its name, so that a process
    // killed meanwhile never leaves a journal that holds a part of them. Temporary files of
    // processes that no longer run are removed from the folder first. Returns null, with the
    // reason in `error` (when given), when the folder or the file cannot be made or the lines
    // cannot be written (nothing is left then).
    static std::unique_ptr<Journal> start(const std::filesystem::path& dataFolder,
                                          const RecordingLines& lines, std::string* error = nullptr,
                                          const JournalOptions& options = {});

    // Continues the journal that `orphan` took over, whose every complete line `lines` holds
    // as it was loaded (OrphanJournal::load into an empty recording): the journal becomes the
    // recording's journal as it stands (its cut last line, if any, is cut off), without a
    // copy, and keeps its side file. `orphan` is left empty (its remove() does nothing). Null,
    // with the reason in `error`, when it cannot be continued: its bytes are not exactly the
    // text a save writes (line breaks other than CR LF, a byte-order mark; see
    // OrphanJournal::continuable), `lines` holds other lines, or it may not be written; the
    // orphan is then left as it was (start a new journal instead).
    static std::unique_ptr<Journal> adopt(OrphanJournal& orphan, const RecordingLines& lines,
                                          std::string* error = nullptr,
                                          const JournalOptions& options = {});

    // A journal that is itself the recording's file, at a name the caller chose (qevctl's
    // `record -o`): `path` is made new (mode 0666 less the umask; an existing file or link
    // of that name is never replaced, EEXIST) and holds `lines`, then follows
    // it as above. Not in a recovery folder, so findOrphanJournals never offers it. Returns
    // null, with the reason in `error`, as start does.
    static std::unique_ptr<Journal> create(const std::filesystem::path& path,
                                           const RecordingLines& lines,
                                           std::string* error = nullptr,
                                           const JournalOptions& options = {});
    // Stops the sync thread, flushes what was written to disk and closes the journal,
    // which stays on disk unless remove() was called.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Appends the lines `lines` gained since the journal last followed them: lines lines()
    // to lines.lineCount() - 1, each followed by CR LF, in one write (one line, normally).
    // Returns true when they were written. False when nothing was written: after a failure
    // (then and later; see takeFailure), after remove(), or when `lines` holds fewer lines
    // than the journal (the text was cleared: start a new journal instead).
    //
    // A failure (a full disk, EFBIG, an I/O error; or a failed flush on the sync thread)
    // stops the journal for good: the line a failed write cut is cut off again, later calls
    // write nothing and cost nothing, and the journal keeps every line written before. The
    // recording itself goes on; to journal again, start a new journal from the recording.
    bool appendNewLines(const RecordingLines& lines);

    // Lines the journal holds.
    std::size_t lines() const { return lines_; }
    // Bytes the journal holds (complete lines only).
    std::uint64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
    // Bytes known to be flushed to disk by the sync thread (or the destructor).
    std::uint64_t syncedBytes() const { return synced_.load(std::memory_order_acquire); }

    // A failure stopped the journal.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The failure's text, once: the first call after a failure returns it, every other call
    // nothing. The caller tells the user once. A failed flush shows here only, so call it
    // after appends even when they succeeded.
    std::optional<std::string> takeFailure();

    // Deletes the journal and its side file (after a save, a Clear, a normal exit). Later
    // appends write nothing. Returns false, with the reason in `error`, when the file could
    // not be deleted (a file that is no longer this journal is left alone).
    bool remove(std::string* error = nullptr);

    // Records `name` (the data file the recording was last saved to or opened from) in the
    // side file, replaced as a whole; an empty name removes it. Only a change is written.
    // False, with the reason in `error`, when it could not be written (the journal itself
    // goes on; a recovery then offers no name).
    bool setFileName(const std::string& name, std::string* error = nullptr);
    const std::string& fileName() const { return fileName_; }

    const std::filesystem::path& path() const { return path_; }

    // The journal's complete lines as they are now (bytes() of them, the text a save writes),
    // opened now, so that a Clear removing the journal meanwhile does not end the copy; for a
    // worker thread (an autosave). Null, with the reason in `error`, when it cannot be opened.
    std::unique_ptr<ByteSource> openCompleteLines(std::string* error = nullptr) const;

private:
    Journal(int folderFd, int fd, std::filesystem::path path, std::chrono::milliseconds syncPeriod);
    bool writeBlock(std::string_view block);
    void fail(const std::string& what, int errorNumber);
    void startSyncThread();
    void syncLoop();
    void stopSyncThread();

    const int folderFd_;
    int fd_;
    std::filesystem::path path_;
    const std::chrono::milliseconds syncPeriod_;
    std::size_t lines_ = 0;
    bool removed_ = false;
    std::string fileName_;
    int failureErrno_ = 0;
    std::string block_;
    std::string line_;
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<std::uint64_t> synced_{0};
    std::atomic<bool> failed_{false};

    // Shared with the sync thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string failure_;
    bool failureTaken_ = false;
    std::thread syncThread_;
};

// A journal left by a process that is no longer running, taken over (locked) by this one
// until it is destroyed or removed, so that no other instance offers it meanwhile.
// Destroying it keeps the file (the user's "No"); remove() deletes it (the user's "Delete").
// After a recovery keep it until the recovered recording is saved, cleared or held by a new
// journal, then remove it.
class OrphanJournal
{
public:
    ~OrphanJournal();
    OrphanJournal(const OrphanJournal&) = delete;
    OrphanJournal& operator=(const OrphanJournal&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // When the recording began: the time of the first segment header, else the time the
    // file last changed (`fromHeader` false).
    PlainTime started() const { return started_; }
    bool fromHeader() const { return fromHeader_; }
    // Complete sample lines (complete lines that are neither empty nor headers).
    std::uint64_t samples() const { return samples_; }
    // The file ends inside a line (a power cut in the middle of a write): that line is
    // not recovered.
    bool lastLineCut() const { return cutBytes_ > 0; }
    // Bytes of complete lines, and of the cut line after them.
    std::uint64_t completeBytes() const { return completeBytes_; }
    std::uint64_t cutBytes() const { return cutBytes_; }
    // Complete lines, empty ones included.
    std::uint64_t lines() const { return lines_; }
    // The name the side file holds (the data file the recording was last saved to or opened
    // from); empty when there is none.
    const std::string& fileName() const { return fileName_; }
    // Journal::adopt may continue it: every line break is CR LF, there is no byte-order mark,
    // and this process may write it.
    bool continuable() const { return plain_ && writable_; }

    // Reads every complete line with loadQev (the cut last line is left out; see
    // lastLineCut) into `recording`, as opening the file would.
    LoadResult load(Recording& recording, const Progress& progress = {}) const;

    // Deletes the journal and its side file. Returns false, with the reason in `error`, when
    // it could not be deleted (a file that is no longer this journal is left alone).
    bool remove(std::string* error = nullptr);

private:
    friend class Journal;
    friend std::vector<std::unique_ptr<OrphanJournal>> findOrphanJournals(
        const std::filesystem::path& dataFolder, std::string* error);
    OrphanJournal(int folderFd, int fd, std::filesystem::path path, bool writable);
    void scan(std::uint64_t size, PlainTime modified);
    void readFileName();

    int folderFd_;
    int fd_;
    std::filesystem::path path_;
    PlainTime started_ = 0;
    bool fromHeader_ = false;
    std::uint64_t samples_ = 0;
    std::uint64_t completeBytes_ = 0;
    std::uint64_t cutBytes_ = 0;
    std::uint64_t lines_ = 0;
    bool plain_ = true;
    bool writable_ = false;
    std::string fileName_;
    bool removed_ = false;
};

// The journals in recoveryFolder(dataFolder) that no running process holds, the one with the
// most samples first (those with as many in the order of their names, the order they were
// started in on one machine), each taken over. Journals held by a running process (this one
// included) are left out, and so are entries that are not regular files or are symbolic
// links. Temporary files of processes that no longer run are removed from the folder (a
// journal that was being started when its process died). A missing folder gives none; a
// folder that cannot be read gives none, with the reason in `error`.
std::vector<std::unique_ptr<OrphanJournal>> findOrphanJournals(
    const std::filesystem::path& dataFolder, std::string* error = nullptr);

}  // namespace core
