// The recording: the one owner of what was recorded or loaded (the time base, the "Values"
// lines and the chart's samples with their level-of-detail index), of the recording state with its
// poll and autosave timers, and of the document state (modified, the data file's names).
//
// The chart page and the values view show it and follow its signals; the Record button, the
// data-file actions and the shell change it through the operations below. The live path: the
// poll timer asks the session for a measurement (at most one pending), and the measurement's
// completion comes straight here (registered with DeviceAccess), where it becomes a sample.
// Everything runs on the user-interface thread.
//
// While recording, every line the recording gains also goes to a journal (core::Journal) in
// the data folder's recovery/ folder, so that a crash or a kill loses nothing recorded. The
// journal is started with the recording's lines when recording starts (or goes on after a
// Clear), or is the recovered journal itself (adoptJournal), kept while recording pauses, and
// removed by discardJournal once nothing in it is unsaved, and by a Clear; an ending process
// that never discards it leaves it for recovery. Beside it the journal keeps the name of the
// file the recording was last saved to or opened from, for a later recovery.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <filesystem>
#include <memory>

#include "core/data_files.h"
#include "core/journal.h"
#include "core/plain_time.h"
#include "core/recording.h"
#include "core/sample_series.h"
#include "page.h"

class QTimer;

class Recorder final : public QObject, public Page
{
    Q_OBJECT

public:
    static constexpr int seriesCount = 4;  // T1, R1, T2, R2

    // Registers itself as the measurement's completion handler. `device` and `clock` must
    // outlive it. The timers are its children, named DataTimer and AutosaveTimer.
    Recorder(DeviceAccess& device, const core::Clock& clock, QObject* parent = nullptr);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // --- recording ---
    bool isRecording() const { return recording_; }
    // Start: a new segment (continuing after the data) with its header line, then a poll every
    // poll period. Stop: no further poll; a measurement still on its way adds nothing.
    void start();
    void stop();
    void toggle();
    // The poll period in seconds and the autosave period in minutes (settings' pollTime and
    // saveTime); the autosave timer runs while recording with autosave on.
    void setPollPeriod(int seconds);
    void setAutosave(bool on, int minutes);
    // Stops both timers (the settings dialog is open), or sets them again from the recording
    // state. After endTimers they never run again (the program is ending).
    void pauseTimers();
    void resumeTimers();
    void endTimers();
    QTimer* pollTimer() const { return pollTimer_; }
    QTimer* autosaveTimer() const { return autosaveTimer_; }
    // The poll timer's tick: a measurement while a thermometer is selected and the timer runs,
    // and none is still on its way (a slow or silent thermometer must not pile up requests).
    void onPollTimeout();
    // A measurement completed: ignored unless recording (one queued before Stop may complete
    // after it, and a cleared recording must start with a header, not a sample).
    void recordSample(const core::Measurement& sample);

    // --- the recorded data ---
    const core::Recording& store() const { return store_; }
    // For a file reader: the time base and the "Values" lines it fills.
    core::Recording& store() { return store_; }
    // Every sample of the chart (live and loaded) with its level-of-detail index; channel i
    // (T1, R1, T2, R2) is series i of the chart.
    const core::SampleSeries& samples() const { return samples_; }
    // Series `channel` holds a point (a finite value).
    bool hasPoints(int channel) const;
    // Smallest and largest time over all series, hidden ones included (false when none holds a
    // point).
    bool timeSpan(double& smallest, double& largest) const;
    // Heap bytes of the samples and the "Values" store.
    std::size_t memoryBytes() const;

    // Adds one sample at chart time `x` (a point of each finite value) and its "Values" line;
    // the recording becomes modified.
    void appendSample(core::PlainTime x, const core::Measurement& sample);
    // Appends ">", the wall-clock time now and the selected thermometer's serial number to the
    // "Values" lines.
    void addSegmentHeader();
    // A new segment: continues after the largest time of the data, or starts at day 1, 00:00
    // of this month when series 0 holds no point.
    void beginSegment();
    // Empties everything and begins a new segment (a month-start origin); not modified.
    void clear();
    // A bulk load, after clear(): the reader gives its samples to loadSink() in file order and
    // its lines to store().values(); finishLoad() shows them all at once and emits `loaded`
    // (until then the chart sees none of them).
    core::PointSink& loadSink();
    void finishLoad();
    // The current-value labels show `sample`: the last sample of a load that, as appending
    // a sample does, updates them (the device log's conversion).
    void showCurrentValues(const core::Measurement& sample) { emit currentValuesShown(sample); }

    // --- the journal ---
    // Journals go to recoveryFolder(dataFolder); without a folder (the default) nothing is
    // journaled.
    void setJournalFolder(std::filesystem::path dataFolder);
    // The current journal (null when none is open).
    const core::Journal* journal() const { return journal_.get(); }
    // A journal holds every line of the recording (and nothing has failed): the current one,
    // or the recovered one while nothing was added.
    bool journalHoldsEverything() const;
    // Deletes the journal and a recovered journal kept with adoptRecovered: the recording is
    // saved or given up.
    void discardJournal();
    // A journal whose recording was loaded (recovered): removed once a new journal holds the
    // recording, or by discardJournal or a Clear.
    void adoptRecovered(std::unique_ptr<core::OrphanJournal> recovered);
    // The recovered journal continued as the recording's journal (core::Journal::adopt).
    void adoptJournal(std::unique_ptr<core::Journal> journal);

    // --- the document ---
    bool modified() const { return modified_; }
    void setModified(bool modified);
    // The file last opened, the target of Save and autosave, and the name the caption shows
    // (empty: none).
    const QString& openFileName() const { return openFileName_; }
    const QString& saveFileName() const { return saveFileName_; }
    const QString& shownFileName() const { return shownFileName_; }
    void setOpenFileName(const QString& name);
    void setSaveFileName(const QString& name);
    void setShownFileName(const QString& name);
    void forgetFileNames();
    // The recording came back from a journal after a crash, without a file name, and is not
    // saved: `earlierName` is the file it was last saved to or opened from, as the journal knew
    // it (empty when unknown). It stays recovered until a file name is shown (a save) or the
    // names are forgotten (Clear, Open).
    void setRecovered(const QString& earlierName);
    bool recovered() const { return isRecovered_; }
    const QString& recoveredFileName() const { return recoveredFileName_; }

    // The measurement requested has completed (with a result or a failure; the shell calls this
    // for every completion of CompletionId::Measure, whoever handles it): the next poll may ask
    // again. A re-pointed session (selectionChanged) has dropped it.
    void measurementEnded() { measurePending_ = false; }
    // Another thermometer while recording: a new segment (continuing after the data) whose
    // header names it.
    void selectionChanged(QevHandle previous, QevHandle current) override;

signals:
    void recordingChanged(bool recording);
    // A sample was appended (live, or by appendSample): the views follow it.
    void sampleAppended(const core::Measurement& sample);
    // A live sample was appended after sampleAppended: the chart follows the newest data.
    void sampleRecorded();
    void currentValuesShown(const core::Measurement& sample);
    // Lines were appended to the "Values" store.
    void linesAppended();
    // beginSegment ran; `monthStartOrigin`: a new origin with no data before it.
    void segmentBegun(bool monthStartOrigin);
    void cleared();
    // A bulk load ended: the views start again and fit themselves to the data.
    void loaded();
    void modifiedChanged(bool modified);
    void fileNamesChanged();
    void autosaveDue();
    // The journal could not be started or failed (a full disk): recording goes on without
    // it. Emitted once until the next Clear or Open.
    void journalFailed(const QString& error);

private:
    class LoadSink;

    void applyTimers();
    // Starts the journal when recording without one, or appends the lines gained.
    void followJournal();
    void dropJournal();
    // The journal's side file names the file the recording is as in (see journal.h).
    void updateJournalFileName();

    DeviceAccess& device_;
    const core::Clock& clock_;
    core::Recording store_;
    core::SampleSeries samples_;
    std::unique_ptr<LoadSink> sink_;
    QTimer* pollTimer_ = nullptr;
    QTimer* autosaveTimer_ = nullptr;
    bool recording_ = false;
    bool autosave_ = false;
    bool timersEnded_ = false;
    // A measurement was requested and has not completed yet.
    bool measurePending_ = false;
    bool modified_ = false;
    QString openFileName_;
    QString saveFileName_;
    QString shownFileName_;
    bool isRecovered_ = false;
    QString recoveredFileName_;
    std::filesystem::path journalFolder_;
    std::unique_ptr<core::Journal> journal_;
    std::unique_ptr<core::OrphanJournal> recovered_;
    // The journal failed or could not start: no new attempt (each would cost a whole write of
    // the recording) until the recording starts afresh.
    bool journalStopped_ = false;
};
