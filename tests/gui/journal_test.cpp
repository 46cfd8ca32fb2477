// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's journal in the main window: it follows the recording and goes when nothing
// is unsaved; the recovery question at the next start and its answers; two windows never take
// the same journal; a cut last line; a full disk while journaling; autosave written on a
// worker thread; --record, with every start-up problem and no box; a recovered recording
// shown as unsaved, with its earlier name; and the real program killed with SIGKILL while
// recording, and ended by a signal while its start-up question is open.
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/files/journal.h"
#include "file_size_limit.h"
#include "gui_fixture.h"
#include "pages/chart/chart_plot.h"

using namespace gui_test;

namespace {

const core::Measurement example{{21.5432f, 108.41234f, 21.6001f, 108.43567f}};
// QevGraph --record.
const StartOptions unattended{true, {}};

QString nameOf(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The files in `folder` (none when it does not exist).
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files.push_back(entry.path());
    return files;
}

// The journals in `folder` (their side files left out).
std::vector<std::filesystem::path> journalsIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> journals;
    for (const auto& path : filesIn(folder))
        if (path.extension() == ".qev") journals.push_back(path);
    return journals;
}

// Sample lines of a .qev text (neither empty nor headers), complete lines only.
int sampleLines(const std::string& text)
{
    int count = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        if (end > start && text[start] != '>') ++count;
    return count;
}

}  // namespace

class JournalTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init()
    {
        start();
        clock_ = core::ManualClock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 100);
    }
    void cleanup() { finish(); }

    void journalFollowsTheRecordingUntilSaved();
    void recoveryQuestionAndItsAnswers();
    void twoWindowsNeverTakeTheSameJournal();
    void cutLastLineRecoversTheCompleteLines();
    void fullDiskWhileJournalingIsToldOnce();
    void fullDiskOpensOneBox();
    void recordingDoesNotWaitForTheJournalsBox();
    void autosaveIsWrittenOnAWorkerThread();
    void recordOptionStartsWhenAThermometerIsSelected();
    void unattendedStartWaitsForNobody();
    void unattendedStartAdoptsTheMostSamples();
    void recoveredRecordingOffersItsEarlierName();
    void killedProgramLosesNoSample();
    void signalDuringTheStartUpQuestionEndsTheProgram();

private:
    std::filesystem::path recovery() const { return core::recoveryFolder(folder_->path()); }
    MainWindow& recordingWindow(const std::string& ini = {})
    {
        folder_->writeIni("[App]\nPollTime=3600\n" + ini);
        if (thermometers_.empty()) plug(L"QEV00417");
        MainWindow& w = openWindow(clock_);
        w.show();
        w.launch();
        QTest::mouseClick(recordButton(), Qt::LeftButton);
        return w;
    }
    void sample()
    {
        clock_.advance(1);
        document().recordSample(example);
    }
    std::string valuesText() const { return document().recording().lines().text(); }
    std::string journalText() const
    {
        return document().journal() ? readFile(document().journal()->path()) : std::string();
    }
    // Records three samples and ends the window without closing it, as a crash would: the
    // journal stays. Returns what was recorded.
    std::string crashWhileRecording()
    {
        recordingWindow();
        for (int i = 0; i < 3; ++i) sample();
        const std::string text = valuesText();
        window_.reset();
        return text;
    }
    int points(int series) const { return int(chart().plot()->pointCount(series)); }
    // The debug trace the window writes with [Log] DBG=1.
    std::string traceText() const
    {
        for (const auto& path : filesIn(folder_->path()))
            if (path.extension() == ".log") return readFile(path);
        return {};
    }
    // The real program, started in the test's folder (a link to it there: its folder is where
    // it keeps qev.ini and its data).
    void startProgram(QProcess& child, const QStringList& arguments)
    {
        const auto program = folder_->path() / "QevGraph";
        std::error_code error;
        std::filesystem::create_hard_link(QEV_GRAPH_BINARY, program, error);
        if (error) std::filesystem::copy_file(QEV_GRAPH_BINARY, program);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QEV_SIM_LATENCY"), QStringLiteral("0"));
        environment.remove(QStringLiteral("QEV_SIM_DEVICES"));  // one thermometer
        // The copy finds the libraries beside the build's program no longer.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(QEV_GRAPH_LIBRARIES));
        child.setProcessEnvironment(environment);
        child.start(nameOf(program), arguments);
        QVERIFY(child.waitForStarted(deadlineMs));
    }

    core::ManualClock clock_;
};

void JournalTest::journalFollowsTheRecordingUntilSaved()
{
    MainWindow& w = recordingWindow();
    QVERIFY(document().journal());
    const auto journal = document().journal()->path();
    QCOMPARE(journal.parent_path(), recovery());
    QCOMPARE(readFile(journal), valuesText());  // the segment header
    sample();
    sample();
    QCOMPARE(readFile(journal), valuesText());

    // A save while recording keeps it (more comes); a pause and a restart go on in it.
    const auto file = folder_->path() / "run.qev";
    prompts_.fileAnswers = {nameOf(file)};
    QVERIFY(w.documents().onSave());
    QVERIFY(std::filesystem::exists(journal));
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    sample();
    QCOMPARE(readFile(journal), valuesText());

    // Stopped and saved: nothing is unsaved, the journal goes.
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    QVERIFY(std::filesystem::exists(journal));
    QVERIFY(w.documents().onSave());
    QVERIFY(!document().journal());
    QVERIFY(filesIn(recovery()).empty());

    // Recording again starts a journal holding everything; a normal end removes it.
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    sample();
    QCOMPARE(journalText(), valuesText());
    QCOMPARE(journalsIn(recovery()).size(), std::size_t{1});
    prompts_.answers = {QMessageBox::No};
    QVERIFY(w.close());
    QVERIFY(filesIn(recovery()).empty());
}

// Yes opens the recording unsaved and without a name; No keeps the journal for the next start;
// Delete removes it.
void JournalTest::recoveryQuestionAndItsAnswers()
{
    const QMessageBox::StandardButton answers[] = {QMessageBox::Yes, QMessageBox::No,
                                                   QMessageBox::Discard};
    for (const auto answer : answers) {
        const std::string text = crashWhileRecording();
        prompts_.clear();
        prompts_.answers = {answer};
        MainWindow& w = openWindow(clock_);
        w.launch();
        QCOMPARE(prompts_.boxes.size(), 1);
        // When it began: its segment header's time.
        QCOMPARE(prompts_.boxes[0].text,
                 QStringLiteral("A recording from %1 (3 samples) was not saved. Recover it?")
                     .arg(QString::fromStdString(text.substr(1, 19))));
        QCOMPARE(prompts_.boxes[0].buttons,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard);
        const auto journals = filesIn(recovery());
        if (answer == QMessageBox::Yes) {
            QCOMPARE(valuesText(), text);
            QCOMPARE(points(0), 3);
            QCOMPARE(points(3), 3);
            QVERIFY(document().modified());
            QVERIFY(window_->documents().saveFileName().isEmpty());
            // Unsaved, and says so.
            QCOMPARE(w.windowTitle(), MainWindow::caption + QStringLiteral(" [recovered*]"));
            QCOMPARE(journals.size(), std::size_t{1});  // until saved
            const auto file = folder_->path() / "recovered.qev";
            prompts_.fileAnswers = {nameOf(file)};
            QVERIFY(w.documents().onSave());
            QCOMPARE(readFile(file), text);
            QVERIFY(filesIn(recovery()).empty());
        } else if (answer == QMessageBox::No) {
            QVERIFY(valuesText().empty());
            QCOMPARE(journals.size(), std::size_t{1});
            QCOMPARE(readFile(journals[0]), text);
            window_.reset();
            prompts_.clear();
            openWindow(clock_).launch();  // asked again
            QCOMPARE(prompts_.boxes.size(), 1);
        } else {
            QVERIFY(valuesText().empty());
            QVERIFY(journals.empty());
        }
        finish();
        start();
    }
}

// A journal held by a running window is no orphan: another window does not offer it.
void JournalTest::twoWindowsNeverTakeTheSameJournal()
{
    recordingWindow();
    sample();
    MainWindow second(folder_->path(), clock_);
    second.launch();
    QVERIFY(prompts_.boxes.isEmpty());
    QVERIFY(second.document().recording().lines().empty());
}

// A power cut in the middle of a line: every complete line comes back, and the user is told
// the last one was cut.
void JournalTest::cutLastLineRecoversTheCompleteLines()
{
    const std::string complete =
        ">14/12/2026 09:30:06\r\n1;00:00:01;   21.5432; 108.41234;   "
        "21.6001; 108.43567\r\n";
    std::filesystem::create_directories(recovery());
    writeFile(recovery() / "journal-20261214-093006-1.qev", complete + "2;00:00:02;   21.54");
    prompts_.answers = {QMessageBox::Yes};
    openWindow(clock_).launch();
    QCOMPARE(prompts_.boxes.size(), 2);
    QVERIFY(prompts_.boxes[0].text.contains(QStringLiteral("(1 samples)")));
    QVERIFY(prompts_.boxes[1].text.contains(QStringLiteral("cut off")));
    QCOMPARE(valuesText(), complete);
}

// A full disk stops the journal: the user is told once, recording goes on.
void JournalTest::fullDiskWhileJournalingIsToldOnce()
{
    MainWindow& w = recordingWindow();
    {
        const FileSizeLimit fullDisk(4096);
        QVERIFY(fullDisk.active());
        for (int i = 0; i < 200; ++i) sample();
    }
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(prompts_.boxes[0].text.startsWith(QStringLiteral("The recording can no longer be")));
    QVERIFY(w.statusText(StatusPanel::Transfer)
                .startsWith(QStringLiteral("Recovery journal failed: ")));
    QVERIFY(recording());
    QCOMPARE(document().recording().lines().lineCount(), std::size_t{201});
    QCOMPARE(points(0), 200);
    // What the journal holds are whole lines, all of them the recording's.
    const std::string journal = journalText();
    QVERIFY(!journal.empty() && journal.size() <= 4096);
    QCOMPARE(valuesText().substr(0, journal.size()), journal);
    for (int i = 0; i < 10; ++i) sample();
    QCOMPARE(prompts_.boxes.size(), 1);
}

// A full disk fails the journal and the autosave alike: one box says so, the autosave's text
// goes to the status bar.
void JournalTest::fullDiskOpensOneBox()
{
    MainWindow& w = recordingWindow("Autosave=1\n");
    {
        const FileSizeLimit fullDisk(4096);
        QVERIFY(fullDisk.active());
        for (int i = 0; i < 200; ++i) sample();
        w.documents().onAutosaveTimeout();
        w.documents().finishAutosave();
    }
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(prompts_.boxes[0].text.startsWith(QStringLiteral("The recording can no longer be")));
    QVERIFY(w.statusText(StatusPanel::Transfer).startsWith(QStringLiteral("Autosave failed: ")));
    QVERIFY(document().modified());

    // Once a save succeeds, the next failure may open its box again.
    const auto file = folder_->path() / "run.qev";
    prompts_.fileAnswers = {nameOf(file)};
    QVERIFY(w.documents().onSave());
    {
        const FileSizeLimit fullDisk(4096);
        sample();
        w.documents().onAutosaveTimeout();
        w.documents().finishAutosave();
    }
    QCOMPARE(prompts_.boxes.size(), 2);
    QVERIFY(prompts_.boxes[1].text.startsWith(QStringLiteral("Failed to safe file\n")));
}

// Recording is on before the journal that cannot be made says so: the box (with its own
// event loop) does not hold up the samples.
void JournalTest::recordingDoesNotWaitForTheJournalsBox()
{
    writeFile(recovery(), "not a folder");
    folder_->writeIni("[App]\nPollTime=3600\n");
    plug(L"QEV00417");
    MainWindow& w = openWindow(clock_);
    w.show();
    w.launch();
    bool pollingDuringTheBox = false;
    prompts_.onAsk = [&] { pollingDuringTheBox = acquisition().pollTimer()->isActive(); };
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(prompts_.boxes[0].text.startsWith(QStringLiteral("The recording can no longer be")));
    QVERIFY(pollingDuringTheBox);
    QVERIFY(recording());
}

// The window's thread only starts an autosave: the file is written on a worker thread, and its
// result (the name, modified) arrives through the event loop.
void JournalTest::autosaveIsWrittenOnAWorkerThread()
{
    MainWindow& w = recordingWindow("Autosave=1\n");
    for (int i = 0; i < 1000; ++i) sample();
    w.documents().onAutosaveTimeout();
    QVERIFY(w.documents().autosaveRunning());
    QVERIFY(document().modified());  // not before the event loop ran
    QVERIFY(window_->documents().saveFileName().isEmpty());
    QTRY_VERIFY(!w.documents().autosaveRunning());
    const auto file = folder_->path() / core::autosaveName(clock_.wallNow());
    QCOMPARE(window_->documents().saveFileName(), nameOf(file));
    QCOMPARE(readFile(file), valuesText());
    QVERIFY(!document().modified());

    // A sample during the write is not in the file: still modified.
    sample();
    const std::string before = valuesText();
    w.documents().onAutosaveTimeout();
    sample();
    QTRY_VERIFY(!w.documents().autosaveRunning());
    QCOMPARE(readFile(file), before);
    QVERIFY(document().modified());

    // A Save waits for a running autosave, then writes everything.
    w.documents().onAutosaveTimeout();
    QVERIFY(w.documents().onSave());
    QVERIFY(!w.documents().autosaveRunning());
    QCOMPARE(readFile(file), valuesText());
    QVERIFY(!document().modified());
}

void JournalTest::recordOptionStartsWhenAThermometerIsSelected()
{
    // A thermometer is there at the start.
    folder_->writeIni("[App]\nPollTime=3600\n");
    plug(L"QEV00417");
    openWindow(clock_).launch(unattended);
    QVERIFY(recording());
    QVERIFY(document().journal());
    finish();
    start();

    // None yet: recording starts once one is plugged in and selected.
    folder_->writeIni("[App]\nPollTime=3600\n");
    openWindow(clock_).launch(unattended);
    QVERIFY(!recording());
    plug(L"QEV00418");
    QTRY_VERIFY_WITH_TIMEOUT(recording(), deadlineMs);
    finish();
    start();

    // After a crash, the recording goes on from the journal without a question.
    const std::string text = crashWhileRecording();
    prompts_.clear();
    openWindow(clock_).launch(unattended);
    QVERIFY(prompts_.boxes.isEmpty());
    QVERIFY(recording());
    QCOMPARE(valuesText().substr(0, text.size()), text);
    QCOMPARE(filesIn(recovery()).size(), std::size_t{1});  // the new journal holds it all
    QCOMPARE(journalText(), valuesText());
    QVERIFY(document().modified());
}

// QevGraph --record: nothing at start-up waits for a person. Whatever the recovery folder
// holds, no box opens, the problem is in the status bar and in the trace, and the poll timer
// runs once launch has returned, so that the first sample comes one poll period after.
void JournalTest::unattendedStartWaitsForNobody()
{
    const std::string complete =
        ">14/12/2026 09:30:06\r\n1;00:00:01;   21.5432; 108.41234;   "
        "21.6001; 108.43567\r\n";
    const std::string journalName = "journal-20261214-093006-1.qev";
    enum class Setup {
        CutJournal,
        UnreadableJournal,
        FullDisk,
        ReadOnlyFolder,
        FolderIsFile,
        FolderIsLink
    };
    const struct
    {
        const char* what;
        Setup setup;
        const char* status;  // the start of the Transfer panel's text
        bool recovered;
    } cases[] = {
        {"a cut journal", Setup::CutJournal, "The last line of the recording was cut off", true},
        {"an unreadable journal", Setup::UnreadableJournal, "The recording in ", false},
        {"a full disk", Setup::FullDisk, "Recovery journal failed: ", false},
        {"a read-only folder", Setup::ReadOnlyFolder, "Recovery journal failed: ", false},
        {"recovery/ a file", Setup::FolderIsFile, "Recovery journal failed: ", false},
        {"recovery/ a link", Setup::FolderIsLink, "Recovery journal failed: ", false},
    };
    for (const auto& c : cases) {
        // A read-only folder does not stop root.
        if (c.setup == Setup::ReadOnlyFolder && ::geteuid() == 0) continue;
        folder_->writeIni("[App]\nPollTime=1\n[Log]\nDBG=1\n");
        plug(L"QEV00417");
        switch (c.setup) {
            case Setup::CutJournal:
                std::filesystem::create_directories(recovery());
                writeFile(recovery() / journalName, complete + "2;00:00:02;   21.54");
                break;
            case Setup::UnreadableJournal:
                std::filesystem::create_directories(recovery());
                writeFile(recovery() / journalName,
                          "\x7f"
                          "ELF;\x01\x02\r\n");
                break;
            case Setup::ReadOnlyFolder:
                std::filesystem::create_directories(recovery());
                ::chmod(recovery().c_str(), 0500);
                break;
            case Setup::FolderIsFile:
                writeFile(recovery(), "not a folder");
                break;
            case Setup::FolderIsLink:
                std::filesystem::create_directories(folder_->path() / "elsewhere");
                std::filesystem::create_directory_symlink(folder_->path() / "elsewhere",
                                                          recovery());
                break;
            case Setup::FullDisk:
                break;
        }
        MainWindow& w = openWindow(clock_);
        w.show();
        {
            std::optional<FileSizeLimit> fullDisk;
            if (c.setup == Setup::FullDisk) fullDisk.emplace(16);
            w.launch(unattended);
        }
        QVERIFY2(prompts_.boxes.isEmpty(), c.what);
        QVERIFY2(recording() && acquisition().pollTimer()->isActive(), c.what);
        QVERIFY2(acquisition().pollTimer()->remainingTime() <= 1000, c.what);
        const QString status = w.statusText(StatusPanel::Transfer);
        QVERIFY2(status.startsWith(QLatin1String(c.status)), qPrintable(status));
        if (c.setup != Setup::FullDisk)
            QVERIFY2(traceText().find(c.status) != std::string::npos, c.what);
        if (c.recovered) {
            QCOMPARE(valuesText().substr(0, complete.size()), complete);
        } else if (c.setup == Setup::UnreadableJournal) {
            QVERIFY2(readFile(recovery() / journalName).starts_with("\x7f"), "kept on disk");
        }
        if (c.setup == Setup::FullDisk) {
            // The first sample, one poll period after the start.
            const std::size_t lines = document().recording().lines().lineCount();
            QTRY_VERIFY_WITH_TIMEOUT(document().recording().lines().lineCount() > lines,
                                     deadlineMs);
        }
        ::chmod(recovery().c_str(), 0700);
        finish();
        start();
    }
}

// --record after kills: the journal with the most samples is recovered and goes on (no copy);
// the others stay for a start that asks, and the status bar says so.
void JournalTest::unattendedStartAdoptsTheMostSamples()
{
    const std::string header = ">14/12/2026 09:30:06\r\n";
    const std::string line = "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n";
    std::filesystem::create_directories(recovery());
    const auto older = recovery() / "journal-20261214-093006-1.qev";
    const auto fuller = recovery() / "journal-20261214-093007-2.qev";
    writeFile(older, header + line);
    writeFile(fuller, header + line + line + line);
    folder_->writeIni("[App]\nPollTime=3600\n");
    plug(L"QEV00417");
    MainWindow& w = openWindow(clock_);
    w.launch(unattended);
    QVERIFY(prompts_.boxes.isEmpty());
    QVERIFY(recording());
    QCOMPARE(valuesText().substr(0, header.size() + 3 * line.size()), header + line + line + line);
    QVERIFY(document().journal());
    QCOMPARE(document().journal()->path(), fuller);  // continued, not copied
    QCOMPARE(journalText(), valuesText());
    QCOMPARE(readFile(older), header + line);
    QCOMPARE(journalsIn(recovery()).size(), std::size_t{2});
    QCOMPARE(w.statusText(StatusPanel::Transfer),
             QStringLiteral("Unsaved recordings still in %1: 1 (a start without --record offers "
                            "them).")
                 .arg(nameOf(recovery())));
    finish();
    start();

    // The next start with a question offers the one left.
    std::filesystem::create_directories(recovery());
    writeFile(recovery() / older.filename(), header + line);
    openWindow(clock_).launch();
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(prompts_.boxes[0].text.contains(QStringLiteral("(1 samples)")));
}

// A recovered recording is unsaved in the caption, and Save offers the file it was last saved
// to, which the journal kept beside itself, also across a second crash.
void JournalTest::recoveredRecordingOffersItsEarlierName()
{
    MainWindow& first = recordingWindow();
    sample();
    const auto file = folder_->path() / "run 1.qev";
    prompts_.fileAnswers = {nameOf(file)};
    QVERIFY(first.documents().onSave());
    const std::string saved = readFile(file);
    sample();
    const std::string text = valuesText();
    window_.reset();  // a crash

    // Unattended: recovered, recorded on, and killed again.
    prompts_.clear();
    openWindow(clock_).launch(unattended);
    QVERIFY(recording());
    QCOMPARE(window_->windowTitle(),
             MainWindow::caption + QStringLiteral(" [recovered from %1*]").arg(nameOf(file)));
    sample();
    const std::string more = valuesText();
    QCOMPARE(more.substr(0, text.size()), text);
    window_.reset();

    prompts_.clear();
    prompts_.answers = {QMessageBox::Yes};
    MainWindow& w = openWindow(clock_);
    w.launch();
    QCOMPARE(valuesText(), more);
    QCOMPARE(w.windowTitle(),
             MainWindow::caption + QStringLiteral(" [recovered from %1*]").arg(nameOf(file)));
    QVERIFY(!w.documents().onSave());  // the dialog, cancelled
    QCOMPARE(prompts_.dialogs.size(), 1);
    QCOMPARE(prompts_.dialogs[0].fileName, nameOf(file));
    QCOMPARE(readFile(file), saved);  // nothing replaced it without asking
    // The caption follows the language.
    const int languagePanel = w.mainStatusBar()->panelRect(StatusPanel::Language).center().x();
    w.onStatusBarClicked(languagePanel);
    QCOMPARE(w.windowTitle(),
             MainWindow::caption + QStringLiteral(" [восстановлено из %1*]").arg(nameOf(file)));
    w.onStatusBarClicked(languagePanel);
    prompts_.fileAnswers = {nameOf(file)};
    QVERIFY(w.documents().onSave());
    QCOMPARE(readFile(file), more);
    QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(file) + "]");
    QVERIFY(journalsIn(recovery()).empty());
}

// The real program, recording unattended, killed with SIGKILL: the journal holds every sample
// line it had written, and the next start recovers them all.
void JournalTest::killedProgramLosesNoSample()
{
    folder_->writeIni("[App]\nPollTime=1\n");
    QProcess child;
    startProgram(child, {QStringLiteral("--simulate"), QStringLiteral("--record")});
    std::string written;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto files = filesIn(recovery());
            written = files.size() == 1 ? readFile(files[0]) : std::string();
            return sampleLines(written) >= 3;
        }(),
        4 * deadlineMs);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(deadlineMs));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const auto files = filesIn(recovery());
    QCOMPARE(files.size(), std::size_t{1});
    const std::string journal = readFile(files[0]);
    QCOMPARE(journal.substr(0, written.size()), written);  // nothing written was lost
    QVERIFY(journal.size() >= 2 && journal.substr(journal.size() - 2) == "\r\n");
    const int samples = sampleLines(journal);

    prompts_.answers = {QMessageBox::Yes};
    openWindow(clock_).launch();
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(prompts_.boxes[0].text.contains(QStringLiteral("(%1 samples)").arg(samples)));
    QCOMPARE(valuesText(), journal);
    QCOMPARE(points(0), samples);  // the virtual thermometer gives every channel a value
}

// SIGTERM, SIGHUP or SIGINT while the start-up question is open (a box with its own event
// loop): the program ends as it does without a box, settings written, and the journal it was
// asked about stays for the next start.
void JournalTest::signalDuringTheStartUpQuestionEndsTheProgram()
{
    const std::string text =
        ">14/12/2026 09:30:06\r\n1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n";
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        folder_->writeIni("[App]\nPollTime=1\n");
        std::filesystem::create_directories(recovery());
        const auto journal = recovery() / "journal-20261214-093006-1.qev";
        writeFile(journal, text);
        QProcess child;
        startProgram(child, {QStringLiteral("--simulate")});
        // The question is open while the program holds the journal.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
                const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
                if (fd >= 0) ::close(fd);
                return held;
            }(),
            4 * deadlineMs);
        ::kill(static_cast<pid_t>(child.processId()), signal);
        const bool ended = child.waitForFinished(deadlineMs);
        if (!ended) child.kill();
        QVERIFY2(ended, qPrintable(QString::number(signal)));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(readFile(journal), text);
        QVERIFY(folder_->readIni().find("[MainFrm]") != std::string::npos);
        finish();
        start();
    }
}

QTEST_MAIN(JournalTest)
#include "journal_test.moc"
