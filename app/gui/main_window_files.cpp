// MainWindow: the recording's data files (open, save, save as, autosave, export, keeping the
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
#include "main_window.h"
#include "messages.h"
#include "prompts.h"
#include "status_bar.h"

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

// The dialog of Save and Save as, pre-filled with `name`.
FileDialog saveDialog(const QString& name)
{
    return {MainWindow::tr("Save QEV data to file"),
            MainWindow::tr("QEV data files (*.qev);;All files (*)"), QStringLiteral("qev"), name,
            true};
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

void MainWindow::showFileName(const QString& name)
{
    QString title = windowTitle();
    const qsizetype bracket = title.indexOf(QStringLiteral(" ["));
    if (bracket >= 0) title.truncate(bracket);
    setWindowTitle(title + QStringLiteral(" [") + name + QLatin1Char(']'));
}

void MainWindow::setSaveFileName(const QString& name)
{
    saveFileName_ = name;
    autosaveFile_.reset();
    saveFailed_ = false;
}

bool MainWindow::saved(const core::WriteResult& result, QString* error)
{
    if (!result.ok) {
        saveFailed_ = true;
        if (error) *error = QString::fromLocal8Bit(result.error.c_str());
        return false;
    }
    saveFailed_ = false;
    autosaveFailureShown_ = false;
    modified_ = false;
    showFileName(saveFileName_);
    return true;
}

bool MainWindow::saveValues(const QString& name, QString* error)
{
    if (!recording_) return false;
    const core::ValuesStore& values = recording_->recordingStore().values();
    if (name != saveFileName_) setSaveFileName(name);
    if (!autosaveFile_) return saved(core::saveValues(values, toPath(name)), error);
    // The program's own autosave file: only while it is still the file this run wrote.
    const core::WriteResult result = core::saveValues(values, toPath(name), *autosaveFile_);
    if (result.ok) autosaveFile_ = result.identity;
    return saved(result, error);
}

bool MainWindow::onSave()
{
    // A previous version's file is never overwritten with the new format.
    if (isPreviousVersion(saveFileName_)) setSaveFileName({});
    if (saveFileName_.isEmpty() || saveFailed_) {
        const QString name = currentPrompts().saveFileName(this, saveDialog(saveFileName_));
        if (name.isEmpty()) return false;
        setSaveFileName(name);
    }
    QString error;
    if (saveValues(saveFileName_, &error)) return true;
    showMessage(this, QMessageBox::Warning,
                message(Message::SaveFailed) + QLatin1Char('\n') + error);
    return false;
}

void MainWindow::onSaveAs()
{
    if (isPreviousVersion(saveFileName_)) setSaveFileName({});
    const QString name = currentPrompts().saveFileName(this, saveDialog(saveFileName_));
    if (name.isEmpty()) return;
    setSaveFileName(name);
    onSave();
}

void MainWindow::onAutosaveTimeout()
{
    if (!autosaveTimer_->isActive() || !recording_) return;
    if (isPreviousVersion(saveFileName_)) setSaveFileName({});
    QString error;
    bool done = false;
    if (saveFileName_.isEmpty()) {
        const core::WriteResult result = core::saveValuesAsNew(
            recording_->recordingStore().values(), folders_.dataFolder, clock_.wallNow());
        if (result.ok) {
            setSaveFileName(fromPath(result.path));
            autosaveFile_ = result.identity;
        }
        done = saved(result, &error);
        saveFailed_ = false;  // no name of the user's failed
    } else {
        done = saveValues(saveFileName_, &error);
    }
    if (!done) reportAutosaveFailure(error);
}

void MainWindow::reportAutosaveFailure(const QString& error)
{
    const QString text = tr("Autosave failed: %1").arg(error);
    statusBar_->setPanelText(StatusPanel::Transfer, text);
    if (autosaveFailureShown_) return;
    autosaveFailureShown_ = true;
    showMessage(this, QMessageBox::Warning,
                message(Message::SaveFailed) + QLatin1Char('\n') + error);
}

void MainWindow::endOnSignal()
{
    if (ending_) return;
    ending_ = true;
    dataTimer_->stop();
    autosaveTimer_->stop();
    if (modified_ && recording_) {
        // Never over the user's file, which nobody asked to replace, nor over any other.
        const core::WriteResult result = core::saveValuesAsNew(
            recording_->recordingStore().values(), folders_.dataFolder, clock_.wallNow());
        if (result.ok) {
            rescueFileName_ = fromPath(result.path);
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

void MainWindow::onOpen()
{
    if (!recording_ || recording_->isRecording()) return;
    if (modified_ && currentPrompts().ask(this, QMessageBox::Question, message(Message::OpenAnyway),
                                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString name = currentPrompts().openFileName(
        this, {tr("Open QEV data file"),
               tr("QEV data files (*.qev);;Previous version files (*.csv);;All files (*)"),
               QStringLiteral("csv"), openFileName_, false});
    if (name.isEmpty()) return;
    openFileName_ = name;

    recording_->clearRecording();
    core::Recording& store = recording_->recordingStore();
    const bool previous = isPreviousVersion(name);
    if (previous)
        showMessage(this, QMessageBox::Information, message(Message::PreviousVersionFile));
    core::LoadResult result;
    {
        ProgressDisplay progress(progressBar_, progressAction_);
        result = core::loadDataFile(toPath(name), store.timeOrigin(), clock_.wallNow(),
                                    store.values(), recording_->loadSink(), progress.callback());
    }

    QString failure;
    if (result.status == core::LoadStatus::FormatError) {
        failure = message(Message::FormatErrorAtLine) + QString::number(result.line) +
                  QLatin1Char('\n') + message(Message::PlotNotLoaded) +
                  QString::number(result.code);
    } else if (result.status == core::LoadStatus::LineTooLong) {
        failure = message(Message::FormatErrorAtLine) + QString::number(result.line) +
                  QLatin1Char('\n') +
                  tr("The line is longer than %1 characters. The plot is not loaded.")
                      .arg(core::maxLineLength);
    } else if (result.status == core::LoadStatus::ReadError) {
        failure = tr("The file %1 cannot be read:\n%2")
                      .arg(name, QString::fromLocal8Bit(result.message.c_str()));
    }
    if (!failure.isEmpty()) {
        // Nothing of the file stays, nor its name: a later Save must not replace the file
        // with an empty recording.
        recording_->clearRecording();
        recording_->finishLoad();
        modified_ = false;
        forgetFileName();
        showMessage(this, QMessageBox::Warning, failure);
        return;
    }

    if (previous && result.ok()) store.setTimeBase(result.timeOrigin, result.segmentStart);
    recording_->finishLoad();
    modified_ = false;
    showFileName(name);
    setSaveFileName(name);
}

void MainWindow::onExport()
{
    if (!recording_) return;
    const QString name =
        currentPrompts().saveFileName(this, {tr("Plot export"),
                                             tr("CSV files (*.csv);;All files (*)"),
                                             QStringLiteral("csv"),
                                             {},
                                             true});
    if (name.isEmpty()) return;
    core::WriteResult result;
    {
        ProgressDisplay progress(progressBar_, progressAction_);
        result = core::exportValues(recording_->recordingStore().values(), toPath(name),
                                    core::localFormat().decimalSeparator, progress.callback());
    }
    if (!result.ok)
        showMessage(this, QMessageBox::Warning,
                    message(Message::ExportFailed) + QLatin1Char('\n') +
                        QString::fromLocal8Bit(result.error.c_str()));
}

void MainWindow::onPrint()
{
    if (recording_) recording_->printChart();
}

void MainWindow::onCopy()
{
    if (recording_) recording_->copyChart();
}
