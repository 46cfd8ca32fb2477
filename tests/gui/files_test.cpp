// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's data files: save and the caption, autosave, open (.qev and both layouts of
// the previous version's .csv files, errors), export with the user's decimal separator, and
// saving from the close query.
#include <QAction>
#include <QProgressBar>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "channel_points.h"
#include "core/base/numbers.h"
#include "core/recording/recording.h"
#include "ended_process.h"
#include "file_size_limit.h"
#include "gui_fixture.h"
#include "pages/chart/chart_plot.h"
#include "process_signals.h"

using namespace gui_test;

namespace {

const std::filesystem::path dataDir = QEV_TEST_DATA;
const core::Measurement example{{21.5432f, 108.41234f, 21.6001f, 108.43567f}};
const std::string exampleLine = "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567";

QString nameOf(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

}  // namespace

class FilesTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init()
    {
        start();
        clock_ = core::ManualClock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 100);
    }
    void cleanup() { finish(); }

    void saveThenRecordMarksTheCaption();
    void failedSaveKeepsStateAndSays();
    void previousVersionFileIsNeverOverwritten();
    void writeProtectedFilesAreKept();
    void autosaveWithoutNameChoosesOne();
    void openFiles();
    void openAsksWhenModified();
    void previousVersionFileWithoutSamplesSaysWhy();
    void exportWithTheUsersDecimalSeparator();
    void closeQueryYesSaves();
    void closeQueryKeepsTheWindowUnlessSaved();
    void signalsEndWithoutAQuestionAndKeepTheRecording();
    void signalWhileABoxIsOpenKeepsTheRecording();
    void writeBeyondTheFileSizeLimitFailsLikeAFullDisk();
    void temporariesOfKilledRunsGoAtTheNextStart();
    void fileOnTheCommandLineIsOpened();

private:
    // The window with a virtual thermometer, recording with explicit samples (the poll timer's
    // period is an hour). `ini` follows the [App] section's first line.
    MainWindow& recordingWindow(const std::string& ini = {})
    {
        folder_->writeIni("[App]\nPollTime=3600\n" + ini);
        plug(L"QEV00417");
        MainWindow& w = openWindow(clock_);
        w.show();
        QTest::mouseClick(recordButton(), Qt::LeftButton);
        return w;
    }
    void sample()
    {
        clock_.advance(1);
        document().recordSample(example);
    }
    std::string valuesText() const { return document().recording().lines().text(); }
    // An autosave tick, waiting for the file written on the worker thread.
    void autosave()
    {
        window_->documents().onAutosaveTimeout();
        window_->documents().finishAutosave();
    }
    // Save, an autosave and an export to `file` all fail, each saying so once; the autosave
    // also in panel 1.
    void saveAutosaveAndExportFail(const std::filesystem::path& file)
    {
        const qsizetype before = prompts_.boxes.size();
        QVERIFY(!window_->documents().onSave());
        autosave();
        QVERIFY(window_->statusText(StatusPanel::Transfer)
                    .startsWith(QStringLiteral("Autosave failed: ")));
        prompts_.fileAnswers = {nameOf(file)};
        window_->documents().onExport();
        const QStringList texts = prompts_.texts().mid(before);
        QCOMPARE(texts.size(), 3);
        QVERIFY(texts[0].startsWith(QStringLiteral("Failed to safe file\n")));
        QVERIFY(texts[1].startsWith(QStringLiteral("Failed to safe file\n")));
        QVERIFY(texts[2].startsWith(QStringLiteral("Failed to export\n")));
    }
    int points(int series) const { return int(chart().plot()->pointCount(series)); }
    QAction* action(const char* name) const { return window_->findChild<QAction*>(name); }

    core::ManualClock clock_;
};

void FilesTest::saveThenRecordMarksTheCaption()
{
    MainWindow& w = recordingWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    sample();
    const auto file = folder_->path() / "run1.qev";
    prompts_.fileAnswers = {nameOf(file)};
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(prompts_.dialogs.size(), 1);
    QCOMPARE(prompts_.dialogs[0].title, QStringLiteral("Save QEV data to file"));
    QCOMPARE(prompts_.dialogs[0].filter, QStringLiteral("QEV data files (*.qev);;All files (*)"));
    QCOMPARE(prompts_.dialogs[0].defaultSuffix, QStringLiteral("qev"));
    QVERIFY(prompts_.dialogs[0].confirmOverwrite);
    QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(file) + "]");
    QVERIFY(!w.document().modified());
    QCOMPARE(readFile(file), valuesText());

    sample();
    QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(file) + "*]");
    QVERIFY(w.document().modified());
    sample();  // one "*" only
    QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(file) + "*]");

    // The next save goes to the same file without asking.
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(prompts_.dialogs.size(), 1);
    QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(file) + "]");
    QCOMPARE(readFile(file), valuesText());

    // Save as: the dialog is pre-filled with the current name.
    const auto other = folder_->path() / "run2.qev";
    prompts_.fileAnswers = {nameOf(other)};
    action("SaveGraphAction")->trigger();
    QCOMPARE(prompts_.dialogs.size(), 2);
    QCOMPARE(prompts_.dialogs[1].fileName, nameOf(file));
    QCOMPARE(w.documents().saveFileName(), nameOf(other));
    QCOMPARE(readFile(other), valuesText());
}

// A save that fails (here: the disk is full) says so, keeps the state, and never destroys
// the file it was to replace, whichever way it was asked for. An autosave failure shows in
// the status bar every time and in a message once; the next Save asks for a name.
void FilesTest::failedSaveKeepsStateAndSays()
{
    MainWindow& w = recordingWindow("Autosave=1\n");
    sample();
    const auto file = folder_->path() / "kept.qev";
    prompts_.fileAnswers = {nameOf(file)};
    w.documents().onSave();
    const std::string saved = readFile(file);
    for (int i = 0; i < 200; ++i) sample();  // well beyond the size limit below
    const QString title = w.windowTitle();

    {
        const FileSizeLimit fullDisk(4096);
        QVERIFY(fullDisk.active());
        saveAutosaveAndExportFail(file);
        w.setStatusText(StatusPanel::Transfer, {});
        autosave();  // shown in the status bar only
        QVERIFY(
            w.statusText(StatusPanel::Transfer).startsWith(QStringLiteral("Autosave failed: ")));
    }
    QCOMPARE(prompts_.texts().size(), 3);
    QCOMPARE(readFile(file), saved);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder_->path()), {}),
             3);  // qev.ini, kept.qev and recovery/: no temporary file left behind
    QVERIFY(w.document().modified());
    QCOMPARE(w.windowTitle(), title);

    // The next Save asks, with the name that failed; a name that works saves.
    const auto other = folder_->path() / "elsewhere.qev";
    prompts_.fileAnswers = {nameOf(other)};
    QVERIFY(w.documents().onSave());
    QCOMPARE(prompts_.dialogs.size(), 3);
    QCOMPARE(prompts_.dialogs[2].fileName, nameOf(file));
    QCOMPARE(readFile(other), valuesText());
    QVERIFY(!w.document().modified());

    // A folder that does not exist.
    sample();
    prompts_.fileAnswers = {nameOf(folder_->path() / "no-such-folder" / "run.qev")};
    w.documents().onSaveAs();
    QVERIFY(prompts_.texts().last().startsWith(QStringLiteral("Failed to safe file\n")));
    QVERIFY(w.document().modified());
}

// A file the user may not write (chmod 444) is never replaced: Save, autosave and Export say
// so and leave it as it is, also when root runs the program.
void FilesTest::writeProtectedFilesAreKept()
{
    const auto file = folder_->path() / "archive.qev";
    std::filesystem::copy_file(dataDir / "two_samples.qev", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::string before = readFile(file);
    MainWindow& w = recordingWindow("Autosave=1\n");
    QTest::mouseClick(recordButton(), Qt::LeftButton);  // stop, to open
    prompts_.fileAnswers = {nameOf(file)};
    w.documents().onOpen();
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    sample();

    saveAutosaveAndExportFail(file);
    QCOMPARE(readFile(file), before);
    QVERIFY(w.document().modified());

    // So is a write-protected qev.ini: the settings are not written, the program still ends.
    std::filesystem::permissions(folder_->ini(), std::filesystem::perms::owner_read);
    const std::string settings = folder_->readIni();
    prompts_.answers = {QMessageBox::No};
    QVERIFY(w.close());
    QCOMPARE(folder_->readIni(), settings);
}

// A previous version's file is never replaced by the new format: Save asks for a new name.
void FilesTest::previousVersionFileIsNeverOverwritten()
{
    const auto csv = folder_->path() / "old.CSV";
    std::filesystem::copy_file(dataDir / "previous_b.csv", csv);
    const std::string oldBytes = readFile(csv);
    MainWindow& w = openWindow(clock_);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    prompts_.fileAnswers = {nameOf(csv)};
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(csv) + "]");

    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);  // cancelled
    QCOMPARE(prompts_.dialogs.size(), 2);
    QCOMPARE(prompts_.dialogs[1].title, QStringLiteral("Save QEV data to file"));
    QVERIFY(prompts_.dialogs[1].fileName.isEmpty());
    QCOMPARE(readFile(csv), oldBytes);

    const auto converted = folder_->path() / "old.qev";
    prompts_.fileAnswers = {nameOf(converted)};
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readFile(csv), oldBytes);
    QCOMPARE(readFile(converted), valuesText());
    QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(converted) + "]");
}

void FilesTest::autosaveWithoutNameChoosesOne()
{
    // Yesterday's autosave of the same time of day stays as it is.
    const auto yesterday = folder_->path() / "noname_131226-093006.qev";
    std::ofstream(yesterday) << "yesterday";
    MainWindow& w = recordingWindow("Autosave=1\nSaveTime=1\n");
    QVERIFY(w.acquisition().autosaveTimer()->isActive());
    QCOMPARE(w.acquisition().autosaveTimer()->interval(), 60000);
    sample();
    autosave();
    const auto file = folder_->path() / "noname_141226-093006.qev";
    QCOMPARE(w.documents().saveFileName(), nameOf(file));
    QCOMPARE(readFile(file), valuesText());
    QCOMPARE(readFile(yesterday), std::string("yesterday"));
    QVERIFY(!w.document().modified());
    QVERIFY(prompts_.boxes.isEmpty() && prompts_.dialogs.isEmpty());

    // Later autosaves and Save write to that name.
    clock_.advance(60);
    sample();
    autosave();
    QCOMPARE(readFile(file), valuesText());
    sample();
    w.documents().onSave();
    QVERIFY(prompts_.dialogs.isEmpty());
    QCOMPARE(readFile(file), valuesText());

    // Another file in its place is left alone.
    std::filesystem::remove(file);
    std::filesystem::create_symlink(folder_->path() / "victim", file);
    sample();
    autosave();
    QVERIFY(w.statusText(StatusPanel::Transfer).startsWith(QStringLiteral("Autosave failed: ")));
    QVERIFY(!std::filesystem::exists(folder_->path() / "victim"));

    // Stopped: the timer no longer saves.
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    QVERIFY(!w.acquisition().autosaveTimer()->isActive());
}

void FilesTest::openFiles()
{
    const auto directory = folder_->path() / "directory.qev";
    std::filesystem::create_directory(directory);
    const auto emptyField = folder_->path() / "empty_field.qev";
    std::ofstream(emptyField, std::ios::binary)
        << ">14/12/2026 09:30:05\r\n" + exampleLine + "\r\n;00:00:02; 1; 2; 3; 4\r\n";
    // Opening a FIFO must not wait for a writer.
    const auto fifo = folder_->path() / "pipe.qev";
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    const auto longLine = folder_->path() / "long_line.qev";
    std::ofstream(longLine, std::ios::binary)
        << ">14/12/2026 09:30:05\r\n1;00:00:01; " + std::string(70000, '1') + "\r\n";
    const auto utf16 = folder_->path() / "utf16.qev";
    {
        std::string bytes = "\xFF\xFE";
        for (const char c : ">14/12/2026 09:30:05\r\n" + exampleLine + "\r\n") {
            bytes += c;
            bytes += '\0';
        }
        std::ofstream(utf16, std::ios::binary) << bytes;
    }

    const QString previous = QStringLiteral("Previous version of the software will be loaded");
    const auto error = [](int line, int code) {
        return QStringLiteral("File format error. Line %1\nThe plot is not loaded. Error code: %2")
            .arg(line)
            .arg(code);
    };
    const struct
    {
        std::filesystem::path file;
        QString message;  // the one message box, if any (a prefix)
        std::array<int, 4> points;
        std::size_t lines;
        std::string firstLine;
    } cases[] = {
        {dataDir / "two_samples.qev", {}, {2, 2, 2, 2}, 3, ">14/12/2026 09:30:05"},
        {dataDir / "three_fields_line5.qev", error(5, 1), {0, 0, 0, 0}, 0, {}},
        {dataDir / "day_x_line3.qev", error(3, 2), {0, 0, 0, 0}, 0, {}},
        {emptyField, error(2, 3), {0, 0, 0, 0}, 0, {}},
        {dataDir / "inf_r1.qev", {}, {1, 0, 1, 1}, 2, ">14/12/2026 09:30:05"},
        {dataDir / "empty_lines.qev", {}, {2, 2, 1, 2}, 6, ""},
        {directory,
         QStringLiteral("The file %1 cannot be read:\n").arg(nameOf(directory)),
         {0, 0, 0, 0},
         0,
         {}},
        {fifo,
         QStringLiteral("The file %1 cannot be read:\n").arg(nameOf(fifo)),
         {0, 0, 0, 0},
         0,
         {}},
        {longLine,
         QStringLiteral("File format error. Line 1\nThe line is longer than 65536 characters. "
                        "The plot is not loaded."),
         {0, 0, 0, 0},
         0,
         {}},
        {utf16, {}, {1, 1, 1, 1}, 2, ">14/12/2026 09:30:05"},
        {dataDir / "previous_a.csv", previous, {2, 3, 2, 3}, 5, ">14/12/2012 10:20:30"},
        {dataDir / "previous_b.csv", previous, {2, 2, 2, 2}, 3, ">14/12/2026 09:30:05"},

    };
    MainWindow& w = openWindow(clock_);
    w.show();
    auto* progress = w.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    for (const auto& c : cases) {
        const QString name = nameOf(c.file);
        prompts_.clear();
        prompts_.fileAnswers = {name};
        w.document().setModified(true);
        prompts_.answers = {QMessageBox::Yes};  // IDS_7: open anyway
        action("OpenAction")->trigger();
        QCOMPARE(prompts_.dialogs.size(), 1);
        QCOMPARE(prompts_.boxes.size(), c.message.isEmpty() ? 1 : 2);
        QCOMPARE(prompts_.boxes[0].text,
                 QStringLiteral("Data not saved will be lost. Open the file anyway?"));
        if (!c.message.isEmpty())
            QVERIFY2(prompts_.boxes[1].text.startsWith(c.message), qPrintable(name));
        for (int i = 0; i < 4; ++i)
            QVERIFY2(points(i) == c.points[std::size_t(i)], qPrintable(name));
        const auto& values = document().recording().lines();
        QVERIFY2(values.lineCount() == c.lines, qPrintable(name));
        if (c.lines > 0) QCOMPARE(values.line(0), c.firstLine);
        QVERIFY(!w.document().modified());
        QVERIFY(!progress->isVisible());
        // A file that did not load leaves no file name behind.
        const bool loaded = c.lines > 0;
        QCOMPARE(w.windowTitle(),
                 loaded ? MainWindow::caption + " [" + name + "]" : MainWindow::caption);
        QCOMPARE(w.documents().saveFileName(), loaded ? name : QString());
    }

    QCOMPARE(prompts_.dialogs[0].title, QStringLiteral("Open QEV data file"));
    QCOMPARE(
        prompts_.dialogs[0].filter,
        QStringLiteral("QEV data files (*.qev);;Previous version files (*.csv);;All files (*)"));
    // Layout B (the last loaded): samples on day 1 of this month, "1; " before every line, and
    // an infinite value plotted as 0.
    const auto t1 = gui_test::channelPoints(document().recording().samples(), 0);
    QCOMPARE(t1[0].key, core::makePlainTime(2026, 12, 1, 10, 20, 31));
    QCOMPARE(t1[1].value, 0.0);
    QCOMPARE(document().recording().lines().line(2),
             std::string("1; 10:20:32 inf 108.41240 21.6002 108.43571"));
}

// A previous version's file from which nothing loads says so, and why, after the usual notice;
// what is read stays as the old program read it.
void FilesTest::previousVersionFileWithoutSamplesSaysWhy()
{
    const struct
    {
        const char* name;
        std::string content;
        QString why;
    } cases[] = {
        {"late_header.csv", "1;10:20:31;1;2;3;4\r\n>14.12.2012 10:20:30\r\n",
         "It does not begin with a header line: \">\" followed by a date and time, such as "
         ">14.12.2012 10:20:30."},
        {"dotted_time.csv", ">14.12.2012 10.20.30\r\n1;10:20:31;1;2;3;4\r\n",
         "Its header line \">14.12.2012 10.20.30\" holds no date and time that can be read "
         "(day.month.year hours:minutes:seconds, such as >14.12.2012 10:20:30)."},
        {"header_only.csv", ">14.12.2012 10:20:30\r\nT1 R1 T2 R2\r\n",
         "No line after the header is a sample: day, time, T1, R1, T2, R2, separated by \";\" or "
         "spaces."},
        {"no_numbers.csv", ">14.12.2012 10:20:30\r\n1;10:20:31;-;-;-;-\r\n1;10:20:32;-;-;-;-\r\n",
         "None of its 2 sample lines holds a number."},
        {"words.csv", "T1 R1 T2 R2\r\n\r\n",
         "No line is a sample: time, T1, R1, T2, R2, "
         "separated by \";\" or spaces."},
    };
    MainWindow& w = openWindow(clock_);
    w.show();
    for (const auto& c : cases) {
        const auto file = folder_->path() / c.name;
        writeFile(file, c.content);
        prompts_.clear();
        prompts_.fileAnswers = {nameOf(file)};
        action("OpenAction")->trigger();
        const QStringList texts = prompts_.texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], QStringLiteral("Previous version of the software will be loaded"));
        QCOMPARE(texts[1], "No samples were found in " + nameOf(file) + ".\n" + c.why);
        QCOMPARE(prompts_.boxes[1].icon, QMessageBox::Warning);
        for (int i = 0; i < 4; ++i) QCOMPARE(points(i), 0);
    }
    // In Russian too.
    setLanguage(QStringLiteral("ru"));
    prompts_.clear();
    prompts_.fileAnswers = {nameOf(folder_->path() / "words.csv")};
    action("OpenAction")->trigger();
    QVERIFY(prompts_.texts().value(1).startsWith("В файле " +
                                                 nameOf(folder_->path() / "words.csv") +
                                                 " не найдено ни одного отсчёта.\nНет ни одной"));
    setLanguage(QStringLiteral("en"));
    // A file that loads says nothing more than the notice.
    prompts_.clear();
    prompts_.fileAnswers = {nameOf(dataDir / "previous_a.csv")};
    action("OpenAction")->trigger();
    QCOMPARE(prompts_.texts().size(), 1);
}

void FilesTest::openAsksWhenModified()
{
    MainWindow& w = recordingWindow();
    sample();
    QVERIFY(!action("OpenAction")->isEnabled());  // not while recording
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    QVERIFY(action("OpenAction")->isEnabled());

    prompts_.fileAnswers = {nameOf(dataDir / "two_samples.qev")};
    action("OpenAction")->trigger();  // the question is answered No
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(prompts_.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(prompts_.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(prompts_.dialogs.isEmpty());
    QCOMPARE(points(0), 1);
    QVERIFY(w.document().modified());

    // Cancelling the dialog keeps the recording too.
    prompts_.answers = {QMessageBox::Yes};
    prompts_.fileAnswers.clear();
    action("OpenAction")->trigger();
    QCOMPARE(prompts_.dialogs.size(), 1);
    QCOMPARE(points(0), 1);

    // A recording continued after a load goes on from the file's last point.
    prompts_.answers = {QMessageBox::Yes};
    prompts_.fileAnswers = {nameOf(dataDir / "two_samples.qev")};
    action("OpenAction")->trigger();
    QCOMPARE(points(0), 2);
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    sample();
    QCOMPARE(document().recording().lines().line(4).substr(0, 11), std::string("1;00:00:03;"));
}

void FilesTest::exportWithTheUsersDecimalSeparator()
{
    const auto source = dataDir / "two_samples.qev";
    MainWindow& w = openWindow(clock_);
    prompts_.fileAnswers = {nameOf(source)};
    w.documents().onOpen();
    const QString title = w.windowTitle();

    const auto same = folder_->path() / "point.csv";
    prompts_.fileAnswers = {nameOf(same)};
    action("ExportAction")->trigger();
    QCOMPARE(prompts_.dialogs.back().title, QStringLiteral("Plot export"));
    QCOMPARE(prompts_.dialogs.back().filter, QStringLiteral("CSV files (*.csv);;All files (*)"));
    QCOMPARE(prompts_.dialogs.back().defaultSuffix, QStringLiteral("csv"));
    QCOMPARE(readFile(same), readFile(source));

    core::setLocalDecimalSeparator(",");
    const auto restore = qScopeGuard([] { core::setLocalDecimalSeparator("."); });
    const auto comma = folder_->path() / "comma.csv";
    prompts_.fileAnswers = {nameOf(comma)};
    w.documents().onExport();
    const std::string text = readFile(comma);
    QVERIFY(text.starts_with("\xEF\xBB\xBF>14/12/2026 09:30:05\r\n"));
    QVERIFY(text.find("\r\n1;00:00:01;   21,5432; 108,41234;   21,6001; 108,43567\r\n") !=
            std::string::npos);
    // Exporting changes neither the caption nor the file names nor `modified`.
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(w.documents().saveFileName(), nameOf(source));
    QVERIFY(!w.document().modified());

    prompts_.fileAnswers = {nameOf(folder_->path() / "no-such-folder" / "x.csv")};
    w.documents().onExport();
    QVERIFY(prompts_.boxes.back().text.startsWith(QStringLiteral("Failed to export\n")));
}

void FilesTest::closeQueryYesSaves()
{
    MainWindow& w = recordingWindow();
    sample();
    const auto file = folder_->path() / "closing.qev";
    prompts_.answers = {QMessageBox::Yes};
    prompts_.fileAnswers = {nameOf(file)};
    const std::string text = valuesText();
    QVERIFY(w.close());
    QCOMPARE(readFile(file), text);
}

// Close, Yes, and then a cancelled file dialog or a failed save: the window stays open with the
// recording.
void FilesTest::closeQueryKeepsTheWindowUnlessSaved()
{
    MainWindow& w = recordingWindow();
    sample();
    const std::string text = valuesText();
    prompts_.answers = {QMessageBox::Yes};  // and the save dialog is cancelled
    QVERIFY(!w.close());
    QCOMPARE(prompts_.dialogs.size(), 1);
    prompts_.answers = {QMessageBox::Yes};
    prompts_.fileAnswers = {nameOf(folder_->path() / "no-such-folder" / "run.qev")};
    QVERIFY(!w.close());
    QVERIFY(prompts_.texts().last().startsWith(QStringLiteral("Failed to safe file\n")));
    prompts_.answers = {QMessageBox::Cancel};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(w.document().modified());
    QCOMPARE(valuesText(), text);
    prompts_.answers = {QMessageBox::No};
    QVERIFY(w.close());
}

// SIGTERM, SIGHUP and SIGINT end the program without a question, also while one is open. A
// modified recording stays in its journal for the next start; when there is no journal (the
// recovery folder cannot be made), it is kept in a new autosave file: never over the user's
// file or another.
void FilesTest::signalsEndWithoutAQuestionAndKeepTheRecording()
{
    const struct
    {
        int signal;
        bool duringCloseQuestion;
        bool journaled;
    } cases[] = {{SIGTERM, false, true}, {SIGHUP, false, true},   {SIGINT, false, true},
                 {SIGTERM, true, true},  {SIGTERM, false, false}, {SIGTERM, true, false}};
    for (const auto& c : cases) {
        const QByteArray what = QByteArray::number(c.signal) +
                                (c.duringCloseQuestion ? " in question" : "") +
                                (c.journaled ? "" : " without journal");
        if (!c.journaled) writeFile(folder_->path() / "recovery", "not a folder");
        MainWindow& w = recordingWindow();
        prompts_.boxes.clear();  // the journal's failure
        handleProcessSignals(w);
        sample();
        const auto file = folder_->path() / "run.qev";
        prompts_.fileAnswers = {nameOf(file)};
        QVERIFY(w.documents().onSave());
        const std::string saved = readFile(file);
        sample();
        const std::string text = valuesText();
        const auto journal = c.journaled ? document().journal()->path() : std::filesystem::path();
        // The name the rescue would take first is taken already.
        const auto taken = folder_->path() / core::autosaveName(clock_.wallNow());
        std::ofstream(taken) << "taken";

        if (c.duringCloseQuestion) {
            prompts_.onAsk = [&] {
                ::raise(c.signal);
                QTRY_VERIFY(!w.acquisition().pollTimer()->isActive());  // the signal arrived
            };
            w.close();
        } else {
            ::raise(c.signal);
        }
        QTRY_VERIFY2(!w.isVisible(), what);
        QCOMPARE(prompts_.boxes.size(), c.duringCloseQuestion ? 1 : 0);
        if (c.journaled) {
            QVERIFY2(w.documents().rescueFileName().isEmpty(), what);
            QCOMPARE(readFile(journal), text);
        } else {
            QVERIFY2(!w.documents().rescueFileName().isEmpty(), what);
            QCOMPARE(w.documents().rescueFileName(),
                     nameOf(folder_->path() / core::autosaveName(clock_.wallNow(), 2)));
            QCOMPARE(readFile(w.documents().rescueFileName().toStdString()), text);
        }
        QCOMPARE(readFile(file), saved);
        QCOMPARE(readFile(taken), std::string("taken"));
        QVERIFY(folder_->readIni().find("[MainFrm]") != std::string::npos);  // settings written

        finish();
        start();
    }
}

// A signal while one of Qt's message boxes (with its own event loop) is open: the box goes, the
// recording is kept as without a box (in a new autosave file: there is no journal), and the
// window closes.
void FilesTest::signalWhileABoxIsOpenKeepsTheRecording()
{
    writeFile(folder_->path() / "recovery", "not a folder");
    MainWindow& w = recordingWindow();
    handleProcessSignals(w);
    sample();
    const std::string text = valuesText();
    setPrompts(nullptr);
    QTimer raiser;
    raiser.setInterval(10);
    connect(&raiser, &QTimer::timeout, this, [&raiser] {
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
        raiser.stop();
        ::raise(SIGTERM);
    });
    raiser.start();
    showMessage(&w, QMessageBox::Warning, QStringLiteral("A box that nobody clicks"));
    QVERIFY(!raiser.isActive());
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!w.documents().rescueFileName().isEmpty());
    QCOMPARE(readFile(w.documents().rescueFileName().toStdString()), text);
    QVERIFY(folder_->readIni().find("[MainFrm]") != std::string::npos);
}

// What killed runs left half-written (a kill during a save or an autosave, or while a journal
// was being started) goes when the program next starts: in the data folder beside qev.ini and
// in recovery/. A running process's temporary file stays.
void FilesTest::temporariesOfKilledRunsGoAtTheNextStart()
{
    const std::string ended = std::to_string(endedProcess());
    const auto data = folder_->path();
    std::filesystem::create_directories(data / "recovery");
    const std::filesystem::path stale[] = {
        data / (".noname_141226-093005.qev." + ended + "-1-0.tmp"),
        data / (".qev.ini." + ended + "-2-0.tmp"),
        data / "recovery" / (".journal." + ended + "-3-0.tmp"),
    };
    const auto running = data / ".run.qev.1-4-0.tmp";
    for (const auto& path : stale) writeFile(path, "partial");
    writeFile(running, "partial");
    openWindow(clock_).launch();
    for (const auto& path : stale) QVERIFY2(!std::filesystem::exists(path), path.c_str());
    QVERIFY(std::filesystem::exists(running));
}

// QevGraph FILE.qev: the file is opened as Open would, without a question; journals waiting in
// the recovery folder stay there, and the status bar says so. With --record, recording goes on
// after the file's data, and what the user opens later still answers in a box.
void FilesTest::fileOnTheCommandLineIsOpened()
{
    const auto file = dataDir / "two_samples.qev";
    for (const bool record : {false, true}) {
        folder_->writeIni("[App]\nPollTime=3600\n");
        plug(L"QEV00417");
        const auto journal = core::recoveryFolder(folder_->path()) / "journal-1.qev";
        std::filesystem::create_directories(journal.parent_path());
        writeFile(journal, ">14/12/2026 09:30:06\r\n");
        MainWindow& w = openWindow(clock_);
        w.launch({record, nameOf(file)});
        QVERIFY(prompts_.boxes.isEmpty());
        const std::string content = readFile(file);
        QCOMPARE(valuesText().substr(0, content.size()), content);
        QCOMPARE(recording(), record);
        QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(file) + "]");
        QCOMPARE(w.statusText(StatusPanel::Transfer),
                 QStringLiteral("Unsaved recordings still in %1: 1 (%2).")
                     .arg(nameOf(journal.parent_path()),
                          record ? QStringLiteral("a start without --record offers them")
                                 : QStringLiteral("offered at the next start")));
        QVERIFY(std::filesystem::exists(journal));
        if (record) {
            acquisition().stop();
            prompts_.fileAnswers = {nameOf(dataDir / "three_fields_line5.qev")};
            w.documents().onOpen();
            QCOMPARE(prompts_.boxes.size(), 1);
            QVERIFY(prompts_.boxes[0].text.startsWith(QStringLiteral("File format error. ")));
        }
        finish();
        start();
    }
}

// With SIGXFSZ at its default a write beyond the file-size limit would kill the program (and
// the recording): it fails like a full disk instead, and leaves no temporary file.
void FilesTest::writeBeyondTheFileSizeLimitFailsLikeAFullDisk()
{
    MainWindow& w = recordingWindow("Autosave=1\n");
    handleProcessSignals(w);
    for (int i = 0; i < 200; ++i) sample();
    rlimit oldLimit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit limit = oldLimit;
    limit.rlim_cur = 2048;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    autosave();
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    QVERIFY(w.statusText(StatusPanel::Transfer).startsWith(QStringLiteral("Autosave failed: ")));
    QVERIFY(w.document().modified());
    // qev.ini and recovery/: no temporary file left behind.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder_->path()), {}), 2);
}

QTEST_MAIN(FilesTest)
#include "files_test.moc"
#include "test_files.h"
