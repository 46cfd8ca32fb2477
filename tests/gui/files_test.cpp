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

#include "chart/chart_plot.h"
#include "core/helper.h"
#include "core/recording.h"
#include "file_size_limit.h"
#include "gui_fixture.h"
#include "process_signals.h"

using namespace gui_test;

namespace {

const std::filesystem::path data_dir = QEV_TEST_DATA;
const core::Measurement example{{21.5432f, 108.41234f, 21.6001f, 108.43567f}};
const std::string example_line = "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QString Name(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

}  // namespace

class Files_test : public QObject, public Window_test
{
    Q_OBJECT

private slots:
    void init()
    {
        start();
        clock = core::Manual_clock(core::MakePlainTime(2026, 12, 14, 9, 30, 5), 100);
    }
    void cleanup() { finish(); }

    void saveThenRecordMarksTheCaption();
    void failedSaveKeepsStateAndSays();
    void previousVersionFileIsNeverOverwritten();
    void writeProtectedFilesAreKept();
    void autosaveWithoutNameChoosesOne();
    void openFiles();
    void openAsksWhenModified();
    void exportWithTheUsersDecimalSeparator();
    void closeQueryYesSaves();
    void closeQueryKeepsTheWindowUnlessSaved();
    void signalsEndWithoutAQuestionAndKeepTheRecording();
    void writeBeyondTheFileSizeLimitFailsLikeAFullDisk();

private:
    // The window with a virtual thermometer, recording with explicit samples (the poll timer's
    // period is an hour). `ini` follows the [App] section's first line.
    TMainFrm& recording_window(const std::string& ini = {})
    {
        folder->write_ini("[App]\nPollTime=3600\n" + ini);
        plug(L"QEV00417");
        TMainFrm& w = open_window(clock);
        w.show();
        QTest::mouseClick(record_button(), Qt::LeftButton);
        return w;
    }
    void sample()
    {
        clock.advance(1);
        chart().RecordSample(example);
    }
    std::string values_text() const { return chart().recording_store().values().text(); }
    // Save, an autosave and an export to `file` all fail, each saying so once; the autosave
    // also in panel 1.
    void save_autosave_and_export_fail(const std::filesystem::path& file)
    {
        const qsizetype before = prompts.boxes.size();
        QVERIFY(!window->SaveActionExecute());
        window->AutosaveTimerTimer();
        QVERIFY(window->status_text(1).startsWith(QStringLiteral("Autosave failed: ")));
        prompts.file_answers = {Name(file)};
        window->ExportActionExecute();
        const QStringList texts = prompts.texts().mid(before);
        QCOMPARE(texts.size(), 3);
        QVERIFY(texts[0].startsWith(QStringLiteral("Failed to safe file\n")));
        QVERIFY(texts[1].startsWith(QStringLiteral("Failed to safe file\n")));
        QVERIFY(texts[2].startsWith(QStringLiteral("Failed to export\n")));
    }
    int points(int series) const { return chart().plot()->data(series).size(); }
    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }

    core::Manual_clock clock;
};

void Files_test::saveThenRecordMarksTheCaption()
{
    TMainFrm& w = recording_window();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    sample();
    const auto file = folder->path() / "run1.qev";
    prompts.file_answers = {Name(file)};
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(prompts.dialogs.size(), 1);
    QCOMPARE(prompts.dialogs[0].title, QStringLiteral("Save QEV data to file"));
    QCOMPARE(prompts.dialogs[0].filter, QStringLiteral("QEV data files (*.qev);;All files (*)"));
    QCOMPARE(prompts.dialogs[0].default_suffix, QStringLiteral("qev"));
    QVERIFY(prompts.dialogs[0].confirm_overwrite);
    QCOMPARE(w.windowTitle(), TMainFrm::caption + " [" + Name(file) + "]");
    QVERIFY(!w.modified());
    QCOMPARE(ReadFile(file), values_text());

    sample();
    QCOMPARE(w.windowTitle(), TMainFrm::caption + " [" + Name(file) + "*]");
    QVERIFY(w.modified());
    sample();  // one "*" only
    QCOMPARE(w.windowTitle(), TMainFrm::caption + " [" + Name(file) + "*]");

    // The next save goes to the same file without asking.
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(prompts.dialogs.size(), 1);
    QCOMPARE(w.windowTitle(), TMainFrm::caption + " [" + Name(file) + "]");
    QCOMPARE(ReadFile(file), values_text());

    // Save as: the dialog is pre-filled with the current name.
    const auto other = folder->path() / "run2.qev";
    prompts.file_answers = {Name(other)};
    action("SaveGraphAction")->trigger();
    QCOMPARE(prompts.dialogs.size(), 2);
    QCOMPARE(prompts.dialogs[1].file_name, Name(file));
    QCOMPARE(w.save_file_name(), Name(other));
    QCOMPARE(ReadFile(other), values_text());
}

// A save that fails (here: the disk is full) says so, keeps the state, and never destroys
// the file it was to replace, whichever way it was asked for. An autosave failure shows in
// the status bar every time and in a message once; the next Save asks for a name.
void Files_test::failedSaveKeepsStateAndSays()
{
    TMainFrm& w = recording_window("Autosave=1\n");
    sample();
    const auto file = folder->path() / "kept.qev";
    prompts.file_answers = {Name(file)};
    w.SaveActionExecute();
    const std::string saved = ReadFile(file);
    for (int i = 0; i < 200; ++i) sample();  // well beyond the size limit below
    const QString title = w.windowTitle();

    {
        const File_size_limit full_disk(4096);
        QVERIFY(full_disk.active());
        save_autosave_and_export_fail(file);
        w.set_status_text(1, {});
        w.AutosaveTimerTimer();  // shown in the status bar only
        QVERIFY(w.status_text(1).startsWith(QStringLiteral("Autosave failed: ")));
    }
    QCOMPARE(prompts.texts().size(), 3);
    QCOMPARE(ReadFile(file), saved);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder->path()), {}),
             2);  // qev.ini and kept.qev: no temporary file left behind
    QVERIFY(w.modified());
    QCOMPARE(w.windowTitle(), title);

    // The next Save asks, with the name that failed; a name that works saves.
    const auto other = folder->path() / "elsewhere.qev";
    prompts.file_answers = {Name(other)};
    QVERIFY(w.SaveActionExecute());
    QCOMPARE(prompts.dialogs.size(), 3);
    QCOMPARE(prompts.dialogs[2].file_name, Name(file));
    QCOMPARE(ReadFile(other), values_text());
    QVERIFY(!w.modified());

    // A folder that does not exist.
    sample();
    prompts.file_answers = {Name(folder->path() / "no-such-folder" / "run.qev")};
    w.SaveGraphBtnClick();
    QVERIFY(prompts.texts().last().startsWith(QStringLiteral("Failed to safe file\n")));
    QVERIFY(w.modified());
}

// A file the user may not write (chmod 444) is never replaced: Save, autosave and Export say
// so and leave it as it is, also when root runs the program.
void Files_test::writeProtectedFilesAreKept()
{
    const auto file = folder->path() / "archive.qev";
    std::filesystem::copy_file(data_dir / "two_samples.qev", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::string before = ReadFile(file);
    TMainFrm& w = recording_window("Autosave=1\n");
    QTest::mouseClick(record_button(), Qt::LeftButton);  // stop, to open
    prompts.file_answers = {Name(file)};
    w.OpenActionExecute();
    QTest::mouseClick(record_button(), Qt::LeftButton);
    sample();

    save_autosave_and_export_fail(file);
    QCOMPARE(ReadFile(file), before);
    QVERIFY(w.modified());

    // So is a write-protected qev.ini: the settings are not written, the program still ends.
    std::filesystem::permissions(folder->ini(), std::filesystem::perms::owner_read);
    const std::string settings = folder->read_ini();
    prompts.answers = {QMessageBox::No};
    QVERIFY(w.close());
    QCOMPARE(folder->read_ini(), settings);
}

// A previous version's file is never replaced by the new format: Save asks for a new name.
void Files_test::previousVersionFileIsNeverOverwritten()
{
    const auto csv = folder->path() / "old.CSV";
    std::filesystem::copy_file(data_dir / "previous_b.csv", csv);
    const std::string old_bytes = ReadFile(csv);
    TMainFrm& w = open_window(clock);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    prompts.file_answers = {Name(csv)};
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.windowTitle(), TMainFrm::caption + " [" + Name(csv) + "]");

    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);  // cancelled
    QCOMPARE(prompts.dialogs.size(), 2);
    QCOMPARE(prompts.dialogs[1].title, QStringLiteral("Save QEV data to file"));
    QVERIFY(prompts.dialogs[1].file_name.isEmpty());
    QCOMPARE(ReadFile(csv), old_bytes);

    const auto converted = folder->path() / "old.qev";
    prompts.file_answers = {Name(converted)};
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(ReadFile(csv), old_bytes);
    QCOMPARE(ReadFile(converted), values_text());
    QCOMPARE(w.windowTitle(), TMainFrm::caption + " [" + Name(converted) + "]");
}

void Files_test::autosaveWithoutNameChoosesOne()
{
    // Yesterday's autosave of the same time of day stays as it is.
    const auto yesterday = folder->path() / "noname_131226-093006.qev";
    std::ofstream(yesterday) << "yesterday";
    TMainFrm& w = recording_window("Autosave=1\nSaveTime=1\n");
    QVERIFY(w.autosave_timer()->isActive());
    QCOMPARE(w.autosave_timer()->interval(), 60000);
    sample();
    w.AutosaveTimerTimer();
    const auto file = folder->path() / "noname_141226-093006.qev";
    QCOMPARE(w.save_file_name(), Name(file));
    QCOMPARE(ReadFile(file), values_text());
    QCOMPARE(ReadFile(yesterday), std::string("yesterday"));
    QVERIFY(!w.modified());
    QVERIFY(prompts.boxes.isEmpty() && prompts.dialogs.isEmpty());

    // Later autosaves and Save write to that name.
    clock.advance(60);
    sample();
    w.AutosaveTimerTimer();
    QCOMPARE(ReadFile(file), values_text());
    sample();
    w.SaveActionExecute();
    QVERIFY(prompts.dialogs.isEmpty());
    QCOMPARE(ReadFile(file), values_text());

    // Another file in its place is left alone.
    std::filesystem::remove(file);
    std::filesystem::create_symlink(folder->path() / "victim", file);
    sample();
    w.AutosaveTimerTimer();
    QVERIFY(w.status_text(1).startsWith(QStringLiteral("Autosave failed: ")));
    QVERIFY(!std::filesystem::exists(folder->path() / "victim"));

    // Stopped: the timer no longer saves.
    QTest::mouseClick(record_button(), Qt::LeftButton);
    QVERIFY(!w.autosave_timer()->isActive());
}

void Files_test::openFiles()
{
    const auto directory = folder->path() / "directory.qev";
    std::filesystem::create_directory(directory);
    const auto empty_field = folder->path() / "empty_field.qev";
    std::ofstream(empty_field, std::ios::binary)
        << ">14/12/2026 09:30:05\r\n" + example_line + "\r\n;00:00:02; 1; 2; 3; 4\r\n";
    // Opening a FIFO must not wait for a writer.
    const auto fifo = folder->path() / "pipe.qev";
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    const auto long_line = folder->path() / "long_line.qev";
    std::ofstream(long_line, std::ios::binary)
        << ">14/12/2026 09:30:05\r\n1;00:00:01; " + std::string(70000, '1') + "\r\n";
    const auto utf16 = folder->path() / "utf16.qev";
    {
        std::string bytes = "\xFF\xFE";
        for (const char c : ">14/12/2026 09:30:05\r\n" + example_line + "\r\n") {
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
        std::string first_line;
    } cases[] = {
        {data_dir / "two_samples.qev", {}, {2, 2, 2, 2}, 3, ">14/12/2026 09:30:05"},
        {data_dir / "three_fields_line5.qev", error(5, 1), {0, 0, 0, 0}, 0, {}},
        {data_dir / "day_x_line3.qev", error(3, 2), {0, 0, 0, 0}, 0, {}},
        {empty_field, error(2, 3), {0, 0, 0, 0}, 0, {}},
        {data_dir / "inf_r1.qev", {}, {1, 0, 1, 1}, 2, ">14/12/2026 09:30:05"},
        {data_dir / "empty_lines.qev", {}, {2, 2, 1, 2}, 6, ""},
        {directory,
         QStringLiteral("The file %1 cannot be read:\n").arg(Name(directory)),
         {0, 0, 0, 0},
         0,
         {}},
        {fifo,
         QStringLiteral("The file %1 cannot be read:\n").arg(Name(fifo)),
         {0, 0, 0, 0},
         0,
         {}},
        {long_line,
         QStringLiteral("File format error. Line 1\nThe line is longer than 65536 characters. "
                        "The plot is not loaded."),
         {0, 0, 0, 0},
         0,
         {}},
        {utf16, {}, {1, 1, 1, 1}, 2, ">14/12/2026 09:30:05"},
        {data_dir / "previous_a.csv", previous, {2, 3, 2, 3}, 5, ">14/12/2012 10:20:30"},
        {data_dir / "previous_b.csv", previous, {2, 2, 2, 2}, 3, ">14/12/2026 09:30:05"},

    };
    TMainFrm& w = open_window(clock);
    w.show();
    auto* progress = w.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    for (const auto& c : cases) {
        const QString name = Name(c.file);
        prompts.clear();
        prompts.file_answers = {name};
        w.set_modified(true);
        prompts.answers = {QMessageBox::Yes};  // IDS_7: open anyway
        action("OpenAction")->trigger();
        QCOMPARE(prompts.dialogs.size(), 1);
        QCOMPARE(prompts.boxes.size(), c.message.isEmpty() ? 1 : 2);
        QCOMPARE(prompts.boxes[0].text,
                 QStringLiteral("Data not saved will be lost. Open the file anyway?"));
        if (!c.message.isEmpty())
            QVERIFY2(prompts.boxes[1].text.startsWith(c.message), qPrintable(name));
        for (int i = 0; i < 4; ++i)
            QVERIFY2(points(i) == c.points[std::size_t(i)], qPrintable(name));
        const auto& values = chart().recording_store().values();
        QVERIFY2(values.line_count() == c.lines, qPrintable(name));
        if (c.lines > 0) QCOMPARE(values.line(0), c.first_line);
        QVERIFY(!w.modified());
        QVERIFY(!progress->isVisible());
        // A file that did not load leaves no file name behind.
        const bool loaded = c.lines > 0;
        QCOMPARE(w.windowTitle(),
                 loaded ? TMainFrm::caption + " [" + name + "]" : TMainFrm::caption);
        QCOMPARE(w.save_file_name(), loaded ? name : QString());
    }

    QCOMPARE(prompts.dialogs[0].title, QStringLiteral("Open QEV data file"));
    QCOMPARE(
        prompts.dialogs[0].filter,
        QStringLiteral("QEV data files (*.qev);;Previous version files (*.csv);;All files (*)"));
    // Layout B (the last loaded): samples on day 1 of this month, "1; " before every line, and
    // an infinite value plotted as 0.
    const Series_data& t1 = chart().plot()->data(0);
    QCOMPARE(t1.point(0).key, core::MakePlainTime(2026, 12, 1, 10, 20, 31));
    QCOMPARE(t1.point(1).value, 0.0);
    QCOMPARE(chart().recording_store().values().line(2),
             std::string("1; 10:20:32 inf 108.41240 21.6002 108.43571"));
}

void Files_test::openAsksWhenModified()
{
    TMainFrm& w = recording_window();
    sample();
    QVERIFY(!action("OpenAction")->isEnabled());  // not while recording
    QTest::mouseClick(record_button(), Qt::LeftButton);
    QVERIFY(action("OpenAction")->isEnabled());

    prompts.file_answers = {Name(data_dir / "two_samples.qev")};
    action("OpenAction")->trigger();  // the question is answered No
    QCOMPARE(prompts.boxes.size(), 1);
    QCOMPARE(prompts.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(prompts.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(prompts.dialogs.isEmpty());
    QCOMPARE(points(0), 1);
    QVERIFY(w.modified());

    // Cancelling the dialog keeps the recording too.
    prompts.answers = {QMessageBox::Yes};
    prompts.file_answers.clear();
    action("OpenAction")->trigger();
    QCOMPARE(prompts.dialogs.size(), 1);
    QCOMPARE(points(0), 1);

    // A recording continued after a load goes on from the file's last point.
    prompts.answers = {QMessageBox::Yes};
    prompts.file_answers = {Name(data_dir / "two_samples.qev")};
    action("OpenAction")->trigger();
    QCOMPARE(points(0), 2);
    QTest::mouseClick(record_button(), Qt::LeftButton);
    sample();
    QCOMPARE(chart().recording_store().values().line(4).substr(0, 11), std::string("1;00:00:03;"));
}

void Files_test::exportWithTheUsersDecimalSeparator()
{
    const auto source = data_dir / "two_samples.qev";
    TMainFrm& w = open_window(clock);
    prompts.file_answers = {Name(source)};
    w.OpenActionExecute();
    const QString title = w.windowTitle();

    const auto same = folder->path() / "point.csv";
    prompts.file_answers = {Name(same)};
    action("ExportAction")->trigger();
    QCOMPARE(prompts.dialogs.back().title, QStringLiteral("Plot export"));
    QCOMPARE(prompts.dialogs.back().filter, QStringLiteral("CSV files (*.csv);;All files (*)"));
    QCOMPARE(prompts.dialogs.back().default_suffix, QStringLiteral("csv"));
    QCOMPARE(ReadFile(same), ReadFile(source));

    core::SetLocalDecimalSeparator(",");
    const auto restore = qScopeGuard([] { core::SetLocalDecimalSeparator("."); });
    const auto comma = folder->path() / "comma.csv";
    prompts.file_answers = {Name(comma)};
    w.ExportActionExecute();
    const std::string text = ReadFile(comma);
    QVERIFY(text.starts_with("\xEF\xBB\xBF>14/12/2026 09:30:05\r\n"));
    QVERIFY(text.find("\r\n1;00:00:01;   21,5432; 108,41234;   21,6001; 108,43567\r\n") !=
            std::string::npos);
    // Exporting changes neither the caption nor the file names nor `modified`.
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(w.save_file_name(), Name(source));
    QVERIFY(!w.modified());

    prompts.file_answers = {Name(folder->path() / "no-such-folder" / "x.csv")};
    w.ExportActionExecute();
    QVERIFY(prompts.boxes.back().text.startsWith(QStringLiteral("Failed to export\n")));
}

void Files_test::closeQueryYesSaves()
{
    TMainFrm& w = recording_window();
    sample();
    const auto file = folder->path() / "closing.qev";
    prompts.answers = {QMessageBox::Yes};
    prompts.file_answers = {Name(file)};
    const std::string text = values_text();
    QVERIFY(w.close());
    QCOMPARE(ReadFile(file), text);
}

// Close, Yes, and then a cancelled file dialog or a failed save: the window stays open with the
// recording.
void Files_test::closeQueryKeepsTheWindowUnlessSaved()
{
    TMainFrm& w = recording_window();
    sample();
    const std::string text = values_text();
    prompts.answers = {QMessageBox::Yes};  // and the save dialog is cancelled
    QVERIFY(!w.close());
    QCOMPARE(prompts.dialogs.size(), 1);
    prompts.answers = {QMessageBox::Yes};
    prompts.file_answers = {Name(folder->path() / "no-such-folder" / "run.qev")};
    QVERIFY(!w.close());
    QVERIFY(prompts.texts().last().startsWith(QStringLiteral("Failed to safe file\n")));
    prompts.answers = {QMessageBox::Cancel};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(w.modified());
    QCOMPARE(values_text(), text);
    prompts.answers = {QMessageBox::No};
    QVERIFY(w.close());
}

// SIGTERM, SIGHUP and SIGINT end the program without a question, also while one is open, and
// keep a modified recording in a new autosave file: never over the user's file or another.
void Files_test::signalsEndWithoutAQuestionAndKeepTheRecording()
{
    const struct
    {
        int signal;
        bool during_close_question;
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, true}};
    for (const auto& c : cases) {
        const QByteArray what =
            QByteArray::number(c.signal) + (c.during_close_question ? " in question" : "");
        TMainFrm& w = recording_window();
        HandleProcessSignals(w);
        sample();
        const auto file = folder->path() / "run.qev";
        prompts.file_answers = {Name(file)};
        QVERIFY(w.SaveActionExecute());
        const std::string saved = ReadFile(file);
        sample();
        const std::string text = values_text();
        // The name the rescue would take first is taken already.
        const auto taken = folder->path() / core::AutosaveName(clock.wall_now());
        std::ofstream(taken) << "taken";

        if (c.during_close_question) {
            prompts.on_ask = [&] {
                ::raise(c.signal);
                QTRY_VERIFY(!w.rescue_file_name().isEmpty());
            };
            w.close();
        } else {
            ::raise(c.signal);
        }
        QTRY_VERIFY2(!w.isVisible(), what);
        QCOMPARE(prompts.boxes.size(), c.during_close_question ? 1 : 0);
        QVERIFY2(!w.rescue_file_name().isEmpty(), what);
        QCOMPARE(w.rescue_file_name(),
                 Name(folder->path() / core::AutosaveName(clock.wall_now(), 2)));
        QCOMPARE(ReadFile(w.rescue_file_name().toStdString()), text);
        QCOMPARE(ReadFile(file), saved);
        QCOMPARE(ReadFile(taken), std::string("taken"));
        QVERIFY(folder->read_ini().find("[MainFrm]") != std::string::npos);  // settings written

        finish();
        start();
    }
}

// With SIGXFSZ at its default a write beyond the file-size limit would kill the program (and
// the recording): it fails like a full disk instead, and leaves no temporary file.
void Files_test::writeBeyondTheFileSizeLimitFailsLikeAFullDisk()
{
    TMainFrm& w = recording_window("Autosave=1\n");
    HandleProcessSignals(w);
    for (int i = 0; i < 200; ++i) sample();
    rlimit old_limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    limit.rlim_cur = 2048;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    w.AutosaveTimerTimer();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    QVERIFY(w.status_text(1).startsWith(QStringLiteral("Autosave failed: ")));
    QVERIFY(w.modified());
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder->path()), {}), 1);
}

QTEST_MAIN(Files_test)
#include "files_test.moc"
