// SPDX-License-Identifier: GPL-3.0-or-later
// The "Script" page on its own (the shell's stand-in), through the real session and library
// against the virtual thermometer's script flash; files in a temporary folder.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>

#include "core/device/protocol.h"
#include "language.h"
#include "messages.h"
#include "page_stand_in.h"
#include "recorded_prompts.h"
#include "script_page.h"
#include "sim/bus.h"
#include "sim/thermometer.h"

namespace {

constexpr int deadlineMs = 20000;

sim::ThermometerOptions roomyFlash()
{
    sim::ThermometerOptions options;
    options.pageCount = 64;  // 16 KiB: room for the 10,000-byte script
    options.pageSize = 256;
    return options;
}

struct ScriptAlone
{
    explicit ScriptAlone(sim::ThermometerOptions options = roomyFlash())
        : thermometer(sim::plugThermometer(L"T1", std::move(options))),
          page(*new ScriptPage(host, host, host))
    {
        host.install(ScriptTab, &page);
        host.pages = {&page};
        host.tabs.setCurrentIndex(ScriptTab);
        host.tabs.resize(800, 500);
        host.tabs.show();
        previous = setPrompts(&prompts);
    }
    ~ScriptAlone() { setPrompts(previous); }
    template <typename T>
    T* child(const char* name) const
    {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* button)
    {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    QString hex() const { return child<QPlainTextEdit>("edScriptCode")->toPlainText(); }
    bool tabEnabled() const { return host.tabs.widget(ScriptTab)->isEnabled(); }
    QWidget* progressPanel() const { return child<QWidget>("ScriptProgressPnl"); }
    // Clicks a transfer's button (after the question, when it asks) and waits for its end.
    void transfer(const char* button)
    {
        click(button);
        QVERIFY(!tabEnabled());
        QVERIFY(progressPanel()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(tabEnabled() && !progressPanel()->isVisible(), deadlineMs);
    }
    QString label(const char* name) const { return child<QLabel>(name)->text(); }
    // Opens `bytes`, written to a file of the test's folder, into the buffer and writes them to
    // the device (its question answered Yes).
    void upload(const QByteArray& bytes)
    {
        const QString name = dir.filePath(QStringLiteral("s.amx"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        prompts.fileAnswers = {name};
        click("OpenScriptBtn");
        prompts.answers = {QMessageBox::Yes};
        transfer("WriteScriptBtn");
    }

    gui_test::RecordedPrompts prompts;
    Prompts* previous = nullptr;
    QTemporaryDir dir;
    std::shared_ptr<sim::PluggedThermometer> thermometer;
    PageStandIn host;
    ScriptPage& page;
};

core::ScriptBytes randomBytes(std::size_t count)
{
    std::mt19937 random(7);
    core::ScriptBytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

}  // namespace

class ScriptPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { sim::Bus::instance().unplugAll(); }
    void cleanup() { sim::Bus::instance().unplugAll(); }

    void hexText();
    void openShowsBytesSaveWritesThem();
    void openFailureAndSaveFailure();
    void writeReadCompareRoundTrip();
    void compareEmptyBufferWithDeviceScript();
    void startQueuesStartThenInfo();
    void commandLine();
    void eraseAsksThenRemoves();
    void writeOfAnEmptyBufferErases();
    void unplugDuringUploadLeavesAUsableTab();
    void russianTexts();
};

// Sixteen bytes a line after the offset of the first: wrapping never splits a byte, and the
// offsets stay in one column however large the script.
void ScriptPageTest::hexText()
{
    QCOMPARE(ScriptPage::hexText({}), QString());
    QCOMPARE(ScriptPage::hexText({0x00, 0xab, 0xff, 0x0a}), QStringLiteral("0000  00 ab ff 0a"));
    core::ScriptBytes seventeen(17);
    for (std::size_t i = 0; i < seventeen.size(); ++i) seventeen[i] = static_cast<std::uint8_t>(i);
    QCOMPARE(ScriptPage::hexText(seventeen),
             QStringLiteral("0000  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n0010  10"));
    const QStringList lines = ScriptPage::hexText(core::ScriptBytes(65537, 0xee)).split('\n');
    QCOMPARE(lines.size(), 4097);
    QCOMPARE(lines.front().left(8), QStringLiteral("00000  e"));
    QCOMPARE(lines.back(), QStringLiteral("10000  ee"));
}

void ScriptPageTest::openShowsBytesSaveWritesThem()
{
    ScriptAlone script;
    QVERIFY(script.host.select(L"T1"));
    // Saving the empty buffer right after start-up writes an empty file.
    const QString empty = script.dir.filePath(QStringLiteral("empty.amx"));
    script.prompts.fileAnswers = {empty};
    script.click("SaveScriptBtn");
    QVERIFY(QFileInfo(empty).isFile());
    QCOMPARE(QFileInfo(empty).size(), 0);
    QCOMPARE(script.prompts.dialogs.front().defaultSuffix, QStringLiteral("amx"));

    const QString three = script.dir.filePath(QStringLiteral("three.amx"));
    {
        QFile file(three);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\xab\xff", 3));
    }
    script.prompts.fileAnswers = {three};
    script.click("OpenScriptBtn");
    QCOMPARE(script.hex(), QStringLiteral("0000  00 ab ff"));
    QCOMPARE(script.page.buffer(), (core::ScriptBytes{0x00, 0xab, 0xff}));

    const QString copy = script.dir.filePath(QStringLiteral("copy.amx"));
    script.prompts.fileAnswers = {copy};
    script.click("SaveScriptBtn");
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("\x00\xab\xff", 3));

    script.click("ClearScriptCode");
    QCOMPARE(script.hex(), QString());
    QVERIFY(script.page.buffer().empty());
    QVERIFY(script.prompts.boxes.isEmpty());
}

void ScriptPageTest::openFailureAndSaveFailure()
{
    ScriptAlone script;
    QVERIFY(script.host.select(L"T1"));
    script.prompts.fileAnswers = {script.dir.filePath(QStringLiteral("one.amx"))};
    {
        QFile file(script.prompts.fileAnswers.front());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x01", 1);
    }
    script.click("OpenScriptBtn");
    QCOMPARE(script.hex(), QStringLiteral("0000  01"));

    // A missing file, a folder, a FIFO (which would block the window), a link to /dev/zero
    // (which never ends) and a file larger than any thermometer's flash: IDS_23, the buffer
    // empty.
    const QString fifo = script.dir.filePath(QStringLiteral("fifo.amx"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = script.dir.filePath(QStringLiteral("zero.amx"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString huge = script.dir.filePath(QStringLiteral("huge.amx"));
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64{core::protocol::maxScriptSize} + 1));
    }
    script.prompts.fileAnswers = {script.dir.filePath(QStringLiteral("missing.amx")),
                                  script.dir.path(), fifo, zero, huge};
    for (int i = 0; i < 5; ++i) script.click("OpenScriptBtn");
    QCOMPARE(script.prompts.texts(), QStringList(5, message(Message::LoadFailed)));
    QVERIFY(script.page.buffer().empty());
    QCOMPARE(script.hex(), QString());

    // A file that cannot be created is reported, not passed over.
    script.prompts.clear();
    script.prompts.fileAnswers = {script.dir.filePath(QStringLiteral("no/such/folder.amx"))};
    script.click("SaveScriptBtn");
    QCOMPARE(script.prompts.texts(), QStringList{message(Message::SaveFailed)});
}

void ScriptPageTest::writeReadCompareRoundTrip()
{
    ScriptAlone script;
    QVERIFY(script.host.select(L"T1"));
    const core::ScriptBytes bytes = randomBytes(10000);
    const QString name = script.dir.filePath(QStringLiteral("big.amx"));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    script.prompts.fileAnswers = {name};
    script.click("OpenScriptBtn");
    QCOMPARE(script.hex().count(QLatin1Char('\n')), 624);  // 625 lines of 16 bytes

    // Write: IDS_24 (No does nothing), then on Yes the upload and IDS_44.
    script.click("WriteScriptBtn");
    QCOMPARE(script.prompts.texts(), QStringList{message(Message::UpdateScript)});
    QVERIFY(script.tabEnabled());
    script.prompts.clear();
    script.prompts.answers = {QMessageBox::Yes};
    script.transfer("WriteScriptBtn");
    QCOMPARE(script.prompts.texts(),
             (QStringList{message(Message::UpdateScript), message(Message::ScriptSent)}));
    QCOMPARE(script.thermometer->model().script(), bytes);
    // The state is read again after the write.
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptSize"), QStringLiteral("10000"), deadlineMs);

    // Read it back into the cleared buffer: equal; then compare: IDS_42, buffer unchanged.
    script.click("ClearScriptCode");
    script.prompts.clear();
    std::vector<core::CompletionId> finals;
    script.host.onEveryCompletion = [&finals](const core::Completion& done) {
        if (done.result >= 0) finals.push_back(done.id);
    };
    script.transfer("ReadScriptBtn");
    // The state is asked again after the read.
    QTRY_COMPARE_WITH_TIMEOUT(finals.size(), std::size_t(2), deadlineMs);
    QCOMPARE(finals, (std::vector<core::CompletionId>{core::CompletionId::ReadScript,
                                                      core::CompletionId::ReadScriptInfo}));
    script.host.onEveryCompletion = {};
    QCOMPARE(script.label("lbScriptSize"), QStringLiteral("10000"));
    QCOMPARE(script.page.buffer(), bytes);
    QCOMPARE(script.hex(), ScriptPage::hexText(bytes));
    script.transfer("VerifyScriptBtn");
    QCOMPARE(script.prompts.texts(), QStringList{message(Message::ScriptMatches)});
    QCOMPARE(script.page.buffer(), bytes);
    QCOMPARE(script.host.failures, std::vector<int>{});
}

void ScriptPageTest::compareEmptyBufferWithDeviceScript()
{
    ScriptAlone script;
    QVERIFY(script.host.select(L"T1"));
    script.upload("abcdef");
    script.click("ClearScriptCode");
    script.prompts.clear();
    script.transfer("VerifyScriptBtn");
    QCOMPARE(script.prompts.texts(), QStringList{message(Message::ScriptDiffers)});
    QVERIFY(script.page.buffer().empty());
}

void ScriptPageTest::startQueuesStartThenInfo()
{
    ScriptAlone script;
    QVERIFY(script.host.select(L"T1"));
    script.upload("abcdef");
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptSize"), QStringLiteral("6"), deadlineMs);

    std::vector<core::CompletionId> order;
    script.host.onEveryCompletion = [&order](const core::Completion& done) {
        order.push_back(done.id);
    };
    script.click("StartScriptBtn");
    QCOMPARE(script.label("lbScriptSize"), QString());  // emptied while asked
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptStarted"), message(Message::Yes), deadlineMs);
    QCOMPARE(order, (std::vector<core::CompletionId>{core::CompletionId::RunScript,
                                                     core::CompletionId::ReadScriptInfo}));
    QCOMPARE(script.label("lbScriptSize"), QStringLiteral("6"));
    QCOMPARE(script.host.statusText(StatusPanel::Transfer), QStringLiteral("OK"));

    script.click("StopScriptBtn");
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptStarted"), message(Message::NoTrace),
                              deadlineMs);
    QVERIFY(!script.thermometer->model().scriptRunning());
}

void ScriptPageTest::commandLine()
{
    ScriptAlone script;
    QVERIFY(script.host.select(L"T1"));
    auto* edit = script.child<QLineEdit>("edScriptCmd");
    auto* memo = script.child<QPlainTextEdit>("ScriptMemo");
    std::vector<core::CompletionId> completions;
    script.host.onEveryCompletion = [&completions](const core::Completion& done) {
        completions.push_back(done.id);
    };
    // Blank: the memo is emptied and nothing is sent.
    memo->setPlainText(QStringLiteral("old"));
    edit->setText(QStringLiteral("   "));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(memo->toPlainText(), QString());
    QTest::qWait(200);
    QVERIFY(completions.empty());

    // Enter sends; the answer (or the failure of a script that is not running) comes back.
    edit->setText(QStringLiteral(" hello "));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(completions.size(), std::size_t(1), deadlineMs);
    QCOMPARE(completions.front(), core::CompletionId::PassToScript);
    QCOMPARE(edit->text(), QStringLiteral(" hello "));
}

void ScriptPageTest::eraseAsksThenRemoves()
{
    ScriptAlone script;
    QVERIFY(script.host.select(L"T1"));
    script.upload("abc");
    QVERIFY(!script.thermometer->model().script().empty());
    script.prompts.clear();
    script.click("EraseScriptBtn");  // No
    QCOMPARE(script.prompts.texts(), QStringList{message(Message::DeleteScript)});
    script.prompts.answers = {QMessageBox::Yes};
    script.click("EraseScriptBtn");
    QTRY_COMPARE_WITH_TIMEOUT(script.prompts.boxes.size(), 3, deadlineMs);
    QCOMPARE(script.prompts.texts().last(), message(Message::ScriptRemoved));
    QCOMPARE(script.host.statusText(StatusPanel::Transfer), QStringLiteral("OK"));
    QVERIFY(script.thermometer->model().script().empty());
    QCOMPARE(script.page.buffer().size(), std::size_t(3));
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptSize"), QStringLiteral("0"), deadlineMs);
}

// Write with an empty buffer erases the device's script, and its question says so.
void ScriptPageTest::writeOfAnEmptyBufferErases()
{
    ScriptAlone script;
    QVERIFY(script.host.select(L"T1"));
    script.upload("abc");
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptSize"), QStringLiteral("3"), deadlineMs);
    script.click("ClearScriptCode");
    script.prompts.clear();

    script.click("WriteScriptBtn");  // No: nothing happens
    script.prompts.answers = {QMessageBox::Yes};
    script.transfer("WriteScriptBtn");
    const QString erases = ScriptPage::tr(
        "The inner buffer is empty: the script in the device will be erased.\nProceed?");
    QCOMPARE(script.prompts.texts(),
             (QStringList{erases, erases, message(Message::ScriptRemoved)}));
    QVERIFY(script.thermometer->model().script().empty());
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptSize"), QStringLiteral("0"), deadlineMs);
    setLanguage(false);
    QVERIFY(ScriptPage::tr("The inner buffer is empty: the script in the device will be "
                           "erased.\nProceed?") != erases);
    setLanguage(true);
}

// The device goes in the middle of an upload: the failure is the shell's (central) report,
// and the tab is usable again with its panel hidden.
void ScriptPageTest::unplugDuringUploadLeavesAUsableTab()
{
    sim::ThermometerOptions options = roomyFlash();
    options.latency = std::chrono::milliseconds(2);  // the upload outlasts its first page
    ScriptAlone script(options);
    QVERIFY(script.host.select(L"T1"));
    const core::ScriptBytes bytes = randomBytes(8000);
    const QString name = script.dir.filePath(QStringLiteral("big.amx"));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    script.prompts.fileAnswers = {name};
    script.click("OpenScriptBtn");
    script.click("UpdateScriptInfoBtn");
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptSize"), QStringLiteral("0"), deadlineMs);
    script.prompts.answers = {QMessageBox::Yes};
    int progressSeen = 0;
    script.host.onEveryCompletion = [&](const core::Completion& done) {
        if (done.id == core::CompletionId::WriteScript && done.result < 0 && ++progressSeen == 1)
            script.thermometer->unplug();
    };
    script.click("WriteScriptBtn");
    QVERIFY(!script.tabEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(script.host.failures.size(), std::size_t(1), deadlineMs);
    QVERIFY(script.tabEnabled());
    QVERIFY(!script.progressPanel()->isVisible());
    QCOMPARE(script.prompts.texts(), QStringList{message(Message::UpdateScript)});
    QCOMPARE(script.page.buffer(), bytes);
    QVERIFY(script.thermometer->model().script() != bytes);
    // What the device holds now is not known.
    QCOMPARE(script.label("lbScriptSize"), QStringLiteral("-"));
}

void ScriptPageTest::russianTexts()
{
    ScriptAlone script;
    setLanguage(QStringLiteral("ru"));
    const QString read = script.child<QPushButton>("ReadScriptBtn")->text();
    const QString size = script.label("lbScriptSize");
    setLanguage(QStringLiteral("en"));
    QVERIFY(read != QStringLiteral("Read"));
    QCOMPARE(size, QStringLiteral("-"));

    // The page with a buffer and its state, in both languages, for a person to look at.
    const char* folder = std::getenv("QEV_SCREENSHOT_DIR");
    if (!folder) return;
    QVERIFY(script.host.select(L"T1"));
    const QString name = script.dir.filePath(QStringLiteral("shot.amx"));
    const core::ScriptBytes bytes = randomBytes(300);
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    file.close();
    script.prompts.fileAnswers = {name};
    script.click("OpenScriptBtn");
    script.click("UpdateScriptInfoBtn");
    QTRY_COMPARE_WITH_TIMEOUT(script.label("lbScriptSize"), QStringLiteral("0"), deadlineMs);
    script.host.tabs.grab().save(QString::fromLocal8Bit(folder) + "/script-en.png");
    setLanguage(false);
    script.host.tabs.grab().save(QString::fromLocal8Bit(folder) + "/script-ru.png");
    setLanguage(true);
}

QTEST_MAIN(ScriptPageTest)
#include "script_page_test.moc"
