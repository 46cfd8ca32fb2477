// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the calculator with a typical calibration after Calculate, for looking at it (not a
// test). With arguments it saves a screenshot and the report instead of running:
//   calculator_preview [screenshot.png [report.pdf [ru]]]
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <cmath>

#include "calculator_window.h"
#include "calibration_report.h"
#include "core/base/ini_file.h"
#include "core/base/numbers.h"
#include "lab_panel.h"
#include "language.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 3) setLanguage(QStringLiteral("ru"));
    CalculatorWindow window(core::IniFile{});
    window.setPauseMs(0);
    window.setSerialSource([] { return QStringLiteral("QEV-0042"); });

    // Twelve points from -196 °C to 420 °C of a sensor close to the IEC factors, read as
    // temperatures with those factors; one outlier excluded.
    const core::CvdFactors sensor{100.012, 3.9079e-3, -5.79e-7, -4.0e-12};
    core::CalibrationSheet sheet;
    sheet.oldFactors = {"100.0000", "3.9083E-3", "-5.7750E-7", "-4.1830E-12"};
    const double points[] = {-196, -80, -40, -20, 0, 50, 100, 157, 200, 232, 300, 420};
    int row = 1;
    for (const double t : points) {
        const double r = core::cvdResistance(sensor, t) + 0.0006 * std::sin(3.1 * row);
        const double reading = *core::cvdTemperature(core::cvdStartFactors, r);
        sheet.cell(row, 2) = core::formatFixed(t, 3);
        sheet.cell(row, 3) = core::formatFixed(reading + (row == 8 ? 0.05 : 0), 4);
        ++row;
    }
    sheet.cell(8, 1) = std::string(core::excludedMark);
    window.setSheet(sheet);
    // Each point with 0.8 mK from its stretch and 1 mK from the reference standard.
    core::CalibrationExtras extras;
    for (int r = 1; r < row; ++r) extras.row(r) = {"", "0.8", "0.005", "1.0"};
    extras.certificate.sensorId = "PT-0042";
    extras.certificate.iecClass = core::IecClass::A;
    extras.certificate.customer = "Example Customer Ltd";
    extras.certificate.conditions = "Stirred oil bath; ambient 23 ± 2 °C";
    window.setExtras(extras);
    window.resize(620, 900);
    window.show();
    window.onCalculate();

    if (argc < 2) return QApplication::exec();
    QApplication::processEvents();
    window.grab().save(QString::fromLocal8Bit(argv[1]));
    if (argc > 2) {
        core::ReportContent content;
        content.sheet = window.sheet();
        content.extras = window.extras();
        content.calculation =
            core::reportLab(content.sheet, content.extras, nullptr, core::systemClock().wallNow());
        content.reportNumber = "LAB-PREVIEW-01";
        content.issued = core::systemClock().wallNow();
        content.laboratory = {"Temperature laboratory", "1 Example Street, Town",
                              "Accredited calibration laboratory No. 0000", "LAB-"};
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly)) return 1;
        out.write(calibrationReportPdf(content));
    }
    return 0;
}
