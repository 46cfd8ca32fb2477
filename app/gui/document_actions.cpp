// SPDX-License-Identifier: GPL-3.0-or-later
#include "document_actions.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLayout>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "acquisition.h"
#include "core/base/numbers.h"
#include "core/files/data_files.h"
#include "core/files/journal.h"
#include "core/recording/recording.h"
#include "messages.h"
#include "prompts.h"

namespace {

std::filesystem::path toPath(const QString& name)
{
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString fromPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

bool isPreviousVersion(const QString& name)
{
    return core::isPreviousVersionName(QFile::encodeName(name).toStdString());
}

// The dialog of Save and Save as, pre-filled with `name`; without one it starts in the
// user's Documents folder, not wherever the program happens to run.
FileDialog saveDialog(const QString& name)
{
    return {DocumentActions::tr("Save QEV data to file"),
            DocumentActions::tr("QEV data files (*.qev);;All files (*)"),
            QStringLiteral("qev"),
            name,
            true,
            documentsFolder()};
}

// The tool bar's progress bar while a file is read or written: shown at 0, hidden again when
// this goes out of scope. Repaints only when the shown value changes.
class ProgressDisplay
{
public:
    ProgressDisplay(QProgressBar* bar, QAction* shown) : bar_(bar), shown_(shown)
    {
        bar_->setRange(0, steps);
        bar_->setValue(0);
        show(true);
        bar_->repaint();
    }
    ~ProgressDisplay() { show(false); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void set(std::uint64_t done, std::uint64_t total)
    {
        const int value = total == 0 ? 0 : static_cast<int>(std::min(done, total) * steps / total);
        if (value == bar_->value()) return;
        bar_->setValue(value);
        bar_->repaint();
    }
    core::Progress callback()
    {
        return [this](std::uint64_t done, std::uint64_t total) { set(done, total); };
    }

private:
    // The work runs without the event loop: the tool bar is laid out at once.
    void show(bool shown)
    {
        shown_->setVisible(shown);
        if (QWidget* toolBar = bar_->parentWidget(); toolBar && toolBar->layout())
            toolBar->layout()->activate();
    }

    static constexpr int steps = 200;
    QProgressBar* bar_;
    QAction* shown_;
};

}  // namespace

DocumentActions::DocumentActions(QWidget* window, const QString& caption, Acquisition& acquisition,
                                 StatusLine& status, std::filesystem::path dataFolder,
                                 QProgressBar* progress, QAction* progressShown)
    : QObject(window),
      window_(window),
      caption_(caption),
      acquisition_(acquisition),
      document_(acquisition.document()),
      status_(status),
      dataFolder_(std::move(dataFolder)),
      progress_(progress),
      progressShown_(progressShown)
{
    setObjectName(QStringLiteral("DocumentActions"));
    document_.addObserver(*this);
    connect(&acquisition_, &Acquisition::autosaveDue, this, &DocumentActions::onAutosaveTimeout);
    updateCaption();
}

DocumentActions::~DocumentActions() = default;

// --- core::RecordingObserver ---

void DocumentActions::onModifiedChanged(bool)
{
    updateCaption();
}

void DocumentActions::onFileNamesChanged()
{
    updateCaption();
}

void DocumentActions::onJournalFailed(const std::string& error)
{
    reportJournalFailure(QString::fromLocal8Bit(error.c_str()));
}

void DocumentActions::onAutosaveFinished(const core::WriteResult& result)
{
    if (result.ok)
        written();
    else
        reportAutosaveFailure(QString::fromLocal8Bit(result.error.c_str()));
}

void DocumentActions::onWarning(const std::string& text)
{
    qWarning("QevGraph: %s", text.c_str());
}

// --- the caption and the names ---

QString DocumentActions::saveFileName() const
{
    return fromPath(document_.saveFileName());
}

QString DocumentActions::openFileName() const
{
    return fromPath(document_.openFileName());
}

QString DocumentActions::shownFileName() const
{
    return fromPath(document_.shownFileName());
}

void DocumentActions::updateCaption()
{
    QString name = shownFileName();
    // Recovered: not saved anywhere yet, whatever the data may look like.
    const QString earlier = fromPath(document_.recoveredFileName());
    if (name.isEmpty() && document_.recovered())
        name = earlier.isEmpty() ? tr("recovered") : tr("recovered from %1").arg(earlier);
    window_->setWindowTitle(
        name.isEmpty() ? caption_
                       : caption_ + QStringLiteral(" [") + name +
                             (document_.modified() ? QStringLiteral("*]") : QStringLiteral("]")));
}

QString DocumentActions::offeredFileName() const
{
    if (!document_.saveFileName().empty()) return saveFileName();
    const QString earlier = fromPath(document_.recoveredFileName());
    if (document_.recovered() && !isPreviousVersion(earlier)) return earlier;
    return {};
}

void DocumentActions::setSaveFileName(const QString& name)
{
    document_.setSaveFileName(toPath(name));
}

void DocumentActions::written()
{
    autosaveFailureShown_ = false;
    writeFailureShown_ = false;
}

// --- saving ---

bool DocumentActions::saveValues(const QString& name, QString* error)
{
    const core::WriteResult result = document_.save(toPath(name));
    if (!result.ok) {
        if (error) *error = QString::fromLocal8Bit(result.error.c_str());
        return false;
    }
    written();
    return true;
}

bool DocumentActions::onSave()
{
    // A previous version's file is never overwritten with the new format.
    if (isPreviousVersion(saveFileName())) setSaveFileName({});
    if (document_.saveFileName().empty() || document_.lastSaveFailed()) {
        const QString name = currentPrompts().saveFileName(window_, saveDialog(offeredFileName()));
        if (name.isEmpty()) return false;
        setSaveFileName(name);
    }
    QString error;
    if (saveValues(saveFileName(), &error)) {
        emit fileUsed(saveFileName());
        return true;
    }
    showMessage(window_, QMessageBox::Warning,
                message(Message::SaveFailed) + QLatin1Char('\n') + error);
    return false;
}

void DocumentActions::onSaveAs()
{
    if (isPreviousVersion(saveFileName())) setSaveFileName({});
    const QString name = currentPrompts().saveFileName(window_, saveDialog(offeredFileName()));
    if (name.isEmpty()) return;
    setSaveFileName(name);
    onSave();
}

void DocumentActions::onAutosaveTimeout()
{
    if (!acquisition_.autosaveTimer()->isActive()) return;
    document_.startAutosave();
}

bool DocumentActions::autosaveRunning() const
{
    return document_.autosaveRunning();
}

void DocumentActions::finishAutosave()
{
    document_.finishAutosave();
}

void DocumentActions::reportJournalFailure(const QString& error)
{
    reportWriteFailure(tr("Recovery journal failed: %1").arg(error),
                       tr("The recording can no longer be kept safe against a crash (%1). "
                          "Recording goes on; save the data to keep them.")
                           .arg(error));
}

// A file could not be written: the Transfer panel says it every time, one box at most says it
// until a save succeeds (a full disk fails the journal and the autosave alike: two boxes on top
// of each other would only say the same twice), and none when nobody is there to click it.
void DocumentActions::reportWriteFailure(const QString& status, const QString& box)
{
    if (unattended_) {
        emit problemReported(status);
        return;
    }
    status_.setStatusText(StatusPanel::Transfer, status);
    if (writeFailureShown_) return;
    writeFailureShown_ = true;
    showMessage(window_, QMessageBox::Warning, box);
}

void DocumentActions::tell(QMessageBox::Icon icon, const QString& text)
{
    if (unattended_ && startingUp_)
        emit problemReported(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    else
        showMessage(window_, icon, text);
}

// Journals that stay in the recovery folder for a later start are never left unmentioned.
void DocumentActions::tellWaiting(std::size_t count)
{
    const QString folder = fromPath(core::recoveryFolder(dataFolder_));
    if (unattended_)
        emit problemReported(
            tr("Unsaved recordings still in %1: %2 (a start without --record offers them).")
                .arg(folder)
                .arg(count));
    else
        status_.setStatusText(StatusPanel::Transfer,
                              tr("Unsaved recordings still in %1: %2 (offered at the next start).")
                                  .arg(folder)
                                  .arg(count));
}

void DocumentActions::startUp(const QString& file)
{
    startingUp_ = true;
    if (file.isEmpty()) {
        offerRecovery();
    } else {
        openFile(file);
        leaveRecovery();
    }
    startingUp_ = false;
}

void DocumentActions::leaveRecovery()
{
    std::string error;
    const auto journals = core::findOrphanJournals(dataFolder_, &error);
    if (!journals.empty()) tellWaiting(journals.size());
}

void DocumentActions::offerRecovery()
{
    std::string error;
    auto journals = core::findOrphanJournals(dataFolder_, &error);
    if (!error.empty()) qWarning("QevGraph: no recovery: %s", error.c_str());
    std::size_t left = journals.size();
    bool recovered = false;
    for (auto& journal : journals) {
        QMessageBox::StandardButton answer = QMessageBox::Yes;
        if (!unattended_) {
            const QString when = QString::fromStdString(
                core::formatPlainTime(journal->started(), "dd/mm/yyyy hh:nn:ss"));
            answer = currentPrompts().ask(
                window_, QMessageBox::Question,
                tr("A recording from %1 (%2 samples) was not saved. Recover it?")
                    .arg(when)
                    .arg(journal->samples()),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard);
            // A signal ended the program while the question was open: the journals stay.
            if (signalled_) return;
        }
        if (answer == QMessageBox::Discard) {
            if (journal->remove(&error))
                --left;
            else
                showMessage(window_, QMessageBox::Warning, QString::fromLocal8Bit(error.c_str()));
            continue;
        }
        // One recording at a time: the journals after it stay for a later start.
        if (answer == QMessageBox::Yes && recover(std::move(journal))) {
            --left;
            recovered = true;
            break;
        }
        if (signalled_) return;
    }
    if (recovered && left > 0) tellWaiting(left);
}

bool DocumentActions::recover(std::unique_ptr<core::OrphanJournal> journal)
{
    const QString path = fromPath(journal->path());
    const bool cut = journal->lastLineCut();
    core::LoadResult result;
    {
        ProgressDisplay progress(progress_, progressShown_);
        result = document_.recover(std::move(journal), progress.callback());
    }
    const QString failure = loadFailure(result, path);
    if (!failure.isEmpty()) {
        // The journal stays on disk, for the user to decide on at a start with a question.
        tell(QMessageBox::Warning,
             tr("The recording in %1 cannot be recovered; it stays there.\n%2").arg(path, failure));
        return false;
    }
    if (cut)
        tell(QMessageBox::Information,
             tr("The last line of the recording was cut off when the program ended; "
                "every complete line was recovered."));
    return true;
}

void DocumentActions::closing()
{
    finishAutosave();
    // On a signal, a journal that holds what no file kept is left for the next start.
    if (signalled_ && document_.modified() && rescueFileName_.isEmpty()) return;
    document_.discardJournal();
}

void DocumentActions::reportAutosaveFailure(const QString& error)
{
    const QString text = tr("Autosave failed: %1").arg(error);
    if (autosaveFailureShown_) {
        status_.setStatusText(StatusPanel::Transfer, text);
        return;
    }
    autosaveFailureShown_ = true;
    reportWriteFailure(text, message(Message::SaveFailed) + QLatin1Char('\n') + error);
}

void DocumentActions::keepOnSignal()
{
    signalled_ = true;
    const auto kept = document_.keepAsNewFile();
    if (!kept) {
        if (document_.modified()) qInfo("QevGraph: the recording is kept in the recovery journal");
        return;
    }
    if (kept->ok) {
        rescueFileName_ = fromPath(kept->path);
        qInfo("QevGraph: the recording was kept in %s", kept->path.c_str());
    } else {
        qWarning("QevGraph: the recording could not be kept: %s", kept->error.c_str());
    }
}

void DocumentActions::onOpen()
{
    if (acquisition_.isRecording() || !mayReplaceRecording()) return;
    const QString name = currentPrompts().openFileName(
        window_, {tr("Open QEV data file"),
                  tr("QEV data files (*.qev);;Previous version files (*.csv);;All files (*)"),
                  QStringLiteral("csv"), openFileName(), false, documentsFolder()});
    if (name.isEmpty()) return;
    openFile(name);
}

bool DocumentActions::openChosen(const QString& name)
{
    if (acquisition_.isRecording() || !mayReplaceRecording()) return false;
    return openFile(name);
}

bool DocumentActions::mayReplaceRecording()
{
    return !document_.modified() ||
           currentPrompts().ask(window_, QMessageBox::Question, message(Message::OpenAnyway),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool DocumentActions::openFile(const QString& name)
{
    const bool previous = isPreviousVersion(name);
    if (previous && !(unattended_ && startingUp_))
        showMessage(window_, QMessageBox::Information, message(Message::PreviousVersionFile));
    core::LoadResult result;
    {
        ProgressDisplay progress(progress_, progressShown_);
        result = document_.open(toPath(name), progress.callback());
    }
    // Nothing of a load that failed stays, nor a file name (the document saw to it).
    if (const QString failure = loadFailure(result, name); !failure.isEmpty()) {
        tell(QMessageBox::Warning, failure);
        return false;
    }
    emit fileUsed(name);
    // An empty chart alone would not say whether the file is empty or read the wrong way.
    const QString empty = previous ? noSamples(result, name) : QString();
    if (!empty.isEmpty()) showMessage(window_, QMessageBox::Warning, empty);
    return true;
}

QString DocumentActions::loadFailure(const core::LoadResult& result, const QString& name) const
{
    if (result.status == core::LoadStatus::FormatError)
        return message(Message::FormatErrorAtLine) + QString::number(result.line) +
               QLatin1Char('\n') + message(Message::PlotNotLoaded) + QString::number(result.code);
    if (result.status == core::LoadStatus::LineTooLong)
        return message(Message::FormatErrorAtLine) + QString::number(result.line) +
               QLatin1Char('\n') +
               tr("The line is longer than %1 characters. The plot is not loaded.")
                   .arg(core::maxLineLength);
    if (result.status == core::LoadStatus::ReadError)
        return tr("The file %1 cannot be read:\n%2")
            .arg(name, QString::fromLocal8Bit(result.message.c_str()));
    return {};
}

QString DocumentActions::noSamples(const core::LoadResult& result, const QString& name) const
{
    if (result.ok() && result.points > 0) return {};
    QString why;
    if (result.status == core::LoadStatus::NoHeader && result.header.empty())
        why =
            tr("It does not begin with a header line: \">\" followed by a date and time, such "
               "as >14.12.2012 10:20:30.");
    else if (result.status == core::LoadStatus::NoHeader)
        why = tr("Its header line \"%1\" holds no date and time that can be read "
                 "(day.month.year hours:minutes:seconds, such as >14.12.2012 10:20:30).")
                  .arg(QString::fromStdString(result.header));
    else if (result.sampleLines > 0)
        why = tr("None of its %1 sample lines holds a number.").arg(result.sampleLines);
    else if (result.layout == core::FileLayout::PreviousA)
        why =
            tr("No line after the header is a sample: day, time, T1, R1, T2, R2, separated by "
               "\";\" or spaces.");
    else
        why = tr("No line is a sample: time, T1, R1, T2, R2, separated by \";\" or spaces.");
    return tr("No samples were found in %1.").arg(name) + QLatin1Char('\n') + why;
}

void DocumentActions::exportTo(const QString& title, const Export& write)
{
    const QString name =
        currentPrompts().saveFileName(window_, {title,
                                                tr("CSV files (*.csv);;All files (*)"),
                                                QStringLiteral("csv"),
                                                {},
                                                true,
                                                documentsFolder()});
    if (name.isEmpty()) return;
    core::WriteResult result;
    {
        ProgressDisplay progress(progress_, progressShown_);
        result = write(toPath(name), progress.callback());
    }
    if (!result.ok)
        showMessage(window_, QMessageBox::Warning,
                    message(Message::ExportFailed) + QLatin1Char('\n') +
                        QString::fromLocal8Bit(result.error.c_str()));
}

void DocumentActions::onExportForAnalysis(const core::AnalysisExport& columns)
{
    exportTo(tr("Export for analysis"),
             [&](const std::filesystem::path& path, const core::Progress& progress) {
                 return core::exportForAnalysis(document_.recording(), path, columns,
                                                core::systemTimeZone(), progress);
             });
}

void DocumentActions::onExport()
{
    exportTo(tr("Plot export"),
             [&](const std::filesystem::path& path, const core::Progress& progress) {
                 return core::exportValues(document_.recording().lines(), path,
                                           core::localFormat().decimalSeparator, progress);
             });
}
