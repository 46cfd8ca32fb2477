// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's parts on their own, without the main window: the completion dispatch (handlers,
// the report of a failure) and the document actions over a recording document (the caption
// made from the document's state, Save, Clear). The shell's other side is the page stand-in.
#include <QAction>
#include <QProgressBar>
#include <QTest>
#include <QWidget>

#include <string>

#include "acquisition.h"
#include "completion_dispatch.h"
#include "core/device/device_session.h"
#include "document_actions.h"
#include "gui_fixture.h"
#include "messages.h"
#include "page_stand_in.h"

using namespace gui_test;

namespace {

core::DocumentOptions optionsFor(const std::filesystem::path& dataFolder, const core::Clock& clock)
{
    core::DocumentOptions options;
    options.dataFolder = dataFolder;
    options.clock = &clock;
    return options;
}

// Document actions over a recording document and its acquisition on the page stand-in, in a
// window of their own.
struct Documents
{
    explicit Documents(const std::filesystem::path& dataFolder)
        : document(optionsFor(dataFolder, clock)),
          acquisition(device, document),
          documents(&window, QStringLiteral("Caption"), acquisition, device, dataFolder, &progress,
                    &shown)
    {
    }
    core::ManualClock clock{core::makePlainTime(2026, 12, 14, 9, 30, 5), 0};
    core::RecordingDocument document;
    PageStandIn device;
    Acquisition acquisition;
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

    void dispatchGivesEveryCompletionToItsHandler();
    void dispatchReportsAFailureWithOneBoxAtATime();
    void dispatchReportsTheDevicesRefusal();
    void captionFollowsTheDocument();
    void saveNamesTheFileAndClearForgetsIt();

private:
    RecordedPrompts prompts_;
};

// A handler sees its request end: progress, the success and a failure; a failure it reports
// itself (Own) opens no box and leaves the Transfer panel, but waiting pages are still made
// usable again and the devices refreshed. A handler of results alone never sees a failure.
void ShellPartsTest::dispatchGivesEveryCompletionToItsHandler()
{
    PageStandIn status;
    QWidget window;
    CompletionDispatch dispatch(status, &window);
    QList<int> results;
    FailureReport report = FailureReport::Own;
    dispatch.setHandler(core::CompletionId::ReadLog, [&](const core::Completion& done) {
        results << done.result;
        return report;
    });
    QList<int> resultsOnly;
    dispatch.setHandler(
        core::CompletionId::ReadSettings,
        resultHandler([&](const core::Completion& done) { resultsOnly << done.result; }));
    int failed = 0, reported = 0;
    connect(&dispatch, &CompletionDispatch::requestFailed, this, [&] { ++failed; });
    connect(&dispatch, &CompletionDispatch::failureReported, this, [&] { ++reported; });

    dispatch.dispatch({core::CompletionId::ReadLog, -40, {}});
    dispatch.dispatch({core::CompletionId::ReadLog, 0, {}});
    dispatch.dispatch({core::CompletionId::ReadLog, core::ResultBadAnswer, {}});
    dispatch.dispatch({core::CompletionId::ClearLog, 0, {}});  // no handler: nothing
    QCOMPARE(results, (QList<int>{-40, 0, core::ResultBadAnswer}));
    QVERIFY(prompts_.boxes.isEmpty());
    QVERIFY(status.statusText(StatusPanel::Transfer).isEmpty());
    QCOMPARE(failed, 1);
    QCOMPARE(reported, 1);

    report = FailureReport::Shell;
    dispatch.dispatch({core::CompletionId::ReadLog, 2, {}});
    QCOMPARE(results.size(), 4);
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(status.statusText(StatusPanel::Transfer), QStringLiteral("xfer: ") + resultText(2));

    dispatch.dispatch({core::CompletionId::ReadSettings, 0, {}});
    dispatch.dispatch({core::CompletionId::ReadSettings, 2, {}});
    QCOMPARE(resultsOnly, QList<int>{0});
    QCOMPARE(prompts_.boxes.size(), 2);
    QCOMPARE(reported, 3);

    // Quietly (a transfer a close ended early): the handler still sees its end, pages become
    // usable again, and nothing is reported.
    dispatch.dispatchQuietly({core::CompletionId::ReadLog, core::ResultBadAnswer, {}});
    QCOMPARE(results.size(), 5);
    QCOMPARE(failed, 4);
    QCOMPARE(reported, 3);
    QCOMPARE(prompts_.boxes.size(), 2);
}

void ShellPartsTest::dispatchReportsAFailureWithOneBoxAtATime()
{
    PageStandIn status;
    QWidget window;
    CompletionDispatch dispatch(status, &window);
    int handled = 0;
    dispatch.setHandler(core::CompletionId::Measure, [&handled](const core::Completion&) {
        ++handled;
        return FailureReport::Shell;
    });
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
    QCOMPARE(handled, 2);  // each saw its end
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

void ShellPartsTest::captionFollowsTheDocument()
{
    Documents parts(std::filesystem::temp_directory_path());
    core::RecordingDocument& document = parts.document;
    QWidget& window = parts.window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption"));
    document.setModified(true);
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption"));  // no file: no star
    document.setShownFileName("/data/a.qev");
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption [/data/a.qev*]"));
    document.setModified(false);
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption [/data/a.qev]"));
    document.forgetFileNames();
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption"));
    document.setRecovered("/data/b.qev");
    document.setModified(true);
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption [recovered from /data/b.qev*]"));
}

void ShellPartsTest::saveNamesTheFileAndClearForgetsIt()
{
    TempDir folder;
    Documents parts(folder.path());
    core::RecordingDocument& document = parts.document;
    QWidget& window = parts.window;
    DocumentActions& documents = parts.documents;
    parts.acquisition.start();
    document.appendSample(document.recording().sampleTime(), {{21.5f, 108.4f, 21.6f, 108.5f}});
    QVERIFY(document.modified());

    const std::filesystem::path file = folder.path() / "a.qev";
    const QString name = QString::fromStdString(file.string());
    prompts_.fileAnswers << name;
    QVERIFY(documents.onSave());
    QVERIFY(!document.modified());
    QCOMPARE(documents.saveFileName(), name);
    QCOMPARE(window.windowTitle(), "Caption [" + name + "]");
    QCOMPARE(readFile(file), document.recording().lines().text());

    document.clear();
    document.forgetFileNames();
    QCOMPARE(window.windowTitle(), QStringLiteral("Caption"));
    // The next Save asks for a name again.
    QVERIFY(!documents.onSave());
    QCOMPARE(prompts_.dialogs.size(), 2);
}

QTEST_MAIN(ShellPartsTest)
#include "shell_parts_test.moc"
