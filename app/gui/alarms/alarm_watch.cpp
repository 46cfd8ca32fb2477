// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarm_watch.h"

#include <QLocale>
#include <QTimer>

#include <cerrno>
#include <cmath>

#include "desktop_notifier.h"

namespace {

// Stale rules are looked at once a second while no sample comes.
constexpr int idleCheckMs = 1000;

QString number(double value)
{
    return QString::fromStdString(
        core::formatGeneral(value, 6, core::localFormat().decimalSeparator));
}

QString channelName(const core::AlarmEvent& event)
{
    return QString::fromLatin1(
        core::alarmChannelName(static_cast<std::size_t>(event.channel)).data());
}

}  // namespace

AlarmWatch::AlarmWatch(core::RecordingDocument& document, const core::AlarmSettings& settings,
                       gui::DesktopNotifier* notifier, const QString& serial, QObject* parent)
    : QObject(parent), document_(document), monitor_(settings), notifier_(notifier), serial_(serial)
{
    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(idleCheckMs);
    connect(idleTimer_, &QTimer::timeout, this, &AlarmWatch::checkIdle);
    document_.addObserver(*this);
}

AlarmWatch::~AlarmWatch() = default;

void AlarmWatch::setLive(bool live)
{
    if (live && !idleTimer_->isActive()) monitor_.start(document_.clock().monotonicNow());
    if (live)
        idleTimer_->start();
    else
        idleTimer_->stop();
}

void AlarmWatch::setRecordingFile(const std::filesystem::path& file)
{
    const std::filesystem::path alarms = file.empty() ? file : core::alarmsPath(file);
    if (alarms == alarmsFile_) return;
    alarmsFile_ = alarms;
    log_.reset();
    written_ = 0;
    if (!alarmsFile_.empty()) log_ = std::make_unique<core::AlarmLog>(alarmsFile_);
    writePending();
}

void AlarmWatch::onSampleAppended(const core::Sample& sample, bool live)
{
    if (!live) return;
    core::Measurement values;
    for (std::size_t c = 0; c < 4; ++c) values[c] = sample.values[c];
    for (auto& event : monitor_.sample(document_.clock().monotonicNow(), values))
        raise(std::move(event), sample.time);
}

void AlarmWatch::checkIdle()
{
    const core::Recording& recording = document_.recording();
    for (auto& event : monitor_.idle(document_.clock().monotonicNow()))
        raise(std::move(event), recording.sampleTime());
}

void AlarmWatch::onJournalFailed(const std::string& error)
{
    if (auto event = monitor_.writeFailed(error))
        raise(std::move(*event), document_.recording().sampleTime());
}

// A cleared recording starts again: what was raised belongs to the data that went.
void AlarmWatch::onCleared()
{
    monitor_ = core::AlarmMonitor(monitor_.settings());
    monitor_.start(document_.clock().monotonicNow());
    events_.clear();
    written_ = 0;
}

void AlarmWatch::onLoaded()
{
    const std::filesystem::path& opened = document_.openFileName();
    if (opened.empty()) return;
    core::FileError error;
    const auto file = core::readAlarmFile(core::alarmsPath(opened), error);
    if (!file) {
        if (error.errorNumber != ENOENT)
            qWarning("QevGraph: the alarms were not read: %s", error.message().c_str());
        return;
    }
    emit alarmsRead(file->events);
}

void AlarmWatch::followFileNames(bool follow)
{
    followFileNames_ = follow;
    if (follow) onFileNamesChanged();
}

void AlarmWatch::onFileNamesChanged()
{
    if (followFileNames_) setRecordingFile(document_.shownFileName());
}

void AlarmWatch::deviceLost()
{
    if (auto event = monitor_.deviceLost())
        raise(std::move(*event), document_.recording().sampleTime());
}

void AlarmWatch::deviceBack()
{
    if (auto event = monitor_.deviceBack())
        raise(std::move(*event), document_.recording().sampleTime());
    monitor_.start(document_.clock().monotonicNow());
}

void AlarmWatch::ended(const QString& reason)
{
    if (auto event = monitor_.stopped(reason.toStdString()))
        raise(std::move(*event), document_.recording().sampleTime());
}

void AlarmWatch::raise(core::AlarmEvent event, core::PlainTime x)
{
    const core::Recording& recording = document_.recording();
    event.wall = document_.clock().wallNow();
    event.recordingTime = recording.recordingTime(x);
    event.serial = serial_.toStdString();
    events_.push_back(event);
    writePending();
    if (notifier_) {
        const bool raised = event.state == core::AlarmState::Raised;
        const QString key = serial_ + QLatin1Char('/') + channelName(event) + QLatin1Char('/') +
                            QString::fromLatin1(core::alarmRuleName(event.rule).data());
        const QString summary =
            (serial_.isEmpty() ? QString() : serial_ + QStringLiteral(": ")) + describe(event);
        const QString body =
            QString::fromStdString(core::formatPlainTime(event.wall, "dd/mm/yyyy hh:nn:ss"));
        notifier_->notify(key, summary, body,
                          raised ? gui::DesktopNotifier::Urgency::Critical
                                 : gui::DesktopNotifier::Urgency::Normal);
    }
    emit alarm(event);
}

void AlarmWatch::writePending()
{
    if (!log_) return;
    for (; written_ < events_.size(); ++written_) {
        std::string error;
        if (!log_->append(events_[written_], &error)) {
            qWarning("QevGraph: the alarm was not logged: %s", error.c_str());
            return;  // the next alarm tries again
        }
    }
}

QString AlarmWatch::describe(const core::AlarmEvent& event)
{
    const bool raised = event.state == core::AlarmState::Raised;
    const QString channel = channelName(event);
    switch (event.rule) {
        case core::AlarmRule::Low:
            return raised ? tr("%1 below %2 (%3)")
                                .arg(channel, number(event.limit), number(event.value))
                          : tr("%1 back inside its band (%2)").arg(channel, number(event.value));
        case core::AlarmRule::High:
            return raised ? tr("%1 above %2 (%3)")
                                .arg(channel, number(event.limit), number(event.value))
                          : tr("%1 back inside its band (%2)").arg(channel, number(event.value));
        case core::AlarmRule::Drift:
            return raised ? tr("%1 drifts %2 per minute (limit %3)")
                                .arg(channel, number(event.value), number(event.limit))
                          : tr("%1 drifts less than %2 per minute again")
                                .arg(channel, number(event.limit));
        case core::AlarmRule::Stale:
            return raised ? tr("%1 without a value for %2 s")
                                .arg(channel)
                                .arg(std::lround(event.value))
                          : tr("%1 has values again").arg(channel);
        case core::AlarmRule::DeviceLost:
            return raised ? tr("thermometer lost") : tr("thermometer back");
        case core::AlarmRule::Stopped:
            return tr("recording stopped: %1").arg(QString::fromStdString(event.detail));
        case core::AlarmRule::WriteFailure:
            return tr("the recording's file failed: %1").arg(QString::fromStdString(event.detail));
    }
    return {};
}

QString AlarmWatch::markText(const core::AlarmEvent& event)
{
    const QString channel = channelName(event);
    switch (event.rule) {
        case core::AlarmRule::Low:
            return tr("%1 low").arg(channel);
        case core::AlarmRule::High:
            return tr("%1 high").arg(channel);
        case core::AlarmRule::Drift:
            return tr("%1 drift").arg(channel);
        case core::AlarmRule::Stale:
            return tr("%1 no value").arg(channel);
        case core::AlarmRule::DeviceLost:
            return tr("lost");
        case core::AlarmRule::Stopped:
            return tr("stopped");
        case core::AlarmRule::WriteFailure:
            return tr("file failed");
    }
    return {};
}
