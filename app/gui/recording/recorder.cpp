#include "recorder.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "core/helper.h"

// The samples of a bulk load go straight into the recorder's samples, unseen until
// finishLoad publishes them at once: no signal and no replot per sample.
class Recorder::LoadSink final : public core::PointSink
{
public:
    explicit LoadSink(core::SampleSeries& samples) : samples_(samples) {}
    void addSample(core::PlainTime x, const std::array<double, 4>& values) override
    {
        core::Measurement sample;
        for (std::size_t i = 0; i < values.size(); ++i)
            sample.values[i] = static_cast<float>(values[i]);
        samples_.appendQuietly(x, sample);
    }

private:
    core::SampleSeries& samples_;
};

Recorder::Recorder(DeviceAccess& device, const core::Clock& clock, QObject* parent)
    : QObject(parent),
      device_(device),
      clock_(clock),
      store_(clock),
      sink_(std::make_unique<LoadSink>(samples_))
{
    setObjectName(QStringLiteral("Recorder"));

    pollTimer_ = new QTimer(this);
    pollTimer_->setObjectName(QStringLiteral("DataTimer"));
    // A coarse timer may fire up to 5 % early, which would turn the first sample's 00:00:01
    // into 00:00:00.
    pollTimer_->setTimerType(Qt::PreciseTimer);
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setObjectName(QStringLiteral("AutosaveTimer"));
    connect(pollTimer_, &QTimer::timeout, this, &Recorder::onPollTimeout);
    connect(autosaveTimer_, &QTimer::timeout, this, [this] {
        if (autosaveTimer_->isActive()) emit autosaveDue();
    });

    device_.setCompletionHandler(core::CompletionId::Measure, [this](const core::Completion& done) {
        if (const auto* sample = done.record<core::Measurement>()) recordSample(*sample);
    });
}

Recorder::~Recorder() = default;

// --- recording ---

// The poll timer runs before the header's line goes to the journal: a journal that cannot be
// started (and the box that may say so) never holds up the first sample.
void Recorder::start()
{
    if (recording_) return;
    recording_ = true;
    beginSegment();
    applyTimers();
    emit recordingChanged(true);
    addSegmentHeader();
}

void Recorder::stop()
{
    if (!recording_) return;
    recording_ = false;
    applyTimers();
    emit recordingChanged(false);
}

void Recorder::toggle()
{
    if (recording_)
        stop();
    else
        start();
}

void Recorder::setPollPeriod(int seconds)
{
    if (pollTimer_->interval() != seconds * 1000) pollTimer_->setInterval(seconds * 1000);
}

void Recorder::setAutosave(bool on, int minutes)
{
    autosave_ = on;
    if (autosaveTimer_->interval() != minutes * 60000) autosaveTimer_->setInterval(minutes * 60000);
}

void Recorder::pauseTimers()
{
    pollTimer_->stop();
    autosaveTimer_->stop();
}

void Recorder::resumeTimers()
{
    applyTimers();
}

void Recorder::endTimers()
{
    timersEnded_ = true;
    pauseTimers();
}

// DataTimer runs while recording, AutosaveTimer while recording with autosave on; a running
// timer keeps its phase.
void Recorder::applyTimers()
{
    const bool poll = recording_ && !timersEnded_;
    if (!poll)
        pollTimer_->stop();
    else if (!pollTimer_->isActive())
        pollTimer_->start();
    if (!(poll && autosave_))
        autosaveTimer_->stop();
    else if (!autosaveTimer_->isActive())
        autosaveTimer_->start();
}

void Recorder::onPollTimeout()
{
    if (!pollTimer_->isActive() || device_.selectedHandle() == 0 || measurePending_) return;
    measurePending_ = true;
    device_.session().measure();
}

void Recorder::recordSample(const core::Measurement& sample)
{
    if (!recording_) return;
    appendSample(store_.sampleTime(), sample);
    emit sampleRecorded();
}

void Recorder::selectionChanged(QevHandle previous, QevHandle current)
{
    // A measurement of the previous thermometer still on its way never reaches recordSample:
    // the shell drops completions of a thermometer that is no longer selected.
    measurePending_ = false;
    // Another instrument: its samples begin a segment of their own, under a header that names it.
    if (recording_ && previous != 0 && current != 0 && previous != current) {
        beginSegment();
        addSegmentHeader();
    }
}

// --- the recorded data ---

bool Recorder::hasPoints(int channel) const
{
    return samples_.extent(static_cast<std::size_t>(channel)).points > 0;
}

bool Recorder::timeSpan(double& smallest, double& largest) const
{
    return samples_.timeSpan({true, true, true, true}, smallest, largest);
}

std::size_t Recorder::memoryBytes() const
{
    return store_.values().memoryBytes() + samples_.memoryBytes();
}

void Recorder::appendSample(core::PlainTime x, const core::Measurement& sample)
{
    samples_.append(x, sample);
    store_.appendSample(x, sample);
    followJournal();
    setModified(true);
    emit linesAppended();
    emit sampleAppended(sample);
}

void Recorder::addSegmentHeader()
{
    store_.addSegmentHeader(device_.selectedSerial().toStdString());
    followJournal();
    emit linesAppended();
}

void Recorder::beginSegment()
{
    double smallest = 0, largest = 0;
    // The largest time of all data, hidden series included, so that a new segment never lands
    // on top of data that is merely hidden.
    const bool hasData = timeSpan(smallest, largest);
    const bool newOrigin = store_.beginSegment(hasPoints(0) && hasData, largest);
    emit segmentBegun(newOrigin);
}

void Recorder::clear()
{
    samples_.clear();
    store_.clear();
    dropJournal();
    emit cleared();
    beginSegment();
    setModified(false);
}

core::PointSink& Recorder::loadSink()
{
    return *sink_;
}

void Recorder::finishLoad()
{
    samples_.publish();
    emit loaded();
}

// --- the journal ---

void Recorder::setJournalFolder(std::filesystem::path dataFolder)
{
    journalFolder_ = std::move(dataFolder);
}

bool Recorder::journalHoldsEverything() const
{
    // A recovered recording nothing was added to is still all in the journal it came from.
    if (!journal_) return recovered_ != nullptr;
    return journal_ && !journal_->failed() && journal_->lines() == store_.values().lineCount();
}

void Recorder::followJournal()
{
    if (journalStopped_) return;
    if (!journal_) {
        if (!recording_ || journalFolder_.empty()) return;
        std::string error;
        core::JournalOptions options;
        options.clock = &clock_;
        journal_ = core::Journal::start(journalFolder_, store_.values(), &error, options);
        if (!journal_) {
            journalStopped_ = true;
            emit journalFailed(QString::fromLocal8Bit(error.c_str()));
            return;
        }
        // The new journal holds the recovered recording too.
        if (recovered_) {
            recovered_->remove();
            recovered_.reset();
        }
        updateJournalFileName();
        return;
    }
    journal_->appendNewLines(store_.values());
    if (auto failure = journal_->takeFailure()) {
        journalStopped_ = true;
        emit journalFailed(QString::fromLocal8Bit(failure->c_str()));
    }
}

void Recorder::dropJournal()
{
    discardJournal();
    journalStopped_ = false;
}

void Recorder::discardJournal()
{
    std::string error;
    if (journal_ && !journal_->remove(&error))
        qWarning("QevGraph: the journal %s could not be removed: %s", journal_->path().c_str(),
                 error.c_str());
    journal_.reset();
    if (recovered_ && !recovered_->remove(&error))
        qWarning("QevGraph: the journal %s could not be removed: %s", recovered_->path().c_str(),
                 error.c_str());
    recovered_.reset();
}

void Recorder::adoptRecovered(std::unique_ptr<core::OrphanJournal> recovered)
{
    recovered_ = std::move(recovered);
}

void Recorder::adoptJournal(std::unique_ptr<core::Journal> journal)
{
    journal_ = std::move(journal);
    journalStopped_ = false;
    updateJournalFileName();
}

void Recorder::updateJournalFileName()
{
    if (!journal_) return;
    const QString& name = !shownFileName_.isEmpty() ? shownFileName_ : recoveredFileName_;
    // A previous version's file is never saved over: not a name to offer again.
    const bool previous = core::isPreviousVersionName(QFile::encodeName(name).toStdString());
    std::string error;
    if (!journal_->setFileName(previous ? std::string() : QFile::encodeName(name).toStdString(),
                               &error))
        qWarning("QevGraph: the journal's file name could not be kept: %s", error.c_str());
}

// --- the document ---

void Recorder::setModified(bool modified)
{
    if (modified_ == modified) return;
    modified_ = modified;
    emit modifiedChanged(modified);
}

void Recorder::setOpenFileName(const QString& name)
{
    if (openFileName_ == name) return;
    openFileName_ = name;
    emit fileNamesChanged();
}

void Recorder::setSaveFileName(const QString& name)
{
    if (saveFileName_ == name) return;
    saveFileName_ = name;
    emit fileNamesChanged();
}

void Recorder::setShownFileName(const QString& name)
{
    if (shownFileName_ == name) return;
    shownFileName_ = name;
    // Saved (or opened): no longer a recovered recording.
    if (!name.isEmpty()) {
        isRecovered_ = false;
        recoveredFileName_.clear();
    }
    updateJournalFileName();
    emit fileNamesChanged();
}

void Recorder::forgetFileNames()
{
    openFileName_.clear();
    saveFileName_.clear();
    shownFileName_.clear();
    isRecovered_ = false;
    recoveredFileName_.clear();
    updateJournalFileName();
    emit fileNamesChanged();
}

void Recorder::setRecovered(const QString& earlierName)
{
    openFileName_.clear();
    saveFileName_.clear();
    shownFileName_.clear();
    isRecovered_ = true;
    recoveredFileName_ = earlierName;
    updateJournalFileName();
    emit fileNamesChanged();
}
