// ChartPage: the trace, the mouse on the chart (statistics, legend, zoom), printing and
// copying.
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "chart_page.h"
#include "chart_plot.h"
#include "core/helper.h"
#include "core/recording.h"
#include "core/statistics.h"
#include "messages.h"
#include "page.h"
#include "prompts.h"
#include "ui_chart_page.h"

// ---- Trace ------------------------------------------------------------------------------

void ChartPage::onTraceClicked()
{
    traceMenu_->popup(ui_->CatchBtn->mapToGlobal(QPoint(0, ui_->CatchBtn->height())));
}

void ChartPage::buildTraceMenu()
{
    traceMenu_->clear();
    auto* group = new QActionGroup(traceMenu_);
    group->setExclusive(true);
    QAction* none = traceMenu_->addAction(message(Message::NoTrace));
    none->setCheckable(true);
    none->setChecked(true);
    none->setData(0);
    group->addAction(none);
    connect(none, &QAction::triggered, this, [this] { onTraceChosen(0); });
    for (int i = 0; i < seriesCount; ++i) {
        const QString name = plot_->series(i)->name();
        QAction* item =
            traceMenu_->addAction(name.isEmpty() ? message(Message::UnnamedSeries) : name);
        item->setCheckable(true);
        item->setData(i + 1);
        item->setEnabled(plot_->seriesShown(i));
        group->addAction(item);
        if (i + 1 == traceChannel_) {
            item->setChecked(true);
            ui_->CatchPnl->setText(item->text());
        }
        connect(item, &QAction::triggered, this, [this, i] { onTraceChosen(i + 1); });
    }
}

void ChartPage::onTraceChosen(int tag)
{
    if (tag < 0 || tag > seriesCount) return;
    const auto items = traceMenu_->actions();
    if (tag < items.size()) items[tag]->setChecked(true);
    traceChannel_ = tag;
    if (tag > 0) {
        ui_->CatchPnl->setText(tag < items.size() ? items[tag]->text()
                                                  : plot_->series(tag - 1)->name());
        // Keeping a channel in view means the newest data, wherever the user had looked.
        takeOutsideView();
        timeWindow_.followNewest();
        showTimeWindow();
        followTrace();
    } else {
        ui_->CatchPnl->setText(message(Message::NoTrace));
    }
}

void ChartPage::stopTrace()
{
    traceChannel_ = 0;
    ui_->CatchPnl->setText(message(Message::NoTrace));
}

void ChartPage::followTrace()
{
    // The user's zoom, or a look back at older data, is left as it is.
    if (plot_->zoomed() || (!timeWindow_.following() && !timeWindow_.wholePlot())) return;
    if (traceChannel_ > 0) {
        const auto channel = static_cast<std::size_t>(traceChannel_ - 1);
        if (const auto last = recording_.samples().lastPoint(channel)) {
            const double y = core::channelValue(recording_.samples()[*last].values, channel);
            const QCPRange range = plot_->valueAxis()->range();
            if (y > range.upper || y < range.lower) {
                const double span = range.size();
                plot_->valueAxis()->setRange(y - span * 0.5, y + span * 0.5);
                requestReplot();
            }
        }
    }
    takeOutsideView();
    timeWindow_.dataExtentChanged(dataExtent(), true);
    showTimeWindow();
}

// ---- Mouse on the chart -----------------------------------------------------------------

void ChartPage::onChartPressed()
{
    // Arrow keys and the wheel should stop changing the scale once the user works on the
    // chart.
    if (ui_->TrackBar->hasFocus()) ui_->FrameBtn->setFocus();
}

void ChartPage::onLegendClicked(int series)
{
    if (series < 0 || series >= seriesCount) return;
    const bool shown = plot_->seriesShown(series);
    valueLabels_[static_cast<std::size_t>(series)]->setVisible(shown);
    if (traceChannel_ == series + 1 && !shown) stopTrace();
    buildTraceMenu();
    takeOutsideView();
    timeWindow_.dataExtentChanged(dataExtent(), false);
    showTimeWindow();
    if (valueAuto_) fitValueAxis();
    updateTimeFormat();
    requestReplot();
}

void ChartPage::onSeriesClicked(int series, std::size_t sample, Qt::MouseButton button)
{
    status_.setStatusText(StatusPanel::Statistics, QString());
    if (series < 0 || series >= seriesCount) return;
    const auto channel = static_cast<std::size_t>(series);
    const core::SampleSeries& samples = recording_.samples();
    const std::string& separator = core::localFormat().decimalSeparator;
    if (button == Qt::LeftButton && sample < samples.size() &&
        core::isPointValue(core::channelValue(samples[sample].values, channel))) {
        const core::Sample& point = samples[sample];
        statText_ = QString::fromStdString(
            "X = " +
            core::formatRecordingTime(point.time, recording_.dayOrigin(), "d h:nn:ss",
                                      core::localFormat()) +
            ", " +
            "Y = " + core::formatGeneral(core::channelValue(point.values, channel), 7, separator));
    } else if (button == Qt::RightButton) {
        const QCPRange view = plot_->timeAxis()->range();
        const core::SeriesStatistics statistics =
            core::computeChannelStatistics(samples, channel, view.lower, view.upper);
        const bool axisDays = plot_->timeTicker()->timeFormat() == core::TimeAxisFormat::DayAndTime;
        statText_ = plot_->series(series)->name() +
                    QString::fromStdString(core::formatStatistics(
                        statistics, separator, recording_.dayOrigin(), axisDays));
        if (statistics.valid && std::isfinite(statistics.mean)) {
            statText_ += message(Message::MeanCopied);
            QApplication::clipboard()->setText(
                QString::fromStdString(core::formatMean(statistics.mean, separator)));
        }
    }
    statisticTimer_->start();
}

void ChartPage::onStatisticTimeout()
{
    statisticTimer_->stop();
    status_.setStatusText(StatusPanel::Statistics, statText_);
}

void ChartPage::resetZoom()
{
    plot_->undoZoom();
}

void ChartPage::zoomChanged()
{
    if (plot_->zoomed()) {
        const QCPRange range = plot_->timeAxis()->range();
        timeWindow_.zoomed({range.lower, range.upper});
        placeZoomButton();
        zoomButton_->show();
        zoomButton_->raise();
        return;
    }
    zoomButton_->hide();
    // The view from before the zoom, or the newest frame of the data that went on meanwhile.
    timeWindow_.zoomUndone();
    showTimeWindow();
    if (valueAuto_) fitValueAxis();
    if (ui_->cbYAuto->isChecked() && traceChannel_ > 0) applyValueAuto(false);
    followTrace();
    updateTimeFormat();
    requestReplot();
}

void ChartPage::placeZoomButton()
{
    const QRect area = plot_->axisRect()->rect();
    zoomButton_->adjustSize();
    zoomButton_->move(area.right() - zoomButton_->width() - 8, area.top() + 8);
}

// ---- Printing and copying ---------------------------------------------------------------

void ChartPage::printChart()
{
    if (!currentPrompts().printSetup(this, *printer_)) return;
    printTo(*printer_);
}

bool ChartPage::printTo(QPrinter& printer)
{
    // Lay the chart out at screen resolution so that fonts and pens keep their proportions;
    // the output is vector graphics either way.
    printer.setResolution(96);
    QCPPainter painter;
    if (!painter.begin(&printer)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // A sheet on its own must say what it shows: the title line above the chart.
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont, &printer);
    const int titleHeight = metrics.height() * 3 / 2;
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(printTitle(), Qt::ElideMiddle, page.width()));
    painter.translate(0, titleHeight);
    plot_->renderTo(painter, QSize(page.width(), std::max(1, page.height() - titleHeight)));
    painter.end();
    return true;
}

QString ChartPage::printTitle() const
{
    const QString file =
        QFile::decodeName(QByteArray::fromStdString(document_.shownFileName().string()));
    const core::HeaderSummary headers = core::summarizeHeaders(recording_.lines());
    QStringList serials;
    for (const std::string& serial : headers.serials) serials << QString::fromStdString(serial);
    const auto dateTime = [](double time) {
        return QString::fromStdString(
            core::formatPlainTime(time, "dd/mm/yyyy hh:nn", core::localFormat()));
    };
    QStringList parts;
    parts << tr("File: %1")
                 .arg(file.isEmpty() ? tr("unsaved") : file + (document_.modified() ? "*" : ""));
    if (serials.size() > 1)
        parts << tr("Thermometers: %1").arg(serials.join(QStringLiteral(", ")));
    else
        parts << tr("Thermometer: %1").arg(serials.isEmpty() ? tr("unknown") : serials.front());
    if (headers.firstStart) parts << tr("Recorded: %1").arg(dateTime(*headers.firstStart));
    parts << tr("Printed: %1").arg(dateTime(recording_.clock().wallNow()));
    return parts.join(QStringLiteral("    "));
}

void ChartPage::copyChart()
{
    const QSize size = plot_->size();
    QBuffer svgBytes;
    svgBytes.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&svgBytes);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(plot_->logicalDpiX());
    svg.setTitle("QevGraph");
    {
        QCPPainter painter;
        if (painter.begin(&svg)) {
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            plot_->renderTo(painter, size);
            painter.end();
        }
    }
    auto* mime = new QMimeData;
    mime->setData("image/svg+xml", svgBytes.data());
    mime->setImageData(plot_->toPixmap(size.width(), size.height()).toImage());
    QApplication::clipboard()->setMimeData(mime);
}
