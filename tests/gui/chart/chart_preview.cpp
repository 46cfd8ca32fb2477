// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the "Chart" and "Values" pages in a window with a recording of the given length fed
// through the page's recording path (one sample per second, not waited for), to look at.
//
//   chart_preview [hours=0.0333] [output-prefix] [traced channel 0..4] [scale position 0..11]
//
// Without a scale position the value axis is automatic.
// QEV_PREVIEW_RU=1 shows the Russian texts (QEV_PREVIEW_LANG=de the German ones);
// QEV_PREVIEW_DARK=1 a dark palette; QEV_PREVIEW_LAB=1 the difference series, two axes, the
// cursors and the statistics strip; QEV_PREVIEW_PERIOD=S takes a sample every S seconds
// (default 1). With QEV_BACKEND=sim and QEV_SIM_DEVICES=A,B the recording is made on A and, half
// way, goes on with B (a segment of its own; the values view shows its header). With an output
// prefix it saves <prefix>-chart.png, <prefix>-zoom.png, <prefix>-whole.png,
// <prefix>-values.png and the printout <prefix>-print.pdf, and quits.
#include <QApplication>
#include <QCheckBox>
#include <QPalette>
#include <QPrinter>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition.h"
#include "chart_page.h"
#include "chart_plot.h"
#include "language.h"
#include "page_stand_in.h"
#include "values_view.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (std::getenv("QEV_PREVIEW_DARK")) {
        // A dark desktop, as Fusion draws one whatever the platform's theme.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 48));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(55, 55, 58));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::ToolTipBase, QColor(55, 55, 58));
        dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
        QApplication::setPalette(dark);
    }
    const double hours = argc > 1 ? std::atof(argv[1]) : 2.0 / 60;
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    core::ManualClock clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 0);
    core::DocumentOptions options;
    options.clock = &clock;
    core::RecordingDocument document(std::move(options));
    PageStandIn host;
    Acquisition acquisition(host, document);
    QTabWidget& tabs = host.tabs;
    auto& page = *new ChartPage(acquisition, host, host);
    host.install(ChartTab, &page);
    host.install(ValuesTab, page.valuesView());
    const char* language = std::getenv("QEV_PREVIEW_LANG");
    if (std::getenv("QEV_PREVIEW_RU") || language) {
        setLanguage(language ? QString::fromLatin1(language) : QStringLiteral("ru"));
        page.languageChanged();
    }
    if (std::getenv("QEV_PREVIEW_LAB")) {
        core::AppSettings settings;
        settings.twoAxes = true;
        settings.differenceVisible = true;
        settings.statisticsStrip = true;
        page.applySettings(settings);
        page.setCursorsShown(true);
    }
    tabs.resize(1360, 820);
    tabs.setWindowTitle("QevGraph chart preview");

    host.pages = {&page};
    host.selectionListener = [&acquisition](QevHandle previous, QevHandle current) {
        acquisition.onSelectionChanged(previous, current);
    };
    std::vector<std::wstring> serials;
    if (const char* devices = std::getenv("QEV_SIM_DEVICES")) {
        std::wstringstream list(QString::fromLocal8Bit(devices).toStdWString());
        for (std::wstring serial; std::getline(list, serial, L',');) serials.push_back(serial);
    }
    if (!serials.empty()) host.select(serials.front());
    // The samples are the preview's own: the poll timer must not add the device's.
    acquisition.setPollPeriod(3600);
    const char* periodText = std::getenv("QEV_PREVIEW_PERIOD");
    const double period = periodText ? std::max(1.0, std::atof(periodText)) : 1.0;

    acquisition.start();
    const long samples = std::lround(hours * 3600 / period);
    std::size_t switchLine = 0;
    for (long i = 1; i <= samples; ++i) {
        if (i == samples / 2 && serials.size() > 1) {
            switchLine = document.recording().lines().lineCount();
            host.select(serials[1]);
        }
        const double t = double(i) * period;
        const double t1 = 22.5 + 0.05 * std::sin(t / 1200 * 6.283) + 0.002 * std::sin(t * 1.7);
        const double t2 = 21.6 + 0.3 * std::sin(t / 20000 * 6.283) + 0.002 * std::cos(t * 2.3);
        clock.advance(period);
        document.recordSample(
            {{float(t1), float(100 * (1 + 3.9083e-3 * t1 - 5.775e-7 * t1 * t1)), float(t2),
              float(100 * (1 + 3.9083e-3 * t2 - 5.775e-7 * t2 * t2))}});
    }
    if (argc > 3) page.onTraceChosen(std::atoi(argv[3]));
    if (argc > 4)
        page.findChild<QSlider*>("TrackBar")->setValue(std::atoi(argv[4]));
    else
        page.findChild<QCheckBox*>("cbYAuto")->setChecked(true);
    page.followTrace();
    tabs.show();
    if (std::getenv("QEV_PREVIEW_LAB")) {
        // The cursors a third and two thirds of the way through the view.
        page.setCursorsShown(false);
        page.setCursorsShown(true);
    }

    if (prefix.isEmpty()) return app.exec();
    QTimer::singleShot(1500, [&] {
        tabs.grab().save(prefix + "-chart.png");
        const QRect area = page.plot()->axisRect()->rect();
        page.plot()->zoomTo(
            QRect(area.center() - QPoint(200, 150), area.center() + QPoint(100, 150)));
        page.plot()->replot();
        tabs.grab().save(prefix + "-zoom.png");
        page.plot()->undoZoom();
        page.findChild<QCheckBox*>("cbXAuto")->setChecked(true);
        QTimer::singleShot(800, [&] {
            tabs.grab().save(prefix + "-whole.png");
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(prefix + "-print.pdf");
            printer.setPageOrientation(QPageLayout::Landscape);
            page.printTo(printer);
            tabs.setCurrentIndex(1);
            if (switchLine > 0)
                page.valuesView()->verticalScrollBar()->setValue(int(switchLine) - 5);
            QTimer::singleShot(800, [&] {
                tabs.grab().save(prefix + "-values.png");
                app.quit();
            });
        });
    });
    return app.exec();
}
