// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a desktop program: the menu bar and its actions and shortcuts, Help and
// About, recent files (qev.ini and the desktop's recently-used.xbel), files dropped onto the
// window and the calculator, the save dialog's folder, the languages (the first start after
// LANG, the language panel, View -> Language), mnemonics and accessible names in every window
// and language, and translations with nothing left untranslated.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>
#include <QXmlStreamReader>

#include <filesystem>
#include <map>
#include <string>

#include "about_dialog.h"
#include "calculator_window.h"
#include "certificate_dialog.h"
#include "desktop_recent.h"
#include "file_drops.h"
#include "gui_fixture.h"
#include "help_dialog.h"
#include "messages.h"
#include "recent_files.h"
#include "settings_dialog.h"
#include "standards_dialog.h"

using namespace gui_test;

namespace {

const std::filesystem::path dataDir = QEV_TEST_DATA;
const std::filesystem::path translationsDir = QEV_TRANSLATIONS;

QString nameOf(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The mnemonic of a text ('&' before it; "&&" is a plain '&'), lower case; null when none.
QChar mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

QString shown(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// A calibration file of 109 lines: resistance readings, old factors R0 = 100.
void writeClb(const std::filesystem::path& path)
{
    std::string text = "0\r\n100\r\n3.9083E-03\r\n-5.775E-07\r\n-4.183E-12\r\n";
    for (int i = 0; i < 104; ++i) text += "\r\n";
    writeFile(path, text);
}

// The bookmarks of a recently-used.xbel: href -> (MIME type, "application:count", ...).
std::map<QString, QStringList> bookmarks(const std::filesystem::path& list)
{
    std::map<QString, QStringList> out;
    QXmlStreamReader xml(QByteArray::fromStdString(readFile(list)));
    QString href;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement()) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("bookmark")) href = a.value("href").toString();
        if (xml.name() == QLatin1String("mime-type")) out[href] << a.value("type").toString();
        if (xml.name() == QLatin1String("application"))
            out[href] << a.value("name").toString() + ":" + a.value("count").toString() + ":" +
                             a.value("exec").toString();
    }
    return out;
}

QString fileUrl(const std::filesystem::path& path)
{
    return QString::fromUtf8(QUrl::fromLocalFile(nameOf(path)).toEncoded());
}

}  // namespace

class DesktopTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup()
    {
        finish();
        ::setenv("LANG", "C", 1);
        ::unsetenv("LANGUAGE");
    }

    void menusHoldTheToolBarsActions();
    void shortcutsAndMenuItems();
    void aboutNamesVersionLicencesAndThermometer();
    void recentFilesInQevIniAndOnTheDesktop();
    void desktopListKeepsWhatOthersWrote();
    void droppedFiles_data();
    void droppedFiles();
    void dropsWhileRecordingOrModified();
    void filesFromTheCommandLineOpenByKind();
    void fileDialogsStartInDocuments();
    void firstStartFollowsTheEnvironment_data();
    void firstStartFollowsTheEnvironment();
    void languagePanelAndMenuOfferEveryLanguage();
    void mnemonicsInEveryWindowAndLanguage();
    void everyFieldHasAnAccessibleName();
    void valueLabelsAnnounceChannelAndUnit();
    void translationsAreComplete();

private:
    MainWindow& shownWindow()
    {
        MainWindow& w = openWindow();
        w.show();
        [&] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
        return w;
    }
    QAction* action(const char* name) const { return window_->findChild<QAction*>(name); }
    QMenuBar* menuBar() const { return window_->findChild<QMenuBar*>(QStringLiteral("MainMenu")); }

    // Sends a drag of `files` over `target` and drops it; whether the drag was accepted.
    static bool drop(QWidget* target, const QList<std::filesystem::path>& files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& file : files) urls << QUrl::fromLocalFile(nameOf(file));
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    // Mnemonics of `root` (with the menu bar's titles, `reserved`): every button, check and
    // radio box, and every label of a field has one, no two alike; a button whose text
    // occurs twice goes without (Alt+letter could mean either) and its group has one.
    static QStringList mnemonicFaults(QWidget* root, const QString& where,
                                      const QMap<QChar, QString>& reserved = {});
    static QStringList menuFaults(const QMenu* menu, const QString& where);
};

QStringList DesktopTest::mnemonicFaults(QWidget* root, const QString& where,
                                        const QMap<QChar, QString>& reserved)
{
    QStringList faults;
    QMap<QChar, QString> taken = reserved;
    auto take = [&](const QString& text, const QString& what) {
        const QChar key = mnemonic(text);
        if (key.isNull()) return faults << where + ": no mnemonic on " + what + " \"" + text + "\"";
        if (taken.contains(key))
            faults << where + ": '" + key + "' on \"" + text + "\" and \"" + taken[key] + "\"";
        taken[key] = text;
        return faults;
    };
    QList<QAbstractButton*> buttons;
    QMap<QString, int> count;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // The main tool bar's buttons are its menu items; tab bars' arrows have no text.
        if (qobject_cast<QToolBar*>(button->parentWidget()) && root->findChild<QMenuBar*>())
            continue;
        // OK and Cancel of a dialog's button box are Enter and Esc on every desktop.
        if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget())) {
            const auto standard = box->standardButton(button);
            if (standard == QDialogButtonBox::Ok || standard == QDialogButtonBox::Cancel) continue;
        }
        // The Chart page holds more commands than English has letters: this one goes without.
        if (button->objectName() == QLatin1String("StretchStandardsBtn") &&
            currentLanguage() == QLatin1String("en"))
            continue;
        if (shown(button->text()).trimmed().isEmpty()) continue;
        buttons << button;
        ++count[shown(button->text())];
    }
    for (QAbstractButton* button : buttons) {
        if (count[shown(button->text())] == 1) {
            take(button->text(), button->objectName());
            continue;
        }
        if (!mnemonic(button->text()).isNull())
            faults << where + ": \"" + button->text() + "\" occurs twice but has a mnemonic";
        auto* group = qobject_cast<QGroupBox*>(button->parentWidget());
        for (QWidget* up = button->parentWidget(); up && !group; up = up->parentWidget())
            group = qobject_cast<QGroupBox*>(up);
        if (!group || mnemonic(group->title()).isNull())
            faults << where + ": " + button->objectName() + "'s group has no mnemonic";
    }
    for (QGroupBox* group : root->findChildren<QGroupBox*>())
        if (!mnemonic(group->title()).isNull()) take(group->title(), group->objectName());
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->buddy()) take(label->text(), label->objectName());
    return faults;
}

QStringList DesktopTest::menuFaults(const QMenu* menu, const QString& where)
{
    QStringList faults;
    QMap<QChar, QString> taken;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator() || !item->isVisible()) continue;
        const QString text = item->menu() ? item->menu()->title() : item->text();
        const QChar key = mnemonic(text);
        if (key.isNull() && item->isEnabled())
            faults << where + ": no mnemonic on \"" + text + "\"";
        else if (!key.isNull() && taken.contains(key))
            faults << where + ": '" + key + "' on \"" + text + "\" and \"" + taken[key] + "\"";
        if (!key.isNull()) taken[key] = text;
        // The thermometers' serial numbers are no texts of the program.
        if (item->menu() && item->menu()->objectName() != QLatin1String("DevPopup"))
            faults << menuFaults(item->menu(), where + " > " + shown(text));
    }
    return faults;
}

void DesktopTest::menusHoldTheToolBarsActions()
{
    MainWindow& w = openWindow();
    QSet<QAction*> inMenus;
    std::function<void(const QMenu*)> collect = [&](const QMenu* menu) {
        for (QAction* item : menu->actions()) {
            inMenus << item;
            if (item->menu()) collect(item->menu());
        }
    };
    QStringList titles;
    for (QAction* top : menuBar()->actions()) {
        titles << top->text();
        collect(top->menu());
    }
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&Device", "&View", "&Help"}));
    auto* toolBar = w.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    int toolBarActions = 0;
    for (QAction* item : toolBar->actions()) {
        if (item->isSeparator() || qobject_cast<QWidgetAction*>(item)) continue;
        ++toolBarActions;
        QVERIFY2(inMenus.contains(item), qPrintable(item->objectName()));
    }
    QCOMPARE(toolBarActions, 7);  // Open, Save, Print, Copy, Export, App settings, Devices

    // The tool bar's Save is Save As, and says so; Ctrl+S saves to the file.
    auto* saveButton = w.findChild<QToolButton*>(QStringLiteral("SaveGraphBtn"));
    QCOMPARE(saveButton->text(), QStringLiteral("Save"));
    QVERIFY(saveButton->toolTip().contains(QStringLiteral("(Ctrl+Shift+S)")));
    QVERIFY(saveButton->toolTip().contains(QStringLiteral("Ctrl+S saves to the current file")));
    QCOMPARE(action("SaveGraphAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    QCOMPARE(action("SaveAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(action("QuitAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(action("HelpAction")->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(w.findChild<QToolButton*>(QStringLiteral("OpenGraphBtn"))->text(), QString("Open"));
}

void DesktopTest::shortcutsAndMenuItems()
{
    prompts_.answers = {QMessageBox::Yes};
    MainWindow& w = shownWindow();
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));

    // View: the pages, checked as the tabs change.
    action("ShowClbAction")->trigger();
    QCOMPARE(tabs->currentIndex(), int(CalibrationTab));
    tabs->setCurrentIndex(ValuesTab);
    QVERIFY(action("ShowValuesAction")->isChecked());
    QVERIFY(!action("ShowClbAction")->isChecked());

    // F1: the help, with the keys of the menus in it.
    QTest::keyClick(&w, Qt::Key_F1);
    auto* help = w.findChild<HelpDialog*>();
    QVERIFY(help && help->isVisible());
    for (const char* text : {"Ctrl+Shift+S", "Save As", "Ctrl+Q", "Quit", "Ctrl+R", "Ctrl+W"})
        QVERIFY2(help->plainText().contains(QString::fromLatin1(text)), text);
    help->close();

    // Device -> Factors calculation: the calculator; Ctrl+W closes it (hides: it stays).
    action("CalculatorAction")->trigger();
    CalculatorWindow& calculator = w.calculator();
    QVERIFY(calculator.isVisible());
    calculator.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &calculator);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &calculator, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!calculator.isVisible());

    // Ctrl+Shift+S: Save As asks for the name even with one known.
    const auto file = folder_->path() / "saved.qev";
    prompts_.fileAnswers = {nameOf(file), nameOf(file)};
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(prompts_.dialogs.size(), 2);
    QCOMPARE(prompts_.dialogs[1].fileName, nameOf(file));
    QVERIFY(std::filesystem::exists(file));

    // Ctrl+Q closes the window (asking first about unsaved data, which there are none of).
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.isVisible());
}

void DesktopTest::aboutNamesVersionLicencesAndThermometer()
{
    {
        MainWindow& w = openWindow();
        const QString text = w.showAbout().plainText();
        for (const char* part :
             {"QevGraph 7.3.2", "GPL-3.0-or-later", "LGPL-2.1-or-later", "Qt", "QCustomPlot",
              "ALGLIB", "GPL-2.0-or-later", "libudev", "No thermometer is selected."})
            QVERIFY2(text.contains(QString::fromLatin1(part)), part);
        QVERIFY(text.contains(QString::fromLatin1(qVersion())));
        window_.reset();
    }
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    QCOMPARE(w.devices().selectedSerial(), QStringLiteral("QEV00417"));
    w.findChild<QAction*>(QStringLiteral("AboutAction"))->trigger();
    auto* about = w.findChild<AboutDialog*>();
    QVERIFY(about && about->isVisible());
    // The release comes from the USB device in sysfs (core::thermometerRelease, tested on a
    // sysfs tree of its own), which the simulated bus does not have.
    QVERIFY2(about->plainText().contains(
                 QStringLiteral("Thermometer QEV00417, firmware release not known.")),
             qPrintable(about->plainText()));
    w.switchLanguage(QStringLiteral("de"));
    QVERIFY(about->plainText().contains(
        QStringLiteral("Thermometer QEV00417, Firmware-Version unbekannt.")));
    QCOMPARE(AboutDialog::releaseText(0x1234), QStringLiteral("12.34"));
    QCOMPARE(AboutDialog::releaseText(0x0207), QStringLiteral("2.07"));
}

void DesktopTest::recentFilesInQevIniAndOnTheDesktop()
{
    const auto data = folder_->path() / "data";
    std::filesystem::create_directories(data);
    const auto first = data / "run 1 & more.qev";
    const auto second = data / "old.csv";
    const auto calibration = data / "sensor.clb";
    std::filesystem::copy_file(dataDir / "two_samples.qev", first);
    std::filesystem::copy_file(dataDir / "previous_a.csv", second);
    writeClb(calibration);
    const auto desktopList = folder_->data() / "recently-used.xbel";
    {
        MainWindow& w = openWindow();
        QCOMPARE(desktopRecentListPath(), nameOf(desktopList));
        QVERIFY(w.documents().openFile(nameOf(first)));
        QVERIFY(w.openDocument(nameOf(calibration)));
        QVERIFY(w.documents().openFile(nameOf(second)));
        QCOMPARE(w.recentFiles().files(),
                 QStringList({nameOf(second), nameOf(calibration), nameOf(first)}));
        const QList<QAction*> items = w.findChild<QMenu*>(QStringLiteral("RecentMenu"))->actions();
        QCOMPARE(items.at(2)->text(), QStringLiteral("&3 run 1 && more.qev  (%1)")
                                          .arg(QDir::toNativeSeparators(nameOf(data))));
        QCOMPARE(items.at(0)->text().left(10), QStringLiteral("&1 old.csv"));
        QCOMPARE(items.last()->text(), QStringLiteral("&Clear the list"));

        const auto list = bookmarks(desktopList);
        QCOMPARE(list.size(), std::size_t(3));
        QCOMPARE(list.at(fileUrl(first)),
                 QStringList({"application/x-qev", "QevGraph:1:'QevGraph %u'"}));
        QCOMPARE(list.at(fileUrl(calibration)).first(), QString("application/x-qev-calibration"));
        QCOMPARE(list.at(fileUrl(second)).first(), QString("text/csv"));
        // Private: the names of one's files are nobody else's business.
        QCOMPARE(std::filesystem::status(desktopList).permissions() & std::filesystem::perms::all,
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // Saving names the file again: first on the list, counted once more on the desktop.
        prompts_.fileAnswers = {nameOf(second).replace(".csv", ".qev")};
        QVERIFY(w.documents().onSave());
        QCOMPARE(w.recentFiles().files().first(), nameOf(data / "old.qev"));
        w.documents().onSave();
        QCOMPARE(bookmarks(desktopList).at(fileUrl(data / "old.qev")).at(1),
                 QString("QevGraph:2:'QevGraph %u'"));
        QVERIFY(w.close());
    }
    const std::string ini = folder_->readIni();
    const std::string recent = "[Recent]\r\nFile1=" + fileUrl(data / "old.qev").toStdString() +
                               "\r\nFile2=" + fileUrl(second).toStdString() +
                               "\r\nFile3=" + fileUrl(calibration).toStdString() +
                               "\r\nFile4=" + fileUrl(first).toStdString() + "\r\n";
    QVERIFY2(ini.find(recent) != std::string::npos, ini.c_str());

    // The next start lists them; a file that went is taken off when chosen.
    MainWindow& w = openWindow();
    QCOMPARE(w.recentFiles().files().size(), 4);
    std::filesystem::remove(data / "old.qev");
    const qsizetype boxes = prompts_.boxes.size();
    w.findChild<QAction*>(QStringLiteral("RecentFile1"))->trigger();
    QTRY_COMPARE(prompts_.boxes.size(), boxes + 1);
    QVERIFY(prompts_.texts().last().contains(QStringLiteral("no longer exists")));
    QCOMPARE(w.recentFiles().files().first(), nameOf(second));
    w.findChild<QAction*>(QStringLiteral("RecentFile3"))->trigger();
    QTRY_COMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(first) + "]");
    QVERIFY(!w.calculator().isVisible());
    w.findChild<QAction*>(QStringLiteral("RecentFile3"))->trigger();  // the .clb, now third
    QTRY_VERIFY(w.calculator().isVisible());
    QCOMPARE(w.calculator().fileName(), nameOf(calibration));

    // At most eight, the newest first; Clear empties the menu.
    for (int i = 0; i < 10; ++i)
        w.recentFiles().add(nameOf(data / ("f" + std::to_string(i) + ".qev")));
    QCOMPARE(w.recentFiles().files().size(), RecentFiles::maxFiles);
    QCOMPARE(w.recentFiles().files().first(), nameOf(data / "f9.qev"));
    w.findChild<QAction*>(QStringLiteral("ClearRecentAction"))->trigger();
    QTRY_VERIFY(w.recentFiles().files().isEmpty());
    QVERIFY(w.close());
    QVERIFY(folder_->readIni().find("File1=") == std::string::npos);
}

void DesktopTest::desktopListKeepsWhatOthersWrote()
{
    const auto list = folder_->data() / "recently-used.xbel";
    const std::string others =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel version=\"1.0\" "
        "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
        " xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <bookmark href=\"file:///home/lab/notes.txt\" added=\"2026-01-02T10:00:00Z\" "
        "modified=\"2026-01-02T10:00:00Z\" visited=\"2026-01-02T10:00:00Z\">\n"
        "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
        "<bookmark:applications><bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
        "modified=\"2026-01-02T10:00:00Z\" "
        "count=\"3\"/></bookmark:applications></metadata></info>\n"
        "  </bookmark>\n</xbel>\n";
    writeFile(list, others);
    const QString run = nameOf(folder_->path() / "run.qev");
    QString error;
    QVERIFY2(addToDesktopRecentList(nameOf(list), run, "application/x-qev", "QevGraph",
                                    "'QevGraph %u'", QDateTime::currentDateTimeUtc(), &error),
             qPrintable(error));
    auto marks = bookmarks(list);
    QCOMPARE(marks.size(), std::size_t(2));
    QCOMPARE(marks.at("file:///home/lab/notes.txt"),
             QStringList({"text/plain", "gedit:3:'gedit %u'"}));
    QCOMPARE(marks.at(fileUrl(run.toStdString())).at(1), QString("QevGraph:1:'QevGraph %u'"));

    // A list that is not XBEL is the user's other programs' too: it stays as it is.
    writeFile(list, "<xbel version=\"1.0\"><bookmark");
    QVERIFY(!addToDesktopRecentList(nameOf(list), run, "application/x-qev", "QevGraph",
                                    "'QevGraph %u'", QDateTime::currentDateTimeUtc(), &error));
    QVERIFY(error.contains(QStringLiteral("not an XBEL file")));
    QCOMPARE(readFile(list), std::string("<xbel version=\"1.0\"><bookmark"));
}

void DesktopTest::droppedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ontoCalculator");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("opened");  // "data", "calibration" or ""
    QTest::newRow(".qev on the window") << "run.qev" << false << true << "data";
    QTest::newRow(".CSV on the window") << "old.CSV" << false << true << "data";
    QTest::newRow(".clb on the window") << "sensor.clb" << false << true << "calibration";
    QTest::newRow(".clb on the calculator") << "sensor.clb" << true << true << "calibration";
    QTest::newRow(".qev on the calculator") << "run.qev" << true << true << "data";
    QTest::newRow(".txt refused") << "notes.txt" << false << false << "";
    QTest::newRow("no suffix refused") << "qev" << true << false << "";
}

void DesktopTest::droppedFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, ontoCalculator);
    QFETCH(bool, taken);
    QFETCH(QString, opened);
    const auto path = folder_->path() / file.toStdString();
    if (file.endsWith("qev")) std::filesystem::copy_file(dataDir / "two_samples.qev", path);
    if (file.endsWith("CSV")) std::filesystem::copy_file(dataDir / "previous_a.csv", path);
    if (file.endsWith("clb")) writeClb(path);
    if (file.endsWith("txt") || file == "qev") writeFile(path, "text\n");

    MainWindow& w = openWindow();
    CalculatorWindow& calculator = w.calculator();
    QCOMPARE(drop(ontoCalculator ? static_cast<QWidget*>(&calculator) : &w, {path}), taken);
    QCoreApplication::processEvents();
    if (opened == "data") {
        QTRY_COMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(path) + "]");
        QVERIFY(w.document().recording().lines().lineCount() > 0);
        QCOMPARE(w.recentFiles().files(), QStringList({nameOf(path)}));
    } else if (opened == "calibration") {
        QTRY_COMPARE(calculator.fileName(), nameOf(path));
        QVERIFY(calculator.isVisible());
        QCOMPARE(calculator.findChild<QLineEdit*>(QStringLiteral("edOldR0"))->text(), "100");
    } else {
        QCOMPARE(w.windowTitle(), MainWindow::caption);
        QVERIFY(calculator.fileName().isEmpty());
    }
}

void DesktopTest::dropsWhileRecordingOrModified()
{
    const auto run = folder_->path() / "run.qev";
    const auto sensor = folder_->path() / "sensor.clb";
    std::filesystem::copy_file(dataDir / "two_samples.qev", run);
    writeClb(sensor);
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    w.acquisition().start();
    w.document().appendSample(1.0 / 86400, core::Measurement{{21.5f, 108.4f, 21.6f, 108.5f}});
    // Open is off while recording: a data file is refused, a calibration file is not.
    QVERIFY(!drop(&w, {run}));
    QVERIFY(drop(&w, {run, sensor}));
    QTRY_COMPARE(w.calculator().fileName(), nameOf(sensor));
    QCOMPARE(w.windowTitle(), MainWindow::caption);
    w.acquisition().stop();

    // Unsaved data: asked first, as Open asks; No keeps them.
    QVERIFY(w.document().modified());
    prompts_.answers = {QMessageBox::No};
    QVERIFY(drop(&w, {run}));
    QTRY_COMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(prompts_.texts().first(), message(Message::OpenAnyway));
    QVERIFY(w.document().modified());
    prompts_.answers = {QMessageBox::Yes};
    QVERIFY(drop(&w, {run}));
    QTRY_COMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(run) + "]");
}

// QevGraph %F from a file manager: the data file becomes the recording, the calibration file
// opens in the calculator, and both go on the recent list.
void DesktopTest::filesFromTheCommandLineOpenByKind()
{
    const auto run = folder_->path() / "run.qev";
    const auto sensor = folder_->path() / "sensor.clb";
    std::filesystem::copy_file(dataDir / "two_samples.qev", run);
    writeClb(sensor);
    MainWindow& w = openWindow();
    StartOptions options;
    options.file = nameOf(run);
    options.calibrationFile = nameOf(sensor);
    w.launch(options);
    QCOMPARE(w.windowTitle(), MainWindow::caption + " [" + nameOf(run) + "]");
    QVERIFY(w.calculator().isVisible());
    QCOMPARE(w.calculator().fileName(), nameOf(sensor));
    QCOMPARE(w.recentFiles().files(), QStringList({nameOf(sensor), nameOf(run)}));
}

void DesktopTest::fileDialogsStartInDocuments()
{
    const auto documents = folder_->path() / "My documents";
    std::filesystem::create_directories(documents);
    writeFile(folder_->config() / "user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"" + documents.string() + "\"\n");
    MainWindow& w = openWindow();
    w.documents().onSave();  // no name yet
    w.documents().onExport();
    w.documents().onOpen();
    w.calculator().onSaveAs();
    QCOMPARE(prompts_.dialogs.size(), 4);
    for (const FileDialog& dialog : prompts_.dialogs) {
        QCOMPARE(dialog.fileName, QString());
        QCOMPARE(dialog.folder, nameOf(documents));
    }
    // Without a Documents folder, the home folder.
    std::filesystem::remove(documents);
    QCOMPARE(documentsFolder(), QDir::homePath());
}

void DesktopTest::firstStartFollowsTheEnvironment_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("languageList");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("consoleTab");
    QTest::newRow("German desktop") << "de_DE.UTF-8"
                                    << ""
                                    << ""
                                    << "de"
                                    << " ENG"
                                    << "Konsole";
    QTest::newRow("Russian desktop") << "ru_RU.UTF-8"
                                     << ""
                                     << ""
                                     << "ru"
                                     << " DEU"
                                     << "Консоль";
    QTest::newRow("French: English") << "fr_FR.UTF-8"
                                     << ""
                                     << ""
                                     << "en"
                                     << "  RUS"
                                     << "Console";
    QTest::newRow("LANGUAGE first") << "fr_FR.UTF-8"
                                    << "pt:de_AT"
                                    << ""
                                    << "de"
                                    << " ENG"
                                    << "Konsole";
    QTest::newRow("qev.ini wins: En=0") << "de_DE.UTF-8"
                                        << ""
                                        << "[App]\r\nEn=0\r\n"
                                        << "ru"
                                        << " DEU"
                                        << "Консоль";
    QTest::newRow("qev.ini wins: En=1") << "de_DE.UTF-8"
                                        << ""
                                        << "[App]\r\nEn=1\r\n"
                                        << "en"
                                        << "  RUS"
                                        << "Console";
    QTest::newRow("qev.ini's German") << "C"
                                      << ""
                                      << "[App]\r\nEn=1\r\nLanguage=de\r\n"
                                      << "de"
                                      << " ENG"
                                      << "Konsole";
}

void DesktopTest::firstStartFollowsTheEnvironment()
{
    QFETCH(QString, lang);
    QFETCH(QString, languageList);
    QFETCH(QString, ini);
    QFETCH(QString, language);
    QFETCH(QString, panel);
    QFETCH(QString, consoleTab);
    ::setenv("LANG", lang.toLatin1().constData(), 1);
    if (!languageList.isEmpty()) ::setenv("LANGUAGE", languageList.toLatin1().constData(), 1);
    if (!ini.isEmpty()) folder_->writeIni(ini.toStdString());
    MainWindow& w = openWindow();
    QCOMPARE(w.language(), language);
    QCOMPARE(w.statusText(StatusPanel::Language), panel);
    QCOMPARE(w.findChild<QTabWidget*>(QStringLiteral("Tabs"))->tabText(ConsoleTab), consoleTab);
    // Written back, the next start keeps it whatever the environment says.
    QVERIFY(w.close());
    window_.reset();
    ::setenv("LANG", "C", 1);
    ::unsetenv("LANGUAGE");
    QCOMPARE(openWindow().language(), language);
}

void DesktopTest::languagePanelAndMenuOfferEveryLanguage()
{
    MainWindow& w = shownWindow();
    QCOMPARE(availableLanguages(), QStringList({"en", "ru", "de"}));
    QStringList names;
    for (QAction* item : w.findChild<QMenu*>(QStringLiteral("LanguageMenu"))->actions())
        names << item->text() + (item->isChecked() ? "*" : "");
    QCOMPARE(names, QStringList({"&English*", "&Русский", "&Deutsch"}));

    // A click on the panel goes to the language it names: English, Russian, German, English.
    StatusBar* bar = w.mainStatusBar();
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));
    const struct
    {
        const char* language;
        const char* panel;
        const char* chartTab;
    } steps[] = {{"ru", " DEU", "График"}, {"de", " ENG", "Diagramm"}, {"en", "  RUS", "Chart"}};
    for (const auto& step : steps) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->panelRect(StatusPanel::Language).center());
        QCOMPARE(w.language(), QString(step.language));
        QCOMPARE(w.statusText(StatusPanel::Language), QString::fromUtf8(step.panel));
        QCOMPARE(tabs->tabText(ChartTab), QString::fromUtf8(step.chartTab));
    }
    // The right button on the panel offers them all.
    auto* languageMenu = w.findChild<QMenu*>(QStringLiteral("LanguageMenu"));
    emit bar->customContextMenuRequested(bar->panelRect(StatusPanel::Language).center());
    QTRY_VERIFY(languageMenu->isVisible());
    languageMenu->hide();
    emit bar->customContextMenuRequested(bar->panelRect(StatusPanel::Device).center());
    QCoreApplication::processEvents();
    QVERIFY(!languageMenu->isVisible());
    // View -> Language -> Deutsch; qev.ini keeps En=1 for a program that knows only En.
    w.findChild<QAction*>(QStringLiteral("Language_de"))->trigger();
    QCOMPARE(w.language(), QStringLiteral("de"));
    QVERIFY(w.findChild<QAction*>(QStringLiteral("Language_de"))->isChecked());
    QCOMPARE(w.findChild<QMenu*>(QStringLiteral("FileMenu"))->title(), QStringLiteral("&Datei"));
    QCOMPARE(w.settingsDialog().windowTitle(), QStringLiteral("Programmeinstellungen"));
    QVERIFY(w.close());
    const std::string ini = folder_->readIni();
    QVERIFY(ini.find("En=1\r\nLanguage=de\r\n") != std::string::npos);
}

void DesktopTest::mnemonicsInEveryWindowAndLanguage()
{
    MainWindow& w = shownWindow();
    // Every group box, also those a setting hides, and the chart's side panel.
    w.findChild<QPushButton*>(QStringLiteral("StretchesBtn"))->setChecked(true);
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));
    QStringList faults;
    for (const QString& language : availableLanguages()) {
        w.switchLanguage(language);
        QMap<QChar, QString> titles;
        for (QAction* top : menuBar()->actions()) {
            const QChar key = mnemonic(top->text());
            if (key.isNull() || titles.contains(key))
                faults << language + ": menu bar: \"" + top->text() + "\"";
            titles[key] = top->text();
            faults << menuFaults(top->menu(), language + ": " + shown(top->text()));
        }
        for (int tab = 0; tab < tabs->count(); ++tab)
            faults << mnemonicFaults(tabs->widget(tab), language + ": " + tabs->tabText(tab),
                                     titles);
        faults << menuFaults(w.findChild<QMenu*>(QStringLiteral("FramePopup")),
                             language + ": Frame");
        faults << mnemonicFaults(&w.settingsDialog(), language + ": App settings");
        faults << mnemonicFaults(&w.calculator(), language + ": calculator");
        faults << mnemonicFaults(&w.showAbout(), language + ": About");
        faults << mnemonicFaults(&w.showHelp(), language + ": Help");
        StandardsDialog standards(w.standards(), {}, &w);
        faults << mnemonicFaults(&standards, language + ": Reference standards");
        CertificateDialog certificate({}, {}, &w);
        faults << mnemonicFaults(&certificate, language + ": Report details");
        // The record button in both of its states.
        w.acquisition().start();
        faults << mnemonicFaults(tabs->widget(ChartTab), language + ": recording", titles);
        w.acquisition().stop();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void DesktopTest::everyFieldHasAnAccessibleName()
{
    MainWindow& w = shownWindow();
    QStringList faults;
    StandardsDialog standards(w.standards(), {}, &w);
    CertificateDialog certificate({}, {}, &w);
    for (const QString& language : availableLanguages()) {
        w.switchLanguage(language);
        for (QWidget* form :
             QList<QWidget*>{&w, &w.settingsDialog(), &w.calculator(), &standards, &certificate}) {
            for (QWidget* field : form->findChildren<QWidget*>()) {
                if (!(field->focusPolicy() & Qt::TabFocus) ||
                    qobject_cast<QAbstractButton*>(field) || qobject_cast<QTabBar*>(field) ||
                    qobject_cast<QMenuBar*>(field) || qobject_cast<QMenu*>(field))
                    continue;
                // The line edit inside a spin or combo box, and a combo box's popup list, are
                // named by their box.
                bool inBox = false;
                for (QWidget* up = field->parentWidget(); up && !inBox; up = up->parentWidget())
                    inBox = qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up);
                if (inBox) continue;
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
                if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
                    faults << language + ": " + form->objectName() + " " +
                                  field->metaObject()->className() + " " + field->objectName();
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void DesktopTest::valueLabelsAnnounceChannelAndUnit()
{
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    w.acquisition().start();
    w.document().appendSample(1.0 / 86400,
                              core::Measurement{{21.5432f, 108.41234f, 21.6f, 108.5f}});
    const auto name = [&](const char* label) {
        return QAccessible::queryAccessibleInterface(w.findChild<QLabel*>(label))
            ->text(QAccessible::Name);
    };
    const auto shownValue = [&](const char* label) {
        return w.findChild<QLabel*>(label)->text().trimmed();
    };
    QCOMPARE(shownValue("T1CurValue"), QStringLiteral("21.543"));
    QCOMPARE(name("T1CurValue"), QStringLiteral("Channel 1 temperature: 21.543 °C"));
    QCOMPARE(name("R1CurValue"), "Channel 1 resistance: " + shownValue("R1CurValue") + " Ω");
    QCOMPARE(name("T2CurValue"), "Channel 2 temperature: " + shownValue("T2CurValue") + " °C");
    w.switchLanguage(QStringLiteral("ru"));
    QCOMPARE(name("R2CurValue"), "Канал 2, сопротивление: " + shownValue("R2CurValue") + " Ом");
    w.switchLanguage(QStringLiteral("de"));
    QCOMPARE(name("T1CurValue"), QStringLiteral("Kanal 1, Temperatur: 21.543 °C"));
    // Before any value: the channel and the unit, and that there is none.
    w.document().clear();
    window_.reset();
    QCOMPARE(QAccessible::queryAccessibleInterface(openWindow().findChild<QLabel*>("R1CurValue"))
                 ->text(QAccessible::Name),
             QStringLiteral("Channel 1 resistance (Ω): no value"));
}

void DesktopTest::translationsAreComplete()
{
    // Every component has a translation for every language, and none is left unfinished.
    QMap<QString, QSet<QString>> components;  // language -> components
    QStringList faults;
    for (const auto& entry : std::filesystem::directory_iterator(translationsDir)) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        if (!name.endsWith(".ts")) continue;
        const qsizetype underscore = name.indexOf('_');
        components[name.mid(underscore + 1).chopped(3)] << name.left(underscore);
        QXmlStreamReader ts(QByteArray::fromStdString(readFile(entry.path())));
        QString source;
        while (!ts.atEnd()) {
            if (!ts.readNextStartElement()) continue;
            if (ts.name() == QLatin1String("source")) source = ts.readElementText();
            if (ts.name() == QLatin1String("translation")) {
                const bool unfinished =
                    ts.attributes().value("type") == QLatin1String("unfinished");
                const bool vanished = ts.attributes().value("type") == QLatin1String("vanished") ||
                                      ts.attributes().value("type") == QLatin1String("obsolete");
                if ((unfinished || ts.readElementText().isEmpty()) && !vanished)
                    faults << name + ": " + source;
            }
        }
    }
    QCOMPARE(components.keys(), QStringList({"de", "ru"}));
    QCOMPARE(components["de"], components["ru"]);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
