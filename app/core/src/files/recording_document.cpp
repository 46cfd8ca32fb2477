// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/recording_document.h"

#include <algorithm>
#include <system_error>

namespace core {

RecordingObserver::~RecordingObserver()
{
    if (document_) document_->removeObserver(*this);
}

RecordingDocument::RecordingDocument(DocumentOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : systemClock()),
      recording_(clock_),
      journalFolder_(options_.dataFolder)
{
}

RecordingDocument::~RecordingDocument()
{
    if (autosaveThread_.joinable()) autosaveThread_.join();
    for (RecordingObserver* observer : observers_)
        if (observer) observer->document_ = nullptr;
}

// --- observers ---

void RecordingDocument::addObserver(RecordingObserver& observer)
{
    if (observer.document_ == this) return;
    if (observer.document_) observer.document_->removeObserver(observer);
    observers_.push_back(&observer);
    observer.document_ = this;
}

void RecordingDocument::removeObserver(RecordingObserver& observer)
{
    if (observer.document_ != this) return;
    observer.document_ = nullptr;
    const auto it = std::find(observers_.begin(), observers_.end(), &observer);
    if (it == observers_.end()) return;
    // An observer may leave while the others are being told: its place is emptied, and the
    // list closes up once nobody walks it.
    if (notifying_ > 0)
        *it = nullptr;
    else
        observers_.erase(it);
}

template <class F>
void RecordingDocument::notify(F&& f)
{
    ++notifying_;
    for (std::size_t i = 0; i < observers_.size(); ++i)
        if (RecordingObserver* observer = observers_[i]) f(*observer);
    if (--notifying_ == 0) std::erase(observers_, nullptr);
}

// --- the recording ---

bool RecordingDocument::recordSample(const Measurement& values)
{
    if (!live_) return false;
    const Sample sample{recording_.sampleTime(), values};
    const std::size_t first = recording_.lines().lineCount();
    recording_.appendSample(sample.time, values);
    appended(first);
    notify([&](RecordingObserver& o) { o.onSampleAppended(sample, true); });
    return true;
}

bool RecordingDocument::recordSampleAt(PlainTime x, const Measurement& values)
{
    if (!live_) return false;
    const std::size_t first = recording_.lines().lineCount();
    recording_.appendSample(x, values);
    appended(first);
    notify([&](RecordingObserver& o) { o.onSampleAppended(Sample{x, values}, true); });
    return true;
}

void RecordingDocument::appendSample(PlainTime x, const Measurement& values)
{
    const std::size_t first = recording_.lines().lineCount();
    recording_.appendSample(x, values);
    appended(first);
    notify([&](RecordingObserver& o) { o.onSampleAppended(Sample{x, values}, false); });
}

// A sample line came: the journal follows, the recording is modified, observers see the line.
void RecordingDocument::appended(std::size_t firstLine)
{
    followJournal();
    setModified(true);
    const std::size_t count = recording_.lines().lineCount() - firstLine;
    notify([&](RecordingObserver& o) { o.onLinesAppended(firstLine, count); });
}

void RecordingDocument::addSegmentHeader(std::string_view serial)
{
    const std::size_t first = recording_.lines().lineCount();
    recording_.addSegmentHeader(serial);
    followJournal();
    notify([&](RecordingObserver& o) { o.onLinesAppended(first, 1); });
}

void RecordingDocument::beginSegment()
{
    const bool monthStart = recording_.beginSegment();
    notify([&](RecordingObserver& o) { o.onSegmentBegun(monthStart); });
}

void RecordingDocument::adoptTimeBase(const Recording::TimeBase& base)
{
    recording_.adoptTimeBase(base);
    const bool noData = recording_.samples().empty();
    notify([&](RecordingObserver& o) { o.onSegmentBegun(noData); });
}

// An autosave still running goes on (its snapshot or journal descriptor is its own) and applies
// nothing: a Clear does not wait for it.
void RecordingDocument::clear()
{
    recording_.clear();
    ++generation_;
    dropJournal();
    notify([](RecordingObserver& o) { o.onCleared(); });
    // The new segment of the empty recording (Recording::clear began it).
    notify([](RecordingObserver& o) { o.onSegmentBegun(true); });
    setModified(false);
}

// --- loading ---

// A load that failed leaves nothing, nor a file name: a later Save must not replace the file
// with an empty recording.
bool RecordingDocument::failedLoad(const LoadResult& result)
{
    const bool failed = result.status == LoadStatus::FormatError ||
                        result.status == LoadStatus::LineTooLong ||
                        result.status == LoadStatus::ReadError;
    if (!failed) return false;
    recording_.clear();
    notify([](RecordingObserver& o) { o.onLoaded(); });
    setModified(false);
    forgetFileNames();
    return true;
}

LoadResult RecordingDocument::open(const std::filesystem::path& file, const Progress& progress)
{
    finishAutosave();
    clear();
    setOpenFileName(file);
    const LoadResult result = loadDataFile(file, clock_.wallNow(), recording_, progress);
    if (failedLoad(result)) return result;
    notify([](RecordingObserver& o) { o.onLoaded(); });
    setModified(false);
    setShownFileName(file);
    setSaveFileName(file);
    return result;
}

void RecordingDocument::load(const std::function<void(Recording&)>& fill)
{
    clear();
    fill(recording_);
    recording_.publish();
    notify([](RecordingObserver& o) { o.onLoaded(); });
    setModified(true);
}

void RecordingDocument::showCurrentValues(const Measurement& values)
{
    notify([&](RecordingObserver& o) { o.onCurrentValuesShown(values); });
}

LoadResult RecordingDocument::recover(std::unique_ptr<OrphanJournal> journal,
                                      const Progress& progress)
{
    finishAutosave();
    clear();
    const LoadResult result = journal->load(recording_, progress);
    // The journal stays on disk, for the user to decide on at a start with a question.
    if (failedLoad(result)) return result;
    notify([](RecordingObserver& o) { o.onLoaded(); });
    setRecovered(journal->fileName());
    setModified(true);
    // Continued as it stands: recording on writes no second copy of it.
    if (auto continued = Journal::adopt(*journal, recording_.lines(), nullptr, journalOptions())) {
        journal_ = std::move(continued);
        journalStopped_ = false;
        updateJournalFileName();
    } else {
        // A new journal takes the recording when it goes on; this one goes then.
        recoveredJournal_ = std::move(journal);
    }
    return result;
}

// --- modified and the file names ---

void RecordingDocument::setModified(bool modified)
{
    if (modified_ == modified) return;
    modified_ = modified;
    notify([&](RecordingObserver& o) { o.onModifiedChanged(modified); });
}

void RecordingDocument::setOpenFileName(const std::filesystem::path& name)
{
    if (openFileName_ == name) return;
    openFileName_ = name;
    notify([](RecordingObserver& o) { o.onFileNamesChanged(); });
}

void RecordingDocument::setSaveFileName(const std::filesystem::path& name)
{
    autosaveFile_.reset();
    saveFailed_ = false;
    ++generation_;
    if (saveFileName_ == name) return;
    saveFileName_ = name;
    notify([](RecordingObserver& o) { o.onFileNamesChanged(); });
}

void RecordingDocument::setShownFileName(const std::filesystem::path& name)
{
    if (shownFileName_ == name) return;
    shownFileName_ = name;
    // Saved (or opened): no longer a recovered recording.
    if (!name.empty()) {
        recovered_ = false;
        recoveredFileName_.clear();
    }
    updateJournalFileName();
    notify([](RecordingObserver& o) { o.onFileNamesChanged(); });
}

void RecordingDocument::forgetFileNames()
{
    openFileName_.clear();
    saveFileName_.clear();
    shownFileName_.clear();
    recovered_ = false;
    recoveredFileName_.clear();
    // Nothing of an earlier save applies to the next one.
    autosaveFile_.reset();
    saveFailed_ = false;
    ++generation_;
    updateJournalFileName();
    notify([](RecordingObserver& o) { o.onFileNamesChanged(); });
}

void RecordingDocument::setRecovered(const std::filesystem::path& earlierName)
{
    openFileName_.clear();
    saveFileName_.clear();
    shownFileName_.clear();
    autosaveFile_.reset();
    saveFailed_ = false;
    ++generation_;
    recovered_ = true;
    recoveredFileName_ = earlierName;
    updateJournalFileName();
    notify([](RecordingObserver& o) { o.onFileNamesChanged(); });
}

// --- the journal ---

JournalOptions RecordingDocument::journalOptions() const
{
    JournalOptions options;
    options.syncPeriod = options_.journalSyncPeriod;
    options.clock = &clock_;
    return options;
}

void RecordingDocument::setJournalFolder(std::filesystem::path dataFolder)
{
    journalFolder_ = std::move(dataFolder);
}

bool RecordingDocument::journalTo(const std::filesystem::path& file, std::string* error)
{
    auto journal = Journal::create(file, recording_.lines(), error, journalOptions());
    if (!journal) return false;
    dropJournal();
    journal_ = std::move(journal);
    ownJournalFile_ = true;
    return true;
}

bool RecordingDocument::journalHoldsEverything() const
{
    // A recovered recording nothing was added to is still all in the journal it came from.
    if (!journal_) return recoveredJournal_ != nullptr;
    return !journal_->failed() && journal_->lines() == recording_.lines().lineCount();
}

void RecordingDocument::followJournal()
{
    if (journalStopped_) return;
    if (!journal_) {
        if (!live_ || journalFolder_.empty()) return;
        std::string error;
        journal_ = Journal::start(journalFolder_, recording_.lines(), &error, journalOptions());
        if (!journal_) {
            journalStopped_ = true;
            notify([&](RecordingObserver& o) { o.onJournalFailed(error); });
            return;
        }
        // The new journal holds the recovered recording too.
        if (recoveredJournal_) {
            std::string removeError;
            if (!recoveredJournal_->remove(&removeError))
                notify([&](RecordingObserver& o) { o.onWarning(removeError); });
            recoveredJournal_.reset();
        }
        updateJournalFileName();
        return;
    }
    journal_->appendNewLines(recording_.lines());
    if (const auto failure = journal_->takeFailure()) {
        journalStopped_ = true;
        notify([&](RecordingObserver& o) { o.onJournalFailed(*failure); });
    }
}

void RecordingDocument::dropJournal()
{
    discardJournal();
    journalStopped_ = false;
}

void RecordingDocument::discardJournal()
{
    std::string error;
    if (journal_ && !ownJournalFile_ && !journal_->remove(&error))
        notify([&](RecordingObserver& o) {
            o.onWarning("The journal " + journal_->path().string() +
                        " could not be removed: " + error);
        });
    journal_.reset();
    ownJournalFile_ = false;
    if (recoveredJournal_ && !recoveredJournal_->remove(&error))
        notify([&](RecordingObserver& o) {
            o.onWarning("The journal " + recoveredJournal_->path().string() +
                        " could not be removed: " + error);
        });
    recoveredJournal_.reset();
}

// The journal's side file names the file the recording is as in (see journal.h).
void RecordingDocument::updateJournalFileName()
{
    if (!journal_ || ownJournalFile_) return;
    const std::filesystem::path& name =
        !shownFileName_.empty() ? shownFileName_ : recoveredFileName_;
    // A previous version's file is never saved over: not a name to offer again.
    const bool previous = isPreviousVersionName(name.string());
    std::string error;
    if (!journal_->setFileName(previous ? std::string() : name.string(), &error))
        notify([&](RecordingObserver& o) {
            o.onWarning("The journal's file name could not be kept: " + error);
        });
}

// --- saving ---

WriteResult RecordingDocument::saved(WriteResult result)
{
    if (!result.ok) {
        saveFailed_ = true;
        return result;
    }
    saveFailed_ = false;
    setModified(false);
    setShownFileName(saveFileName_);
    // Nothing is unsaved and nothing more comes: the journal has done its job.
    if (!live_) discardJournal();
    return result;
}

WriteResult RecordingDocument::save(const std::filesystem::path& name)
{
    finishAutosave();
    if (name != saveFileName_) setSaveFileName(name);
    if (!autosaveFile_) return saved(saveValues(recording_.lines(), name));
    // The program's own autosave file: only while it is still the file this run wrote.
    WriteResult result = saveValues(recording_.lines(), name, *autosaveFile_);
    if (result.ok) autosaveFile_ = result.identity;
    return saved(std::move(result));
}

bool RecordingDocument::startAutosave()
{
    if (autosaveThread_.joinable()) return false;
    // A previous version's file is never overwritten with the new format.
    if (isPreviousVersionName(saveFileName_.string())) setSaveFileName({});
    SaveTarget target;
    if (saveFileName_.empty()) {
        target.path = options_.dataFolder;
        target.newFile = true;
        target.now = clock_.wallNow();
    } else {
        target.path = saveFileName_;
        target.owned = autosaveFile_;
    }
    // The journal holds the text byte for byte as a save writes it: a copy of its complete
    // lines. Opened here, so that a Clear removing the journal meanwhile does not fail it.
    std::unique_ptr<ByteSource> journalBytes;
    if (journal_ && journalHoldsEverything()) journalBytes = journal_->openCompleteLines();
    std::unique_ptr<const RecordingLines> snapshot;
    if (!journalBytes) snapshot = recording_.lines().snapshot();
    pending_ = {generation_, recording_.lines().lineCount(), target.newFile};
    autosaveDone_.store(0, std::memory_order_relaxed);
    autosaveTotal_.store(journalBytes ? journalBytes->size() : 0, std::memory_order_relaxed);
    try {
        autosaveThread_ =
            std::thread([this, target = std::move(target), journalBytes = std::move(journalBytes),
                         snapshot = std::move(snapshot)] {
                const auto progress = [this](std::uint64_t done, std::uint64_t total) {
                    autosaveTotal_.store(total, std::memory_order_relaxed);
                    autosaveDone_.store(done, std::memory_order_relaxed);
                };
                autosaveResult_ = journalBytes ? saveFileBytes(*journalBytes, target, progress)
                                               : saveValues(*snapshot, target, progress);
                if (options_.autosaveEnded) options_.autosaveEnded();
            });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

AutosaveProgress RecordingDocument::autosaveProgress() const
{
    return {autosaveDone_.load(std::memory_order_relaxed),
            autosaveTotal_.load(std::memory_order_relaxed)};
}

void RecordingDocument::finishAutosave()
{
    if (!autosaveThread_.joinable()) return;
    autosaveThread_.join();
    const WriteResult result = std::move(autosaveResult_);
    autosaveResult_ = {};
    // Cleared, opened or saved under another name meanwhile: the file written is not the
    // recording's any more.
    if (pending_.generation != generation_) return;
    if (!result.ok) {
        // The user's file could not be written: the next Save asks (a new file's failure
        // leaves no name of the user's behind).
        if (!pending_.newFile) saveFailed_ = true;
        notify([&](RecordingObserver& o) { o.onAutosaveFinished(result); });
        return;
    }
    if (pending_.newFile) setSaveFileName(result.path);
    if (pending_.newFile || autosaveFile_) autosaveFile_ = result.identity;
    saveFailed_ = false;
    // Samples that came while the file was written are not in it.
    if (recording_.lines().lineCount() == pending_.lines) setModified(false);
    setShownFileName(saveFileName_);
    notify([&](RecordingObserver& o) { o.onAutosaveFinished(result); });
}

std::optional<WriteResult> RecordingDocument::keepAsNewFile()
{
    finishAutosave();
    // The journal holds it already and is offered at the next start: no second copy.
    if (!modified_ || journalHoldsEverything()) return std::nullopt;
    return saveValuesAsNew(recording_.lines(), options_.dataFolder, clock_.wallNow());
}

}  // namespace core
