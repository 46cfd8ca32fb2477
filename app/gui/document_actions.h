// The recording's data files and the caption: Open, Save, Save as, autosave, Export, and
// keeping the recording when a signal ends the program. The readers and writers are core's
// (core/data_files.h); every file is written to a temporary file beside its target and renamed
// over it only when complete, so a failed save never destroys the previous file, and names
// the program makes up never replace another file.
//
// The data and the document state (modified, the file names) are the Recorder's; the caption
// is made from them whenever they change: `caption`, then " [" + the shown file name, "*"
// while modified, "]".
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>

#include "core/data_files.h"
#include "core/plain_time.h"
#include "page.h"

class QAction;
class QProgressBar;
class QWidget;
class Recorder;

class DocumentActions final : public QObject
{
    Q_OBJECT

public:
    // `window` (its title is the caption; parent of the dialogs), `recorder`, `status` and
    // `clock` must outlive it. New files ("noname_...") go into `dataFolder`; `progress` shows
    // in the tool bar through `progressShown` while a file is read or written.
    DocumentActions(QWidget* window, const QString& caption, Recorder& recorder, StatusLine& status,
                    const core::Clock& clock, std::filesystem::path dataFolder,
                    QProgressBar* progress, QAction* progressShown);

    // Open (Ctrl+O): a .qev file or a previous version's .csv file; not while recording.
    void onOpen();
    // Save (Ctrl+S): to the current file, asking for a name when there is none, it names a
    // previous version's file, or the last save to it failed. True when the data were saved.
    bool onSave();
    // Save as (the tool button).
    void onSaveAs();
    // Export to CSV (Ctrl+E) with the user's decimal separator.
    void onExport();
    // Saves to the current file, or to a new autosave file ("noname_...") in the data folder.
    // A failure shows in the Transfer panel each time, in a message once until a save
    // succeeds.
    void onAutosaveTimeout();
    // Writes the "Values" text to `name` (replacing the file only once everything is
    // written); on success the data are no longer modified and the caption names the file.
    // On failure returns false with the reason in `error`.
    bool saveValues(const QString& name, QString* error = nullptr);
    // A termination signal: modified data go to a new autosave file (never over another file).
    void keepOnSignal();
    // Where keepOnSignal kept the recording (empty when there was nothing to keep or it
    // failed).
    const QString& rescueFileName() const { return rescueFileName_; }

private:
    void updateCaption();
    // The caption names `name` (the data are as in that file).
    void showFileName(const QString& name);
    // The target of Save and autosave, as chosen by the user (or from Open).
    void setSaveFileName(const QString& name);
    // Bookkeeping of a finished write to the current file: caption, modified, failures.
    bool saved(const core::WriteResult& result, QString* error);
    void reportAutosaveFailure(const QString& error);
    QString loadFailure(const core::LoadResult& result, const QString& name) const;

    QWidget* window_;
    const QString caption_;
    Recorder& recorder_;
    StatusLine& status_;
    const core::Clock& clock_;
    const std::filesystem::path dataFolder_;
    QProgressBar* progress_;
    QAction* progressShown_;
    // The current file is an autosave file this run created: which file it must still be.
    std::optional<core::FileIdentity> autosaveFile_;
    // The last save to the current file failed: the next Save asks for a name.
    bool saveFailed_ = false;
    // An autosave failure has been shown in a message since the last successful save.
    bool autosaveFailureShown_ = false;
    QString rescueFileName_;
};
