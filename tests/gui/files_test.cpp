// The main window's data files: save and the caption, autosave, open (.qev and both layouts of
// the previous version's .csv files, errors), export with the user's decimal separator, and
// saving from the close query.
#include <QAction>
#include <QProgressBar>
#include <QTest>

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
    void autosaveWithoutNameChoosesOne();
    void openFiles();
    void openAsksWhenModified();
    void exportWithTheUsersDecimalSeparator();
    void closeQueryYesSaves();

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
// the file it was to replace, whichever way it was asked for.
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
        w.SaveActionExecute();
        w.AutosaveTimerTimer();  // silent
        prompts.file_answers = {Name(file)};
        w.ExportActionExecute();
    }
    QCOMPARE(prompts.texts().size(), 2);
    QVERIFY(prompts.texts()[0].startsWith(QStringLiteral("Failed to safe file\n")));
    QVERIFY(prompts.texts()[1].startsWith(QStringLiteral("Failed to export\n")));
    QCOMPARE(ReadFile(file), saved);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder->path()), {}),
             2);  // qev.ini and kept.qev: no temporary file left behind
    QVERIFY(w.modified());
    QCOMPARE(w.windowTitle(), title);

    // A folder that does not exist.
    prompts.file_answers = {Name(folder->path() / "no-such-folder" / "run.qev")};
    w.SaveGraphBtnClick();
    QVERIFY(prompts.texts().last().startsWith(QStringLiteral("Failed to safe file\n")));
    QVERIFY(w.modified());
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
    TMainFrm& w = recording_window("Autosave=1\nSaveTime=1\n");
    QVERIFY(w.autosave_timer()->isActive());
    QCOMPARE(w.autosave_timer()->interval(), 60000);
    sample();
    w.AutosaveTimerTimer();
    const auto file = folder->path() / "noname_093006.qev";
    QCOMPARE(w.save_file_name(), Name(file));
    QCOMPARE(ReadFile(file), values_text());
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
        {data_dir / "previous_a.csv", previous, {2, 3, 2, 3}, 7, ">14/12/2012 10:20:30"},
        {data_dir / "previous_b.csv", previous, {2, 2, 2, 2}, 5, ">14/12/2026 09:30:05"},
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

QTEST_MAIN(Files_test)
#include "files_test.moc"
