// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's series drawn from the level-of-detail samples, against the samples themselves:
// at every zoom each pixel column shows exactly the smallest and largest value under it, the
// screen shows those pixels, single points show, and the hit test finds the point under the
// mouse.
#include <QtTest>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "chart_plot.h"
#include "core/recording/sample_series.h"

namespace {

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();
const double start = core::makePlainTime(2026, 3, 1);

// A random walk of `count` samples one second apart on channel 0, with stretches without a
// value; the other channels stay empty.
void fillRandom(core::SampleSeries& samples, std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> step(0, 0.05f);
    std::uniform_int_distribution<int> gap(0, 999);
    float value = 20;
    for (std::size_t i = 0; i < count; ++i) {
        value += step(random);
        const bool missing = gap(random) < 3;
        samples.append(start + double(i), {{missing ? noValue : value, noValue, noValue, noValue}});
    }
}

// Per pixel column, the smallest and largest pixel row of the channel's points, sample by
// sample.
std::map<std::uint32_t, std::pair<double, double>> bruteForce(const ChartPlot& plot,
                                                              const core::LodGrid& grid)
{
    std::map<std::uint32_t, std::pair<double, double>> out;
    const core::SampleSeries& samples = plot.samples();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const core::Sample& sample = samples[i];
        if (sample.time < grid.t0 || sample.time > grid.t1 || !std::isfinite(sample.values[0]))
            continue;
        const double y = plot.valueAxis()->coordToPixel(sample.values[0]);
        const auto [it, added] = out.try_emplace(grid.columnOf(sample.time), y, y);
        if (!added) {
            it->second.first = std::min(it->second.first, y);
            it->second.second = std::max(it->second.second, y);
        }
    }
    return out;
}

struct Plot
{
    explicit Plot(std::size_t count, unsigned seed = 7)
    {
        if (count > 0) fillRandom(samples, count, seed);
        plot.resize(900, 500);
        plot.legend->setVisible(false);
        for (int i = 1; i < ChartPlot::seriesCount; ++i) plot.setSeriesShown(i, false);
        plot.setSeriesLook(0, "T1", Qt::blue);
        plot.valueAxis()->setRange(19, 21);
        plot.show();
    }
    void show(double t0, double t1)
    {
        plot.timeAxis()->setRange(t0, t1);
        const core::ValueRange values = samples.valueRange(0, t0, t1);
        if (!values.empty()) plot.valueAxis()->setRange(values.min - 0.1, values.max + 0.1);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }

    core::SampleSeries samples;
    ChartPlot plot{samples};
};

}  // namespace

class LodGraphTest : public QObject
{
    Q_OBJECT
private slots:
    void envelopeIsTheTrueExtremes_data();
    void envelopeIsTheTrueExtremes();
    void singlePointShows();
    void hitTestFindsThePointUnderTheMouse();
};

void LodGraphTest::envelopeIsTheTrueExtremes_data()
{
    QTest::addColumn<double>("from");  // share of the recording
    QTest::addColumn<double>("to");
    QTest::newRow("whole") << 0.0 << 1.0;
    QTest::newRow("a tenth") << 0.3 << 0.4;
    QTest::newRow("a hundredth") << 0.5 << 0.51;
    QTest::newRow("sparse: one point in many columns") << 0.7 << 0.7004;
    QTest::newRow("past the end") << 0.95 << 1.2;
}

void LodGraphTest::envelopeIsTheTrueExtremes()
{
    QFETCH(double, from);
    QFETCH(double, to);
    constexpr std::size_t count = 200'000;
    Plot p(count);
    p.show(start + from * count, start + to * count);
    const LodGraph* graph = p.plot.series(0);
    const core::LodGrid grid = graph->pixelGrid();
    core::LodView view;
    p.samples.query(grid, view);
    const auto envelope = graph->envelope(view);
    const auto expected = bruteForce(p.plot, grid);
    QCOMPARE(envelope.size(), expected.size());
    for (const LodGraph::ColumnSpan& span : envelope) {
        const auto it = expected.find(span.column);
        QVERIFY(it != expected.end());
        QCOMPARE(span.low, it->second.first);
        QCOMPARE(span.high, it->second.second);
    }

    // Where the columns are dense, the screen shows every pixel between the extremes in the
    // series' colour.
    if (expected.size() < grid.count / 2) return;
    const QImage image = p.plot.grab().toImage();
    const QRect area = p.plot.axisRect()->rect();
    const QRect inside = area.adjusted(8, 8, -8, -8);  // clear of the axes' ticks
    int checked = 0;
    for (const auto& [column, rows] : expected) {
        const int x = area.left() + int(column);
        for (int y = int(std::ceil(rows.first)); y <= int(std::floor(rows.second)); ++y) {
            if (!inside.contains(x, y)) continue;
            QCOMPARE(image.pixelColor(x, y), QColor(Qt::blue));
            ++checked;
        }
    }
    QVERIFY(checked > 1000);
}

void LodGraphTest::singlePointShows()
{
    // A channel with one value in the whole recording has no line to draw: a dot shows it.
    Plot p(0);
    for (int i = 0; i < 100; ++i)
        p.samples.append(start + i, {{i == 40 ? 20.0f : noValue, noValue, noValue, noValue}});
    p.show(start, start + 99);
    const QImage image = p.plot.grab().toImage();
    const QPoint at(int(std::lround(p.plot.timeAxis()->coordToPixel(start + 40))),
                    int(std::lround(p.plot.valueAxis()->coordToPixel(20))));
    QCOMPARE(image.pixelColor(at), QColor(Qt::blue));
}

void LodGraphTest::hitTestFindsThePointUnderTheMouse()
{
    Plot p(2000);
    p.show(start + 1000, start + 1060);  // a point every 15 pixels or so
    const core::Sample& sample = p.samples[1030];
    QVERIFY(std::isfinite(sample.values[0]));
    const QPointF at(p.plot.timeAxis()->coordToPixel(sample.time),
                     p.plot.valueAxis()->coordToPixel(sample.values[0]));
    const auto hit = p.plot.seriesAt(at + QPointF(1, 1));
    QVERIFY(hit);
    QCOMPARE(hit->series, 0);
    QCOMPARE(hit->sample, std::size_t(1030));
    QCOMPARE(p.plot.seriesUnder(at), 0);
    // Far from the line: nothing; a hidden series is never hit.
    QCOMPARE(p.plot.seriesUnder(at + QPointF(0, 60)), -1);
    p.plot.setSeriesShown(0, false);
    QCOMPARE(p.plot.seriesUnder(at), -1);
}

QTEST_MAIN(LodGraphTest)
#include "lod_graph_test.moc"
