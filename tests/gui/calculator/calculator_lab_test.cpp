// SPDX-License-Identifier: GPL-3.0-or-later
// What a lab adds to the calculator window: the reference standard turning the reference's
// resistances into t std, the points' uncertainties and the fit's, the weighted, R0/A/B and
// ITS-90 models, the file beside the .clb, the sensor's history, the report in both
// languages, the residual plot's band, and the dialog of the register of standards. The
// calculator's own Calculate stays what it was.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cmath>

#include "calculator_window.h"
#include "calibration_table.h"
#include "certificate_dialog.h"
#include "channels_stand_in.h"
#include "core/base/ini_file.h"
#include "gui_fixture.h"
#include "lab_panel.h"
#include "messages.h"
#include "residual_plot.h"
#include "standards_dialog.h"
#include "standards_register.h"

using namespace gui_test;

namespace {

constexpr core::CvdFactors reference{100.0183, 3.90872E-3, -5.7712E-7, -4.2051E-12};
constexpr core::CvdFactors sensor{99.9768, 3.90791E-3, -5.7804E-7, -4.1647E-12};
const QRegularExpression cyrillic(QStringLiteral("[\u0400-\u04ff]"));

core::ReferenceStandard referenceStandard()
{
    core::ReferenceStandard standard;
    standard.id = "REF-100";
    standard.type = "Pt100 reference";
    standard.cvd = reference;
    standard.certificate = "C-2025/117";
    standard.issuer = "National lab";
    standard.traceability = "Traceable to ITS-90 through the national standards";
    standard.calibrated = "2025-06-01";
    standard.due = "2026-06-01";
    standard.expandedUncertainty = 0.002;  // 1 mK standard uncertainty
    standard.rangeLow = -50;
    standard.rangeHigh = 200;
    return standard;
}

}  // namespace

class CalculatorLabTest : public QObject, public WindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void standardGivesTStdAndTheFitItsUncertainty();
    void weightedAndR0AbModels();
    void sprtUnderTestGetsItsCoefficients();
    void fileBesideTheClbKeepsEverything();
    void historyOfASensorAndItsR0Drift();
    void reportInBothLanguages();
    void bandGrowsBeyondThePoints();
    void standardsDialogEditsTheRegister();
    void russianTexts();

private:
    CalculatorWindow& open();
    // Rows 1.. get the reference's resistance at each temperature (t std through the
    // standard), the sensor's resistance, and `u` mK from the stretch.
    void fillThroughStandard(const std::vector<double>& temperatures, double u = 0.5);
    void chooseStandard(const QString& id);
    QLineEdit* edit(const char* name) const { return calculator_->findChild<QLineEdit*>(name); }
    void click(const char* button) const;
    LabPanel& lab() const { return *calculator_->labPanel(); }

    core::ManualClock clock_{core::makePlainTime(2026, 3, 10, 9, 0), 0};
    std::unique_ptr<TempDir> scratch_;  // each test's own
    std::filesystem::path files_;
    std::unique_ptr<StandardsRegister> standards_;
    std::unique_ptr<CalculatorWindow> calculator_;
};

void CalculatorLabTest::init()
{
    start();
    scratch_ = std::make_unique<TempDir>();
    files_ = scratch_->path();
    standards_ = std::make_unique<StandardsRegister>(files_ / "standards.ini");
    QString error;
    QVERIFY(standards_->replace({referenceStandard()}, error));
}

void CalculatorLabTest::cleanup()
{
    calculator_.reset();
    standards_.reset();
    scratch_.reset();
    finish();
}

CalculatorWindow& CalculatorLabTest::open()
{
    calculator_ = std::make_unique<CalculatorWindow>(core::IniFile{});
    calculator_->setPauseMs(0);
    calculator_->setClock(clock_);
    calculator_->setStandards(standards_.get());
    return *calculator_;
}

void CalculatorLabTest::fillThroughStandard(const std::vector<double>& temperatures, double u)
{
    calculator_->findChild<QRadioButton*>("rbResist")->setChecked(true);
    int row = 1;
    for (const double t : temperatures) {
        core::LabRow values;
        values.referenceResistance = core::formatFixed(core::cvdResistance(reference, t), 6);
        values.statistical = core::formatFixed(u, 2);
        lab().setRow(row, values);
        calculator_->table()->setText(
            row, 3,
            QString::fromStdString(core::formatFixed(
                core::cvdResistance(sensor, t) + 0.0001 * std::sin(1.7 * row), 6)));
        ++row;
    }
}

void CalculatorLabTest::chooseStandard(const QString& id)
{
    auto* combo = calculator_->findChild<QComboBox*>("cbStandard");
    QVERIFY(combo);
    const int index = combo->findData(id);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
}

void CalculatorLabTest::click(const char* button) const
{
    auto* widget = calculator_->findChild<QAbstractButton*>(button);
    QVERIFY2(widget, button);
    widget->click();
}

void CalculatorLabTest::standardGivesTStdAndTheFitItsUncertainty()
{
    open();
    fillThroughStandard({-40, 0, 50, 100, 150, 180});
    chooseStandard("REF-100");
    // t std from the reference's resistance, and its certificate in every point's u.
    QCOMPARE(calculator_->table()->text(1, 2), QStringLiteral("-40.00000"));
    QCOMPARE(calculator_->table()->text(4, 2), QStringLiteral("100.00000"));
    QCOMPARE(lab().row(3).reference, std::string("1.0000"));

    // The calculator's own Calculate, untouched: the same factors as core's on the same table.
    core::CalibrationSheet plain = calculator_->sheet();
    const core::CalculationResult expected = core::calculate(plain);
    QVERIFY(expected.ok());
    click("CalcBtn");
    QCOMPARE(edit("edNewR0")->text().toStdString(), plain.newFactors[0]);
    QCOMPARE(edit("edNewC")->text().toStdString(), plain.newFactors[3]);
    QCOMPARE(calculator_->table()->text(2, 4).toStdString(), plain.cell(2, 4));
    // The lab's evaluation beside it: Δ to 0.1 mK, Δ/u, the factors' u and the expanded
    // uncertainty over the range.
    QTableWidget* points = lab().pointsGrid();
    const QString delta = points->item(0, LabPanel::DeltaColumn)->text();
    QVERIFY2(QRegularExpression("^-?\\d+\\.\\d$").match(delta).hasMatch(), qPrintable(delta));
    QVERIFY(!points->item(0, LabPanel::NormalizedColumn)->text().isEmpty());
    QCOMPARE(points->item(0, LabPanel::TotalColumn)->text(), QStringLiteral("1.118"));
    const QString results = lab().resultsText();
    for (const char* part : {"R0", "Degrees of freedom: 2", "k = 2", "beyond the points"})
        QVERIFY2(results.contains(QLatin1String(part)), qPrintable(results));
    QCOMPARE(lab().checks(), QStringList{"No warnings."});

    // Past its due date the standard is named, never refused.
    clock_.setWall(core::makePlainTime(2026, 6, 2));
    click("CalcBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    QCOMPARE(lab().checks(),
             QStringList{"The reference standard REF-100 was due for calibration on 2026-06-01."});
}

void CalculatorLabTest::weightedAndR0AbModels()
{
    open();
    fillThroughStandard({0.01, 50, 100, 150, 200});
    chooseStandard("REF-100");
    lab().setRow(5, {lab().row(5).referenceResistance, "20", "", ""});
    auto* weighted = calculator_->findChild<QCheckBox*>("chkWeighted");
    weighted->setChecked(true);
    click("CalcBtn");
    // The weighted fit's factors are the new ones: the uncertain point counts far less.
    core::CalibrationSheet sheet = calculator_->sheet();
    core::CalibrationPoints gathered;
    QVERIFY(core::gatherPoints(sheet, gathered).ok());
    std::vector<core::MeasuredPoint> measured;
    for (std::size_t i = 0; i < gathered.rows.size(); ++i)
        measured.push_back({gathered.rows[i],
                            gathered.standard[i],
                            gathered.resistance[i],
                            {i == 4 ? 0.020 : 0.0005, 0, 0.001}});
    const auto fit = core::evaluateCvdFit(measured, core::CvdTerms::Automatic, true);
    QVERIFY(fit.ok);
    QCOMPARE(edit("edNewR0")->text().toStdString(), core::formatNewFactors(fit.curve.cvd)[0]);
    QCOMPARE(edit("edNewB")->text().toStdString(), core::formatNewFactors(fit.curve.cvd)[2]);

    // R0, A, B alone from four points at or above 0 °C, where the calculator needs five.
    weighted->setChecked(false);
    auto* model = calculator_->findChild<QComboBox*>("cbModel");
    model->setCurrentIndex(1);
    calculator_->table()->setText(5, 2, {});
    calculator_->table()->setText(5, 3, {});
    click("CalcBtn");
    QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(prompts_.texts().join('\n')));
    QCOMPARE(edit("edNewC")->text().toStdString(),
             core::formatNewFactors(core::cvdStartFactors)[3]);
    QVERIFY(std::fabs(edit("edNewR0")->text().toDouble() - sensor.r0) < 0.0005);
    calculator_->table()->setText(4, 2, {});
    calculator_->table()->setText(4, 3, {});
    click("CalcBtn");
    QCOMPARE(prompts_.texts(), QStringList{message(CalculatorMessage::NotEnoughData)});
}

void CalculatorLabTest::sprtUnderTestGetsItsCoefficients()
{
    open();
    const core::Its90Calibration sprt{4, 25.54321, {-1.2e-4, -1.0e-5}};
    calculator_->findChild<QRadioButton*>("rbResist")->setChecked(true);
    const double points[] = {-189.3442, -150, -100, -38.8344, -10};
    for (int row = 1; row <= 5; ++row) {
        const double t = points[row - 1];
        calculator_->table()->setText(row, 2, QString::number(t, 'f', 4));
        calculator_->table()->setText(row, 3,
                                      QString::number(*core::its90Resistance(sprt, t), 'f', 7));
        lab().setRow(row, {"", "0.1", "", ""});
    }
    edit("edNewR0")->setText("kept");
    calculator_->findChild<QComboBox*>("cbModel")->setCurrentIndex(2);
    auto* subrange = calculator_->findChild<QComboBox*>("cbSubrange");
    subrange->setCurrentIndex(subrange->findData(4));
    edit("edRtpw")->setText("25.54321");
    click("CalcBtn");
    QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(prompts_.texts().join('\n')));
    const std::vector<double> fitted =
        core::parseNumberList(edit("edCoefficients")->text().toStdString());
    QCOMPARE(fitted.size(), std::size_t(2));
    // Resistances to 0.1 µΩ: W to a few parts in 10^9.
    QVERIFY(std::fabs(fitted[0] - sprt.coefficients[0]) < 5e-8);
    QVERIFY(std::fabs(fitted[1] - sprt.coefficients[1]) < 5e-8);
    // The channel's CVD factors are not the SPRT's business; column 4 holds its Δ.
    QCOMPARE(edit("edNewR0")->text(), QStringLiteral("kept"));
    QVERIFY(std::fabs(calculator_->table()->text(3, 4).toDouble()) < 0.0005);
    QVERIFY(!calculator_->table()->text(3, 4).isEmpty());
    QVERIFY(lab().resultsText().contains(QStringLiteral("subrange 4")));
    // Error measures the coefficients as edited.
    edit("edCoefficients")->setText("-2e-4, -1.0e-5");
    click("ErrorBtn");
    QVERIFY(std::fabs(calculator_->table()->text(3, 4).toDouble()) > 0.001);
}

void CalculatorLabTest::fileBesideTheClbKeepsEverything()
{
    open();
    fillThroughStandard({-40, 0, 50, 100, 150});
    chooseStandard("REF-100");
    edit("edSensorId")->setText("PT-77");
    core::CertificateInfo certificate = lab().certificate();
    certificate.customer = "Customer Ltd";
    certificate.sensorId = "PT-77";
    lab().setCertificate(certificate);
    click("CalcBtn");
    const core::CalibrationExtras saved = calculator_->extras();
    const auto clb = files_ / "pt77.clb";
    prompts_.fileAnswers = {QString::fromStdString(clb.string())};
    click("SaveBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    // The .clb is exactly what the calculator always wrote; the rest lies beside it.
    QCOMPARE(readFile(clb), core::clbText(calculator_->sheet()));
    QVERIFY(std::filesystem::exists(files_ / "pt77.clbx"));

    open();
    prompts_.fileAnswers = {QString::fromStdString(clb.string())};
    click("OpenBtn");
    QVERIFY(calculator_->extras() == saved);
    QCOMPARE(calculator_->findChild<QComboBox*>("cbStandard")->currentData().toString(),
             QStringLiteral("REF-100"));
    // A .clb alone opens as it always did, with none of the lab's additions.
    std::filesystem::remove(files_ / "pt77.clbx");
    prompts_.fileAnswers = {QString::fromStdString(clb.string())};
    click("OpenBtn");
    QVERIFY(prompts_.boxes.isEmpty());
    QVERIFY(calculator_->extras() == core::CalibrationExtras{});
    QCOMPARE(calculator_->table()->text(1, 2), QStringLiteral("-40.00000"));
}

void CalculatorLabTest::historyOfASensorAndItsR0Drift()
{
    open();
    ChannelsStandIn channels;
    calculator_->setFactorChannels(&channels);
    calculator_->setDataFolder(files_);
    fillThroughStandard({-40, 0, 50, 100, 150});
    chooseStandard("REF-100");
    for (std::size_t i = 0; i < 4; ++i)
        calculator_->findChild<QLineEdit*>(std::array{"edOldR0", "edOldA", "edOldB", "edOldC"}[i])
            ->setText(QString::fromStdString(core::formatNewFactors(core::cvdStartFactors)[i]));
    // Without a sensor ID nothing is kept.
    click("CalcBtn");
    click("Write2Btn");
    QVERIFY(!std::filesystem::exists(core::historyFile(files_)));

    edit("edSensorId")->setText("PT-77");
    click("Write2Btn");
    // A year later the sensor's R0 reads 3.9 mOhm higher: about 10 mK.
    const double r0 = edit("edNewR0")->text().toDouble();
    edit("edNewR0")->setText(QString::number(r0 + 0.0039, 'f', 4));
    clock_.advance(365 * core::secondsPerDay);
    click("Write1Btn");
    const auto history = core::loadHistory(core::historyFile(files_));
    QCOMPARE(history.entries.size(), std::size_t(2));
    QCOMPARE(history.entries[0].event, std::string("channel 2"));
    QCOMPARE(history.entries[1].event, std::string("channel 1"));
    QCOMPARE(history.entries[0].asFound.size(), std::size_t(5));
    auto* table = calculator_->findChild<QTableWidget*>("LabHistory");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("10.0"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("0.0"));
}

void CalculatorLabTest::reportInBothLanguages()
{
    open();
    calculator_->setDataFolder(files_);
    calculator_->setLaboratory({"Temperature lab", "1 Example Street", "Accredited No. 42", "TL-"});
    fillThroughStandard({-40, 0, 50, 100, 150});
    chooseStandard("REF-100");
    for (std::size_t i = 0; i < 4; ++i)
        calculator_->findChild<QLineEdit*>(std::array{"edOldR0", "edOldA", "edOldB", "edOldC"}[i])
            ->setText(QString::fromStdString(core::formatNewFactors(core::cvdStartFactors)[i]));
    edit("edSensorId")->setText("PT-77");
    calculator_->findChild<QComboBox*>("cbIecClass")->setCurrentIndex(2);  // A
    core::CertificateInfo certificate = calculator_->extras().certificate;
    certificate.customer = "Customer Ltd";
    certificate.performedBy = "A. Tester";
    certificate.approvedBy = "B. Manager";
    lab().setCertificate(certificate);
    clock_.setWall(core::makePlainTime(2026, 7, 1, 10, 0));  // the standard is past due
    click("CalcBtn");

    struct Case
    {
        bool english;
        const char* file;
        QStringList expected;
    };
    const Case cases[] = {
        {true,
         "en.pdf",
         {"Temperature lab", "Accredited No. 42", "No. TL-20260701-01", "Customer Ltd", "PT-77",
          "REF-100", "PAST DUE", "Traceable to ITS-90", "Expanded uncertainty", "Resistance table",
          "As found and as left", "conforms to IEC 60751 class A", "Decision rule", "A. Tester",
          "B. Manager", "Page 1 of"}},
        {false,
         "ru.pdf",
         {"Temperature lab", "№ TL-20260701-02", "Эталон", "СРОК ИСТЁК", "Расширенная", "МЭК 60751",
          "Правило принятия решения", "Выполнил", "Утвердил", "Страница 1 из"}},
    };
    for (const Case& c : cases) {
        setLanguage(c.english);
        const QString pdf = QString::fromStdString((files_ / c.file).string());
        prompts_.fileAnswers = {pdf};
        click("ReportBtn");
        QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(prompts_.texts().join('\n')));
        const QString text = pdfText(pdf).simplified();
        if (text.isNull()) QSKIP("pdftotext (poppler-utils) is not installed");
        for (const QString& part : c.expected) QVERIFY2(text.contains(part), qPrintable(part));
    }
    // Each report is kept in the sensor's history under its own number.
    const auto history = core::loadHistory(core::historyFile(files_));
    QCOMPARE(history.entries.size(), std::size_t(2));
    QCOMPARE(history.entries[1].event, std::string("report TL-20260701-02"));
}

void CalculatorLabTest::bandGrowsBeyondThePoints()
{
    open();
    fillThroughStandard({0.01, 50, 100, 150, 200});
    chooseStandard("REF-100");
    click("CalcBtn");
    const auto widths = calculator_->residualPlot()->bandWidths();
    for (const auto& part : widths) QVERIFY(!part.isEmpty());
    const double inside = *std::max_element(widths[1].begin(), widths[1].end());
    QVERIFY(*std::max_element(widths[0].begin(), widths[0].end()) > inside);
    QVERIFY(*std::max_element(widths[2].begin(), widths[2].end()) > inside);
    // k = 2 of at least the standard's 1 mK.
    QVERIFY(*std::min_element(widths[1].begin(), widths[1].end()) >= 0.002);
}

void CalculatorLabTest::standardsDialogEditsTheRegister()
{
    StandardsDialog dialog(*standards_, QStringLiteral("REF-100"));
    QCOMPARE(dialog.selectedId(), QStringLiteral("REF-100"));
    const auto field = [&](const char* name) { return dialog.findChild<QLineEdit*>(name); };
    QCOMPARE(field("edStdR0")->text(), QStringLiteral("100.0183"));
    QCOMPARE(field("edExpanded")->text(), QStringLiteral("2"));  // mK

    // A new SPRT with subranges 4 and 7.
    dialog.onNew();
    field("edStandardId")->setText("SPRT-1");
    dialog.findChild<QComboBox*>("cbStandardEquation")->setCurrentIndex(1);
    field("edStdRtpw")->setText("25,5432");
    auto* subranges = dialog.findChild<QTableWidget*>("SubrangeGrid");
    subranges->item(3, 1)->setText("-1.2e-4, -1e-5");
    subranges->item(6, 1)->setText("-1.2e-4, -1.1e-5");  // subrange 7 takes three
    dialog.accept();
    QCOMPARE(prompts_.boxes.size(), 1);
    QVERIFY(standards_->find("SPRT-1") == nullptr);
    subranges->item(6, 1)->setText("-1.2e-4, -1.1e-5, 2e-6");
    field("edDue")->setText("2027-13-01");
    prompts_.clear();
    dialog.accept();
    QCOMPARE(prompts_.boxes.size(), 1);  // not a date
    field("edDue")->setText("2027-12-01");
    prompts_.clear();
    dialog.accept();
    QVERIFY(prompts_.boxes.isEmpty());
    const core::ReferenceStandard* sprt = standards_->find("sprt-1");
    QVERIFY(sprt);
    QCOMPARE(sprt->rtpw, 25.5432);
    QCOMPARE(sprt->its90.size(), std::size_t(2));
    // Written to the register's file, which the next start reads.
    StandardsRegister again(standards_->path());
    QVERIFY(again.load().isEmpty());
    QCOMPARE(again.standards().size(), std::size_t(2));
    QCOMPARE(again.standards()[1].due, std::string("2027-12-01"));
}

void CalculatorLabTest::russianTexts()
{
    open();
    setLanguage(false);
    auto* tabs = calculator_->findChild<QTabWidget*>("LabTabs");
    for (int i = 0; i < tabs->count(); ++i)
        QVERIFY2(tabs->tabText(i).contains(cyrillic), qPrintable(tabs->tabText(i)));
    for (const char* name : {"StandardsBtn", "chkWeighted"}) {
        auto* button = calculator_->findChild<QAbstractButton*>(name);
        QVERIFY2(button->text().contains(cyrillic), name);
    }
    QVERIFY(calculator_->findChild<QComboBox*>("cbModel")->itemText(0).contains(cyrillic));
    StandardsDialog standards(*standards_, {});
    QVERIFY(standards.windowTitle().contains(cyrillic));
    CertificateDialog certificate({}, {});
    QVERIFY(certificate.windowTitle().contains(cyrillic));
}

QTEST_MAIN(CalculatorLabTest)
#include "calculator_lab_test.moc"
