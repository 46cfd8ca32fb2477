// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs and the caption of the recording's data files: Open, Save, Save as, autosave,
// Export, the recovery question at the start, and keeping the recording when a signal ends the
// program. What they do is the recording document's (core::RecordingDocument: loading,
// saving, the autosave's job, the journal and the file names); this part asks, tells and
// shows. Every file is written to a temporary file beside its target and renamed over it only
// when complete, so a failed save never destroys the previous file, and names the program makes
// up never replace another file.
//
// The caption is made from the document's state whenever it changes: `caption`, then " [" +
// the shown file name, "*" while modified, "]"; a recovered recording, unsaved and without a
// file name, shows " [recovered*]" or " [recovered from NAME*]" (translated) instead.
//
// Unattended (QevGraph --record): nobody answers a question or clicks a box, so the start-up
// (recovery, the file of the command line) shows none, nor do the journal's and the
// autosave's failures later; what a box would say goes to `problemReported` (the status bar
// and the trace). What the user asks for (Open, Save) still answers in a box.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/files/data_files.h"
#include "core/files/recording_document.h"
#include "page.h"

class Acquisition;
class QAction;
class QProgressBar;
class QWidget;

class DocumentActions final : public QObject, private core::RecordingObserver
{
    Q_OBJECT

public:
    // `window` (its title is the caption; parent of the dialogs), `acquisition` (and its
    // document) and `status` must outlive it. The recovery folder is that of `dataFolder`;
    // `progress` shows in the tool bar through `progressShown` while a file is read or written.
    DocumentActions(QWidget* window, const QString& caption, Acquisition& acquisition,
                    StatusLine& status, std::filesystem::path dataFolder, QProgressBar* progress,
                    QAction* progressShown);
    ~DocumentActions() override;
    DocumentActions(const DocumentActions&) = delete;
    DocumentActions& operator=(const DocumentActions&) = delete;

    // Open (Ctrl+O): a .qev file or a previous version's .csv file; not while recording.
    void onOpen();
    // Opens `name` as Open does once its dialog has chosen it (the file on the command line).
    // True when it was loaded.
    bool openFile(const QString& name);
    // Opens `name` as Open does, without its dialog (a dropped or recent file): not while
    // recording, and only once the user let unsaved data go. True when it was loaded.
    bool openChosen(const QString& name);
    // Save (Ctrl+S): to the current file, asking for a name when there is none, it names a
    // previous version's file, or the last save to it failed. True when the data were saved.
    bool onSave();
    // Save as (the tool button).
    void onSaveAs();
    // Export to CSV (Ctrl+E) with the user's decimal separator.
    void onExport();
    // "Export for analysis...": every sample as RFC 4180 CSV for a script or a spreadsheet
    // (core::exportForAnalysis, times in the system's zone) with `columns`.
    void onExportForAnalysis(const core::AnalysisExport& columns);
    // The autosave tick: the document's autosave starts on its worker thread
    // (RecordingDocument::startAutosave); its result comes back through the event loop
    // (finishAutosave). A failure shows in the Transfer panel each time, in a message once until
    // a save succeeds. A tick while the previous autosave is still being written is skipped.
    void onAutosaveTimeout();
    // An autosave is being written on the worker thread.
    bool autosaveRunning() const;
    // Waits for a running autosave and applies its result (the file name, modified, a
    // failure). Every other write and Open calls it first, so that two writes never race.
    void finishAutosave();
    // At start-up, once the window is up: `file` (the command line's; empty for none) is
    // opened, and the journals waiting in the recovery folder stay for a later start (the
    // status bar says how many); or, without a file, every journal a process that is no
    // longer running left behind is offered, the one with the most samples first ("Recover
    // it?": Yes, No keeps it on disk, Delete removes it). The first recovered one becomes the
    // recording, unsaved and without a file name (its journal goes on as the recording's
    // journal), and the rest stay for a later start, which the status bar says. Unattended,
    // the one with the most samples that loads is recovered without a question, and the
    // others stay.
    void startUp(const QString& file = {});
    // Unattended (--record): no question and no box; see problemReported.
    void setUnattended(bool unattended) { unattended_ = unattended; }
    bool unattended() const { return unattended_; }
    // Retranslates the caption's texts (after a language switch).
    void updateCaption();
    // The window closes: the journal is removed, unless a signal ended the program and it holds
    // a recording nothing else kept.
    void closing();
    // Writes the "Values" text to `name` (replacing the file only once everything is
    // written); on success the data are no longer modified and the caption names the file.
    // On failure returns false with the reason in `error`.
    bool saveValues(const QString& name, QString* error = nullptr);

    // The document's file names as the dialogs and the caption show them.
    QString saveFileName() const;
    QString openFileName() const;
    QString shownFileName() const;
    // A termination signal: modified data go to a new autosave file (never over another file).
    void keepOnSignal();
    // Where keepOnSignal kept the recording (empty when there was nothing to keep or it
    // failed).
    const QString& rescueFileName() const { return rescueFileName_; }
    // No unsaved data, or the user lets them go ("Open the file anyway?").
    bool mayReplaceRecording();

signals:
    // Unattended: what a message box would have said (the shell puts it into the status bar
    // and the trace).
    void problemReported(const QString& text);
    // The user opened or saved `fileName` (not an autosave): the recent files take it.
    void fileUsed(const QString& fileName);

private:
    // Asks for a CSV file's name (the dialog titled `title`), writes it with `write` under the
    // progress bar, and says when that failed.
    using Export =
        std::function<core::WriteResult(const std::filesystem::path&, const core::Progress&)>;
    void exportTo(const QString& title, const Export& write);

    // --- core::RecordingObserver ---
    void onModifiedChanged(bool modified) override;
    void onFileNamesChanged() override;
    void onJournalFailed(const std::string& error) override;
    void onAutosaveFinished(const core::WriteResult& result) override;
    void onWarning(const std::string& text) override;

    // The target of Save and autosave, as chosen by the user.
    void setSaveFileName(const QString& name);
    // A write to the current file succeeded: the next failure may open its box again.
    void written();
    void reportAutosaveFailure(const QString& error);
    void reportJournalFailure(const QString& error);
    void reportWriteFailure(const QString& status, const QString& box);
    void offerRecovery();
    void leaveRecovery();
    // A message box, or, at an unattended start, the same text through problemReported.
    void tell(QMessageBox::Icon icon, const QString& text);
    // `count` journals stay in the recovery folder for a later start.
    void tellWaiting(std::size_t count);
    QString loadFailure(const core::LoadResult& result, const QString& name) const;
    // Why a previous version's file gave no sample (empty when it gave some).
    QString noSamples(const core::LoadResult& result, const QString& name) const;
    bool recover(std::unique_ptr<core::OrphanJournal> journal);
    // The name Save's dialog offers: the current file, or a recovered recording's earlier one.
    QString offeredFileName() const;

    QWidget* window_;
    const QString caption_;
    Acquisition& acquisition_;
    core::RecordingDocument& document_;
    StatusLine& status_;
    const std::filesystem::path dataFolder_;
    QProgressBar* progress_;
    QAction* progressShown_;
    // An autosave failure has been reported since the last successful save.
    bool autosaveFailureShown_ = false;
    // A box has said that a file could not be written (the journal or an autosave: a full disk
    // makes both fail) since the last successful save: the other goes to the status bar only.
    bool writeFailureShown_ = false;
    bool unattended_ = false;
    // startUp is running.
    bool startingUp_ = false;
    QString rescueFileName_;
    // A signal is ending the program.
    bool signalled_ = false;
};
