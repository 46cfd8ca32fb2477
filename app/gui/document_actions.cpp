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

#include "core/data_files.h"
#include "core/helper.h"
#include "core/recording.h"
#include "messages.h"
#include "prompts.h"
#include "recorder.h"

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
    return {DocumentActions::tr("Save QEV data to file"),
            DocumentActions::tr("QEV data files (*.qev);;All files (*)"), QStringLiteral("qev"),
            name, true};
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

DocumentActions::DocumentActions(QWidget* window, const QString& caption, Recorder& recorder,
                                 StatusLine& status, const core::Clock& clock,
                                 std::filesystem::path dataFolder, QProgressBar* progress,
                                 QAction* progressShown)
    : QObject(window),
      window_(window),
      caption_(caption),
      recorder_(recorder),
      status_(status),
      clock_(clock),
      dataFolder_(std::move(dataFolder)),
      progress_(progress),
      progressShown_(progressShown)
{
    setObjectName(QStringLiteral("DocumentActions"));
    connect(&recorder_, &Recorder::modifiedChanged, this, &DocumentActions::updateCaption);
    connect(&recorder_, &Recorder::fileNamesChanged, this, [this] {
        // Clear forgets the file: nothing of an earlier save applies to the next one.
        if (recorder_.saveFileName().isEmpty()) {
            autosaveFile_.reset();
            saveFailed_ = false;
        }
        updateCaption();
    });
    connect(&recorder_, &Recorder::autosaveDue, this, &DocumentActions::onAutosaveTimeout);
    updateCaption();
}

void DocumentActions::updateCaption()
{
    const QString& name = recorder_.shownFileName();
    window_->setWindowTitle(
        name.isEmpty() ? caption_
                       : caption_ + QStringLiteral(" [") + name +
                             (recorder_.modified() ? QStringLiteral("*]") : QStringLiteral("]")));
}

void DocumentActions::showFileName(const QString& name)
{
    recorder_.setShownFileName(name);
}

void DocumentActions::setSaveFileName(const QString& name)
{
    recorder_.setSaveFileName(name);
    autosaveFile_.reset();
    saveFailed_ = false;
}

bool DocumentActions::saved(const core::WriteResult& result, QString* error)
{
    if (!result.ok) {
        saveFailed_ = true;
        if (error) *error = QString::fromLocal8Bit(result.error.c_str());
        return false;
    }
    saveFailed_ = false;
    autosaveFailureShown_ = false;
    recorder_.setModified(false);
    showFileName(recorder_.saveFileName());
    return true;
}

bool DocumentActions::saveValues(const QString& name, QString* error)
{
    const core::ValuesStore& values = recorder_.store().values();
    if (name != recorder_.saveFileName()) setSaveFileName(name);
    if (!autosaveFile_) return saved(core::saveValues(values, toPath(name)), error);
    // The program's own autosave file: only while it is still the file this run wrote.
    const core::WriteResult result = core::saveValues(values, toPath(name), *autosaveFile_);
    if (result.ok) autosaveFile_ = result.identity;
    return saved(result, error);
}

bool DocumentActions::onSave()
{
    // A previous version's file is never overwritten with the new format.
    if (isPreviousVersion(recorder_.saveFileName())) setSaveFileName({});
    if (recorder_.saveFileName().isEmpty() || saveFailed_) {
        const QString name =
            currentPrompts().saveFileName(window_, saveDialog(recorder_.saveFileName()));
        if (name.isEmpty()) return false;
        setSaveFileName(name);
    }
    QString error;
    if (saveValues(recorder_.saveFileName(), &error)) return true;
    showMessage(window_, QMessageBox::Warning,
                message(Message::SaveFailed) + QLatin1Char('\n') + error);
    return false;
}

void DocumentActions::onSaveAs()
{
    if (isPreviousVersion(recorder_.saveFileName())) setSaveFileName({});
    const QString name =
        currentPrompts().saveFileName(window_, saveDialog(recorder_.saveFileName()));
    if (name.isEmpty()) return;
    setSaveFileName(name);
    onSave();
}

void DocumentActions::onAutosaveTimeout()
{
    if (!recorder_.autosaveTimer()->isActive()) return;
    if (isPreviousVersion(recorder_.saveFileName())) setSaveFileName({});
    QString error;
    bool done = false;
    if (recorder_.saveFileName().isEmpty()) {
        const core::WriteResult result =
            core::saveValuesAsNew(recorder_.store().values(), dataFolder_, clock_.wallNow());
        if (result.ok) {
            setSaveFileName(fromPath(result.path));
            autosaveFile_ = result.identity;
        }
        done = saved(result, &error);
        saveFailed_ = false;  // no name of the user's failed
    } else {
        done = saveValues(recorder_.saveFileName(), &error);
    }
    if (!done) reportAutosaveFailure(error);
}

void DocumentActions::reportAutosaveFailure(const QString& error)
{
    const QString text = tr("Autosave failed: %1").arg(error);
    status_.setStatusText(StatusPanel::Transfer, text);
    if (autosaveFailureShown_) return;
    autosaveFailureShown_ = true;
    showMessage(window_, QMessageBox::Warning,
                message(Message::SaveFailed) + QLatin1Char('\n') + error);
}

void DocumentActions::keepOnSignal()
{
    if (!recorder_.modified()) return;
    // Never over the user's file, which nobody asked to replace, nor over any other.
    const core::WriteResult result =
        core::saveValuesAsNew(recorder_.store().values(), dataFolder_, clock_.wallNow());
    if (result.ok) {
        rescueFileName_ = fromPath(result.path);
        qInfo("QevGraph: the recording was kept in %s", result.path.c_str());
    } else {
        qWarning("QevGraph: the recording could not be kept: %s", result.error.c_str());
    }
}

void DocumentActions::onOpen()
{
    if (recorder_.isRecording()) return;
    if (recorder_.modified() &&
        currentPrompts().ask(window_, QMessageBox::Question, message(Message::OpenAnyway),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString name = currentPrompts().openFileName(
        window_, {tr("Open QEV data file"),
                  tr("QEV data files (*.qev);;Previous version files (*.csv);;All files (*)"),
                  QStringLiteral("csv"), recorder_.openFileName(), false});
    if (name.isEmpty()) return;
    recorder_.setOpenFileName(name);

    recorder_.clear();
    core::Recording& store = recorder_.store();
    const bool previous = isPreviousVersion(name);
    if (previous)
        showMessage(window_, QMessageBox::Information, message(Message::PreviousVersionFile));
    core::LoadResult result;
    {
        ProgressDisplay progress(progress_, progressShown_);
        result = core::loadDataFile(toPath(name), store.timeOrigin(), clock_.wallNow(),
                                    store.values(), recorder_.loadSink(), progress.callback());
    }

    const QString failure = loadFailure(result, name);
    if (!failure.isEmpty()) {
        // Nothing of the file stays, nor its name: a later Save must not replace the file
        // with an empty recording.
        recorder_.clear();
        recorder_.finishLoad();
        recorder_.setModified(false);
        recorder_.forgetFileNames();
        showMessage(window_, QMessageBox::Warning, failure);
        return;
    }

    if (previous && result.ok()) store.setTimeBase(result.timeOrigin, result.segmentStart);
    recorder_.finishLoad();
    recorder_.setModified(false);
    showFileName(name);
    setSaveFileName(name);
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

void DocumentActions::onExport()
{
    const QString name =
        currentPrompts().saveFileName(window_, {tr("Plot export"),
                                                tr("CSV files (*.csv);;All files (*)"),
                                                QStringLiteral("csv"),
                                                {},
                                                true});
    if (name.isEmpty()) return;
    core::WriteResult result;
    {
        ProgressDisplay progress(progress_, progressShown_);
        result = core::exportValues(recorder_.store().values(), toPath(name),
                                    core::localFormat().decimalSeparator, progress.callback());
    }
    if (!result.ok)
        showMessage(window_, QMessageBox::Warning,
                    message(Message::ExportFailed) + QLatin1Char('\n') +
                        QString::fromLocal8Bit(result.error.c_str()));
}
