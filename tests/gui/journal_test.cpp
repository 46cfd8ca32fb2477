// The recording's journal in the main window: it follows the recording and goes when nothing
// is unsaved; the recovery question at the next start and its answers; two windows never take
// the same journal; a cut last line; a full disk while journaling; autosave written on a
// worker thread; --record; and the real program killed with SIGKILL while recording.
#include <QProcess>
#include <QTest>

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chart/chart_plot.h"
#include "core/journal.h"
#include "file_size_limit.h"
#include "gui_fixture.h"

using namespace gui_test;

namespace {

const core::Measurement example{{21.5432f, 108.41234f, 21.6001f, 108.43567f}};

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
    void autosaveIsWrittenOnAWorkerThread();
    void recordOptionStartsWhenAThermometerIsSelected();
    void killedProgramLosesNoSample();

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
        recorder().recordSample(example);
    }
    std::string valuesText() const { return recorder().store().values().text(); }
    std::string journalText() const
    {
        return recorder().journal() ? readFile(recorder().journal()->path()) : std::string();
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

    core::ManualClock clock_;
};

void JournalTest::journalFollowsTheRecordingUntilSaved()
{
    MainWindow& w = recordingWindow();
    QVERIFY(recorder().journal());
    const auto journal = recorder().journal()->path();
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
    QVERIFY(!recorder().journal());
    QVERIFY(filesIn(recovery()).empty());

    // Recording again starts a journal holding everything; a normal end removes it.
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    sample();
    QCOMPARE(journalText(), valuesText());
    QCOMPARE(filesIn(recovery()).size(), std::size_t{1});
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
            QVERIFY(recorder().modified());
            QVERIFY(recorder().saveFileName().isEmpty());
            QCOMPARE(w.windowTitle(), MainWindow::caption);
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
    QVERIFY(second.recorder().store().values().empty());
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
    QCOMPARE(recorder().store().values().lineCount(), std::size_t{201});
    QCOMPARE(points(0), 200);
    // What the journal holds are whole lines, all of them the recording's.
    const std::string journal = journalText();
    QVERIFY(!journal.empty() && journal.size() <= 4096);
    QCOMPARE(valuesText().substr(0, journal.size()), journal);
    for (int i = 0; i < 10; ++i) sample();
    QCOMPARE(prompts_.boxes.size(), 1);
}

// The window's thread only starts an autosave: the file is written on a worker thread, and its
// result (the name, modified) arrives through the event loop.
void JournalTest::autosaveIsWrittenOnAWorkerThread()
{
    MainWindow& w = recordingWindow("Autosave=1\n");
    for (int i = 0; i < 1000; ++i) sample();
    w.documents().onAutosaveTimeout();
    QVERIFY(w.documents().autosaveRunning());
    QVERIFY(recorder().modified());  // not before the event loop ran
    QVERIFY(recorder().saveFileName().isEmpty());
    QTRY_VERIFY(!w.documents().autosaveRunning());
    const auto file = folder_->path() / core::autosaveName(clock_.wallNow());
    QCOMPARE(recorder().saveFileName(), nameOf(file));
    QCOMPARE(readFile(file), valuesText());
    QVERIFY(!recorder().modified());

    // A sample during the write is not in the file: still modified.
    sample();
    const std::string before = valuesText();
    w.documents().onAutosaveTimeout();
    sample();
    QTRY_VERIFY(!w.documents().autosaveRunning());
    QCOMPARE(readFile(file), before);
    QVERIFY(recorder().modified());

    // A Save waits for a running autosave, then writes everything.
    w.documents().onAutosaveTimeout();
    QVERIFY(w.documents().onSave());
    QVERIFY(!w.documents().autosaveRunning());
    QCOMPARE(readFile(file), valuesText());
    QVERIFY(!recorder().modified());
}

void JournalTest::recordOptionStartsWhenAThermometerIsSelected()
{
    // A thermometer is there at the start.
    folder_->writeIni("[App]\nPollTime=3600\n");
    plug(L"QEV00417");
    openWindow(clock_).launch(true);
    QVERIFY(recording());
    QVERIFY(recorder().journal());
    finish();
    start();

    // None yet: recording starts once one is plugged in and selected.
    folder_->writeIni("[App]\nPollTime=3600\n");
    openWindow(clock_).launch(true);
    QVERIFY(!recording());
    plug(L"QEV00418");
    QTRY_VERIFY_WITH_TIMEOUT(recording(), deadlineMs);
    finish();
    start();

    // After a crash, the recording goes on from the journal without a question.
    const std::string text = crashWhileRecording();
    prompts_.clear();
    openWindow(clock_).launch(true);
    QVERIFY(prompts_.boxes.isEmpty());
    QVERIFY(recording());
    QCOMPARE(valuesText().substr(0, text.size()), text);
    QCOMPARE(filesIn(recovery()).size(), std::size_t{1});  // the new journal holds it all
    QCOMPARE(journalText(), valuesText());
    QVERIFY(recorder().modified());
}

// The real program, recording unattended, killed with SIGKILL: the journal holds every sample
// line it had written, and the next start recovers them all.
void JournalTest::killedProgramLosesNoSample()
{
    // The program's folder is where its executable is: a link to it in the test's folder.
    const auto program = folder_->path() / "QevGraph";
    std::error_code error;
    std::filesystem::create_hard_link(QEV_GRAPH_BINARY, program, error);
    if (error) std::filesystem::copy_file(QEV_GRAPH_BINARY, program);
    folder_->writeIni("[App]\nPollTime=1\n");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QEV_SIM_LATENCY"), QStringLiteral("0"));
    environment.remove(QStringLiteral("QEV_SIM_DEVICES"));  // one thermometer
    // The copy finds the libraries beside the build's program no longer.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(QEV_GRAPH_LIBRARIES));
    child.setProcessEnvironment(environment);
    child.start(nameOf(program), {QStringLiteral("--simulate"), QStringLiteral("--record")});
    QVERIFY(child.waitForStarted(deadlineMs));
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

QTEST_MAIN(JournalTest)
#include "journal_test.moc"
