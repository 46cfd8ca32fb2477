// SPDX-License-Identifier: GPL-3.0-or-later
#include "residual_plot.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double markerSize = 7;

QVector<double> standards(const std::vector<core::PointError>& points)
{
    QVector<double> out;
    for (const auto& point : points) out << point.standard;
    return out;
}

QVector<double> deltas(const std::vector<core::PointError>& points)
{
    QVector<double> out;
    for (const auto& point : points) out << point.delta;
    return out;
}

}  // namespace

ResidualPlot::ResidualPlot(QWidget* parent) : QCustomPlot(parent)
{
    setMinimumHeight(150);
    const QColor ink(31, 84, 160);
    QCPGraph* used = addGraph();
    used->setLineStyle(QCPGraph::lsNone);
    used->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, ink, ink, markerSize));
    QCPGraph* excluded = addGraph();
    excluded->setLineStyle(QCPGraph::lsNone);
    excluded->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(ink, 1.5), Qt::NoBrush, markerSize));
    // The fit's band: each part a pair of edges, the lower filled up to the upper.
    for (int part = 0; part < 3; ++part) {
        const QColor colour = part == 1 ? QColor(31, 84, 160) : QColor(200, 120, 40);
        QCPGraph* upper = addGraph();
        QCPGraph* lower = addGraph();
        for (QCPGraph* edge : {upper, lower}) {
            edge->setPen(QPen(colour, 1));
            edge->setLineStyle(QCPGraph::lsLine);
        }
        QColor fill = colour;
        fill.setAlpha(part == 1 ? 50 : 40);
        lower->setBrush(fill);
        lower->setChannelFillGraph(upper);
    }
    auto* zero = new QCPItemStraightLine(this);
    zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    zero->point1->setCoords(0, 0);
    zero->point2->setCoords(1, 0);
    xAxis->grid()->setSubGridVisible(false);
    retranslate();
    clearResiduals();
}

void ResidualPlot::setResiduals(const std::vector<core::PointError>& used,
                                const std::vector<core::PointError>& excluded)
{
    graph(0)->setData(standards(used), deltas(used), true);
    graph(1)->setData(standards(excluded), deltas(excluded), true);
    fitRanges();
    replot();
}

void ResidualPlot::clearResiduals()
{
    graph(0)->data()->clear();
    graph(1)->data()->clear();
    clearBand();
    fitRanges();
    replot();
}

void ResidualPlot::clearBand()
{
    for (int i = bandGraphs; i < bandGraphs + 6; ++i) graph(i)->data()->clear();
}

void ResidualPlot::setUncertaintyBand(const core::FitEvaluation& fit)
{
    clearBand();
    const core::TemperatureRange range = core::calibratedRange(fit);
    if (!std::isfinite(range.low)) return;
    const double beyond = std::max(1.0, (range.high - range.low) * 0.12);
    const double from = range.low - beyond, to = range.high + beyond;
    constexpr int steps = 120;
    std::vector<double> at{range.low, range.high};
    for (int i = 0; i <= steps; ++i) at.push_back(from + (to - from) * i / steps);
    std::sort(at.begin(), at.end());
    // The parts share the range's ends, so that they meet.
    std::array<QVector<double>, 3> keys, widths;
    for (const double t : at) {
        const double u = core::temperatureUncertainty(fit, t);
        if (!std::isfinite(u)) continue;
        const bool parts[] = {t <= range.low, t >= range.low && t <= range.high, t >= range.high};
        for (std::size_t part = 0; part < 3; ++part) {
            if (!parts[part]) continue;
            keys[part] << t;
            widths[part] << 2 * u;
        }
    }
    for (std::size_t part = 0; part < 3; ++part) {
        QVector<double> lower;
        for (const double w : widths[part]) lower << -w;
        const int upper = bandGraphs + 2 * static_cast<int>(part);
        graph(upper)->setData(keys[part], widths[part], true);
        graph(upper + 1)->setData(keys[part], lower, true);
    }
    fitRanges();
    replot();
}

std::array<QVector<double>, 3> ResidualPlot::bandWidths() const
{
    std::array<QVector<double>, 3> widths;
    for (std::size_t part = 0; part < 3; ++part)
        for (const auto& point : *graph(bandGraphs + 2 * static_cast<int>(part))->data())
            widths[part] << point.value;
    return widths;
}

bool ResidualPlot::empty() const
{
    return graph(0)->data()->isEmpty() && graph(1)->data()->isEmpty();
}

void ResidualPlot::fitRanges()
{
    double left = 0, right = 100, largest = 0;
    bool any = false;
    for (int i = 0; i < graphCount(); ++i) {
        for (const auto& point : *graph(i)->data()) {
            left = any ? std::min(left, point.key) : point.key;
            right = any ? std::max(right, point.key) : point.key;
            largest = std::max(largest, std::fabs(point.value));
            any = true;
        }
    }
    const double margin = std::max(1.0, (right - left) * 0.05);
    xAxis->setRange(left - margin, right + margin);
    // Symmetric about zero, so that the sign of each Δ shows at a glance.
    const double span = largest > 0 ? largest * 1.15 : 0.01;
    yAxis->setRange(-span, span);
}

void ResidualPlot::retranslate()
{
    xAxis->setLabel(tr("t std, °C"));
    yAxis->setLabel(tr("Δ, °C"));
}

void ResidualPlot::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        replot();
    }
    QCustomPlot::changeEvent(event);
}
