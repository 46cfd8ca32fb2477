// The recording: the one owner of what was recorded or loaded (the time base, the "Values"
// lines and the points of the four chart series), of the recording state with its poll and
// autosave timers, and of the document state (modified, the data file's names).
//
// The chart page and the values view show it and follow its signals; the Record button, the
// data-file actions and the shell change it through the operations below. The live path: the
// poll timer asks the session for a measurement (at most one pending), and the measurement's
// completion comes straight here (registered with DeviceAccess), where it becomes a sample.
// Everything runs on the user-interface thread.
#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <array>
#include <memory>

#include "core/data_files.h"
#include "core/plain_time.h"
#include "core/recording.h"
#include "page.h"
#include "series_data.h"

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
    SeriesData& series(int i) const { return *series_[static_cast<std::size_t>(i)]; }
    // The container series i's graph draws from (shared with the chart).
    const QSharedPointer<SeriesData>& sharedSeries(int i) const
    {
        return series_[static_cast<std::size_t>(i)];
    }
    // Smallest and largest time over all series, hidden ones included (false when none holds a
    // point).
    bool timeSpan(double& smallest, double& largest) const;
    // Heap bytes of the series and the "Values" store.
    std::size_t memoryBytes() const;

    // Adds one sample at chart time `x`: a point for each finite value and its "Values" line;
    // the recording becomes modified.
    void appendSample(core::PlainTime x, const core::Measurement& sample);
    // Appends ">" and the wall-clock time now to the "Values" lines.
    void addSegmentHeader();
    // A new segment: continues after the largest time of the data, or starts at day 1, 00:00
    // of this month when series 0 holds no point.
    void beginSegment();
    // Empties everything and begins a new segment (a month-start origin); not modified.
    void clear();
    // A bulk load, after clear(): the reader gives its points to loadSink() in any order and
    // its lines to store().values(); finishLoad() moves the points into the series at once
    // (sorted once when they were not in order) and emits `loaded`.
    core::PointSink& loadSink();
    void finishLoad();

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

    // The measurement requested has completed (with a result or a failure; the shell calls this
    // for every completion of CompletionId::Measure, whoever handles it): the next poll may ask
    // again. A re-pointed session (selectionChanged) has dropped it.
    void measurementEnded() { measurePending_ = false; }
    void selectionChanged(QevHandle previous, QevHandle current) override;

signals:
    void recordingChanged(bool recording);
    // A sample was appended (live, or by appendSample): the views follow it.
    void sampleAppended(const core::Measurement& sample);
    // A live sample was appended after sampleAppended: the chart follows the newest data.
    void sampleRecorded();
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

private:
    class LoadSink;

    void applyTimers();

    DeviceAccess& device_;
    core::Recording store_;
    std::array<QSharedPointer<SeriesData>, seriesCount> series_;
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
};
