// SPDX-License-Identifier: GPL-3.0-or-later
// The factor calculator window: the table's editing, copy and paste, exclusion, where
// Calculate stops, the factors of the calibration page's channels, .clb files, the report, the
// languages, and its life beside the main window.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "calculator_window.h"
#include "calibration_table.h"
#include "channels_stand_in.h"
#include "core/base/ini_file.h"
#include "gui_fixture.h"
#include "messages.h"
#include "residual_plot.h"

using namespace gui_test;

namespace {

const QString mark = QStringLiteral(" \u00d7");

QString resistance(double t)
{
    return QString::number(core::cvdResistance(core::cvdStartFactors, t), 'g', 17);
}

}  // namespace

class CalculatorTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newWindow();
    void pasteAtColumn_data();
    void pasteAtColumn();
    void pasteDropsTheLastLineWithoutEnding();
    void copyIsTabSeparatedLines();
    void exclusionToggles();
    void keysOutsideTheEditor();
    void rowWithOnlyColumn2StopsAtColumn3();
    void emptyOldFactorStopsWithFocusOnIt();
    void calculateFillsFactorsClipboardAndErrors();
    void fourPointsAreNotEnough();
    void errorReportsTheNewFactorsAsEdited();
    void failedFitLeavesNoFactors();
    void channels();
    void clbRoundTripOfAll109Values();
    void shortClbFileLoadsWhatItHas();
    void failedSaveKeepsCaptionAndFile();
    void reportNumbersEveryPage();
    void escapeHidesAndKeepsEverything();
    void russianTexts();
    void createdOnceByTheMainWindowWithItsPlacement();

private:
    CalculatorWindow& open(const std::string& ini = {});
    void showActive();
    // Rows 1.. hold points of the IEC factors at `temperatures`, source "Resistance".
    void fillResistances(const std::vector<double>& temperatures);
    QLineEdit* edit(const char* name) const { return calculator_->findChild<QLineEdit*>(name); }
    void click(const char* button) const;

    std::unique_ptr<CalculatorWindow> calculator_;
    CalibrationTable* table_ = nullptr;
    TempDir files_;
};

void CalculatorTest::init()
{
    start();
}

void CalculatorTest::cleanup()
{
    calculator_.reset();
    finish();
}

CalculatorWindow& CalculatorTest::open(const std::string& ini)
{
    calculator_ = std::make_unique<CalculatorWindow>(core::IniFile::parse(ini));
    calculator_->setPauseMs(0);
    table_ = calculator_->table();
    return *calculator_;
}

void CalculatorTest::showActive()
{
    calculator_->showCalculator();
    QVERIFY(QTest::qWaitForWindowActive(calculator_.get()));
}

void CalculatorTest::fillResistances(const std::vector<double>& temperatures)
{
    calculator_->findChild<QRadioButton*>("rbResist")->setChecked(true);
    int row = 1;
    for (const double t : temperatures) {
        table_->setText(row, 2, QString::number(t));
        table_->setText(row, 3, resistance(t));
        ++row;
    }
}

void CalculatorTest::click(const char* button) const
{
    auto* widget = calculator_->findChild<QAbstractButton*>(button);
    QVERIFY2(widget, button);
    widget->click();
}

void CalculatorTest::newWindow()
{
    open();
    QCOMPARE(table_->rowCount(), 25);
    for (int row = 1; row <= 25; ++row) {
        QCOMPARE(table_->verticalHeaderItem(row - 1)->text(), QStringLiteral(" %1").arg(row));
        QVERIFY(!table_->isExcluded(row));
    }
    QVERIFY(calculator_->findChild<QRadioButton*>("rbTemp")->isChecked());
    QCOMPARE(table_->horizontalHeaderItem(2)->text(), QStringLiteral("T QEV\n\u00b0C"));
    QCOMPARE(table_->horizontalHeaderItem(1)->text(), QStringLiteral("T std\n\u00b0C"));
    calculator_->findChild<QRadioButton*>("rbResist")->setChecked(true);
    QCOMPARE(table_->horizontalHeaderItem(2)->text(), QStringLiteral("R QEV\nOhm"));
    QCOMPARE(calculator_->windowTitle(),
             QStringLiteral("Factors for Callendar-van Dusen equations"));
    QCOMPARE(table_->horizontalHeader()->height(), 48);
    QCOMPARE(table_->columnWidth(0), 24);
    QCOMPARE(table_->columnWidth(3), 84);
    // Without the calibration page the transfer buttons have nothing to work with.
    for (const char* name : {"Copy1Btn", "Copy2Btn", "Write1Btn", "Write2Btn"})
        QVERIFY(!calculator_->findChild<QPushButton*>(name)->isEnabled());
    for (const char* name : {"OpenBtn", "SaveBtn", "CalcBtn", "ErrorBtn", "ReportBtn"})
        QVERIFY2(calculator_->findChild<QToolButton*>(name), name);
}

void CalculatorTest::pasteAtColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("column2");
    QTest::addColumn<QStringList>("column3");
    const QStringList none{"", "", "", ""};
    QTest::newRow("column 2") << 2 << QStringList{"1", "3", "5", ""}
                              << QStringList{"2", "4", "6", ""};
    QTest::newRow("column 3") << 3 << none << QStringList{"1", "3", "5", ""};
}

void CalculatorTest::pasteAtColumn()
{
    QFETCH(int, column);
    QFETCH(QStringList, column2);
    QFETCH(QStringList, column3);
    open();
    showActive();
    table_->setText(1, 4, "kept");
    table_->goTo(1, column);
    QApplication::clipboard()->setText("1\t2\r\n3\t4\r\n5\t6\r\n");
    QTest::keyClick(table_, Qt::Key_V, Qt::ControlModifier);
    for (int row = 1; row <= 4; ++row) {
        QCOMPARE(table_->text(row, 2), column2.at(row - 1));
        QCOMPARE(table_->text(row, 3), column3.at(row - 1));
    }
    QCOMPARE(table_->text(1, 4), QStringLiteral("kept"));  // never beyond column 3

    // Column 1 and column 4 take no paste; rows past 25 are dropped.
    table_->goTo(5, 1);
    QTest::keyClick(table_, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(table_->text(5, 2), QString());
    table_->goTo(24, 2);
    QTest::keyClick(table_, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(table_->text(25, 3), QStringLiteral("4"));
}

void CalculatorTest::pasteDropsTheLastLineWithoutEnding()
{
    open();
    table_->goTo(2, 2);
    // CR alone ends a line too; the LF right after a CR is skipped, a lone LF is text.
    table_->pasteText("10\t11\r20\t21\r\n30\n31\r\n40\t41");
    QCOMPARE(table_->text(2, 2), QStringLiteral("10"));
    QCOMPARE(table_->text(2, 3), QStringLiteral("11"));
    QCOMPARE(table_->text(3, 2), QStringLiteral("20"));
    QCOMPARE(table_->text(4, 2), QStringLiteral("30\n31"));
    QCOMPARE(table_->text(5, 2), QString());
    QCOMPARE(table_->text(5, 3), QString());
}

void CalculatorTest::copyIsTabSeparatedLines()
{
    open();
    showActive();
    table_->setText(2, 2, "-50");
    table_->setText(2, 3, "80,3");
    table_->setText(3, 3, "100");
    table_->toggleExcluded(3);
    table_->clearSelection();
    table_->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 2), true);
    QTest::keyClick(table_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("\t-50\t80,3\r\n") + mark + QStringLiteral("\t\t100\r\n"));
    table_->goTo(2, 3);
    QTest::keyClick(table_, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("80,3\r\n"));
}

void CalculatorTest::exclusionToggles()
{
    open();
    showActive();
    const QPoint cell = table_->visualRect(table_->model()->index(2, 0)).center();
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(table_->text(3, 1), mark);
    QVERIFY(table_->isExcluded(3));
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(table_->text(3, 1), QString());
    // Space toggles where the current cell is in column 1, and only there.
    table_->goTo(5, 1);
    QTest::keyClick(table_, Qt::Key_Space);
    QVERIFY(table_->isExcluded(5));
    QTest::keyClick(table_, Qt::Key_Space);
    QVERIFY(!table_->isExcluded(5));
    table_->goTo(5, 2);
    QTest::keyClick(table_, Qt::Key_Space);
    QVERIFY(!table_->isExcluded(5));

    // An excluded row takes no part, even with text that is not a number.
    fillResistances({-40, 0, 40, 80, 120});
    table_->setText(6, 2, "bad");
    table_->setText(6, 3, "bad");
    table_->toggleExcluded(6);
    click("CalcBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    QCOMPARE(edit("edNewR0")->text(), QStringLiteral("100.0000"));
}

void CalculatorTest::keysOutsideTheEditor()
{
    open();
    showActive();
    table_->goTo(7, 3);
    QTest::keyClick(table_, Qt::Key_Home);
    QCOMPARE(table_->currentRowNumber(), 7);
    QCOMPARE(table_->currentColumnNumber(), 1);
    QTest::keyClick(table_, Qt::Key_End);
    QCOMPARE(table_->currentColumnNumber(), 4);
    QTest::keyClick(table_, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(table_->currentRowNumber(), 25);
    QTest::keyClick(table_, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(table_->currentRowNumber(), 1);
    QCOMPARE(table_->currentColumnNumber(), 1);

    for (int row = 1; row <= 25; ++row) table_->setText(row, 4, "x");
    table_->toggleExcluded(2);
    QTest::keyClick(table_, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(table_->selectedItems().size(), 100);
    QVERIFY(table_->multiCellSelection());
    QTest::keyClick(table_, Qt::Key_Delete);
    QCOMPARE(table_->text(25, 4), QString());
    QVERIFY(!table_->isExcluded(2));

    // Typing opens the cell's editor, Enter closes it with the text.
    table_->goTo(1, 2);
    QTest::keyClick(table_, Qt::Key_1);
    QVERIFY(table_->editing());
    QTest::keyClicks(QApplication::focusWidget(), "2,5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!table_->editing());  // the editor closes from a queued call
    QCOMPARE(table_->text(1, 2), QStringLiteral("12,5"));
    table_->goTo(1, 2);
    QTest::keyClick(table_, Qt::Key_Backspace);
    QCOMPARE(table_->text(1, 2), QString());
}

void CalculatorTest::rowWithOnlyColumn2StopsAtColumn3()
{
    open();
    showActive();
    fillResistances({-40, 0, 40, 80, 120});
    table_->setText(9, 2, "150");
    edit("edNewR0")->setText("kept");
    click("CalcBtn");
    QCOMPARE(prompts_.texts(), QStringList{message(CalculatorMessage::NotANumber)});
    QCOMPARE(table_->currentRowNumber(), 9);
    QCOMPARE(table_->currentColumnNumber(), 3);
    QVERIFY(table_->hasFocus());
    QCOMPARE(edit("edNewR0")->text(), QStringLiteral("kept"));
}

void CalculatorTest::emptyOldFactorStopsWithFocusOnIt()
{
    open();
    showActive();
    const std::vector<double> t{-40, 0, 40, 80, 120};
    for (std::size_t i = 0; i < t.size(); ++i) {
        table_->setText(static_cast<int>(i) + 1, 2, QString::number(t[i]));
        table_->setText(static_cast<int>(i) + 1, 3, QString::number(t[i] + 0.01));
    }
    edit("edOldR0")->setText("100");
    edit("edOldA")->setText("3.9083E-3");
    edit("edOldC")->setText("-4.1830E-12");
    click("CalcBtn");
    QCOMPARE(prompts_.texts(), QStringList{message(CalculatorMessage::NotANumber)});
    QCOMPARE(QApplication::focusWidget(), edit("edOldB"));

    // With it the calculation runs.
    prompts_.clear();
    edit("edOldB")->setText("-5,7750E-7");
    click("CalcBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    QVERIFY(!edit("edNewR0")->text().isEmpty());
}

void CalculatorTest::calculateFillsFactorsClipboardAndErrors()
{
    open();
    fillResistances({-50, -25, 0, 25, 50, 75, 100, 125, 150});
    table_->setText(3, 4, "stale");
    table_->setText(20, 4, "stale");
    // An excluded outlier is drawn but takes no part.
    table_->setText(10, 2, "60");
    table_->setText(10, 3, resistance(60.5));
    table_->toggleExcluded(10);
    click("CalcBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    const QStringList factors{"100.0000", "3.90830E-03", "-5.77500E-07", "-4.18300E-12"};
    QCOMPARE((QStringList{edit("edNewR0")->text(), edit("edNewA")->text(), edit("edNewB")->text(),
                          edit("edNewC")->text()}),
             factors);
    QCOMPARE(QApplication::clipboard()->text(), factors.join("\r\n") + "\r\n");
    QCOMPARE(calculator_->statusText(1), QStringLiteral("Factors copied to clipboard"));
    QVERIFY2(calculator_->statusText(0).startsWith(QStringLiteral("|\u0394max| = 0.000 in row ")),
             qPrintable(calculator_->statusText(0)));
    for (int row = 1; row <= 9; ++row)
        QVERIFY(table_->text(row, 4) == " 0.000" || table_->text(row, 4) == "-0.000");
    QCOMPARE(table_->text(10, 4), QString());
    QCOMPARE(table_->text(20, 4), QString());
    ResidualPlot* plot = calculator_->residualPlot();
    QCOMPARE(plot->graph(0)->dataCount(), 9);
    QCOMPARE(plot->graph(1)->dataCount(), 1);
    QVERIFY(std::fabs(plot->graph(1)->data()->at(0)->value + 0.5) < 0.001);
}

void CalculatorTest::fourPointsAreNotEnough()
{
    open();
    fillResistances({0, 40, 80, 120});
    edit("edNewA")->setText("kept");
    click("CalcBtn");
    QCOMPARE(prompts_.texts(), QStringList{message(CalculatorMessage::NotEnoughData)});
    QCOMPARE(edit("edNewA")->text(), QStringLiteral("kept"));
    prompts_.clear();
    table_->setText(5, 2, "160");
    table_->setText(5, 3, resistance(160));
    click("CalcBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    QCOMPARE(edit("edNewA")->text(), QStringLiteral("3.90830E-03"));
}

void CalculatorTest::errorReportsTheNewFactorsAsEdited()
{
    open();
    showActive();
    fillResistances({-40, 0, 40, 80, 120});
    // Without new factors Error stops at the first empty one.
    click("ErrorBtn");
    QCOMPARE(prompts_.texts(), QStringList{message(CalculatorMessage::NotANumber)});
    QCOMPARE(QApplication::focusWidget(), edit("edNewR0"));
    prompts_.clear();
    edit("edNewR0")->setText("100,0100");
    edit("edNewA")->setText("3.9083E-3");
    edit("edNewB")->setText("-5.7750E-7");
    edit("edNewC")->setText("-4.1830E-12");
    click("ErrorBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    // R0 0.01 ohm high reads every point low, most at the top.
    const core::CvdFactors edited{100.01, 3.9083E-3, -5.7750E-7, -4.1830E-12};
    const auto delta = [&](double t) {
        return QString::fromStdString(core::formatPointError(
            t - *core::cvdTemperature(edited, core::cvdResistance(core::cvdStartFactors, t))));
    };
    QCOMPARE(table_->text(1, 4), delta(-40));
    QCOMPARE(table_->text(5, 4), delta(120));
    QCOMPARE(calculator_->statusText(0), "|\u0394max| =" + delta(120) + " in row 5");

    // Factors that give no temperature: a clear message, column 4 empty, no crash.
    edit("edNewR0")->setText("0");
    click("ErrorBtn");
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(prompts_.boxes.at(0).text.contains("row 1"));
    QCOMPARE(table_->text(1, 4), QString());
    QVERIFY(calculator_->residualPlot()->empty());
}

void CalculatorTest::failedFitLeavesNoFactors()
{
    open();
    // Temperatures entered with "Resistance" chosen: R proportional to t has no optimum.
    calculator_->findChild<QRadioButton*>("rbResist")->setChecked(true);
    for (int row = 1; row <= 6; ++row) {
        table_->setText(row, 2, QString::number(50 * (row - 1)));
        table_->setText(row, 3, QString::number(0.39 * 50 * (row - 1)));
    }
    edit("edNewR0")->setText("old");
    QApplication::clipboard()->setText("before");
    click("CalcBtn");
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(prompts_.boxes.at(0).text.startsWith("No factors could be fitted to these points."));
    for (const char* name : {"edNewR0", "edNewA", "edNewB", "edNewC"})
        QCOMPARE(edit(name)->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(calculator_->statusText(0), QString());
    QCOMPARE(calculator_->statusText(1), QString());
    QVERIFY(calculator_->residualPlot()->empty());
}

void CalculatorTest::channels()
{
    open();
    ChannelsStandIn page;
    page.texts[1] = {"100.0100", "3.90800E-03", "-5.77000E-07", "-4.18000E-12"};
    calculator_->setFactorChannels(&page);
    QVERIFY(calculator_->findChild<QPushButton*>("Copy2Btn")->isEnabled());
    click("Copy2Btn");
    QCOMPARE(edit("edOldR0")->text(), QStringLiteral("100.0100"));
    QCOMPARE(edit("edOldC")->text(), QStringLiteral("-4.18000E-12"));
    edit("edNewR0")->setText("99,5");  // moved unchanged, unchecked
    edit("edNewB")->setText("x");
    click("Write1Btn");
    QCOMPARE(page.writes, 1);
    QCOMPARE(page.texts[0], (FactorTexts{"99,5", "", "x", ""}));
    QCOMPARE(page.texts[1][0], QStringLiteral("100.0100"));
}

void CalculatorTest::clbRoundTripOfAll109Values()
{
    open();
    // Every value different, with the texts a user may leave: commas, marks, spaces, Unicode.
    core::CalibrationSheet sheet;
    sheet.temperatureSource = false;
    for (std::size_t i = 0; i < 4; ++i) {
        sheet.oldFactors[i] = "old " + std::to_string(i) + ",5";
        sheet.newFactors[i] = "new\xC2\xB0" + std::to_string(i);
    }
    for (int row = 1; row <= 25; ++row) {
        sheet.cell(row, 1) = row % 3 == 0 ? std::string(core::excludedMark) : std::string();
        for (int column = 2; column <= 4; ++column)
            sheet.cell(row, column) = std::to_string(row * 10 + column) + (row % 2 ? " " : ".5");
    }
    calculator_->setSheet(sheet);
    const QString name = QString::fromStdString((files_.path() / "points.clb").string());
    prompts_.fileAnswers = {name};
    click("SaveBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    QCOMPARE(prompts_.dialogs.at(0).title, QStringLiteral("Save calibration to file"));
    QCOMPARE(prompts_.dialogs.at(0).defaultSuffix, QStringLiteral("clb"));
    QCOMPARE(calculator_->windowTitle(),
             QStringLiteral("Factors for Callendar-van Dusen equations [points.clb]"));
    const std::string bytes = readFile(files_.path() / "points.clb");
    QCOMPARE(bytes, core::clbText(sheet));

    open();
    showActive();
    prompts_.fileAnswers = {name};
    QTest::keyClick(calculator_.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(prompts_.boxes.isEmpty());
    QCOMPARE(core::clbText(calculator_->sheet()), core::clbText(sheet));
    QVERIFY(calculator_->findChild<QRadioButton*>("rbResist")->isChecked());
    QCOMPARE(table_->horizontalHeaderItem(2)->text(), QStringLiteral("R QEV\nOhm"));
    QCOMPARE(calculator_->windowTitle(),
             QStringLiteral("Factors for Callendar-van Dusen equations [points.clb]"));

    // Ctrl+S writes back to the opened file without asking.
    table_->setText(1, 2, "changed");
    const qsizetype dialogs = prompts_.dialogs.size();
    QTest::keyClick(calculator_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(prompts_.dialogs.size(), dialogs);
    sheet.cell(1, 2) = "changed";
    QCOMPARE(readFile(files_.path() / "points.clb"), core::clbText(sheet));
}

void CalculatorTest::shortClbFileLoadsWhatItHas()
{
    open();
    core::CalibrationSheet sheet;
    sheet.oldFactors = {"1", "2", "3", "4"};
    for (int row = 1; row <= 25; ++row) sheet.cell(row, 2) = std::to_string(row);
    sheet.newFactors = {"n0", "n1", "n2", "n3"};
    std::string text = core::clbText(sheet);
    text.erase(text.size() - 4);  // the last line, "n3\r\n"
    writeFile(files_.path() / "short.clb", text);
    edit("edNewC")->setText("before");

    prompts_.fileAnswers = {QString::fromStdString((files_.path() / "short.clb").string())};
    click("OpenBtn");
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(prompts_.boxes.at(0).text, message(CalculatorMessage::CalibrationLoadFailed));
    QCOMPARE(prompts_.boxes.at(0).icon, QMessageBox::Critical);
    QCOMPARE(table_->text(25, 2), QStringLiteral("25"));
    QCOMPARE(edit("edNewB")->text(), QStringLiteral("n2"));
    QCOMPARE(edit("edNewC")->text(), QStringLiteral("before"));
    QCOMPARE(calculator_->windowTitle(),
             QStringLiteral("Factors for Callendar-van Dusen equations"));
    QVERIFY(calculator_->fileName().isEmpty());
}

void CalculatorTest::failedSaveKeepsCaptionAndFile()
{
    open();
    writeFile(files_.path() / "file", "not a folder");
    prompts_.fileAnswers = {QString::fromStdString((files_.path() / "file" / "x.clb").string())};
    click("SaveBtn");
    QCOMPARE(prompts_.boxes.size(), 1);
    QCOMPARE(prompts_.boxes.at(0).icon, QMessageBox::Critical);
    QCOMPARE(calculator_->windowTitle(),
             QStringLiteral("Factors for Callendar-van Dusen equations"));
    QVERIFY(calculator_->fileName().isEmpty());
    QCOMPARE(readFile(files_.path() / "file"), std::string("not a folder"));
}

void CalculatorTest::reportNumbersEveryPage()
{
    open();
    calculator_->setSerialSource([] { return QStringLiteral("12345678"); });
    // Without factors the report stops like Error.
    std::vector<double> temperatures;
    for (int i = 0; i < 25; ++i) temperatures.push_back(-190 + 25.0 * i);
    fillResistances(temperatures);
    click("ReportBtn");
    QCOMPARE(prompts_.texts(), QStringList{message(CalculatorMessage::NotANumber)});
    QVERIFY(prompts_.dialogs.isEmpty());
    prompts_.clear();

    click("CalcBtn");
    const auto pdf = files_.path() / "report.pdf";
    prompts_.fileAnswers = {QString::fromStdString(pdf.string())};
    click("ReportBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    QCOMPARE(prompts_.dialogs.at(0).defaultSuffix, QStringLiteral("pdf"));
    const std::string bytes = readFile(pdf);
    QVERIFY(bytes.starts_with("%PDF-"));
    // A full table takes more than one page, and every page says which of how many it is,
    // under the report's number.
    const auto count = bytes.find("/Count ");
    QVERIFY(count != std::string::npos);
    const int pages = std::atoi(bytes.c_str() + count + 7);
    QVERIFY(pages >= 2);
    const QString text = pdfText(QString::fromStdString(pdf.string()));
    if (text.isNull()) QSKIP("pdftotext (poppler-utils) is not installed");
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)),
                 qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("12345678")));  // the readout's serial
    // Without a history its number is the first of the day.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("No\\. \\d{8}-01"))), pages);
}

void CalculatorTest::escapeHidesAndKeepsEverything()
{
    open();
    showActive();
    table_->setText(4, 3, "kept");
    edit("edOldA")->setText("a");
    edit("edOldA")->setFocus();
    QTest::keyClick(edit("edOldA"), Qt::Key_Escape);
    QVERIFY(!calculator_->isVisible());
    calculator_->showCalculator();
    QVERIFY(calculator_->isVisible());
    QCOMPARE(table_->text(4, 3), QStringLiteral("kept"));
    QCOMPARE(edit("edOldA")->text(), QStringLiteral("a"));
    QVERIFY(calculator_->close());
    QVERIFY(!calculator_->isVisible());
    QCOMPARE(edit("edOldA")->text(), QStringLiteral("a"));

    // In an open cell editor Escape first drops the edit, as Qt's editors do; the next one
    // hides the window.
    showActive();
    table_->goTo(2, 2);
    QTest::keyClick(table_, Qt::Key_5);
    QVERIFY(table_->editing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!table_->editing());
    QVERIFY(calculator_->isVisible());
    QCOMPARE(table_->text(2, 2), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!calculator_->isVisible());
}

void CalculatorTest::russianTexts()
{
    open();
    calculator_->findChild<QRadioButton*>("rbResist")->setChecked(true);
    fillResistances({-40, 0, 40, 80, 120});
    click("CalcBtn");
    QVERIFY(!calculator_->statusText(0).isEmpty());
    setLanguage(QStringLiteral("ru"));
    // Every text of the form and the messages has its Russian.
    QVERIFY(calculator_->statusText(0).isEmpty());
    QVERIFY(calculator_->statusText(1).isEmpty());
    const QString title = calculator_->windowTitle();
    QVERIFY2(title != QStringLiteral("Factors for Callendar-van Dusen equations"),
             qPrintable(title));
    QVERIFY(!table_->horizontalHeaderItem(1)->text().startsWith("T std"));
    QVERIFY(!table_->horizontalHeaderItem(2)->text().endsWith("Ohm"));
    for (const char* name : {"OpenBtn", "SaveBtn", "CalcBtn", "ErrorBtn", "ReportBtn"}) {
        const QString text = calculator_->findChild<QToolButton*>(name)->text();
        QVERIFY2(text.contains(QRegularExpression("[\u0400-\u04ff]")), qPrintable(text));
    }
    for (const char* name : {"rbTemp", "rbResist"})
        QVERIFY(calculator_->findChild<QRadioButton*>(name)->text().contains(
            QRegularExpression("[\u0400-\u04ff]")));
    for (QGroupBox* group : calculator_->findChildren<QGroupBox*>())
        QVERIFY2(group->title().contains(QRegularExpression("[\u0400-\u04ff]")),
                 qPrintable(group->title()));
    click("CalcBtn");
    QVERIFY(calculator_->statusText(0).contains(QRegularExpression("[\u0400-\u04ff]")));
    setLanguage(QStringLiteral("en"));
    QCOMPARE(calculator_->windowTitle(),
             QStringLiteral("Factors for Callendar-van Dusen equations"));
}

void CalculatorTest::createdOnceByTheMainWindowWithItsPlacement()
{
    folder_->writeIni("[CalcFrm]\r\nwidth=720\r\nheight=700\r\nleft=20\r\ntop=30\r\n");
    MainWindow& w = openWindow();
    CalculatorWindow& calculator = w.calculator();
    QCOMPARE(&w.calculator(), &calculator);
    QCOMPARE(calculator.width(), 720);
    QCOMPARE(calculator.height(), 700);
    QVERIFY(!calculator.isVisible());
    w.showCalculator();
    QVERIFY(calculator.isVisible());
    calculator.resize(730, 690);
    QVERIFY(w.close());
    const std::string ini = folder_->readIni();
    const auto section = ini.find("[CalcFrm]\r\n");
    QVERIFY2(section != std::string::npos, ini.c_str());
    QVERIFY2(ini.find("width=730\r\nheight=690\r\n", section) < ini.find("[MainFrm]"), ini.c_str());
    QVERIFY(ini.find("maximized=0", section) < ini.find("[MainFrm]"));
}

QTEST_MAIN(CalculatorTest)
#include "calculator_test.moc"
