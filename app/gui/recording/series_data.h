// The points of one chart series: QCustomPlot's sorted container with a lean growth rule and
// the running extremes the chart needs on every sample.
//
// QVector doubles its capacity when an append finds it full, which for a long recording can
// leave almost as much memory unused as used. Appends here grow the capacity by an eighth
// (at least minGrowth points) instead, so a series costs at most about 18 bytes per point.
// The smallest and largest value are kept as points arrive, so the automatic value scale
// never rescans the data; the keys are sorted, so the first and last point give the time span.
#pragma once

#include <qcustomplot.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

class SeriesData final : public QCPGraphDataContainer
{
public:
    static constexpr qsizetype minGrowth = 4096;

    // Appends the point (key, value). Keys not below the last one take the fast path; an
    // older key is inserted in order.
    void append(double key, double value)
    {
        if (!isEmpty() && key < (constEnd() - 1)->key) {
            add(QCPGraphData(key, value));
        } else {
            growFor(1);
            mData.append(QCPGraphData(key, value));
        }
        if (!(value >= yMin_)) yMin_ = value;  // also replaces the NaN of an empty series
        if (!(value <= yMax_)) yMax_ = value;
    }

    // Adds the points of a bulk load, in any order: taken over as they are when the series is
    // empty, sorted once (stable, so equal keys keep their order) when they are not in order.
    void addBulk(QVector<QCPGraphData>&& points)
    {
        if (points.isEmpty()) return;
        if (!isEmpty()) {
            for (const QCPGraphData& point : std::as_const(points)) append(point.key, point.value);
            return;
        }
        bool sorted = true;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QCPGraphData& point = points.at(i);
            if (i > 0 && point.key < points.at(i - 1).key) sorted = false;
            if (!(point.value >= yMin_)) yMin_ = point.value;
            if (!(point.value <= yMax_)) yMax_ = point.value;
        }
        if (!sorted)
            std::stable_sort(points.begin(), points.end(), qcpLessThanSortKey<QCPGraphData>);
        mData = std::move(points);
        mPreallocSize = 0;
        mPreallocIteration = 0;
    }

    // Removes every point and returns the memory.
    void reset()
    {
        mData = QVector<QCPGraphData>();
        mPreallocSize = 0;
        mPreallocIteration = 0;
        yMin_ = yMax_ = std::numeric_limits<double>::quiet_NaN();
    }

    // Smallest and largest value of all points (NaN when empty).
    double yMin() const { return yMin_; }
    double yMax() const { return yMax_; }
    // Smallest and largest key (valid when not empty).
    double xMin() const { return constBegin()->key; }
    double xMax() const { return (constEnd() - 1)->key; }
    // The last point in key order.
    const QCPGraphData& last() const { return *(constEnd() - 1); }
    const QCPGraphData& point(int index) const { return *(constBegin() + index); }

    // Heap bytes held by the points.
    std::size_t memoryBytes() const
    {
        return static_cast<std::size_t>(mData.capacity()) * sizeof(QCPGraphData);
    }

private:
    void growFor(qsizetype extra)
    {
        const qsizetype needed = mData.size() + extra;
        if (needed <= mData.capacity()) return;
        mData.reserve(needed + std::max(minGrowth, needed / 8));
    }

    double yMin_ = std::numeric_limits<double>::quiet_NaN();
    double yMax_ = std::numeric_limits<double>::quiet_NaN();
};
