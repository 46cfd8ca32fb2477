// Shows the "Chart" and "Values" pages in a window with a recording of the given length fed
// through the page's recording path (one sample per second, not waited for), to look at.
//
//   chart_preview [hours=0.0333] [output-prefix] [traced channel 0..4] [scale position 0..11]
//
// Without a scale position the value axis is automatic.
// QEV_PREVIEW_RU=1 shows the Russian texts. With an output prefix it saves <prefix>-chart.png,
// <prefix>-whole.png and <prefix>-values.png and quits.
#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <cstdlib>

#include "chart_page.h"
#include "chart_plot.h"
#include "language.h"
#include "page_stand_in.h"
#include "recorder.h"
#include "values_view.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double hours = argc > 1 ? std::atof(argv[1]) : 2.0 / 60;
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    core::ManualClock clock(core::makePlainTime(2026, 12, 14, 9, 30, 5), 0);
    PageStandIn host;
    Recorder recorder(host, clock);
    QTabWidget& tabs = host.tabs;
    auto& page = *new ChartPage(recorder, host, host);
    host.install(GraphTab, &page);
    host.install(ValuesTab, page.valuesView());
    if (std::getenv("QEV_PREVIEW_RU")) {
        setLanguage(QStringLiteral("ru"));
        page.languageChanged();
    }
    tabs.resize(1360, 820);
    tabs.setWindowTitle("QevGraph chart preview");

    recorder.start();
    const long samples = std::lround(hours * 3600);
    for (long i = 1; i <= samples; ++i) {
        const double t = double(i);
        const double t1 = 22.5 + 0.05 * std::sin(t / 1200 * 6.283) + 0.002 * std::sin(t * 1.7);
        const double t2 = 21.6 + 0.3 * std::sin(t / 20000 * 6.283) + 0.002 * std::cos(t * 2.3);
        clock.advance(1);
        recorder.recordSample(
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
            tabs.setCurrentIndex(1);
            QTimer::singleShot(800, [&] {
                tabs.grab().save(prefix + "-values.png");
                app.quit();
            });
        });
    });
    return app.exec();
}
