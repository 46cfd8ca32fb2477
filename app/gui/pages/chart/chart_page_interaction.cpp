// SPDX-License-Identifier: GPL-3.0-or-later
// ChartPage: the trace, the mouse on the chart (statistics, legend, zoom), printing and
// copying.
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSlider>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "chart_page.h"
#include "chart_plot.h"
#include "core/base/numbers.h"
#include "core/recording/recording.h"
#include "core/recording/statistics.h"
#include "messages.h"
#include "page.h"
#include "prompts.h"
#include "statistics_strip.h"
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
        const QString name = seriesName(i);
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
        ui_->CatchPnl->setText(tag < items.size() ? items[tag]->text() : seriesName(tag - 1));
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
        const std::size_t channel = channelOf(traceChannel_ - 1);
        QCPAxis* axis = plot_->valueAxisOf(traceChannel_ - 1);
        if (const auto last = recording_.samples().lastPoint(channel)) {
            const double y = core::channelValue(recording_.samples()[*last].values, channel);
            const QCPRange range = axis->range();
            if (y > range.upper || y < range.lower) {
                const double span = range.size();
                axis->setRange(y - span * 0.5, y + span * 0.5);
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
    nameLabels_[static_cast<std::size_t>(series)]->setVisible(shown);
    if (traceChannel_ == series + 1 && !shown) stopTrace();
    buildTraceMenu();
    takeOutsideView();
    timeWindow_.dataExtentChanged(dataExtent(), false);
    showTimeWindow();
    fitValueAxes();
    updateTimeFormat();
    requestReplot();
}

void ChartPage::onSeriesClicked(int series, std::size_t sample, Qt::MouseButton button)
{
    status_.setStatusText(StatusPanel::Statistics, QString());
    if (series < 0 || series >= seriesCount) return;
    const std::size_t channel = channelOf(series);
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
        statText_ =
            seriesName(series) + QString::fromStdString(core::formatStatistics(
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
        // A zoom of the values alone leaves the time axis following the data.
        const QCPRange range = plot_->timeAxis()->range();
        if (plot_->timeZoomed()) timeWindow_.zoomed({range.lower, range.upper});
        showTimeWindow();
        showCursors();
        requestStatistics();
        placeZoomButton();
        zoomButton_->show();
        zoomButton_->raise();
        return;
    }
    zoomButton_->hide();
    // The view from before the zoom, or the newest frame of the data that went on meanwhile.
    timeWindow_.zoomUndone();
    showTimeWindow();
    fitValueAxes();
    if (ui_->cbYAuto->isChecked() && traceChannel_ > 0) applyValueAuto(false);
    followTrace();
    updateTimeFormat();
    requestReplot();
}

// ---- Cursors and the statistics strip ---------------------------------------------------

QAction* ChartPage::cursorsAction() const
{
    return ui_->CursorsAction;
}

QAction* ChartPage::statisticsAction() const
{
    return ui_->StatisticsAction;
}

QAction* ChartPage::saveChartAction() const
{
    return ui_->SaveChartAction;
}

core::AnalysisExport ChartPage::analysisColumns() const
{
    core::AnalysisExport columns;
    columns.temperatureUnit = temperatureUnit_.toStdString();
    if (plot_->seriesShown(differenceSeries)) {
        columns.temperatureDifference = differenceChannel() == core::temperatureDifference;
        columns.resistanceDifference = differenceChannel() == core::resistanceDifference;
    }
    return columns;
}

void ChartPage::setCursorsShown(bool shown)
{
    if (ui_->CursorsAction->isChecked() != shown) ui_->CursorsAction->setChecked(shown);
    plot_->setTimeCursorsShown(shown);
    ui_->CursorsPnl->setVisible(shown);
    showCursors();
    requestStatistics();
}

void ChartPage::setStatisticsShown(bool shown)
{
    if (ui_->StatisticsAction->isChecked() != shown) ui_->StatisticsAction->setChecked(shown);
    strip_->setVisible(shown);
    requestStatistics();
}

QString ChartPage::chartTime(double time) const
{
    return QString::fromStdString(
        core::formatRecordingTime(time, recording_.dayOrigin(), "d h:nn:ss", core::localFormat()));
}

int ChartPage::decimalsOf(int series) const
{
    // As the sample lines write them; the differences in hundredths of a mK or mΩ.
    if (series == differenceSeries) return 2;
    return series % 2 == 0 ? 4 : 5;
}

std::vector<ChartPage::CursorChange> ChartPage::cursorChanges() const
{
    std::vector<CursorChange> changes;
    const core::SampleSeries& samples = recording_.samples();
    const auto valueAt = [&](std::size_t channel, double time) {
        const auto nearest = samples.nearest(channel, time);
        return nearest ? double(core::channelValue(samples[*nearest].values, channel))
                       : std::numeric_limits<double>::quiet_NaN();
    };
    for (int i = 0; i < seriesCount; ++i) {
        if (!plot_->seriesShown(i)) continue;
        const std::size_t channel = channelOf(i);
        changes.push_back(
            {i, valueAt(channel, plot_->timeCursor(0)), valueAt(channel, plot_->timeCursor(1))});
    }
    return changes;
}

void ChartPage::showCursors()
{
    if (!plot_->timeCursorsShown()) return;
    const double a = plot_->timeCursor(0);
    const double b = plot_->timeCursor(1);
    const auto seconds = static_cast<long long>(std::llround(std::fabs(b - a)));
    const QString span = QStringLiteral("%1%2:%3:%4")
                             .arg(b < a ? QStringLiteral("-") : QString())
                             .arg(seconds / 3600)
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    QStringList parts{QStringLiteral("A %1").arg(chartTime(a)),
                      QStringLiteral("B %1").arg(chartTime(b)),
                      QStringLiteral("Δt = %1").arg(span)};
    const std::string& separator = core::localFormat().decimalSeparator;
    for (const CursorChange& change : cursorChanges()) {
        const double delta = change.change();
        const QString value = std::isfinite(delta)
                                  ? QString::fromStdString(core::formatFixed(
                                        delta, decimalsOf(change.series), 0, separator))
                                  : QStringLiteral("-");
        parts << QStringLiteral("Δ%1 = %2 %3")
                     .arg(seriesName(change.series), value, seriesUnit(change.series));
    }
    const QString text = parts.join(QStringLiteral("    "));
    if (ui_->CursorsPnl->text() != text) ui_->CursorsPnl->setText(text);
}

void ChartPage::requestStatistics()
{
    if (strip_->isVisibleTo(this)) strip_->invalidate();
}

StatisticsStrip::Request ChartPage::statisticsRequest() const
{
    StatisticsStrip::Request request;
    for (int i = 0; i < seriesCount; ++i)
        if (plot_->seriesShown(i))
            request.channels.push_back({channelOf(i), seriesName(i), seriesUnit(i), decimalsOf(i)});
    if (plot_->timeCursorsShown()) {
        request.from = std::min(plot_->timeCursor(0), plot_->timeCursor(1));
        request.to = std::max(plot_->timeCursor(0), plot_->timeCursor(1));
        request.rangeText =
            tr("Between the cursors, %1 to %2").arg(chartTime(request.from), chartTime(request.to));
    } else {
        const QCPRange view = plot_->timeAxis()->range();
        request.from = view.lower;
        request.to = view.upper;
        request.rangeText =
            tr("In view, %1 to %2").arg(chartTime(request.from), chartTime(request.to));
    }
    return request;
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
    paintTitledChart(painter, page.size(), printer, Qt::black);
    painter.end();
    return true;
}

void ChartPage::paintTitledChart(QCPPainter& painter, const QSize& size, QPaintDevice& device,
                                 const QColor& titleColor)
{
    // A sheet or a file on its own must say what it shows: the title line above the chart.
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont, &device);
    const int titleHeight = metrics.height() * 3 / 2;
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    painter.drawText(QRect(0, 0, size.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(printTitle(), Qt::ElideMiddle, size.width()));
    painter.translate(0, titleHeight);
    plot_->renderTo(painter, QSize(size.width(), std::max(1, size.height() - titleHeight)));
}

void ChartPage::saveChartImage()
{
    const QString name = currentPrompts().saveFileName(
        this, {tr("Save chart"),
               tr("PNG images (*.png);;SVG drawings (*.svg);;PDF documents (*.pdf)"),
               QStringLiteral("png"),
               {},
               true,
               documentsFolder()});
    if (name.isEmpty()) return;
    const QSize size = currentPrompts().imageSize(this, plot_->size());
    if (!size.isValid()) return;
    QString error;
    if (!saveChartTo(name, size, &error))
        showMessage(this, QMessageBox::Warning, tr("The chart could not be saved:\n%1").arg(error));
}

bool ChartPage::saveChartTo(const QString& path, const QSize& size, QString* error)
{
    const auto failed = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (size.width() < 1 || size.height() < 1) return failed(tr("The size is empty."));
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QColor background = plot_->palette().color(QPalette::Base);
    const QColor text = plot_->palette().color(QPalette::Text);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    QCPPainter painter;
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("pdf")) {
        // Vector graphics at screen resolution, so that fonts and pens keep their proportions.
        std::unique_ptr<QPaintDevice> device;
        if (suffix == QLatin1String("svg")) {
            auto svg = std::make_unique<QSvgGenerator>();
            svg->setOutputDevice(&file);
            svg->setSize(size);
            svg->setViewBox(QRect(QPoint(0, 0), size));
            svg->setResolution(96);
            svg->setTitle(printTitle());
            device = std::move(svg);
        } else {
            auto pdf = std::make_unique<QPdfWriter>(&file);
            pdf->setResolution(96);
            // A page exactly the size chosen: pixels at 96 per inch, 72 points per inch.
            pdf->setPageSize(QPageSize(QSizeF(size) * 72.0 / 96.0, QPageSize::Point));
            pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
            pdf->setTitle(printTitle());
            device = std::move(pdf);
        }
        if (!painter.begin(device.get())) return failed(tr("The file could not be written."));
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        painter.fillRect(QRect(QPoint(0, 0), size), background);
        paintTitledChart(painter, size, *device, text);
        painter.end();
    } else {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        if (!painter.begin(&image)) return failed(tr("The file could not be written."));
        painter.setRenderHint(QPainter::Antialiasing);
        paintTitledChart(painter, size, image, text);
        painter.end();
        if (!image.save(&file, "PNG")) return failed(tr("The file could not be written."));
    }
    if (!file.commit()) return failed(file.errorString());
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
