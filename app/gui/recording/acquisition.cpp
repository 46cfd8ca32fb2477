// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition.h"

#include <QTimer>

Acquisition::Acquisition(DeviceAccess& device, core::RecordingDocument& document, QObject* parent)
    : QObject(parent), device_(device), document_(document)
{
    setObjectName(QStringLiteral("Acquisition"));

    pollTimer_ = new QTimer(this);
    pollTimer_->setObjectName(QStringLiteral("DataTimer"));
    // A coarse timer may fire up to 5 % early, which would turn the first sample's 00:00:01
    // into 00:00:00.
    pollTimer_->setTimerType(Qt::PreciseTimer);
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setObjectName(QStringLiteral("AutosaveTimer"));
    connect(pollTimer_, &QTimer::timeout, this, &Acquisition::onPollTimeout);
    connect(autosaveTimer_, &QTimer::timeout, this, [this] {
        if (autosaveTimer_->isActive()) emit autosaveDue();
    });

    device_.setCompletionHandler(core::CompletionId::Measure,
                                 [this](const core::Completion& done) { return onMeasured(done); });
}

Acquisition::~Acquisition() = default;

// The poll timer runs before the header's line goes to the journal: a journal that cannot be
// started (and the box that may say so) never holds up the first sample.
void Acquisition::start()
{
    if (recording_) return;
    recording_ = true;
    document_.setLive(true);
    if (segmentBegin_)
        segmentBegin_();
    else
        document_.beginSegment();
    applyTimers();
    emit recordingChanged(true);
    addSegmentHeader();
}

void Acquisition::stop()
{
    if (!recording_) return;
    recording_ = false;
    document_.setLive(false);
    applyTimers();
    emit recordingChanged(false);
}

void Acquisition::toggle()
{
    if (recording_)
        stop();
    else
        start();
}

void Acquisition::addSegmentHeader()
{
    document_.addSegmentHeader(device_.selectedSerial().toStdString());
}

void Acquisition::setPollPeriod(int seconds)
{
    if (pollTimer_->interval() != seconds * 1000) pollTimer_->setInterval(seconds * 1000);
}

void Acquisition::setAutosave(bool on, int minutes)
{
    autosave_ = on;
    if (autosaveTimer_->interval() != minutes * 60000) autosaveTimer_->setInterval(minutes * 60000);
}

void Acquisition::pauseTimers()
{
    pollTimer_->stop();
    autosaveTimer_->stop();
}

void Acquisition::resumeTimers()
{
    applyTimers();
}

void Acquisition::endTimers()
{
    timersEnded_ = true;
    pauseTimers();
}

// DataTimer runs while recording, AutosaveTimer while recording with autosave on; a running
// timer keeps its phase.
void Acquisition::applyTimers()
{
    const bool poll = recording_ && !timersEnded_;
    if (!poll || polledTogether_)
        pollTimer_->stop();
    else if (!pollTimer_->isActive())
        pollTimer_->start();
    if (!(poll && autosave_))
        autosaveTimer_->stop();
    else if (!autosaveTimer_->isActive())
        autosaveTimer_->start();
}

void Acquisition::setPolledTogether(bool together)
{
    polledTogether_ = together;
    applyTimers();
}

void Acquisition::poll()
{
    if (!recording_ || timersEnded_ || device_.selectedHandle() == 0 || measurePending_) return;
    measurePending_ = true;
    device_.session().measure();
}

void Acquisition::onPollTimeout()
{
    if (pollTimer_->isActive()) poll();
}

FailureReport Acquisition::onMeasured(const core::Completion& done)
{
    // The end of the measurement asked for: the next poll may ask again. One of a thermometer
    // selected before ended with the re-pointed session (onSelectionChanged), and its failure
    // must not end the wait for the new one's.
    if (done.handle == device_.selectedHandle()) measurePending_ = false;
    if (done.result == 0)
        if (const auto* sample = done.record<core::Measurement>()) document_.recordSample(*sample);
    return FailureReport::Shell;
}

void Acquisition::onSelectionChanged(QevHandle previous, QevHandle current)
{
    // A measurement of the previous thermometer still on its way never reaches the document:
    // the shell drops the answers of a thermometer that is no longer selected.
    measurePending_ = false;
    // Another instrument: its samples begin a segment of their own, under a header that names it.
    if (recording_ && previous != 0 && current != 0 && previous != current) {
        document_.beginSegment();
        addSegmentHeader();
    }
}
