// SPDX-License-Identifier: GPL-3.0-or-later
// Application settings: qev.ini at start-up and at exit, the settings dialog, the window
// placement, the start-up language, Ctrl+R and the close query.
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>

#include "gui_fixture.h"
#include "settings_dialog.h"

using namespace gui_test;

class SettingsTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { finish(); }

    void defaultsWithoutFile();
    void outOfRangeValuesReadAsDefaults_data();
    void outOfRangeValuesReadAsDefaults();
    void specialSettingsFileGivesDefaults_data();
    void specialSettingsFileGivesDefaults();
    void dialogClampsAndFiltersKeys();
    void dialogCancelKeepsValues();
    void placementSurvivesMaximisedClose();
    void restoredPlacementFitsTheScreen();
    void startsInRussian();
    void ctrlROnlyOnChartAndValues();
    void closeQueryOnModifiedData();
};

namespace {

// The position of `needle` in `text`, or a failure.
qsizetype position(const std::string& text, const std::string& needle)
{
    const auto at = text.find(needle);
    return at == std::string::npos ? -1 : static_cast<qsizetype>(at);
}

// Runs `fill` on the settings dialog once it is shown modally by `show`.
template <class Show, class Fill>
void withDialog(MainWindow& w, Show show, Fill fill)
{
    bool filled = false;
    QTimer::singleShot(0, &w, [&] {
        SettingsDialog& dialog = w.settingsDialog();
        QTRY_VERIFY(dialog.isVisible());
        fill(dialog);
        filled = true;
    });
    show();
    QVERIFY(filled);
}

}  // namespace

void SettingsTest::defaultsWithoutFile()
{
    MainWindow& w = openWindow();
    const core::AppSettings& s = w.appSettings();
    QVERIFY(w.english());
    QCOMPARE(s.pollTime, 1);
    QCOMPARE(s.autosave, false);
    QCOMPARE(s.saveTime, 10);
    QCOMPARE(w.acquisition().pollTimer()->interval(), 1000);
    QCOMPARE(w.acquisition().autosaveTimer()->interval(), 10 * 60000);
    QVERIFY(!w.acquisition().pollTimer()->isActive());
    QCOMPARE(w.statusText(StatusPanel::Language), QStringLiteral("  RUS"));
    QCOMPARE(w.windowTitle(), QStringLiteral("QevGraph v7.3.2"));

    // At exit: the placement first, then the settings; [Log] and [RRef] V never.
    QVERIFY(w.close());
    const std::string ini = folder_->readIni();
    QVERIFY(position(ini, "[MainFrm]\r\nmaximized=0\r\nwidth=") == 0);
    const qsizetype app =
        position(ini, "[App]\r\nPollTime=1\r\nSaveTime=10\r\nAutosave=0\r\nEn=1\r\n");
    const qsizetype chart = position(ini, "[Chart]\r\nRAxis=0\r\nFrame=1\r\nMaxY=2000\r\n");
    const qsizetype graph = position(ini, "[Graph]\r\nColor0=16711680\r\nVisible0=1\r\nColor1=255");
    const qsizetype rref = position(ini, "[RRef]\r\n1=\r\n2=\r\n");
    QVERIFY(app > 0);
    QVERIFY(chart > app);
    QVERIFY(graph > chart);
    QVERIFY(rref > graph);
    QCOMPARE(position(ini, "DBG"), -1);
    QCOMPARE(position(ini, "V="), -1);
}

void SettingsTest::outOfRangeValuesReadAsDefaults_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("poll");
    QTest::addColumn<int>("save");
    QTest::addColumn<bool>("autosave");
    QTest::newRow("in range") << "PollTime=3600\r\nSaveTime=60\r\nAutosave=1" << 3600 << 60 << true;
    QTest::newRow("too large") << "PollTime=5000\r\nSaveTime=90\r\nAutosave=0" << 1 << 10 << false;
    QTest::newRow("zero") << "PollTime=0\r\nSaveTime=0\r\nAutosave=7" << 1 << 10 << true;
    QTest::newRow("not numbers") << "PollTime=fast\r\nSaveTime=\r\nAutosave=x" << 1 << 10 << false;
}

void SettingsTest::outOfRangeValuesReadAsDefaults()
{
    QFETCH(QString, file);
    QFETCH(int, poll);
    QFETCH(int, save);
    QFETCH(bool, autosave);
    folder_->writeIni("[App]\r\n" + file.toStdString() + "\r\n");
    MainWindow& w = openWindow();
    QCOMPARE(w.appSettings().pollTime, poll);
    QCOMPARE(w.appSettings().saveTime, save);
    QCOMPARE(w.appSettings().autosave, autosave);
    QCOMPARE(w.acquisition().pollTimer()->interval(), poll * 1000);
    QCOMPARE(w.acquisition().autosaveTimer()->interval(), save * 60000);
}

void SettingsTest::specialSettingsFileGivesDefaults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";               // would hang the window before it appears
    QTest::newRow("a link to /dev/zero") << "zero";  // would never end (bad_alloc)
    QTest::newRow("a file too large") << "huge";
}

// qev.ini that is no settings file: the window starts with the defaults, and at exit the file
// is left as it was.
void SettingsTest::specialSettingsFileGivesDefaults()
{
    QFETCH(QString, kind);
    const std::filesystem::path ini = folder_->ini();
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(ini.c_str(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        std::filesystem::create_symlink("/dev/zero", ini);
    } else {
        folder_->writeIni("[App]\r\nPollTime=5\r\n");
        std::filesystem::resize_file(ini, 2 << 20);
    }
    const auto type = std::filesystem::symlink_status(ini).type();
    MainWindow& w = openWindow();
    QCOMPARE(w.appSettings().pollTime, 1);
    QVERIFY(w.close());
    QVERIFY(std::filesystem::symlink_status(ini).type() == type);
    if (kind == QLatin1String("huge")) QCOMPARE(std::filesystem::file_size(ini), 2u << 20);
}

void SettingsTest::dialogClampsAndFiltersKeys()
{
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    w.show();
    QTest::mouseClick(recordButton(), Qt::LeftButton);
    QVERIFY(w.acquisition().pollTimer()->isActive());

    bool timersStopped = false;
    withDialog(
        w, [&] { w.findChild<QAction*>(QStringLiteral("SettingsAction"))->trigger(); },
        [&](SettingsDialog& dialog) {
            timersStopped = !w.acquisition().pollTimer()->isActive() &&
                            !w.acquisition().autosaveTimer()->isActive();
            auto* poll = dialog.findChild<QLineEdit*>(QStringLiteral("edPollingTime"));
            auto* period = dialog.findChild<QSpinBox*>(QStringLiteral("edSavePeriod"));
            QCOMPARE(poll->text(), QStringLiteral("1"));
            QCOMPARE(period->value(), 10);
            poll->selectAll();
            QTest::keyClicks(poll, QStringLiteral("5x0,0 0-"));
            QCOMPARE(poll->text(), QStringLiteral("5000"));
            QLineEdit* periodText = period->findChild<QLineEdit*>();
            periodText->selectAll();
            QTest::keyClicks(periodText, QStringLiteral("0"));
            dialog.findChild<QCheckBox*>(QStringLiteral("cbAutoSave"))->setChecked(true);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("OkBtn")),
                              Qt::LeftButton);
        });
    QVERIFY(timersStopped);
    QCOMPARE(w.appSettings().pollTime, 3600);
    QCOMPARE(w.appSettings().saveTime, 1);
    QVERIFY(w.appSettings().autosave);
    QCOMPARE(w.acquisition().pollTimer()->interval(), 3600 * 1000);
    QCOMPARE(w.acquisition().autosaveTimer()->interval(), 60000);
    // Recording goes on, now with autosave.
    QVERIFY(w.acquisition().pollTimer()->isActive());
    QVERIFY(w.acquisition().autosaveTimer()->isActive());

    // An empty polling field gives 1 s.
    withDialog(
        w, [&] { w.onSettingsClicked(); },
        [&](SettingsDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("edPollingTime"))->clear();
            dialog.onOkClicked();
        });
    QCOMPARE(w.appSettings().pollTime, 1);
}

void SettingsTest::dialogCancelKeepsValues()
{
    MainWindow& w = openWindow();
    w.show();
    withDialog(
        w, [&] { w.onSettingsClicked(); },
        [&](SettingsDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("edPollingTime"))->setText("77");
            dialog.findChild<QCheckBox*>(QStringLiteral("cbAutoSave"))->setChecked(true);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
    QCOMPARE(w.appSettings().pollTime, 1);
    QVERIFY(!w.appSettings().autosave);
    QCOMPARE(w.acquisition().pollTimer()->interval(), 1000);
    QVERIFY(!w.acquisition().pollTimer()->isActive());
}

void SettingsTest::placementSurvivesMaximisedClose()
{
    {
        MainWindow& w = openWindow();
        w.resize(780, 560);
        w.move(10, 20);
        QVERIFY(w.close());
    }
    QVERIFY(position(folder_->readIni(),
                     "maximized=0\r\nwidth=780\r\nheight=560\r\nleft=10\r\ntop=20") >= 0);
    {
        MainWindow& w = openWindow();
        QCOMPARE(w.size(), QSize(780, 560));
        QCOMPARE(w.pos(), QPoint(10, 20));
        w.showMaximized();
        QTRY_VERIFY(w.isMaximized());
        QVERIFY(w.close());
    }
    QVERIFY(position(folder_->readIni(),
                     "maximized=1\r\nwidth=780\r\nheight=560\r\nleft=10\r\ntop=20") >= 0);
    {
        MainWindow& w = openWindow();
        QVERIFY(w.windowState().testFlag(Qt::WindowMaximized));
        w.show();
        w.showNormal();
        QTRY_COMPARE(w.size(), QSize(780, 560));
    }
}

// A stored placement larger than the screen, or off it, is fitted into the screen's available
// area (title bar and buttons within reach), and the fitted one is what is written back.
void SettingsTest::restoredPlacementFitsTheScreen()
{
    const struct
    {
        const char* ini;
        QSize size;  // expected, on the offscreen platform's screen of 800 x 800
        QPoint position;
    } cases[] = {
        {"width=3800\r\nheight=2100\r\nleft=10\r\ntop=20", {800, 800}, {0, 0}},
        {"width=780\r\nheight=99999\r\nleft=10\r\ntop=20", {780, 800}, {10, 0}},
        {"width=780\r\nheight=560\r\nleft=300\r\ntop=500", {780, 560}, {20, 240}},
        {"width=780\r\nheight=560\r\nleft=-300\r\ntop=-100", {780, 560}, {0, 0}},
        {"width=780\r\nheight=560\r\nleft=10\r\ntop=20", {780, 560}, {10, 20}},
    };
    for (const auto& c : cases) {
        folder_->writeIni(std::string("[MainFrm]\r\n") + c.ini + "\r\n");
        MainWindow& w = openWindow();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(area, QRect(0, 0, 800, 800));
        QVERIFY2(w.size() == c.size, c.ini);
        QVERIFY2(w.pos() == c.position, c.ini);
        QVERIFY(w.close());
        const std::string written = folder_->readIni();
        QVERIFY2(position(written, "width=" + std::to_string(c.size.width()) +
                                       "\r\nheight=" + std::to_string(c.size.height()) +
                                       "\r\nleft=" + std::to_string(c.position.x()) +
                                       "\r\ntop=" + std::to_string(c.position.y())) >= 0,
                 written.c_str());
        window_.reset();
    }
}

void SettingsTest::startsInRussian()
{
    folder_->writeIni("[App]\r\nEn=0\r\n");
    MainWindow& w = openWindow();
    QVERIFY(!w.english());
    QCOMPARE(w.statusText(StatusPanel::Language), QStringLiteral(" DEU"));
    QCOMPARE(w.statusText(StatusPanel::Device), QStringLiteral("Термометр: не выбран"));
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));
    QCOMPARE(tabs->tabText(ConsoleTab), QStringLiteral("Консоль"));
    QCOMPARE(w.settingsDialog().windowTitle(), QStringLiteral("Параметры программы"));
    QCOMPARE(w.windowTitle(), QStringLiteral("QevGraph v7.3.2"));

    w.show();
    // A click goes to the language the panel names: German, then English.
    QTest::mouseClick(w.mainStatusBar(), Qt::LeftButton, {},
                      w.mainStatusBar()->panelRect(StatusPanel::Language).center());
    QCOMPARE(w.language(), QStringLiteral("de"));
    QCOMPARE(w.statusText(StatusPanel::Language), QStringLiteral(" ENG"));
    QCOMPARE(w.statusText(StatusPanel::Device), QStringLiteral("Thermometer: nicht ausgewählt"));
    QCOMPARE(tabs->tabText(ConsoleTab), QStringLiteral("Konsole"));
    QTest::mouseClick(w.mainStatusBar(), Qt::LeftButton, {},
                      w.mainStatusBar()->panelRect(StatusPanel::Language).center());
    QVERIFY(w.english());
    QCOMPARE(w.statusText(StatusPanel::Language), QStringLiteral("  RUS"));
    QCOMPARE(tabs->tabText(ConsoleTab), QStringLiteral("Console"));
    QCOMPARE(w.settingsDialog().windowTitle(), QStringLiteral("App settings"));
    QVERIFY(w.close());
    QVERIFY(position(folder_->readIni(), "En=1") > 0);
}

void SettingsTest::ctrlROnlyOnChartAndValues()
{
    plug(L"QEV00417");
    MainWindow& w = openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("Tabs"));

    const struct
    {
        TabIndex tab;
        bool toggles;
    } cases[] = {
        {SettingsTab, false}, {ValuesTab, true}, {ChartTab, true}, {CalibrationTab, false}};
    for (const auto& c : cases) {
        tabs->setCurrentIndex(c.tab);
        const bool before = recording();
        QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(recording() != before, c.toggles);
    }

    // Not while the Record button is disabled.
    tabs->setCurrentIndex(ChartTab);
    recordButton()->setEnabled(false);
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!recording());
}

void SettingsTest::closeQueryOnModifiedData()
{
    MainWindow& w = openWindow();
    w.show();
    w.document().setModified(true);
    prompts_.answers = {QMessageBox::Cancel};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(!std::filesystem::exists(folder_->ini()));
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(prompts_.boxes.at(0).icon, QMessageBox::Question);
    QCOMPARE(prompts_.boxes.at(0).text, QStringLiteral("The data has been changed. Save changes?"));
    QCOMPARE(prompts_.boxes.at(0).buttons,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    prompts_.answers = {QMessageBox::No};
    QVERIFY(w.close());
    QVERIFY(std::filesystem::exists(folder_->ini()));
}

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
