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
    fitRanges();
    replot();
}

bool ResidualPlot::empty() const
{
    return graph(0)->data()->isEmpty() && graph(1)->data()->isEmpty();
}

void ResidualPlot::fitRanges()
{
    double left = 0, right = 100, largest = 0;
    bool any = false;
    for (int i = 0; i < 2; ++i) {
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
