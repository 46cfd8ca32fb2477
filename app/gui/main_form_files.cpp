// TMainFrm: the recording's data files (open, save, save as, autosave, export, keeping the
// recording when a signal ends the program) and the chart's Print and Copy actions. The readers
// and writers are core's (core/data_files.h); every file is written to a temporary file beside
// its target and renamed over it only when complete, so a failed save never destroys the
// previous file, and names the program makes up never replace another file.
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

#include "core/data_files.h"
#include "core/helper.h"
#include "core/recording.h"
#include "main_form.h"
#include "messages.h"
#include "prompts.h"
#include "status_bar.h"

namespace {

std::filesystem::path ToPath(const QString& name)
{
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString FromPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

bool IsPreviousVersion(const QString& name)
{
    return core::IsPreviousVersionName(QFile::encodeName(name).toStdString());
}

// The dialog of Save and Save as, pre-filled with `name`.
File_dialog SaveDialog(const QString& name)
{
    return {TMainFrm::tr("Save QEV data to file"),
            TMainFrm::tr("QEV data files (*.qev);;All files (*)"), QStringLiteral("qev"), name,
            true};
}

// The tool bar's progress bar while a file is read or written: shown at 0, hidden again when
// this goes out of scope. Repaints only when the shown value changes.
class Progress_display
{
public:
    Progress_display(QProgressBar* bar, QAction* shown) : bar_(bar), shown_(shown)
    {
        bar_->setRange(0, steps);
        bar_->setValue(0);
        show(true);
        bar_->repaint();
    }
    ~Progress_display() { show(false); }
    Progress_display(const Progress_display&) = delete;
    Progress_display& operator=(const Progress_display&) = delete;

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
        if (QWidget* tool_bar = bar_->parentWidget(); tool_bar && tool_bar->layout())
            tool_bar->layout()->activate();
    }

    static constexpr int steps = 200;
    QProgressBar* bar_;
    QAction* shown_;
};

}  // namespace

void TMainFrm::show_file_name(const QString& name)
{
    QString title = windowTitle();
    const qsizetype bracket = title.indexOf(QStringLiteral(" ["));
    if (bracket >= 0) title.truncate(bracket);
    setWindowTitle(title + QStringLiteral(" [") + name + QLatin1Char(']'));
}

void TMainFrm::set_save_file_name(const QString& name)
{
    saveFileName_ = name;
    autosaveFile_.reset();
    saveFailed_ = false;
}

bool TMainFrm::saved(const core::Write_result& result, QString* error)
{
    if (!result.ok) {
        saveFailed_ = true;
        if (error) *error = QString::fromLocal8Bit(result.error.c_str());
        return false;
    }
    saveFailed_ = false;
    autosaveFailureShown_ = false;
    modified_ = false;
    show_file_name(saveFileName_);
    return true;
}

bool TMainFrm::SaveValues(const QString& name, QString* error)
{
    if (!recording_) return false;
    const core::Values_store& values = recording_->recording_store().values();
    if (name != saveFileName_) set_save_file_name(name);
    if (!autosaveFile_) return saved(core::SaveValues(values, ToPath(name)), error);
    // The program's own autosave file: only while it is still the file this run wrote.
    const core::Write_result result = core::SaveValues(values, ToPath(name), *autosaveFile_);
    if (result.ok) autosaveFile_ = result.identity;
    return saved(result, error);
}

bool TMainFrm::SaveActionExecute()
{
    // A previous version's file is never overwritten with the new format.
    if (IsPreviousVersion(saveFileName_)) set_save_file_name({});
    if (saveFileName_.isEmpty() || saveFailed_) {
        const QString name = CurrentPrompts().save_file_name(this, SaveDialog(saveFileName_));
        if (name.isEmpty()) return false;
        set_save_file_name(name);
    }
    QString error;
    if (SaveValues(saveFileName_, &error)) return true;
    ShowMessage(this, QMessageBox::Warning, Ids(26) + QLatin1Char('\n') + error);
    return false;
}

void TMainFrm::SaveGraphBtnClick()
{
    if (IsPreviousVersion(saveFileName_)) set_save_file_name({});
    const QString name = CurrentPrompts().save_file_name(this, SaveDialog(saveFileName_));
    if (name.isEmpty()) return;
    set_save_file_name(name);
    SaveActionExecute();
}

void TMainFrm::AutosaveTimerTimer()
{
    if (!AutosaveTimer->isActive() || !recording_) return;
    if (IsPreviousVersion(saveFileName_)) set_save_file_name({});
    QString error;
    bool done = false;
    if (saveFileName_.isEmpty()) {
        const core::Write_result result = core::SaveValuesAsNew(
            recording_->recording_store().values(), folders_.data_folder, clock_.wall_now());
        if (result.ok) {
            set_save_file_name(FromPath(result.path));
            autosaveFile_ = result.identity;
        }
        done = saved(result, &error);
        saveFailed_ = false;  // no name of the user's failed
    } else {
        done = SaveValues(saveFileName_, &error);
    }
    if (!done) report_autosave_failure(error);
}

void TMainFrm::report_autosave_failure(const QString& error)
{
    const QString text = tr("Autosave failed: %1").arg(error);
    StatusBar->set_panel_text(1, text);
    if (autosaveFailureShown_) return;
    autosaveFailureShown_ = true;
    ShowMessage(this, QMessageBox::Warning, Ids(26) + QLatin1Char('\n') + error);
}

void TMainFrm::EndOnSignal()
{
    if (ending_) return;
    ending_ = true;
    DataTimer->stop();
    AutosaveTimer->stop();
    if (modified_ && recording_) {
        // Never over the user's file, which nobody asked to replace, nor over any other.
        const core::Write_result result = core::SaveValuesAsNew(
            recording_->recording_store().values(), folders_.data_folder, clock_.wall_now());
        if (result.ok) {
            rescueFileName_ = FromPath(result.path);
            qInfo("QevGraph: the recording was kept in %s", result.path.c_str());
        } else {
            qWarning("QevGraph: the recording could not be kept: %s", result.error.c_str());
        }
    }
    // Dialogs and message boxes return at once; whoever opened them sees a cancel.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    close();
}

void TMainFrm::OpenActionExecute()
{
    if (!recording_ || recording_->is_recording()) return;
    if (modified_ && CurrentPrompts().ask(this, QMessageBox::Question, Ids(7),
                                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString name = CurrentPrompts().open_file_name(
        this, {tr("Open QEV data file"),
               tr("QEV data files (*.qev);;Previous version files (*.csv);;All files (*)"),
               QStringLiteral("csv"), openFileName_, false});
    if (name.isEmpty()) return;
    openFileName_ = name;

    recording_->clear_recording();
    core::Recording& store = recording_->recording_store();
    const bool previous = IsPreviousVersion(name);
    if (previous) ShowMessage(this, QMessageBox::Information, Ids(8));
    core::Load_result result;
    {
        Progress_display progress(ProgressBar, progressAction_);
        result = core::LoadDataFile(ToPath(name), store.time_origin(), clock_.wall_now(),
                                    store.values(), recording_->load_sink(), progress.callback());
    }

    QString message;
    if (result.status == core::Load_status::format_error) {
        message = Ids(12) + QString::number(result.line) + QLatin1Char('\n') + Ids(19) +
                  QString::number(result.code);
    } else if (result.status == core::Load_status::line_too_long) {
        message = Ids(12) + QString::number(result.line) + QLatin1Char('\n') +
                  tr("The line is longer than %1 characters. The plot is not loaded.")
                      .arg(core::max_line_length);
    } else if (result.status == core::Load_status::read_error) {
        message = tr("The file %1 cannot be read:\n%2")
                      .arg(name, QString::fromLocal8Bit(result.message.c_str()));
    }
    if (!message.isEmpty()) {
        // Nothing of the file stays, nor its name: a later Save must not replace the file
        // with an empty recording.
        recording_->clear_recording();
        recording_->finish_load();
        modified_ = false;
        forget_file_name();
        ShowMessage(this, QMessageBox::Warning, message);
        return;
    }

    if (previous && result.ok()) store.set_time_base(result.time_origin, result.segment_start);
    recording_->finish_load();
    modified_ = false;
    show_file_name(name);
    set_save_file_name(name);
}

void TMainFrm::ExportActionExecute()
{
    if (!recording_) return;
    const QString name =
        CurrentPrompts().save_file_name(this, {tr("Plot export"),
                                               tr("CSV files (*.csv);;All files (*)"),
                                               QStringLiteral("csv"),
                                               {},
                                               true});
    if (name.isEmpty()) return;
    core::Write_result result;
    {
        Progress_display progress(ProgressBar, progressAction_);
        result = core::ExportValues(recording_->recording_store().values(), ToPath(name),
                                    core::LocalFormat().decimal_separator, progress.callback());
    }
    if (!result.ok)
        ShowMessage(this, QMessageBox::Warning,
                    Ids(48) + QLatin1Char('\n') + QString::fromLocal8Bit(result.error.c_str()));
}

void TMainFrm::PrintActionExecute()
{
    if (recording_) recording_->print_chart();
}

void TMainFrm::CopyActionExecute()
{
    if (recording_) recording_->copy_chart();
}
