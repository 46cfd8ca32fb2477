// The shell's parts on their own, without the main window: the completion dispatch (handlers,
// the report of a failure) and the document actions with a recorder (the caption made from
// the recorder's state, Save, Clear). The shell's other side is the page stand-in.
#include <QAction>
#include <QProgressBar>
#include <QTest>
#include <QWidget>

#include <string>

#include "completion_dispatch.h"
#include "core/device_session.h"
#include "document_actions.h"
#include "gui_fixture.h"
#include "messages.h"
#include "page_stand_in.h"
#include "recorder.h"

using namespace gui_test;

namespace {

// Document actions over a recorder on the page stand-in, in a window of their own.
struct Documents
{
    explicit Documents(const std::filesystem::path& dataFolder)
        : recorder(device, clock),
          documents(&window, QStringLiteral("Caption"), recorder, device, clock, dataFolder,
                    &progress, &shown)
    {
    }
    core::ManualClock clock{core::makePlainTime(2026, 12, 14, 9, 30, 5), 0};
    PageStandIn device;
    Recorder recorder;
    QWidget window;
    QProgressBar progress;
    QAction shown{nullptr};
    DocumentActions documents;
};

}  // namespace

class ShellPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { setPrompts(&prompts_); }
    void cleanup()
    {
        setPrompts(nullptr);
        prompts_.clear();
    }

    void dispatchGivesSuccessAndProgressToTheHandler();
    void dispatchReportsAFailureWithOneBoxAtATime();
    void dispatchReportsTheDevicesRefusal();
    void captionFollowsTheRecorder();
    void saveNamesTheFileAndClearForgetsIt();

private:
    RecordedPrompts prompts_;
};

void ShellPartsTest::dispatchGivesSuccessAndProgressToTheHandler()
{
    PageStandIn status;
    QWidget window;
    CompletionDispatch dispatch(status, &window);
    QList<int> results;
    dispatch.setHandler(core::CompletionId::ReadLog,
                        [&results](const core::Completion& done) { results << done.result; });
    dispatch.dispatch({core::CompletionId::ReadLog, -40, {}});
    dispatch.dispatch({core::CompletionId::ReadLog, 0, {}});
    dispatch.dispatch({core::CompletionId::ClearLog, 0, {}});  // no handler: nothing
    QCOMPARE(results, (QList<int>{-40, 0}));
    QVERIFY(prompts_.boxes.isEmpty());
    QVERIFY(status.statusText(StatusPanel::Transfer).isEmpty());
}

void ShellPartsTest::dispatchReportsAFailureWithOneBoxAtATime()
{
    PageStandIn status;
    QWidget window;
    CompletionDispatch dispatch(status, &window);
    bool handled = false;
    dispatch.setHandler(core::CompletionId::Measure,
                        [&handled](const core::Completion&) { handled = true; });
    QList<QString> order;
    connect(&dispatch, &CompletionDispatch::requestFailed, this, [&](core::CompletionId id) {
        QCOMPARE(id, core::CompletionId::Measure);
        order << QStringLiteral("failed");
    });
    connect(&dispatch, &CompletionDispatch::failureReported, this,
            [&order] { order << QStringLiteral("reported"); });
    // A second failure while the first box is open shows only in the panel (its text last).
    prompts_.onAsk = [&] {
        order << QStringLiteral("box");
        dispatch.dispatch({core::CompletionId::Measure, core::ResultBadAnswer, {}});
    };
    dispatch.dispatch({core::CompletionId::Measure, 2, {}});
    QVERIFY(!handled);
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(status.statusText(StatusPanel::Transfer),
             QStringLiteral("xfer: ") + resultText(core::ResultBadAnswer));
    QCOMPARE(order, (QList<QString>{"failed", "box", "failed", "reported", "reported"}));
}

// The thermometer's own words take the place of the code's text, whatever the language; no
// result text speaks of another platform.
void ShellPartsTest::dispatchReportsTheDevicesRefusal()
{
    PageStandIn status;
    QWidget window;
    CompletionDispatch dispatch(status, &window);
    for (const bool english : {true, false}) {
        setLanguage(english);
        prompts_.clear();
        dispatch.dispatch(
            {core::CompletionId::RunScript, core::ResultBadAnswer, {}, 1, "error: no script"});
        QCOMPARE(status.statusText(StatusPanel::Transfer),
                 QStringLiteral("xfer: error: no script"));
        QCOMPARE(prompts_.texts(),
                 QStringList{(english ? QStringLiteral("The thermometer refused the request:\n")
                                      : QStringLiteral("Термометр отклонил запрос:\n")) +
                             QStringLiteral("error: no script")});
        for (int code = 1; code <= 9; ++code)
            QVERIFY2(!resultText(code).contains(QLatin1String("Win32")),
                     qPrintable(resultText(code)));
    }
    setLanguage(true);
    QCOMPARE(resultText(QevApiError), QStringLiteral("System call failed"));
    QCOMPARE(resultText(core::ResultBadAnswer), QStringLiteral("Invalid parameter or answer"));
}

void ShellPartsTest::captionFollowsTheRecorder()
{
    Documents parts(std::filesystem::temp_directory_path());
    Recorder& recorder = parts.recorder;
    QWidget& window = parts.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption"));
    recorder.setModified(true);
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption"));  // no file: no star
    recorder.setShownFileName(QStringLiteral("/data/a.qev"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption [/data/a.qev*]"));
    recorder.setModified(false);
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption [/data/a.qev]"));
    recorder.forgetFileNames();
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption"));
}

void ShellPartsTest::saveNamesTheFileAndClearForgetsIt()
{
    TempDir folder;
    Documents parts(folder.path());
    Recorder& recorder = parts.recorder;
    QWidget& window = parts.window;
    DocumentActions& documents = parts.documents;
    recorder.start();
    recorder.appendSample(recorder.store().sampleTime(), {{21.5f, 108.4f, 21.6f, 108.5f}});
    QVERIFY(recorder.modified());

    const std::filesystem::path file = folder.path() / "a.qev";
    const QString name = QString::fromStdString(file.string());
    prompts_.fileAnswers << name;
    QVERIFY(documents.onSave());
    QVERIFY(!recorder.modified());
    QCOMPARE(recorder.saveFileName(), name);
    QCOMPARE(window.windowTitle(), "Caption [" + name + "]");
    QCOMPARE(readFile(file), recorder.store().values().text());

    recorder.clear();
    recorder.forgetFileNames();
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption"));
    // The next Save asks for a name again.
    QVERIFY(!documents.onSave());
    QCOMPARE(prompts_.dialogs.size(), 2);
}

QTEST_MAIN(ShellPartsTest)
#include "shell_parts_test.moc"
