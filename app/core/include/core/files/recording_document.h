// SPDX-License-Identifier: GPL-3.0-or-later
// A recording document: one recording (core::Recording) with everything that keeps it safe and
// names it: the journal it follows, whether it is modified, its file names (the file last
// opened, the target of Save and autosave, the name shown), a recovery's adoption, saving and
// the autosave's job on a worker thread. The window and qevctl record through it, so that both
// write the same bytes by the same code. Nothing in it is global: a program may hold one per
// thermometer.
//
// The journal: while samples come live (setLive), every line the recording gains also goes to
// a journal (core::Journal) in the recovery folder, started with the recording's lines when the
// first line comes live without one, kept while recording pauses, removed once a save leaves
// nothing unsaved with recording off, by a Clear or an open, and never when the program dies
// (it is then offered at the next start). A journal that fails (a full disk) or cannot be
// started stops for good until the next Clear, and recording goes on without it. qevctl's
// recording is its own file instead (journalTo), which nothing removes.
//
// Observers (RecordingObserver) hear of every change after it happened, on the document's
// thread, in the order they were added: the views that show the recording, later a publisher.
//
// Threading: one thread (the owner's) calls everything. The autosave's worker touches only a
// snapshot of the lines or a descriptor of the journal, its target and its result; it calls
// DocumentOptions::autosaveEnded when done, and the owner then calls finishAutosave() on its
// own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/measurement.h"
#include "core/base/plain_time.h"
#include "core/files/data_files.h"
#include "core/files/journal.h"
#include "core/recording/recording.h"

namespace core {

class RecordingDocument;

// What a document tells those who show its recording or pass it on. Every call comes on the
// document's thread after the change; an observer watches one document at a time and leaves it
// when destroyed (either may go first).
class RecordingObserver
{
public:
    RecordingObserver(const RecordingObserver&) = delete;
    RecordingObserver& operator=(const RecordingObserver&) = delete;

    // A sample was appended (after its line: onLinesAppended came first). `live`: recorded just
    // now from a thermometer (the chart follows the newest data); otherwise appended by hand
    // (the device log appends its samples in a load, without this call).
    virtual void onSampleAppended(const Sample& /*sample*/, bool /*live*/) {}
    // Lines [first, first + count) were appended.
    virtual void onLinesAppended(std::size_t /*first*/, std::size_t /*count*/) {}
    // beginSegment ran; `monthStartOrigin`: a new origin with no data before it.
    virtual void onSegmentBegun(bool /*monthStartOrigin*/) {}
    // The recording was emptied (Clear, the start of a load).
    virtual void onCleared() {}
    // A load ended (an open, a recovery, the device log): the views start again and fit
    // themselves to the data.
    virtual void onLoaded() {}
    // A load that stands for measured samples (the device log) shows its last one as the
    // current values, as appending it live would.
    virtual void onCurrentValuesShown(const Measurement& /*values*/) {}
    virtual void onModifiedChanged(bool /*modified*/) {}
    // One of the file names or the recovered state changed.
    virtual void onFileNamesChanged() {}
    // The journal could not be started or failed: recording goes on without it. Once until
    // the next Clear or open.
    virtual void onJournalFailed(const std::string& /*error*/) {}
    // An autosave's result was applied (finishAutosave); a failure says why in `error`. An
    // autosave whose recording or target changed meanwhile (Clear, open, another name) applies
    // nothing and is not reported.
    virtual void onAutosaveFinished(const WriteResult& /*result*/) {}
    // Something that changes nothing but may be worth a line in a log: a journal or its side
    // file that could not be removed or written.
    virtual void onWarning(const std::string& /*text*/) {}

protected:
    RecordingObserver() = default;
    virtual ~RecordingObserver();

private:
    friend class RecordingDocument;
    RecordingDocument* document_ = nullptr;
};

struct DocumentOptions
{
    // New autosave files ("noname_...") and kept recordings go here; the journals into its
    // recoveryFolder unless setJournalFolder says otherwise. Empty: no journal.
    std::filesystem::path dataFolder;
    // The clock of the time base and of the names made after the time; null for systemClock().
    // Must outlive the document.
    const Clock* clock = nullptr;
    // The journal's flushing.
    std::chrono::milliseconds journalSyncPeriod = JournalOptions{}.syncPeriod;
    // Called on the autosave's worker thread when its job has ended: the owner then calls
    // finishAutosave() on the document's thread (the window posts it to its event loop). May
    // be empty when the owner calls finishAutosave itself.
    std::function<void()> autosaveEnded;
};

// How far the running autosave is: bytes written of about `total`.
struct AutosaveProgress
{
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

class RecordingDocument
{
public:
    explicit RecordingDocument(DocumentOptions options = {});
    // Waits for a running autosave (its result is not applied) and closes the journal, which
    // stays on disk unless it was discarded.
    ~RecordingDocument();
    RecordingDocument(const RecordingDocument&) = delete;
    RecordingDocument& operator=(const RecordingDocument&) = delete;

    // --- observers ---
    // Adds `observer` (it leaves the document it watched before); removing one that is not
    // there does nothing.
    void addObserver(RecordingObserver& observer);
    void removeObserver(RecordingObserver& observer);

    // --- the recording ---
    const Recording& recording() const { return recording_; }
    const Clock& clock() const { return clock_; }

    // Samples come live from a thermometer (Record is on): lines gained go to the journal.
    void setLive(bool live) { live_ = live; }
    bool live() const { return live_; }
    // A measurement completed now: appended at recording().sampleTime() while live, as a live
    // sample. Ignored otherwise (one requested before Stop may complete after it, and a cleared
    // recording must begin with a header, not a sample); false then.
    bool recordSample(const Measurement& values);
    // Appends a sample at chart time `x` with its line; the recording becomes modified.
    void appendSample(PlainTime x, const Measurement& values);
    // A sample measured elsewhere just now (a remote thermometer's, from the broker), at chart
    // time `x`: while live, appended as recordSample appends (the journal follows, observers
    // hear a live sample); false and ignored otherwise.
    bool recordSampleAt(PlainTime x, const Measurement& values);
    // Appends ">", the wall-clock time now and the serial number of the thermometer recording
    // the segment (empty when none is known).
    void addSegmentHeader(std::string_view serial = {});
    // A new segment: continues after the largest time of the data, or starts at day 1, 00:00
    // of this month when series 0 holds no point (Recording::beginSegment).
    void beginSegment();
    // The recording goes on on `base`, another recording's time base (Recording::adoptTimeBase:
    // several thermometers on one), in place of a new segment of its own; observers hear
    // onSegmentBegun.
    void adoptTimeBase(const Recording::TimeBase& base);
    // Empties everything and begins a new segment (a month-start origin); not modified. The
    // journal goes; a new one takes the recording when lines come live again.
    void clear();

    // --- loading ---
    // Opens a data file (loadDataFile) after a Clear. Loaded, the file's name is the file
    // opened, the target of Save and the name shown, and the recording is not modified (a
    // previous version's file that gives no sample is loaded too: NoHeader, or no points). A
    // read error, a format error or a line too long leaves an empty recording without file
    // names. Observers hear `cleared` first and `loaded` last.
    LoadResult open(const std::filesystem::path& file, const Progress& progress = {});
    // A load of the caller's own after a Clear (the device log): `fill` appends to the
    // recording; then the recording is modified and observers hear `loaded`.
    void load(const std::function<void(Recording&)>& fill);
    // The current-value labels show `values` (onCurrentValuesShown).
    void showCurrentValues(const Measurement& values);
    // A journal that a process which ended without saving left (findOrphanJournals), loaded
    // after a Clear. Loaded, the recording is recovered (unsaved and without a file name; the
    // journal's side file gives the earlier name) and modified, and the journal goes on as the
    // recording's journal when it is exactly what the program writes (Journal::adopt; else it
    // stays until a new journal holds the recording, a save or a Clear). A journal that cannot
    // be read leaves an empty recording and stays on disk.
    LoadResult recover(std::unique_ptr<OrphanJournal> journal, const Progress& progress = {});

    // --- modified and the file names ---
    bool modified() const { return modified_; }
    void setModified(bool modified);
    // The file last opened, the target of Save and autosave, and the name a caption shows
    // (empty: none).
    const std::filesystem::path& openFileName() const { return openFileName_; }
    const std::filesystem::path& saveFileName() const { return saveFileName_; }
    const std::filesystem::path& shownFileName() const { return shownFileName_; }
    void setOpenFileName(const std::filesystem::path& name);
    // A new target: what an earlier save to the old one left (its failure, the program's own
    // autosave file) no longer applies, nor does an autosave still running.
    void setSaveFileName(const std::filesystem::path& name);
    // The recording is as in `name` (a save, an open); a shown name ends a recovered state.
    void setShownFileName(const std::filesystem::path& name);
    void forgetFileNames();
    // The recording came back from a journal after a crash, without a file name, and is not
    // saved: `earlierName` is the file it was last saved to or opened from, as the journal knew
    // it (empty when unknown). It stays recovered until a file name is shown or the names are
    // forgotten.
    void setRecovered(const std::filesystem::path& earlierName);
    bool recovered() const { return recovered_; }
    const std::filesystem::path& recoveredFileName() const { return recoveredFileName_; }
    // The last save or autosave to the current target failed (the next Save asks for a name).
    bool lastSaveFailed() const { return saveFailed_; }

    // --- the journal ---
    // Journals go to recoveryFolder(dataFolder); empty: nothing is journaled (the options'
    // data folder unless set).
    void setJournalFolder(std::filesystem::path dataFolder);
    // The recording's journal is the new file `file` from now on (qevctl's record -o: the
    // recording is that file, written line by line and flushed every few seconds, never
    // replacing a file there and never removed). False, with the reason in `error`, when it
    // cannot be made.
    bool journalTo(const std::filesystem::path& file, std::string* error = nullptr);
    // The current journal (null when none is open).
    const Journal* journal() const { return journal_.get(); }
    // A journal holds every line of the recording (and nothing has failed): the current one,
    // or the recovered one while nothing was added.
    bool journalHoldsEverything() const;
    // The journal (or the recovered one) stopped being written: failed, or not started.
    bool journalStopped() const { return journalStopped_; }
    // Deletes the journal and a recovered journal kept beside the recording: the recording is
    // saved or given up. The recording's own file (journalTo) is only closed.
    void discardJournal();

    // --- saving ---
    // Writes the lines to `name`, which becomes the target of Save (replacing the file only
    // once everything is written; the program's own autosave file only while it is still the
    // one this run wrote). Saved, the recording is not modified and shows `name`; with
    // recording off the journal has done its job and goes. Waits for a running autosave
    // first.
    WriteResult save(const std::filesystem::path& name);
    // An autosave: to the target of Save, or to a new autosave file in the data folder (a
    // previous version's target is dropped first). While the journal holds every line, the
    // worker copies the journal's bytes (the text a save writes); otherwise it writes a
    // snapshot of the lines. This thread only takes the snapshot or opens the journal and
    // starts the worker. False when an autosave is still running (the tick is skipped) or the
    // worker cannot be started.
    bool startAutosave();
    bool autosaveRunning() const { return autosaveThread_.joinable(); }
    AutosaveProgress autosaveProgress() const;
    // Waits for a running autosave and applies its result: a new file's name becomes the
    // target; the recording is no longer modified unless lines came meanwhile, and shows the
    // target's name; observers hear onAutosaveFinished. Every other write, an open, a recovery
    // and a Clear call it first, so that two writes never race.
    void finishAutosave();
    // The program is ending without a question (a signal): modified data the journal does not
    // hold go to a new autosave file in the data folder (never over the user's file nor any
    // other). Nothing when nothing needs keeping (not modified, or the journal holds it all and
    // is offered at the next start).
    std::optional<WriteResult> keepAsNewFile();

private:
    template <class F>
    void notify(F&& f);
    void appended(std::size_t firstLine);
    JournalOptions journalOptions() const;
    void followJournal();
    void dropJournal();
    void updateJournalFileName();
    WriteResult saved(WriteResult result);
    bool failedLoad(const LoadResult& result);

    DocumentOptions options_;
    const Clock& clock_;
    Recording recording_;
    std::vector<RecordingObserver*> observers_;
    int notifying_ = 0;
    bool live_ = false;
    bool modified_ = false;
    std::filesystem::path openFileName_;
    std::filesystem::path saveFileName_;
    std::filesystem::path shownFileName_;
    bool recovered_ = false;
    std::filesystem::path recoveredFileName_;
    bool saveFailed_ = false;
    // The target is an autosave file this run created: which file it must still be.
    std::optional<FileIdentity> autosaveFile_;

    std::filesystem::path journalFolder_;
    std::unique_ptr<Journal> journal_;
    bool ownJournalFile_ = false;  // journalTo: the recording's file, never removed
    std::unique_ptr<OrphanJournal> recoveredJournal_;
    // The journal failed or could not start: no new attempt (each would cost a whole write of
    // the recording) until the recording starts afresh.
    bool journalStopped_ = false;

    // Changes when the target or the recording changes (another name, Clear, open): an
    // autosave started before applies nothing.
    unsigned generation_ = 0;
    struct PendingAutosave
    {
        unsigned generation = 0;
        std::size_t lines = 0;
        bool newFile = false;
    };
    PendingAutosave pending_;
    // Written by the worker, read after joining it.
    WriteResult autosaveResult_;
    std::atomic<std::uint64_t> autosaveDone_{0};
    std::atomic<std::uint64_t> autosaveTotal_{0};
    std::thread autosaveThread_;
};

}  // namespace core
